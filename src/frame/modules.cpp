/*
 * modules.cpp: the module routines. The VSKO module gives back at shutdown
 * the host memory its sets and records hold, so that a host unloading the
 * plug-in finds nothing of it left; nothing else of it needs starting or
 * stopping. The KRT1 and ZEB routines gain their work with the messaging
 * lists and the sensitivity-map lists; until those modules are in the
 * plug-in they have nothing to start, watch or release. The MENU routines
 * live with the menu watch (menus/modalwatch.cpp).
 */
#include "frame/modules.h"

#include "recordsets/recordsets.h"

void VSKO_Plugin_Startup(void) {}
void VSKO_Plugin_Idle(void) {}
void VSKO_Plugin_Shutdown(void)
{
    DisposeRecordSetsAndRecords();
}

void KRT1_Plugin_Startup(void) {}
void KRT1_Plugin_Idle(void) {}
void KRT1_Plugin_Shutdown(void) {}

void ZEB_Plugin_Startup(void) {}
void ZEB_Plugin_Idle(void) {}
void ZEB_Plugin_Shutdown(void) {}
