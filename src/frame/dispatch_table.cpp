/*
 * dispatch_table.cpp: the operations of QERN_External in the order in which
 * names are compared. Each family adds its operations here, in this order, as
 * their handlers are built.
 */
#include "common/dialogs.h"
#include "frame/dispatch.h"

const QernOperation gQernOperations[] = {
    /* KRT1 family: messaging with peer applications, globals, files and text. */
    {"KRT1SetNoUserInterface", KRT1SetNoUserInterface},

    /* VSKO family: database helpers. */

    /* MENU family: menu interception. */

    /* ZEB family: sensitivity-map object lists. */
};

const int32_t gQernOperationCount = int32_t(sizeof gQernOperations / sizeof gQernOperations[0]);
