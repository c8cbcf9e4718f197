/*
 * plume.h: the plume handlers of the VSKO family.
 *
 * VSKOCalculatePlumeDistance: the parameter is a 20-field plume request (see
 * request.h); the result is the hazard distance in miles or kilometres ("< .1",
 * "> 10", "> 16" or one decimal), or "ERROR <code> TRUE|FALSE" for a rejected
 * request, whose message is shown to the user.
 *
 * VSKOGetPlumePoints: the same request; the result is the plume distance in
 * metres and 25 points "x,halfWidth" along the wind, each line ended by a
 * carriage return, at most 499 characters; a rejection gives only the ERROR
 * text and shows nothing.
 */
#ifndef QERN_PLUME_PLUME_H
#define QERN_PLUME_PLUME_H

#include <cstdint>

#include "common/handles.h"

void VSKOCalculatePlumeDistance(int32_t funcId, FHandle param, FHandle result);
void VSKOGetPlumePoints(int32_t funcId, FHandle param, FHandle result);

#endif
