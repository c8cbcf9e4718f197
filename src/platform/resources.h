/*
 * resources.h: the plug-in bundle's resources, read from plain text files in
 * BUNDLE/Resources:
 *   Localizable.strings   lines "KEY = text" (UTF-8); '#' starts a comment line
 *   StringList<ID>.txt    one entry per line (UTF-8), the first line is entry 1
 * bundle is the bundle folder's path (the call block's instanceID); a null or
 * empty bundle has no resources.
 */
#ifndef QERN_PLATFORM_RESOURCES_H
#define QERN_PLATFORM_RESOURCES_H

#include <cstdint>

extern "C" {

/* Looks up key in the string table `table` (e.g. "Localizable"). Returns the
 * text's length in UTF-16 units, or -1 when the table or the key is missing.
 * The units are copied into out only when out is not null and the length is at
 * most capacity; nothing is terminated. */
int32_t RES_CopyLocalizedString(const char* bundle, const char* table, const char* key,
                                uint16_t* out, int32_t capacity);

/* Entry `index` (1-based) of string list `listID` as Mac OS Roman into s, cut to
 * 255 characters and terminated; s holds 256 bytes. The empty string when the
 * list or the entry is missing. */
void RES_GetIndString(const char* bundle, int16_t listID, int16_t index, char* s);

} /* extern "C" */

#endif
