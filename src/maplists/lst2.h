/*
 * lst2.h: LST2 lists, the map objects that travel between the database and
 * the mapping application in the message parameter "LST2": one object a
 * line, three fields separated by tabs: the 16-character ID, the layer name
 * and the map name (each name under 64 characters). A valid line has 16
 * characters 0-9 or A-F and a tab at its start.
 *
 * The handlers read the incoming message's "LST2" and write the outgoing user
 * message's. [main-thread]
 */
#ifndef QERN_MAPLISTS_LST2_H
#define QERN_MAPLISTS_LST2_H

#include <cstdint>

#include "common/handles.h"

/* Format words and what each appends to an output line. */
enum {
    kCodeNone = 0,
    kCodeKartovoID = 1, /* "KARTOVOID": the ID field */
    kCodeLayerName = 2, /* "LAYERNAME" */
    kCodeMapName = 3,   /* "MAPNAME" */
    kCodeSpace = 4,     /* "SPACE": one space */
    kCodeTab = 5,       /* "TAB": one tab */
    kCodeReturn = 6,    /* "RETURN": one CR */
    kNumOutputCodes = 10
};

typedef struct CodeWord {
    int16_t code;     /* 0 ends the table */
    const char* word; /* null at the end */
} CodeWord;

extern CodeWord gCodeWords[7];
extern int16_t gOutputCodes[kNumOutputCodes];

/* The code of word in gCodeWords (exact comparison), 0 when it is not there. */
int16_t StrToCode(const char* word);
void ClearOutputCodes(void);
/* Slot 0..9 receives code; any other slot is ignored. */
void SetOutputCode(int32_t slot, int16_t code);
/* The output line of one list line by gOutputCodes into out (outSize bytes,
 * always terminated, cut to fit): the slots in order, up to the first that is
 * no code 1 to 6. Returns its length. */
int32_t StrcpyOutputLine(char* out, int32_t outSize, const char* id, const char* layer,
                         const char* map);

/* 16 characters 0-9 or A-F, then a tab. */
bool ValidLST2Line(const char* line);
/* The two lines (each ending at CR, LF or the end of the text) are equal
 * without regard to case (upper-cased as StrToUpper does). */
bool LinesMatchNoCase(const char* a, const char* b);

void KRT1GetParameterLST2(int32_t funcId, FHandle param, FHandle result);
void KRT1GetParameterLST2Line(int32_t funcId, FHandle param, FHandle result);
void KRT1ProcessLST2ParameterForKartovo(int32_t funcId, FHandle param, FHandle result);
void KRT1CopyIncomingLST2ToOutgoingLST2(int32_t funcId, FHandle param, FHandle result);
void KRT1RenameIncomingLSTAtoLST2(int32_t funcId, FHandle param, FHandle result);

#endif
