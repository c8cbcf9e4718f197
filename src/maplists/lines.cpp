/*
 * lines.cpp: walking the lines of a text (see lines.h).
 */
#include "maplists/lines.h"

#include <climits>
#include <cstring>

// Both walkers take the span of the line at their pointer and step by length plus break, so CR LF
// passes as one break and counting and copying agree on where lines start.
void LineSpan(const char* p, int32_t* length, int32_t* breakLength)
{
    const char* s = p + strcspn(p, "\r\n");
    *length = int32_t(s - p);
    *breakLength = *s == '\r' ? (s[1] == '\n' ? 2 : 1) : (*s == '\n' ? 1 : 0);
}

int32_t CountLines(const char* text)
{
    int32_t count = 1;
    const char* p = text;
    for (;;) {
        int32_t length = 0, breakLength = 0;
        LineSpan(p, &length, &breakLength);
        p += length + breakLength;
        // "a\r" ends here with count 1, while "a\r\rb" counts its empty middle line and gives 3.
        if (breakLength == 0 || *p == '\0') return count;
        if (count < INT32_MAX) ++count;
    }
}

void NextLine(const char** p, char* out, int32_t outSize)
{
    int32_t length = 0, breakLength = 0;
    LineSpan(*p, &length, &breakLength);
    int32_t n = length < outSize - 1 ? length : outSize - 1;
    if (n > 0) memcpy(out, *p, size_t(n));
    if (outSize > 0) out[n < 0 ? 0 : n] = '\0';
    *p += length + breakLength;
}
