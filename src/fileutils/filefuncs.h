/*
 * filefuncs.h: the file handlers: existence, deleting, copying, reading
 * characters, writing text, listing exchange files, POSIX paths, the file
 * dialogs and the zip functions that this platform does not have. Paths may
 * be relative, resolved with an optional reference file. [main-thread]
 */
#ifndef QERN_FILEUTILS_FILEFUNCS_H
#define QERN_FILEUTILS_FILEFUNCS_H

#include <cstdint>

#include "common/handles.h"
#include "platform/files.h"

/* Copies the bytes [start, end) of the open source file to the current
 * position of the open destination, through a buffer of at most 100000
 * bytes (it shrinks in steps of 5000 down to 5000 when memory is short: -1
 * below that). Returns 0 or the first failing code (-39 when the source ends
 * early). */
int16_t TransferFileSection(FS_File source, FS_File destination, int64_t start, int64_t end);

/* Characters first (from 1) to first + count - 1 of the file at path into
 * result; the code of a failure, whose text is then the result. */
int16_t GetCharsFromFile(const char* path, int32_t first, int32_t count, FHandle result);


/* The file dialogs; path holds 256 bytes. True when a name was chosen. For
 * writing, path's text is the name proposed (none when empty). */
bool AskUserForFileNameToRead(char* path);
bool AskUserForFileNameToWrite(char* path);

void KRT1FileExists(int32_t funcId, FHandle param, FHandle result);
void KRT1CopyFile(int32_t funcId, FHandle param, FHandle result);
/* A busy file is tried again after a second, 15 times. */
void KRT1DeleteFile(int32_t funcId, FHandle param, FHandle result);
void KRT1ZipFiles(int32_t funcId, FHandle param, FHandle result);
void KRT1UnzipFiles(int32_t funcId, FHandle param, FHandle result);
void KRT1UnzipFilesBatchMode(int32_t funcId, FHandle param, FHandle result);
void KRT1AskUserForFileNameToRead(int32_t funcId, FHandle param, FHandle result);
void KRT1AskUserForFileNameToWrite(int32_t funcId, FHandle param, FHandle result);
void KRT1GetCharsFromFile(int32_t funcId, FHandle param, FHandle result);
void KRT1GetListOfFilesInFolder(int32_t funcId, FHandle param, FHandle result);
void KRT1FileSystemRepresentationFromClassicPath(int32_t funcId, FHandle param, FHandle result);
void KRT1WriteTextToFile(int32_t funcId, FHandle param, FHandle result);

#endif
