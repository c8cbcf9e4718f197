/*
 * modules.cpp: the module routines that have no work of their own. The VSKO
 * module keeps no state between calls that needs starting or stopping. The
 * MENU routines live with the menu watch (menus/modalwatch.cpp), the KRT1
 * routines with messaging (messaging/friends.cpp, messaging/incoming.cpp) and
 * the ZEB routines with their family (maplists/zebfiles.cpp).
 */
#include "frame/modules.h"

void VSKO_Plugin_Startup(void) {}
void VSKO_Plugin_Idle(void) {}
void VSKO_Plugin_Shutdown(void) {}

