/*
 * fileparams.h: what the file handlers share: the fields of their
 * "|"-separated parameters, a path resolved with its reference file, and
 * storing a result text. [main-thread]
 */
#ifndef QERN_FILEUTILS_FILEPARAMS_H
#define QERN_FILEUTILS_FILEPARAMS_H

#include <cstdint>

#include "common/handles.h"

/* Field n (0-based) of text split at "|", cut to 255 characters, into out
 * (256 bytes); with rest set the field takes the rest of the text, bars
 * included. False (out empty) when text has fewer bars than the field needs. */
bool ParamField(const char* text, int32_t n, bool rest, char* out);

/* Stores text as the result; a failure to store it goes to the user. */
void SetFileResult(int32_t funcId, FHandle result, const char* text);

/* path resolved with referenceFile into resolved (256 bytes). When no base
 * directory can be chosen, the result becomes "Error:
 * ResolvePossiblePartialPath returned an error". */
enum FileResolution { kFileThere, kFileMissing, kFileNotResolved };
FileResolution ResolveFileParam(int32_t funcId, const char* path, const char* referenceFile,
                                char* resolved, FHandle result);

#endif
