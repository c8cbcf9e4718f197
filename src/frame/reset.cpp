/*
 * reset.cpp: QernResetForTests. One reset routine per family, in this one
 * table: a family that keeps state between calls adds its routine here.
 */
#include "frame/reset.h"

#include "common/dialogs.h"
#include "common/files.h"
#include "common/strings.h"
#include "fileutils/relpath.h"
#include "maplists/zeb.h"
#include "menus/menus.h"
#include "messaging/friends.h"
#include "plume/model.h"
#include "recordsets/recordsets.h"

static void (*const kFamilyResets[])(void) = {
    StringsResetForTests,    /* common: the line walk of the loop form */
    DialogsResetForTests,    /* common: the no-user-interface flag */
    ForgetAppFullPathName,   /* common: the kept path of the host application */
    ForgetBaseDirectory,     /* KRT1: the base directory of relative paths */
    RecordSetsResetForTests, /* VSKO: found, saved and boolean sets, new IDs, datasheet records */
    PlumeResetForTests,      /* VSKO: the dispersion model's working values */
    MenusResetForTests,      /* MENU: the settings block, the double-click and window watches */
    MessagingResetForTests,  /* KRT1: data lists, friends, script queue, handled messages */
    MapListsResetForTests,   /* ZEB: the shared list, map and layer names, debug flag */
};

void QernResetForTests(void)
{
    for (void (*reset)(void) : kFamilyResets)
        reset();
}
