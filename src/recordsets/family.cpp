/*
 * modules.cpp: the module routines of VSKO. The VSKO module gives back at
 * shutdown the host memory its sets and records hold, so that a host
 * unloading the plug-in finds nothing of it left; nothing else of it needs
 * starting or stopping. The MENU routines live with the menu watch
 * (menus/modalwatch.cpp), the KRT1 routines with messaging
 * (messaging/friends.cpp, messaging/incoming.cpp) and the ZEB routines with
 * their family (maplists/zebfiles.cpp).
 */
#include "frame/modules.h"

#include "recordsets/recordsets.h"

void VSKO_Plugin_Startup(void) {}
void VSKO_Plugin_Idle(void) {}
void VSKO_Plugin_Shutdown(void)
{
    DisposeRecordSetsAndRecords();
}

