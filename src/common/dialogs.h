/*
 * dialogs.h: the general dialog, alerts and error reporting, the host's front
 * document window and the do-script event.
 *
 * Handlers report failures to the person at the screen, never to the calling
 * calculation. gNoUserInterface silences every alert for unattended runs.
 */
#ifndef QERN_COMMON_DIALOGS_H
#define QERN_COMMON_DIALOGS_H

#include <cstdint>

#include "common/handles.h"
#include "platform/ui.h"

typedef uint32_t OSType;

extern unsigned char gNoUserInterface;

void ReportErrorToUser(int32_t funcId, int16_t err);
void ReportErrorMsgToUser(const char* msg);
void ReportErrorAndMsgToUser(int32_t funcId, int16_t err, const char* msg);
void DoAlertMessage(const char* s1, const char* s2, const char* s3, const char* s4);

int16_t VariableDlg(char kind, const char* message, const char* button1, const char* button2,
                    const char* button3);
int16_t GetCancelButtonItemNum(const char* button1, const char* button2, const char* button3);

/* The host's front document window: kind 20000 is passed over, and so is an
 * untitled kind-9 window. Returns 0 when there is none; fills *info when given. */
UI_WindowRef GetFrontFilemakerFileWindow(UI_WindowInfo* info);
void GetFrontFileMakerFileWindowTitle(char* dst, int32_t size);

/* Asks the application with this signature to run its script scriptName. */
int16_t SendDoScript(const char* scriptName, OSType signature);

/* Entry index (1-based) of string list listID of the plug-in's bundle; s holds 256 bytes. */
void my_getindstring(char* s, int16_t listID, int16_t index);
void my_numtostring(int32_t n, char* s);

/* For QernResetForTests: alerts shown again. */
void DialogsResetForTests(void);

#endif
