/*
 * files.cpp: the files seam's wrappers over the installed backend, and
 * replace-by-rename writing built on them (so that an injected failure of any
 * step is seen by the writer).
 */
#include "platform/files.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// The one table the wrappers forward through, null until FS_Install sets it. Only the pointer is
// kept, so installing another table redirects the very next call, including calls on files opened
// through the previous one.
static const FS_Backend* sFiles = nullptr;

void FS_Install(const FS_Backend* backend)
{
    sFiles = backend;
}

const FS_Backend* FS_Installed(void)
{
    return sFiles;
}

enum { kNoVolume = -35, kBadArgument = -50, kIOError = -36 };

/* Leaves a text output empty before a call that may not write it. */
static bool ClearOut(char* out, int32_t size)
{
    // The size test also covers Terminated, which indexes out[size - 1] and relies on size being
    // at least 1.
    if (out == nullptr || size <= 0)
        return false;
    out[0] = 0;
    return true;
}

/* A text output is kept terminated whatever the backend did. */
static int16_t Terminated(int16_t err, char* out, int32_t size)
{
    // The last byte is overwritten whatever the backend returned: with size 8, out[7] becomes 0
    // and at most 7 bytes of text remain. On an error the first byte goes too, so a half-built
    // path is never handed on.
    out[size - 1] = 0;
    if (err != 0)
        out[0] = 0;
    return err;
}

int16_t FS_ClassicToPosix(const char* classicPath, char* out, int32_t size)
{
    // ClearOut stands first in the condition so that out is emptied even when classicPath turns
    // out to be null.
    if (!ClearOut(out, size) || classicPath == nullptr)
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return Terminated(sFiles->classicToPosix(sFiles->ctx, classicPath, out, size), out, size);
}

int16_t FS_PosixToClassic(const char* posixPath, bool asFolder, char* out, int32_t size)
{
    if (!ClearOut(out, size) || posixPath == nullptr)
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return Terminated(sFiles->posixToClassic(sFiles->ctx, posixPath, asFolder, out, size), out,
                      size);
}

int16_t FS_MakeItemRef(const char* classicPath, FS_ItemRef* ref)
{
    if (ref == nullptr || classicPath == nullptr)
        return kBadArgument;
    // Zeroed before the backend is looked for, so a caller who gets kNoVolume holds a blank
    // reference rather than stale fields.
    std::memset(ref, 0, sizeof *ref);
    if (sFiles == nullptr)
        return kNoVolume;
    int16_t err = sFiles->makeItemRef(sFiles->ctx, classicPath, ref);
    // The reference is terminated but not cleared on an error, because with -43 it still validly
    // names the missing item, which a caller may then create.
    ref->name[sizeof ref->name - 1] = 0;
    return err;
}

int16_t FS_ItemRefToPosix(const FS_ItemRef* ref, char* out, int32_t size)
{
    if (!ClearOut(out, size) || ref == nullptr)
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return Terminated(sFiles->itemRefToPosix(sFiles->ctx, ref, out, size), out, size);
}

int16_t FS_GetCatInfo(int16_t vRefNum, int32_t dirID, int32_t index, FS_CatInfo* out)
{
    if (out == nullptr)
        return kBadArgument;
    std::memset(out, 0, sizeof *out);
    if (sFiles == nullptr)
        return kNoVolume;
    int16_t err = sFiles->getCatInfo(sFiles->ctx, vRefNum, dirID, index, out);
    out->name[sizeof out->name - 1] = 0;
    return err;
}

int16_t FS_DirIDOfPosix(const char* posixPath, int16_t* vRefNum, int32_t* dirID)
{
    // All three pointers are tested before either output is zeroed, so a bad argument leaves both
    // outputs untouched.
    if (posixPath == nullptr || vRefNum == nullptr || dirID == nullptr)
        return kBadArgument;
    *vRefNum = 0;
    *dirID = 0;
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->dirIDOfPosix(sFiles->ctx, posixPath, vRefNum, dirID);
}

int16_t FS_CreateFile(const FS_ItemRef* ref, OSType type, OSType creator)
{
    if (ref == nullptr)
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->createFile(sFiles->ctx, ref, type, creator);
}

int16_t FS_DeleteItem(const FS_ItemRef* ref)
{
    if (ref == nullptr)
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->deleteItem(sFiles->ctx, ref);
}

int16_t FS_GetFinderInfo(const char* posixPath, OSType* type, OSType* creator)
{
    if (posixPath == nullptr || type == nullptr || creator == nullptr)
        return kBadArgument;
    *type = 0;
    *creator = 0;
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->getFinderInfo(sFiles->ctx, posixPath, type, creator);
}

int16_t FS_SetFinderInfo(const char* posixPath, OSType type, OSType creator)
{
    if (posixPath == nullptr)
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->setFinderInfo(sFiles->ctx, posixPath, type, creator);
}

int16_t FS_Rename(const char* fromPosix, const char* toPosix)
{
    if (fromPosix == nullptr || toPosix == nullptr)
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->rename(sFiles->ctx, fromPosix, toPosix);
}

