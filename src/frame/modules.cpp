/*
 * modules.cpp: the module routines that have no work of their own. The VSKO
 * module keeps no state between calls that needs starting or stopping. The
 * KRT1 and ZEB routines gain their work with the messaging lists and the
 * sensitivity-map lists; until those modules are in the plug-in they have
 * nothing to start, watch or release. The MENU routines live with the menu
 * watch (menus/modalwatch.cpp).
 */
#include "frame/modules.h"

void VSKO_Plugin_Startup(void) {}
void VSKO_Plugin_Idle(void) {}
void VSKO_Plugin_Shutdown(void) {}

void KRT1_Plugin_Startup(void) {}
void KRT1_Plugin_Idle(void) {}
void KRT1_Plugin_Shutdown(void) {}

void ZEB_Plugin_Startup(void) {}
void ZEB_Plugin_Idle(void) {}
void ZEB_Plugin_Shutdown(void) {}
