/*
 * files.cpp: the shared file services over the files seam.
 */
#include "common/files.h"

#include <climits>
#include <cstring>

#include "common/dialogs.h"
#include "common/guards.h"
#include "common/strings.h"
#include "core/errors.h"
#include "platform/processes.h"

namespace {

enum { kClassicPathChars = 255, kMaxWritePathChars = 502 };

constexpr OSType kTypeTEXT = 0x54455854;    /* 'TEXT' */
constexpr OSType kCreatorMPW = 0x4D505720;  /* 'MPW ' */
constexpr OSType kCreatorTtxt = 0x74747874; /* 'ttxt' */

/* The cached full path of the host application. */
char sMyFullpath[256];

/* The first 255 characters of a classic path, as the file system takes it. */
void FirstChars(char* out, const char* classicPath)
{
    BoundedCopy(out, classicPath == nullptr ? "" : classicPath, kClassicPathChars + 1);
}

/* "<text>" CR "<path>" shown as one message. */
void ReportWithPath(const char* text, const char* path)
{
    char msg[64 + kMaxWritePathChars + 2];
    BoundedCopy(msg, text, sizeof msg);
    size_t have = std::strlen(msg);
    msg[have++] = '\r';
    BoundedCopy(msg + have, path, int32_t(sizeof msg - have));
    ReportErrorMsgToUser(msg);
}

/* Writes the whole buffer to an open file, then closes it. */
int16_t WriteAndClose(FS_File f, const char* buffer, int32_t length)
{
    int16_t err = FS_Write(f, buffer, length);
    int16_t closeErr = FS_Close(f);
    return err != 0 ? err : closeErr;
}

/* Replaces the file at posix with buffer through a temporary file renamed
 * over it. *opened tells whether the temporary file could be made; when it
 * could not, nothing was changed and the code says why. */
int16_t ReplaceByRename(const char* posix, const char* buffer, int32_t length, bool* opened)
{
    FS_Replace r;
    int16_t err = FS_BeginReplace(posix, &r);
    *opened = err == 0;
    if (!*opened)
        return err;
    return FS_WriteAndCommitReplace(&r, buffer, length);
}

/* The extension of name: from its last "." on; null when it has none or it
 * is longer than 11 characters. */
const char* ExtensionOf(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || std::strlen(dot) > 11)
        return nullptr;
    return dot;
}

} // namespace

int16_t strcpyFileSystemRepresentationFromClassicPath(char* dst, const char* classicPath,
                                                      int32_t dstSize)
{
    if (dst != nullptr && dstSize > 0)
        dst[0] = 0;
    char path[kClassicPathChars + 1];
    FirstChars(path, classicPath);
    FS_ItemRef ref;
    int16_t err = FS_MakeItemRef(path, &ref);
    if (err == -43)
        err = FS_CreateFile(&ref, kTypeTEXT, kCreatorMPW);
    if (err != 0)
        return err;
    char posix[kFS_PathSize];
    if (FS_ItemRefToPosix(&ref, posix, sizeof posix) != 0 || dst == nullptr || dstSize <= 0)
        return -1;
    if (int32_t(std::strlen(posix)) >= dstSize)
        return -1;
    std::strcpy(dst, posix);
    return 0;
}

FILE* my_fopen(const char* classicPath, const char* mode)
{
    char posix[1024];
    if (mode == nullptr ||
        strcpyFileSystemRepresentationFromClassicPath(posix, classicPath, sizeof posix) != 0)
        return nullptr;
    return std::fopen(posix, mode);
}

int16_t GetFSSpecFromFullPath(const char* classicPath, FS_ItemRef* item)
{
    char path[kClassicPathChars + 1];
    FirstChars(path, classicPath);
    FS_ItemRef ignored;
    return FS_MakeItemRef(path, item != nullptr ? item : &ignored);
}

bool FileExists(const char* classicPath)
{
    FS_ItemRef item;
    return GetFSSpecFromFullPath(classicPath, &item) == 0;
}

