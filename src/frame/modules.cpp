/*
 * modules.cpp: the module routines that have no work of their own. The VSKO
 * module keeps no state between calls that needs starting or stopping. The
 * MENU and ZEB routines gain their work with the menu watch and the
 * sensitivity-map lists; until those modules are in the plug-in they have
 * nothing to start, watch or release. The KRT1 routines are the messaging
 * family's (src/messaging/).
 */
#include "frame/modules.h"

void VSKO_Plugin_Startup(void) {}
void VSKO_Plugin_Idle(void) {}
void VSKO_Plugin_Shutdown(void) {}

void MENU_Plugin_Startup(void) {}
void MENU_Plugin_Idle(void) {}
void MENU_Plugin_Shutdown(void) {}

void ZEB_Plugin_Startup(void) {}
void ZEB_Plugin_Idle(void) {}
void ZEB_Plugin_Shutdown(void) {}
