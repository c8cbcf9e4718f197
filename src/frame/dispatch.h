/*
 * dispatch.h: the handler convention and the calculation functions.
 *
 * Every operation is Handler(funcId, param, result): param holds the
 * parameter as NUL-terminated Mac OS Roman text (read, never freed); result is
 * empty when the handler starts and receives its result text. funcId is the
 * host's ID of QERN_External and serves only to name it in error messages.
 */
#ifndef QERN_FRAME_DISPATCH_H
#define QERN_FRAME_DISPATCH_H

#include <cstdint>

#include "common/handles.h"
#include "platform/fmx.h"

typedef void (*QernHandler)(int32_t funcId, FHandle param, FHandle result);

typedef struct QernOperation {
    const char* name;    /* the operation's name, exact case */
    QernHandler handler; /* never null */
} QernOperation;

/* The dispatch table in its documented order, and its length. */
extern const QernOperation gQernOperations[];
extern const int32_t gQernOperationCount;

/* The handler of name (Mac OS Roman, exact whole-name equality), or null. */
QernHandler FindQernHandler(const char* name, int32_t length);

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
