/*
 * files.cpp: the files seam's wrappers over the installed backend, and
 * replace-by-rename writing built on them (so that an injected failure of any
 * step is seen by the writer).
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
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

/*
 * One rule for every replacing write. A file the user may not write (no
 * write permission for them, or no write bit at all: read-only) is refused
 * with -54, whoever the user is. A file they may write is replaced by a
 * temporary file renamed over it when that keeps what the file is: the
 * folder admits a new file, the file has one name (a rename would split a
 * hard link), and the temporary file can take its owner and group. Otherwise
 * it is rewritten in place: the new contents are spooled to a temporary file
 * first, and the space they need is reserved in the original (its tail
 * written before anything is overwritten), so that a full disk leaves the
 * original whole.
 *
 * Temporary files are named ".qern-PID-N.tmp" after the process writing
 * them; one whose process is gone (killed in the middle of a write) is
 * removed by the next replacing write in its folder.
 */

static const char kTempPrefix[] = ".qern-";
static const char kTempSuffix[] = ".tmp";

/* The process of a temporary file's name, 0 when the name is not one. */
static pid_t TempOwner(const char* name)
{
    size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    size_t len = std::strlen(name);
    if (len <= prefix + suffix || std::strncmp(name, kTempPrefix, prefix) != 0 ||
        std::strcmp(name + len - suffix, kTempSuffix) != 0)
        return 0;
    const char* p = name + prefix;
    long pid = 0;
    while (*p >= '0' && *p <= '9' && pid < 1L << 30)
        pid = pid * 10 + (*p++ - '0');
    if (*p != '-' || p == name + prefix)
        return 0;
    for (++p; p < name + len - suffix; ++p)
        if (*p < '0' || *p > '9')
            return 0;
    return pid_t(pid);
}

/* Removes the temporary files in folder (ending in "/", or empty for the
 * current one) whose writers no longer run. A folder is looked at once per
 * process: what is left there later is a running writer's. */
static void SweepLeftovers(const char* folder, size_t folderLen)
{
    enum { kRemembered = 16 };
    static char sSwept[kRemembered][kFS_PathSize];
    static int sNext = 0;
    if (folderLen >= size_t(kFS_PathSize))
        return;
    char dir[kFS_PathSize];
    std::memcpy(dir, folder, folderLen);
    dir[folderLen] = 0;
    for (const char* seen : sSwept)
        if (seen[0] != 0 && std::strcmp(seen, dir) == 0)
            return;
    std::strcpy(sSwept[sNext], dir);
    sNext = (sNext + 1) % kRemembered;
    DIR* d = opendir(folderLen > 0 ? dir : ".");
    if (d == nullptr)
        return;
    pid_t self = getpid();
    while (struct dirent* e = readdir(d)) {
        pid_t pid = TempOwner(e->d_name);
        if (pid <= 0 || pid == self || kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        char path[kFS_PathSize];
        if (std::snprintf(path, sizeof path, "%s%s", dir, e->d_name) < int(sizeof path))
            FS_RemoveFile(path);
    }
    closedir(d);
}

/* Makes a new temporary file in folder (folderLen bytes of it, "/" ended). */
static int16_t OpenTemp(const char* folder, size_t folderLen, int32_t flags, uint32_t mode,
                        FS_Replace* r)
{
    SweepLeftovers(folder, folderLen);
    static uint32_t sCounter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%ld-%u%s", kTempPrefix, long(getpid()), ++sCounter,
                      kTempSuffix);
        if (folderLen + std::strlen(name) >= sizeof r->tempPath)
            return -37;
        std::memcpy(r->tempPath, folder, folderLen);
        std::strcpy(r->tempPath + folderLen, name);
        int16_t err = FS_Open(r->tempPath, flags, mode, &r->file);
        if (err == 0)
            return 0;
        r->file = -1;
        if (err != -48) {
            r->tempPath[0] = 0;
            return err;
        }
    }
    r->tempPath[0] = 0;
    return -48;
}

/* Gives the temporary file the owner, group, mode and extended attributes
 * of the file it replaces; false when the owner or group cannot be kept. */