/*
 * A path beginning with "/" is used as given, each ":" becoming "/"; any
 * other path goes through the volume table. Replacing goes through a
 * temporary file renamed over the original (keeping its mode), so a failed
 * write leaves the old contents whole. When no temporary file can be made
 * beside the target (a folder that is not writable), the target is resolved
 * and written in place as the last way, as are files appended to.
 */
int16_t WriteBufferToFilePrimative(const char* classicPath, const char* buffer, int32_t length,
                                   unsigned char append)
{
    if (classicPath == nullptr || length < 0 || (buffer == nullptr && length > 0))
        return -50;
    if (std::strlen(classicPath) > kMaxWritePathChars) {
        ReportWithPath("Error writing to file:", classicPath);
        return -37;
    }
    bool isPosix = classicPath[0] == '/';
    char candidate[kFS_PathSize];
    int16_t candidateErr = 0;
    if (isPosix) {
        BoundedCopy(candidate, classicPath, sizeof candidate);
        for (char* p = candidate; *p != 0; ++p)
            if (*p == ':')
                *p = '/';
    } else {
        candidateErr = FS_ClassicToPosix(classicPath, candidate, sizeof candidate);
    }

    int16_t err = 0;
    bool opened = false;
    if (candidateErr == 0) {
        if (append) {
            /* A read-only file (no write bit at all) is refused, as a
             * replacing write refuses it, whoever the user is. */
            uint32_t mode = 0;
            if (FS_GetMode(candidate, &mode) == 0 && (mode & 0222) == 0)
                return -54;
            FS_File f;
            int16_t openErr = FS_Open(candidate, kFS_Write | kFS_Create | kFS_Append, 0666, &f);
            opened = openErr == 0;
            if (opened)
                err = WriteAndClose(f, buffer, length);
            else if (isPosix)
                return openErr;
        } else {
            err = ReplaceByRename(candidate, buffer, length, &opened);
            /* A file that can be written at all is written there (in
             * place when needed); a failure to begin leaves it untouched. */
            if (!opened)
                return err;
        }
        if (opened) {
            if (err != 0) {
                ReportWithPath("Error writing to file:", classicPath);
                return 3;
            }
            return 0;
        }
    }
    if (isPosix)
        return err;

    /* The last way: the item by its reference. */
    FS_ItemRef ref;
    err = GetFSSpecFromFullPath(classicPath, &ref);
    if (append ? err != 0 : (err != 0 && err != -43))
        return err;
    if (err == -43) {
        err = FS_CreateFile(&ref, kTypeTEXT, kCreatorTtxt);
        if (err != 0)
            return err;
    }
    char posix[kFS_PathSize];
    err = FS_ItemRefToPosix(&ref, posix, sizeof posix);
    FS_File f = -1;
    if (err == 0)
        err = FS_Open(posix, kFS_Write | (append ? kFS_Append : kFS_Truncate), 0666, &f);
    if (err == 0)
        err = WriteAndClose(f, buffer, length);
    if (err != 0)
        ReportWithPath("Error writing to file:", classicPath);
    return err;
}

int16_t WriteBufferToFile(const char* classicPath, const char* buffer, int32_t length)
{
    return WriteBufferToFilePrimative(classicPath, buffer, length, false);
}

int16_t AppendBufferToFile(const char* classicPath, const char* buffer, int32_t length)
{
    return WriteBufferToFilePrimative(classicPath, buffer, length, true);
}

int16_t WriteCStringToFile(const char* classicPath, const char* text)
{
    if (text == nullptr)
        return -1;
    return WriteBufferToFile(classicPath, text, int32_t(std::strlen(text)));
}

/* The whole of the open file and a NUL in a new handle, or null, reported
 * when report is set. */
