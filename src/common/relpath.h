/*
 * relpath.h: paths relative to the application folder or to a base directory.
 *
 * A path whose first character is ":" or "\" is relative: its first leading
 * ":" stands for the folder, every further one moves up a level, and a "\"
 * not followed by ":" reads as ":". Any other path is returned unchanged. The
 * base directory is chosen by a reference file that must exist under exactly
 * one of the folders listed in BaseDirectoryList.txt beside the application;
 * it is remembered between calls. resolved buffers hold 256 bytes; a result
 * that does not fit 255 characters is refused (resolved becomes empty), never
 * cut. [main-thread]
 */
#ifndef QERN_COMMON_RELPATH_H
#define QERN_COMMON_RELPATH_H

#include <cstdint>

#include "common/handles.h"

/* The path resolved against the application folder; returns resolved. */
char* ResolvePathRelativeToApplication(const char* path, char* resolved);
/* The path resolved against the current base directory (the application
 * folder while it is empty); returns resolved. */
char* ResolvePathRelativeToBaseDirectory(const char* path, char* resolved);
/* Chooses the base directory for the reference file: 0, -1 (no listed folder
 * holds it) or -2 (more than one does); the two failures show their alerts. */
int16_t DetermineBaseDirectoryFromTheReferenceFile(const char* referenceFile);
/* DetermineBaseDirectoryFromTheReferenceFile, then on success the path
 * resolved against the base directory. On failure resolved is not written.
 * Returns 0 or the failure's code; -37 when the resolved path would not fit
 * 255 characters (resolved is then empty). */
int16_t ResolvePossiblePartialPath(const char* path, const char* referenceFile, char* resolved);

/* The remembered base directory (classic, without its trailing ":"), and
 * forgetting it. */
const char* CurrentBaseDirectory(void);
void ForgetBaseDirectory(void);

#endif