static bool KeepIdentity(const char* tempPath, const char* targetPath, const struct stat& st)
{
    struct stat mine;
    if (stat(tempPath, &mine) != 0)
        return false;
    if ((mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
        chown(tempPath, st.st_uid, st.st_gid) != 0)
        return false;
    /* After the owner: a change of owner clears the set-ID bits. */
    chmod(tempPath, st.st_mode & 07777);
    char names[4096];
    ssize_t n = listxattr(targetPath, names, sizeof names);
    for (ssize_t i = 0; n > 0 && i < n; i += ssize_t(std::strlen(names + i)) + 1) {
        char value[4096];
        ssize_t size = getxattr(targetPath, names + i, value, sizeof value);
        /* As far as the user may set them: an attribute refused is passed over. */
        if (size >= 0)
            setxattr(tempPath, names + i, value, size_t(size), 0);
    }
    return true;
}

/* The folder of path (its bytes up to and with the last "/"). */
static size_t FolderLength(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : size_t(slash - path) + 1;
}

/* A spooled rewrite in place keeps its temporary file in the target's
 * folder when it admits one, else in the temporary directory (TMPDIR, then
 * /tmp). */
static int16_t OpenSpool(const char* targetPath, bool folderWritable, FS_Replace* r)
{
    const int32_t flags = kFS_Read | kFS_Write | kFS_Create | kFS_Exclusive;
    if (folderWritable)
        return OpenTemp(targetPath, FolderLength(targetPath), flags, 0600, r);
    const char* tmp = getenv("TMPDIR");
    const char* places[] = {tmp != nullptr && tmp[0] == '/' ? tmp : nullptr, "/tmp"};
    int16_t err = -54;
    for (const char* place : places) {
        char dir[kFS_PathSize];
        int n = place == nullptr ? -1 : std::snprintf(dir, sizeof dir, "%s/", place);
        if (n < 0 || n >= int(sizeof dir))
            continue;
        err = OpenTemp(dir, size_t(n), flags, 0600, r);
        if (err == 0)
            return 0;
    }
    return err;
}

static int16_t BeginReplace(const char* targetPosix, bool replaceReadOnly, FS_Replace* r)
{
    if (r == nullptr)
        return kBadArgument;
    std::memset(r, 0, sizeof *r);
    r->file = -1;
    if (targetPosix == nullptr || targetPosix[0] == 0)
        return kBadArgument;
    size_t len = std::strlen(targetPosix);
    if (len >= sizeof r->targetPath)
        return -37;
    std::memcpy(r->targetPath, targetPosix, len + 1);
    /* A link is followed, so that the file it names is replaced, not the link. */
    char real[PATH_MAX];
    if (realpath(targetPosix, real) != nullptr && std::strlen(real) < sizeof r->targetPath)
        std::strcpy(r->targetPath, real);
    targetPosix = r->targetPath;

    /* The temporary file lives in the target's folder, so that the rename
     * stays on one file system and replaces the target in one step. */
    size_t folderLen = FolderLength(targetPosix);
    char folder[kFS_PathSize];
    std::memcpy(folder, targetPosix, folderLen);
    folder[folderLen] = 0;
    bool folderWritable =
        faccessat(AT_FDCWD, folderLen > 0 ? folder : ".", W_OK | X_OK, AT_EACCESS) == 0;

    struct stat st;
    bool exists = stat(targetPosix, &st) == 0 && S_ISREG(st.st_mode);
    bool inPlace = false;
    bool writable = true;
    if (exists) {
        writable = (st.st_mode & 0222) != 0 &&
                   faccessat(AT_FDCWD, targetPosix, W_OK, AT_EACCESS) == 0;
        if (!writable && !replaceReadOnly)
            return -54;
        uid_t me = geteuid();
        inPlace = !folderWritable || st.st_nlink > 1 || (me != 0 && st.st_uid != me);
    }
    if (!inPlace) {
        uint32_t mode = exists ? uint32_t(st.st_mode & 07777) : 0666;
        int32_t flags = kFS_Write | kFS_Create | kFS_Exclusive | kFS_Streamed |
                        (exists ? kFS_ExactMode : 0);
        int16_t err = OpenTemp(targetPosix, folderLen, flags, mode, r);
        if (err != 0 || !exists)
            return err;
        if (KeepIdentity(r->tempPath, targetPosix, st))
            return 0;
        /* Its group is not one the user may give: rewritten in place. */
        FS_AbortReplace(r);
    }
    if (!writable)
        return -54;
    r->inPlace = true;
    return OpenSpool(targetPosix, folderWritable, r);
}

int16_t FS_BeginReplace(const char* targetPosix, FS_Replace* r)
{
    return BeginReplace(targetPosix, false, r);
}

int16_t FS_BeginCopyOnto(const char* targetPosix, FS_Replace* r)
{
    return BeginReplace(targetPosix, true, r);
}

/* After a rename the folder is synced, so that a power loss leaves either
 * the old file or the new one under its name. */
static void SyncFolderOf(const char* path)
{
    size_t folderLen = FolderLength(path);
    char folder[kFS_PathSize];
    std::memcpy(folder, path, folderLen);
    folder[folderLen] = 0;
    int fd = open(folderLen > 0 ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

static char sCopyBuffer[65536];

/* Makes the target at least size bytes long by writing its new tail: a
 * full disk shows here, before anything of the original is overwritten,
 * and then the original is cut back to its length. */
static int16_t ReserveSpace(FS_File target, int64_t oldSize, int64_t size)
{
    if (size <= oldSize)
        return 0;
    int64_t mark = 0;
    int16_t err = FS_Seek(target, oldSize, kFS_FromStart, &mark);
    std::memset(sCopyBuffer, 0, sizeof sCopyBuffer);
    for (int64_t at = oldSize; err == 0 && at < size;) {
        int64_t n = size - at < int64_t(sizeof sCopyBuffer) ? size - at : int64_t(sizeof sCopyBuffer);
        err = FS_Write(target, sCopyBuffer, n);
        at += n;
    }
    if (err == 0)
        err = FS_Flush(target);
    if (err != 0)
        FS_SetSize(target, oldSize);
    return err;
}

/* Copies the spool (r->file) over the target, in place. */
static int16_t CommitInPlace(FS_Replace* r)
{
    int64_t size = 0, oldSize = 0, mark = 0;
    FS_File target = -1;
    int16_t err = FS_GetSize(r->file, &size);
    if (err == 0)
        err = FS_Open(r->targetPath, kFS_Write, 0, &target);
    if (err == 0)
        err = FS_GetSize(target, &oldSize);
    if (err == 0)
        err = ReserveSpace(target, oldSize, size);
    if (err == 0)
        err = FS_Seek(r->file, 0, kFS_FromStart, &mark);
    if (err == 0)
        err = FS_Seek(target, 0, kFS_FromStart, &mark);
    for (int64_t at = 0; err == 0 && at < size;) {
        int64_t got = 0;
        int64_t want = size - at < int64_t(sizeof sCopyBuffer) ? size - at : int64_t(sizeof sCopyBuffer);
        err = FS_ReadFully(r->file, sCopyBuffer, want, &got);
        if (err == 0 && got != want)
            err = kIOError;
        if (err == 0)
            err = FS_Write(target, sCopyBuffer, got);
        at += got;
    }
    if (err == 0)
        err = FS_SetSize(target, size);
    if (err == 0)
        err = FS_Flush(target);
    if (target >= 0) {
        int16_t closeErr = FS_Close(target);
        if (err == 0)
            err = closeErr;
    }
    OSType type = 0, creator = 0;
    if (err == 0 && FS_GetFinderInfo(r->tempPath, &type, &creator) == 0 && (type != 0 || creator != 0))
        FS_SetFinderInfo(r->targetPath, type, creator);
    FS_Close(r->file);
    r->file = -1;
    FS_RemoveFile(r->tempPath);
    r->tempPath[0] = 0;
    return err;
}

int16_t FS_CommitReplace(FS_Replace* r)
{
    if (r == nullptr || r->file < 0)
        return kBadArgument;
    if (r->inPlace)
        return CommitInPlace(r);
    int16_t err = FS_Flush(r->file);
    int16_t closeErr = FS_Close(r->file);
    r->file = -1;
    if (err == 0)
        err = closeErr;
    if (err == 0) {
        /* The type and creator codes stay with the file being replaced,
         * unless the writer gave the new contents codes of their own. */
        OSType type = 0, creator = 0, newType = 0, newCreator = 0;
        FS_GetFinderInfo(r->tempPath, &newType, &newCreator);
        if (newType == 0 && newCreator == 0 && FS_GetFinderInfo(r->targetPath, &type, &creator) == 0 &&
            (type != 0 || creator != 0))
            FS_SetFinderInfo(r->tempPath, type, creator);
        err = FS_Rename(r->tempPath, r->targetPath);
        if (err == 0)
            SyncFolderOf(r->targetPath);
    }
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
