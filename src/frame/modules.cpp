/*
 * modules.cpp: the module routines that have no work of their own. The VSKO
 * module keeps no state between calls that needs starting or stopping. The
 * MENU and KRT1 routines gain their work with the menu watch and the
 * messaging lists; until those modules are in the plug-in they have nothing
 * to start, watch or release. The ZEB routines live with their family.
 */
#include "frame/modules.h"

void VSKO_Plugin_Startup(void) {}
void VSKO_Plugin_Idle(void) {}
void VSKO_Plugin_Shutdown(void) {}

void MENU_Plugin_Startup(void) {}
void MENU_Plugin_Idle(void) {}
void MENU_Plugin_Shutdown(void) {}

void KRT1_Plugin_Startup(void) {}
void KRT1_Plugin_Idle(void) {}
void KRT1_Plugin_Shutdown(void) {}