int16_t FS_GetMode(const char* posixPath, uint32_t* mode)
{
    if (posixPath == nullptr || mode == nullptr)
        return kBadArgument;
    *mode = 0;
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->getMode(sFiles->ctx, posixPath, mode);
}

int16_t FS_Open(const char* posixPath, int32_t flags, uint32_t mode, FS_File* out)
{
    if (posixPath == nullptr || out == nullptr)
        return kBadArgument;
    *out = -1;
    if (sFiles == nullptr)
        return kNoVolume;
    int16_t err = sFiles->open(sFiles->ctx, posixPath, flags, mode, out);
    // A backend may have stored a number before failing. Resetting it keeps the rule that a
    // negative FS_File means nothing is open, which the replace functions test.
    if (err != 0)
        *out = -1;
    return err;
}

int16_t FS_Read(FS_File f, void* buffer, int64_t count, int64_t* got)
{
    // The count is zeroed ahead of the argument checks, so even a call refused for a null buffer
    // reports 0 bytes.
    if (got != nullptr)
        *got = 0;
    if (buffer == nullptr || got == nullptr || count < 0)
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->read(sFiles->ctx, f, buffer, count, got);
}

int16_t FS_Write(FS_File f, const void* buffer, int64_t count)
{
    // A null buffer is accepted when count is 0, which lets FS_ReplaceContents(path, nullptr, 0)
    // produce an empty file.
    if ((buffer == nullptr && count > 0) || count < 0)
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->write(sFiles->ctx, f, buffer, count);
}

int16_t FS_Seek(FS_File f, int64_t offset, int32_t from, int64_t* mark)
{
    // The backend gets a local to write to, so callers with no interest in the new position may
    // pass a null mark. After a failed seek *mark receives whatever the backend left here, 0 if it
    // stored nothing.
    int64_t where = 0;
    if (sFiles == nullptr)
        return kNoVolume;
    int16_t err = sFiles->seek(sFiles->ctx, f, offset, from, &where);
    if (mark != nullptr)
        *mark = where;
    return err;
}

int16_t FS_GetSize(FS_File f, int64_t* size)
{
    if (size == nullptr)
        return kBadArgument;
    *size = 0;
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->getSize(sFiles->ctx, f, size);
}

int16_t FS_Flush(FS_File f)
{
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->flush(sFiles->ctx, f);
}

int16_t FS_Close(FS_File f)
{
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->close(sFiles->ctx, f);
}

int16_t FS_ApplicationFile(char* out, int32_t size)
{
    if (!ClearOut(out, size))
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return Terminated(sFiles->applicationFile(sFiles->ctx, out, size), out, size);
}

int16_t FS_DefaultDirectory(char* out, int32_t size)
{
    if (!ClearOut(out, size))
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return Terminated(sFiles->defaultDirectory(sFiles->ctx, out, size), out, size);
}

int16_t FS_ApplicationsFolder(char* out, int32_t size)
{
    if (!ClearOut(out, size))
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return Terminated(sFiles->applicationsFolder(sFiles->ctx, out, size), out, size);
}

int16_t FS_RemoveFile(const char* posixPath)
{
    if (posixPath == nullptr)
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->removeFile(sFiles->ctx, posixPath);
}

int16_t FS_SetSize(FS_File f, int64_t size)
{
    if (size < 0)
        return kBadArgument;
    if (sFiles == nullptr)
        return kNoVolume;
    return sFiles->setSize(sFiles->ctx, f, size);
}

int16_t FS_ReadFully(FS_File f, void* buffer, int64_t count, int64_t* got)
{
    if (got == nullptr)
        return kBadArgument;
    *got = 0;
    char* p = static_cast<char*>(buffer);
    // Short reads are joined up: with count 10 and reads of 4, 4 and 0 bytes, *got ends at 8 and
    // the result is 0. A count of zero or less never enters the loop and also succeeds.
    while (*got < count) {
        int64_t n = 0;
        int16_t err = FS_Read(f, p + *got, count - *got, &n);
        // *got keeps the bytes read before the error, so the caller can tell how much of buffer is
        // filled.
        if (err != 0)
            return err;
        // Zero bytes without an error is the end of the file; without this break the loop would
        // never finish.
        if (n == 0)
            break;
        *got += n;
    }
    return 0;
}

/* ---- replace-by-rename ---- */

