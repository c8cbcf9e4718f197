/*
 * modules.cpp: the module routines that have no work of their own. The VSKO
 * module keeps no state between calls that needs starting or stopping. The
 * ZEB routines gain their work with the sensitivity-map lists; until that
 * module is in the plug-in they have nothing to start, watch or release. The
 * MENU routines live with the menu watch (menus/modalwatch.cpp), the KRT1
 * routines with messaging (messaging/friends.cpp, messaging/incoming.cpp).
 */
#include "frame/modules.h"

void VSKO_Plugin_Startup(void) {}
void VSKO_Plugin_Idle(void) {}
void VSKO_Plugin_Shutdown(void) {}

void ZEB_Plugin_Startup(void) {}
void ZEB_Plugin_Idle(void) {}
void ZEB_Plugin_Shutdown(void) {}