static FHandle ReadOpenFile(FS_File f, const char* shown, unsigned char report)
{
    int64_t length = 0;
    if (FS_GetSize(f, &length) != 0) {
        if (report)
            ReportWithPath("Unable to get file size: ", shown);
        return nullptr;
    }
    /* A handle holds at most 2 GiB: a larger file is more than memory allows. */
    OwnedHandle h(length < INT32_MAX ? HostNewHandle(int32_t(length + 1)) : nullptr);
    if (h == nullptr) {
        if (report)
            ReportErrorToUser(-1, kErrNoMemory);
        return nullptr;
    }
    int64_t got = 0;
    int16_t err = 0;
    {
        HandleLock lock(h.get());
        err = FS_ReadFully(f, *h, length, &got);
        if (err == 0 && got == length)
            (*h)[length] = 0;
    }
    if (err != 0 || got != length) {
        if (report)
            ReportWithPath("Error reading file: ", shown);
        return nullptr;
    }
    return h.release();
}

FHandle ReadFileIntoTerminatedFHandle(const char* classicPath, unsigned char report)
{
    const char* shown = classicPath == nullptr ? "" : classicPath;
    FS_ItemRef ref;
    char posix[kFS_PathSize];
    FS_File f = -1;
    int16_t err = GetFSSpecFromFullPath(classicPath, &ref);
    if (err == 0)
        err = FS_ItemRefToPosix(&ref, posix, sizeof posix);
    if (err == 0)
        err = FS_Open(posix, kFS_Read, 0, &f);
    if (err != 0) {
        if (report)
            ReportWithPath("Unable to open file: ", shown);
        return nullptr;
    }
    FHandle h = ReadOpenFile(f, shown, report);
    FS_Close(f);
    return h;
}

int16_t MakeListOfMatchingItemsInFolder(const char* classicFilePath, FHandle list)
{
    char path[kClassicPathChars + 1];
    FirstChars(path, classicFilePath);
    const char* dot = ExtensionOf(path);
    if (dot == nullptr)
        return 0;
    char ext[12], companion[12];
    BoundedCopy(ext, dot, sizeof ext);
    StrToUpper(ext);
    if (std::strcmp(ext, ".ZIP") == 0)
        BoundedCopy(companion, ".BRN", sizeof companion);
    else if (std::strcmp(ext, ".BRN") == 0)
        BoundedCopy(companion, ".ZIP", sizeof companion);
    else
        BoundedCopy(companion, ext, sizeof companion);

    char prefix[kClassicPathChars + 1];
    BoundedCopy(prefix, path, sizeof prefix);
    char* lastColon = std::strrchr(prefix, ':');
    if (lastColon != nullptr)
        lastColon[1] = 0;
    else
        prefix[0] = 0;

    FS_ItemRef item;
    int16_t err = GetFSSpecFromFullPath(path, &item);
    if (err != 0)
        return err;
    for (int32_t index = 1;; ++index) {
        FS_CatInfo info;
        err = FS_GetCatInfo(item.vRefNum, item.parID, index, &info);
        if (err == -43 || err == -120)
            return 0;
        if (err != 0)
            return err;
        const char* itemDot = ExtensionOf(info.name);
        if (itemDot == nullptr)
            continue;
        char itemExt[12];
        BoundedCopy(itemExt, itemDot, sizeof itemExt);
        StrToUpper(itemExt);
        if (std::strcmp(itemExt, ext) != 0 && std::strcmp(itemExt, companion) != 0)
            continue;
        char line[sizeof prefix + kFS_NameSize + 1];
        size_t have = std::strlen(prefix);
        std::memcpy(line, prefix, have);
        size_t nameLen = std::strlen(info.name);
        std::memcpy(line + have, info.name, nameLen);
        line[have + nameLen] = '\r';
        line[have + nameLen + 1] = 0;
        err = CatHandleContents(list, line);
        if (err != 0)
            return err;
    }
}

OSType GetAppSignature(void)
{
    return PROC_CurrentSignature();
}

