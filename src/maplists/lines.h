/*
 * lines.h: walking the lines of a text one after the other, for the map
 * lists. A line ends at CR, LF or CR LF, or at the end of the text (its
 * first NUL); a break at the very end starts no further line, so a text has
 * the lines NumLinesInText counts and each holds what NthLineInText gives.
 */
#ifndef QERN_MAPLISTS_LINES_H
#define QERN_MAPLISTS_LINES_H

#include <cstdint>

/* The line at p: *length characters, then *breakLength bytes of its break
 * (0 at the end of the text, 1 for CR or LF, 2 for CR LF). */
void LineSpan(const char* p, int32_t* length, int32_t* breakLength);

/* The number of lines, as NumLinesInText counts them (the empty text has
 * one), in fewer steps. */
int32_t CountLines(const char* text);

/* Copies the line at *p, cut to outSize - 1 characters, into out as a
 * terminated text and moves *p past the line and its break. */
void NextLine(const char** p, char* out, int32_t outSize);

#endif
