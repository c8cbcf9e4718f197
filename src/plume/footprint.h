/*
 * footprint.h: the outline of the hazard zone of a plume request: the plume
 * distance and 25 points along the wind with the crosswind half-width there.
 */
#ifndef QERN_PLUME_FOOTPRINT_H
#define QERN_PLUME_FOOTPRINT_H

#include <cstdint>

/* The footprint text holds at most 499 characters. */
enum { kPlumePointsSize = 500 };

/* A plume whose points do not fit in the footprint text (a distance beyond
 * some 1,000 km). No check produces this code; the entry flag is 0. */
enum { kPlumeFootprintTooLong = 98 };

/* Parses request (not changed) as the distance handler does, runs the checks
 * and the model, and writes into resultText (kPlumePointsSize bytes) the
 * distance D in metres with one decimal, then for x = D/25, 2D/25, ... (summed
 * step by step) the lines "x,yDIST(x)" with one decimal each, every line ended
 * by a carriage return. A rejection writes only "ERROR <code> TRUE|FALSE" and
 * leaves its message in message (kPlumeMessageSize bytes). The distance unit of
 * the request has no effect. */
void GetPlumePoints(const char* request, char* resultText, char* message);

#endif