void GetPathWithDelimiterFromDirID(int32_t dirID, int16_t vRefNum, char* path)
{
    if (path == nullptr)
        return;
    unsigned char* p = reinterpret_cast<unsigned char*>(path);
    p[0] = 0;
    static const unsigned char kColon[] = {1, ':'};
    /* A folder is at most a few hundred levels deep; the walk stops there too. */
    for (int32_t depth = 0; depth < 4096; ++depth) {
        FS_CatInfo info;
        if (FS_GetCatInfo(vRefNum, dirID, -1, &info) != 0)
            return;
        unsigned char built[256];
        BoundedCopy(reinterpret_cast<char*>(built) + 1, info.name, 251);
        built[0] = static_cast<unsigned char>(std::strlen(reinterpret_cast<char*>(built) + 1));
        pstrcat(built, kColon);
        pstrcat(built, p);
        pstrcpy(p, built);
        if (dirID == kFS_RootDirID)
            return;
        dirID = info.parID;
    }
}

char* GetAppFullPathName(char* path)
{
    if (path == nullptr)
        return path;
    if (sMyFullpath[0] == 0) {
        char posix[kFS_PathSize];
        int16_t vRefNum = 0;
        int32_t dirID = 0;
        char folder[256];
        folder[0] = 0;
        if (FS_DefaultDirectory(posix, sizeof posix) == 0 &&
            FS_DirIDOfPosix(posix, &vRefNum, &dirID) == 0) {
            GetPathWithDelimiterFromDirID(dirID, vRefNum, folder);
            my_p2cstr(folder);
        }
        char app[kFS_PathSize], classicApp[kFS_PathSize];
        if (folder[0] != 0 && FS_ApplicationFile(app, sizeof app) == 0 &&
            FS_PosixToClassic(app, false, classicApp, sizeof classicApp) == 0) {
            const char* name = std::strrchr(classicApp, ':');
            size_t have = std::strlen(folder);
            BoundedCopy(sMyFullpath, folder, sizeof sMyFullpath);
            BoundedCopy(sMyFullpath + have, name != nullptr ? name + 1 : classicApp,
                        int32_t(sizeof sMyFullpath - have));
        }
    }
    BoundedCopy(path, sMyFullpath, sizeof sMyFullpath);
    return path;
}

void ForgetAppFullPathName(void)
{
    sMyFullpath[0] = 0;
}

void RemoveTheDotAppPartOfMacintoshApplicationPath(char* path)
{
    if (path == nullptr)
        return;
    char upper[256];
    BoundedCopy(upper, path, sizeof upper);
    StrToUpper(upper);
    char* found = std::strstr(upper, ".APP:");
    if (found != nullptr)
        path[found - upper] = 0;
}

void GetAppName(char* name)
{
    if (name == nullptr)
        return;
    char path[256];
    GetAppFullPathName(path);
    RemoveTheDotAppPartOfMacintoshApplicationPath(path);
    const char* colon = std::strrchr(path, ':');
    BoundedCopy(name, colon != nullptr ? colon + 1 : "", 256);
}

void GetAppFolderPathWithDelimiter(char* path)
{
    if (path == nullptr)
        return;
    GetAppFullPathName(path);
    RemoveTheDotAppPartOfMacintoshApplicationPath(path);
    char* colon = std::strrchr(path, ':');
    if (colon != nullptr)
        colon[1] = 0;
    else
        path[0] = 0;
}

int16_t FindApplicationsFolder(int16_t* vRefNum, int32_t* dirID)
{
    int16_t v = 0;
    int32_t d = 0;
    char posix[kFS_PathSize];
    int16_t err = FS_ApplicationsFolder(posix, sizeof posix);
    if (err == 0)
        err = FS_DirIDOfPosix(posix, &v, &d);
    if (err == -120)
        err = -43;
    if (vRefNum != nullptr)
        *vRefNum = v;
    if (dirID != nullptr)
        *dirID = d;
    return err;
}
