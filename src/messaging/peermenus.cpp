/*
 * peermenus.cpp: the peers' sharing menus and the selection alerts (see
 * peermenus.h).
 */
#include "messaging/peermenus.h"

PeerMenuInfo sKartovoMenuInfo;
PeerMenuInfo sNuvolMenuInfo;
char sKartovoZeroYRODGetInfoMessage[256];
char sKartovoZeroYRODUnlinkMessage[256];
char sKartovoZeroYRODLinkMessage[256];
char sKartovoMoreThanOneYRODLinkMessage[256];
