/*
 * dispatch_table.cpp: the operations of QERN_External in the order in which
 * names are compared. Each family adds its operations here, in this order, as
 * their handlers are built.
 */
#include "common/dialogs.h"
#include "frame/dispatch.h"
#include "fileutils/textfuncs.h"
#include "reactivity/reactivity.h"

const QernOperation gQernOperations[] = {
    /* KRT1 family: messaging with peer applications, globals, files and text. */
    {"KRT1TabChar", KRT1TabChar},
    {"KRT1ReturnChar", KRT1ReturnChar},
    {"KRT1DoubleQuoteChar", KRT1DoubleQuoteChar},
    {"KRT1Ascii2Char", KRT1Ascii2Char},
    {"KRT1ShowMessage", KRT1ShowMessage},
    {"KRT1GetNthLine", KRT1GetNthLine},
    {"KRT1SetNoUserInterface", KRT1SetNoUserInterface},
    {"KRT1SuppressExtendedAscii", KRT1SuppressExtendedAscii},
    {"KRT1FieldContentsToMerText", KRT1FieldContentsToMerText},

    /* VSKO family: database helpers. */
    {"VSKO_GetReactivityCodes", VSKO_GetReactivityCodes},
    {"VSKO_ReactivityCodesToText", VSKO_ReactivityCodesToText},

    /* MENU family: menu interception. */

    /* ZEB family: sensitivity-map object lists. */
};

// The table has no closing null row, so whoever walks it must stop at this count. It is computed
// here because the header declares the array without a length, and sizeof needs the full
// definition above. It follows the rows by itself: with 8-byte pointers a row takes 16 bytes, so
// ten rows would make 160 bytes and give 10. Both constants have external linkage only because
// dispatch.h declares them extern first; without that include, const at this level would keep them
// private to this unit. Their values are fixed before any run-time initialisation, so start-up
// order does not matter.
const int32_t gQernOperationCount = int32_t(sizeof gQernOperations / sizeof gQernOperations[0]);
