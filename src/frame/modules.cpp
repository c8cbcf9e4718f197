/*
 * modules.cpp: the module routines that have no work of their own. The VSKO
 * module keeps no state between calls that needs starting or stopping. The
 * KRT1 routines gain their work with the messaging lists; until that module
 * is in the plug-in they have nothing to start, watch or release. The MENU
 * routines live with the menu watch (menus/modalwatch.cpp), the ZEB routines
 * with their family (maplists/zebfiles.cpp).
 */
#include "frame/modules.h"

void VSKO_Plugin_Startup(void) {}
void VSKO_Plugin_Idle(void) {}
void VSKO_Plugin_Shutdown(void) {}

void KRT1_Plugin_Startup(void) {}
void KRT1_Plugin_Idle(void) {}
void KRT1_Plugin_Shutdown(void) {}
