/*
 * reset.cpp: CommonResetForTests (see reset.h).
 */
#include "common/reset.h"

#include "common/dialogs.h"
#include "common/files.h"
#include "common/relpath.h"
#include "common/strings.h"

void CommonResetForTests(void)
{
    StringsResetForTests();
    DialogsResetForTests();
    ForgetAppFullPathName();
    ForgetBaseDirectory();
}
