/*
 * files.h: the shared file services: classic paths to POSIX paths, opening,
 * existence, writing and appending buffers, reading a whole file into a
 * terminated handle, listing the items of a folder that share an extension,
 * and the host application's own signature, path, name and folder.
 *
 * Classic paths are Mac OS Roman, NUL-terminated; only the first 255
 * characters of a path count where it is handed to the file system. Only the
 * write and read services show messages, and only for the failures they
 * name. [main-thread]
 */
#ifndef QERN_COMMON_FILES_H
#define QERN_COMMON_FILES_H

#include <cstdint>
#include <cstdio>

#include "common/handles.h"
#include "platform/files.h"

typedef uint32_t OSType;

/* The POSIX form of the classic path (UTF-8) into dst of dstSize bytes; a
 * missing file is created empty (type 'TEXT', creator 'MPW '). Returns 0, the
 * file system's code, or -1 when the POSIX form does not fit. */
int16_t strcpyFileSystemRepresentationFromClassicPath(char* dst, const char* classicPath,
                                                      int32_t dstSize);

/* The standard library's stream on the classic path, or null. A missing file
 * is created empty first (so reading a missing file reads an empty one). */
FILE* my_fopen(const char* classicPath, const char* mode);

/* Resolves the classic path: 0 the item exists, -43 only the item is missing
 * (*item is still valid), other codes for a missing folder or volume. */
int16_t GetFSSpecFromFullPath(const char* classicPath, FS_ItemRef* item);

/* True for an existing file or folder. */
bool FileExists(const char* classicPath);

/* Writes (replaces) or appends length bytes; 0, 3 for a short write, or the
 * file system's code. A failed write shows "Error writing to file:" and the
 * path. A replaced file is rewritten through a temporary file renamed over
 * it, keeping its mode, so a failure leaves the old contents whole. */
int16_t WriteBufferToFilePrimative(const char* classicPath, const char* buffer, int32_t length,
                                   unsigned char append);
int16_t WriteBufferToFile(const char* classicPath, const char* buffer, int32_t length);
int16_t AppendBufferToFile(const char* classicPath, const char* buffer, int32_t length);
/* -1 when text is null; the terminator is not written. */
int16_t WriteCStringToFile(const char* classicPath, const char* text);

/* A new handle holding the whole file and one NUL (size = length + 1), owned
 * by the caller (HostDisposeHandle), or null. With report set, a failure
 * shows its message. The file is opened read-only. */
FHandle ReadFileIntoTerminatedFHandle(const char* classicPath, unsigned char report);

/* Appends to list "folder:name" CR for every item of the folder of the given
 * (existing) file whose extension, upper-cased, is the file's or its
 * companion (.ZIP with .BRN), in name order. Returns 0 or a code. */
int16_t MakeListOfMatchingItemsInFolder(const char* classicFilePath, FHandle list);

/* The current process's signature, 0 when it cannot be had. */
OSType GetAppSignature(void);

/* The classic path of directory dirID on volume vRefNum, ending with ":", as
 * a length-prefixed string in path (256 bytes; at most 250 characters). */
void GetPathWithDelimiterFromDirID(int32_t dirID, int16_t vRefNum, char* path);

/* The host application's full classic path into path (256 bytes), worked out
 * on the first call and kept; returns path. */
char* GetAppFullPathName(char* path);
/* Cuts the path just before ".APP:" (any case, accents folded) when it holds one. */
void RemoveTheDotAppPartOfMacintoshApplicationPath(char* path);
/* The application's name: the text after the last ":" of its path with the
 * ".app" part removed; "" without a ":". name holds 256 bytes. */
void GetAppName(char* name);
/* The application's folder, ending with ":". path holds 256 bytes. */
void GetAppFolderPathWithDelimiter(char* path);

/* The Applications folder of the system disk, by volume and directory ID
 * (for GetPathWithDelimiterFromDirID). Returns 0 or the file system's code. */
int16_t FindApplicationsFolder(int16_t* vRefNum, int32_t* dirID);

/* Forgets the kept application path, so that the next GetAppFullPathName
 * asks the file system again (after the places have changed in a test). */
void ForgetAppFullPathName(void);

#endif
