/*
 * handles.h: text handles (FHandle) and result passing.
 *
 * An FHandle is a host memory handle to a block of Mac OS Roman bytes, with or
 * without a terminating NUL. Every size change goes through the host's handle
 * services and is read back; a mismatch is -108. No pointer into a handle is
 * kept across an unlock or a size change. Codes: 0 success, -1 null argument,
 * -108 out of memory, -345 over-long line. Nothing here shows anything to the
 * user.
 */
#ifndef QERN_COMMON_HANDLES_H
#define QERN_COMMON_HANDLES_H

#include <cstdint>

typedef char** FHandle;

/* The host's handle services, reached through the current call block. */
FHandle HostNewHandle(int32_t size);
void HostSetHandleSize(FHandle h, int32_t size);
int32_t HostGetHandleSize(FHandle h);
void HostDisposeHandle(FHandle h);
void HostLockHandle(FHandle h);
void HostUnlockHandle(FHandle h);
void* HostNewPointer(int32_t size);
void HostDisposePointer(void* p);

/* Size, less one when the last byte is NUL; 0 for a null handle. */
int32_t FHandleContentLength(FHandle h);

int16_t SetFHandleSize(FHandle h, int32_t size);
int16_t SetResultsHandle(FHandle h, const char* text);
int16_t SetHandleContentsAndIncludeTerminator(FHandle h, const char* text);
int16_t CopyFHandleToResultHandle(FHandle source, FHandle result);
int32_t strcpyFHandleToCStr(char* dest, int32_t destSize, FHandle h);
int16_t AppendStructToHandle(FHandle h, const void* data, int32_t length);
int16_t EnsureHandleIsNullTerminated(FHandle h);
void RemoveTrailingNullTerminator(FHandle h);
int16_t strcmpFHandles(FHandle a, FHandle b);
int16_t CatHandleContents(FHandle h, const char* text);
int16_t MergeHandleContents(FHandle h, char* lines);
/* name holds 256 bytes. */
int16_t GetAndStripNameAndDupes(FHandle h, char* name, unsigned char* noDupes);

const char* ReturnString(void);
const char* MacReturnString(void);
const char* IbmReturnString(void);

#endif
