/*
 * dispatch.h: the calculation functions QERN_External and QERN_Version. The
 * handler convention and the operations' records are in common/family.h, the
 * list of operations in frame/families.h.
 */
#ifndef QERN_FRAME_DISPATCH_H
#define QERN_FRAME_DISPATCH_H

#include <cstdint>

#include "common/handles.h"
#include "frame/families.h"
#include "platform/fmx.h"

/* Largest parameter copied for a handler; with a longer one the handler does
 * not run: the user is told (error 1) and the result is empty. */
enum { kMaxParameterChars = 6399999 };

/* Copies the host text into h as terminated Mac OS Roman bytes; a text of 0
 * characters or of more than kMaxParameterChars leaves h holding one NUL.
 * Returns -108 when h cannot be given the text's size. */
int16_t MyCopyParameterString(FHandle h, const FMX_Text* text);

FMX_Err QERN_External(int16_t funcId, const FMX_ExprEnv* env, const FMX_DataVect* args,
                      FMX_Data* result);
FMX_Err QERN_Version(int16_t funcId, const FMX_ExprEnv* env, const FMX_DataVect* args,
                     FMX_Data* result);

#endif
