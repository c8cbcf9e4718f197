/*
 * modules.h: the start-up, idle and shut-down routines of the four modules,
 * run by the frame in the order MENU, KRT1, VSKO, ZEB.
 */
#ifndef QERN_FRAME_MODULES_H
#define QERN_FRAME_MODULES_H

void MENU_Plugin_Startup(void);
void MENU_Plugin_Idle(void);
void MENU_Plugin_Shutdown(void);
void KRT1_Plugin_Startup(void);
void KRT1_Plugin_Idle(void);
void KRT1_Plugin_Shutdown(void);
void VSKO_Plugin_Startup(void);
void VSKO_Plugin_Idle(void);
void VSKO_Plugin_Shutdown(void);
void ZEB_Plugin_Startup(void);
void ZEB_Plugin_Idle(void);
void ZEB_Plugin_Shutdown(void);

#endif