int16_t FS_BeginReplace(const char* targetPosix, FS_Replace* r)
{
    if (r == nullptr)
        return kBadArgument;
    std::memset(r, 0, sizeof *r);
    // Zero can be a real file number, so the memset alone would make the record look open. With -1
    // and empty paths, FS_AbortReplace on a record that failed to begin does nothing.
    r->file = -1;
    if (targetPosix == nullptr || targetPosix[0] == 0)
        return kBadArgument;
    size_t len = std::strlen(targetPosix);
    if (len >= sizeof r->targetPath)
        return -37;
    std::memcpy(r->targetPath, targetPosix, len + 1);
    /* A link is followed, so that the file it names is replaced, not the link. */
    char real[PATH_MAX];
    // realpath fails for a target that does not exist yet; the path as given then stays in the
    // record.
    if (realpath(targetPosix, real) != nullptr && std::strlen(real) < sizeof r->targetPath)
        std::strcpy(r->targetPath, real);
    // From here on the folder, the mode and the temporary name all derive from the resolved path.
    targetPosix = r->targetPath;

    /* The temporary file lives in the target's folder, so that the rename
     * stays on one file system and replaces the target in one step. */
    const char* slash = std::strrchr(targetPosix, '/');
    // The slash is counted in: "/tmp/a.txt" gives 5, the length of "/tmp/". Without a slash it is
    // 0, and the temporary name is relative just as the target is.
    size_t folderLen = slash == nullptr ? 0 : size_t(slash - targetPosix) + 1;

    uint32_t mode = 0666;
    int32_t flags = kFS_Write | kFS_Create | kFS_Exclusive | kFS_Streamed;
    uint32_t kept = 0;
    if (FS_GetMode(targetPosix, &kept) == 0) {
        // The mask 07777 keeps the permission bits together with set-user-ID, set-group-ID and
        // sticky. kFS_ExactMode is added only here, so a brand new file still has the process's
        // mask applied.
        mode = kept & 07777;
        flags |= kFS_ExactMode;
    }
    // The counter outlives the call, so replaces open at the same time in one process get
    // different names; the process ID separates processes.
    static uint32_t sCounter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".qern-%ld-%u.tmp", long(getpid()), ++sCounter);
        // Using >= leaves room for the NUL in 1024 bytes: a folder of 1000 and a name of 23 fit, a
        // name of 24 does not.
        if (folderLen + std::strlen(name) >= sizeof r->tempPath)
            return -37;
        std::memcpy(r->tempPath, targetPosix, folderLen);
        std::strcpy(r->tempPath + folderLen, name);
        int16_t err = FS_Open(r->tempPath, flags, mode, &r->file);
        if (err == 0)
            return 0;
        r->file = -1;
        // Only -48, a name already taken, is cured by trying the next number. Other errors are
        // returned at once.
        if (err != -48) {
            r->tempPath[0] = 0;
            return err;
        }
    }
    // The last name tried belongs to a file this call did not create, so it is cleared to keep
    // FS_AbortReplace from removing it.
    r->tempPath[0] = 0;
    return -48;
}

int16_t FS_CommitReplace(FS_Replace* r)
{
    // A spent record has file -1 and is refused here, so a second commit touches nothing.
    if (r == nullptr || r->file < 0)
        return kBadArgument;
    // The flush comes before the rename so that the target's name never moves to contents not yet
    // pushed to disk. The close runs even if the flush failed, and the earlier error is the one
    // reported.
    int16_t err = FS_Flush(r->file);
    int16_t closeErr = FS_Close(r->file);
    r->file = -1;
    if (err == 0)
        err = closeErr;
    if (err == 0) {
        /* The type and creator codes stay with the file being replaced,
         * unless the writer gave the new contents codes of their own. */
        OSType type = 0, creator = 0, newType = 0, newCreator = 0;
        // Codes are a courtesy: a failed lookup leaves zeros, which count as no codes, and does
        // not stop the replace. The copying must precede the rename, after which targetPath no
        // longer leads to the old file.
        FS_GetFinderInfo(r->tempPath, &newType, &newCreator);
        if (newType == 0 && newCreator == 0 && FS_GetFinderInfo(r->targetPath, &type, &creator) == 0 &&
            (type != 0 || creator != 0))
            FS_SetFinderInfo(r->tempPath, type, creator);
        err = FS_Rename(r->tempPath, r->targetPath);
    }
    // Reached by a failed flush, close or rename alike; in each case the target has not been
    // replaced.
    if (err != 0)
        FS_RemoveFile(r->tempPath);
    r->tempPath[0] = 0;
    return err;
}

void FS_AbortReplace(FS_Replace* r)
{
    if (r == nullptr)
        return;
    if (r->file >= 0)
        FS_Close(r->file);
    // Resetting file and tempPath makes a repeated abort, or one after a commit, harmless.
    r->file = -1;
    if (r->tempPath[0] != 0)
        FS_RemoveFile(r->tempPath);
    r->tempPath[0] = 0;
}

int16_t FS_WriteAndCommitReplace(FS_Replace* r, const void* buffer, int64_t length)
{
    if (r == nullptr)
        return kBadArgument;
    // The write error is held in err and returned after the clean-up, whose own results are not
    // reported.
    int16_t err = FS_Write(r->file, buffer, length);
    if (err != 0) {
        FS_AbortReplace(r);
        return err;
    }
    // No abort is needed after a failed commit, since FS_CommitReplace closes and removes the
    // temporary file itself.
    return FS_CommitReplace(r);
}

int16_t FS_ReplaceContents(const char* targetPosix, const void* buffer, int64_t length)
{
    FS_Replace r;
    int16_t err = FS_BeginReplace(targetPosix, &r);
    if (err != 0)
        return err;
    return FS_WriteAndCommitReplace(&r, buffer, length);
}
