/*
 * filefuncs.cpp: the file handlers. Results are written with
 * SetResultsHandle; a result that cannot be stored is reported with
 * ReportErrorToUser. Error texts are results; file-system codes of the
 * reading handlers are alerts as well.
 */
#include "fileutils/filefuncs.h"

#include <cstdio>
#include <cstring>

#include "common/dialogs.h"
#include "common/files.h"
#include "common/guards.h"
#include "common/relpath.h"
#include "common/strings.h"
#include "core/wait.h"
#include "fileutils/fileparams.h"
#include "platform/textconv.h"
#include "platform/ui.h"

namespace {

// Path buffers are declared as kPathChars + 1, so a full 255-character path still has room for its
// NUL. kBusyErr is the one code that KRT1DeleteFile answers by waiting and trying again.
enum { kPathChars = 255, kBusyErr = -47, kBusyRetries = 15 };

const char kResolveError[] = "Error: ResolvePossiblePartialPath returned an error";
const char kGetCharsUsage[] =
    "Error: Usage KRT1GetCharsFromFile(startingCharOneRelative|numCharsToCopy|relativeOrFullPath)";
const char kWriteUsage[] = "Error: Usage KRT1WriteTextToFile(fullPath|textToWriteToFile)";

/* The parameter (its first 511 characters) split into "path|reference". */
void PathParam(FHandle param, char* path, char* reference)
{
    // Two full 255-character fields, the bar between them and the NUL make exactly 512 bytes.
    // Without a bar the reference comes out empty, and the resolver then works from the
    // application folder.
    char work[512];
    strcpyFHandleToCStr(work, int32_t(sizeof work), param);
    ParamField(work, 0, false, path);
    ParamField(work, 1, true, reference);
}

/* The POSIX path of an existing item. */
int16_t PosixOf(const char* classicPath, char* posix)
{
    FS_ItemRef ref;
    int16_t err = GetFSSpecFromFullPath(classicPath, &ref);
    if (err == 0)
        err = FS_ItemRefToPosix(&ref, posix, kFS_PathSize);
    return err;
}

/* A plain block of the first size in first, first - step, ... down to last. */
void* NewShrinkingBlock(int32_t first, int32_t step, int32_t last, int32_t* size)
{
    // For 100000, 5000, 5000 the sizes tried are 100000, 95000 and so on down to 5000, 20 tries in
    // all. step must be above zero, because n reaches last only through it.
    for (int32_t n = first; n >= last; n -= step) {
        void* p = HostNewPointer(n);
        if (p != nullptr) {
            *size = n;
            return p;
        }
    }
    *size = 0;
    return nullptr;
}

/* A POSIX path (UTF-8) in Mac OS Roman, the plug-in's text. */
void PosixToMacRoman(const char* posix, char* out, int32_t size)
{
    int32_t len = int32_t(std::strlen(posix)), n = 0;
    for (int32_t i = 0; i < len && n < size - 1;) {
        uint32_t ch = 0;
        // i counts source bytes and n counts characters written, so a two-byte "é" moves i by 2
        // and n by 1. The loop condition keeps one byte of out free for the NUL, and a longer path
        // is cut there.
        i += TC_DecodeUtf8(posix + i, len - i, &ch);
        out[n++] = char(TC_UnicodeToMacRoman(ch));
    }
    out[n] = 0;
}

} // namespace

int16_t TransferFileSection(FS_File source, FS_File destination, int64_t start, int64_t end)
{
    int32_t size = 0;
    OwnedPointer<char> block(static_cast<char*>(NewShrinkingBlock(100000, 5000, 5000, &size)));
    if (block == nullptr)
        return -1;
    char* buffer = block.get();
    int16_t err = FS_Seek(source, start, kFS_FromStart, nullptr);
    int64_t remaining = end - start;
    while (err == 0 && remaining > 0) {
        int64_t want = remaining < size ? remaining : size;
        int64_t got = 0;
        err = FS_Read(source, buffer, want, &got);
        if (err == 0 && got == 0)
            err = -39; /* the source ended before the section did */
        if (err == 0)
            err = FS_Write(destination, buffer, got);
        if (err == 0)
            remaining -= got;
    }
    return err;
}

void KRT1FileExists(int32_t funcId, FHandle param, FHandle result)
{
    char path[kPathChars + 1], reference[kPathChars + 1], resolved[kPathChars + 1];
    PathParam(param, path, reference);
    bool exists =
        ResolvePossiblePartialPath(path, reference, resolved) == 0 && FileExists(resolved);
    SetFileResult(funcId, result, exists ? "TRUE" : "FALSE");
}

/* A busy file is tried again each second, 15 times. */
void KRT1DeleteFile(int32_t funcId, FHandle param, FHandle result)
{
    char path[kPathChars + 1], reference[kPathChars + 1], resolved[kPathChars + 1];
    PathParam(param, path, reference);
    // A missing file ends the call without an alert and without touching result; for an unresolved
    // path ResolveFileParam has already stored the text.
    if (ResolveFileParam(funcId, path, reference, resolved, result) != kFileThere)
        return;
    FS_ItemRef ref;
    int16_t err = GetFSSpecFromFullPath(resolved, &ref);
    if (err == 0)
        err = FS_DeleteItem(&ref);
    // The first attempt is already made, so a file that stays busy is tried 16 times over at least
    // 15 waits. Any other code, success included, ends the loop at once.
    for (int32_t retry = 0; err == kBusyErr && retry < kBusyRetries; ++retry) {
        WaitOneSecond();
        err = FS_DeleteItem(&ref);
    }
    // Success writes nothing, so result keeps what the caller had in it.
    if (err == 0)
        return;
    char text[64 + kPathChars + 1];
    std::snprintf(text, sizeof text, "Error %d: Unable to delete file: %s", int(err), resolved);
    SetFileResult(funcId, result, text);
}

/*
 * The copy is written to a temporary file beside the destination and renamed
 * over it, so a copy that fails leaves the old destination whole.
 */
void KRT1CopyFile(int32_t funcId, FHandle param, FHandle result)
{
    char work[768];
    strcpyFHandleToCStr(work, int32_t(sizeof work), param);
    if (std::strchr(work, '|') == nullptr) {
        SetFileResult(funcId, result, "Error: vertical bar expected in KRT1CopyFile");
        return;
    }
    char sourcePath[kPathChars + 1], destPath[kPathChars + 1], reference[kPathChars + 1];
    ParamField(work, 0, false, sourcePath);
    ParamField(work, 1, false, destPath);
    ParamField(work, 2, true, reference);
    char source[kPathChars + 1], dest[kPathChars + 1];
    if (ResolvePossiblePartialPath(sourcePath, reference, source) != 0 ||
        ResolvePossiblePartialPath(destPath, reference, dest) != 0) {
        SetFileResult(funcId, result, kResolveError);
        return;
    }
    if (!FileExists(source)) {
        char text[64 + kPathChars + 1];
        std::snprintf(text, sizeof text, "Error: The source file does not exist: %s", source);
        SetFileResult(funcId, result, text);
        return;
    }
    char sourcePosix[kFS_PathSize], destPosix[kFS_PathSize];
    OSType type = 0, creator = 0;
    if (PosixOf(source, sourcePosix) != 0 || FS_GetFinderInfo(sourcePosix, &type, &creator) != 0) {
        SetFileResult(funcId, result, "Error: hgetfinfo failed.");
        return;
    }
    FS_File in = -1;
    if (FS_Open(sourcePosix, kFS_Read, 0, &in) != 0) {
        SetFileResult(funcId, result, "Error: hopendf failed.");
        return;
    }
    const char* failure = nullptr;
    int64_t length = 0;
    FS_ItemRef destRef;
    FS_Replace r;
    int16_t destErr = GetFSSpecFromFullPath(dest, &destRef);
    if (FS_GetSize(in, &length) != 0) {
        failure = "Error: GetEOF failed.";
    } else if ((destErr != 0 && destErr != -43) ||
               FS_ItemRefToPosix(&destRef, destPosix, sizeof destPosix) != 0 ||
               FS_BeginCopyOnto(destPosix, &r) != 0) {
        failure = "Error: HCreate failed.";
    } else {
        if (type != 0 || creator != 0)
            FS_SetFinderInfo(r.tempPath, type, creator);
        if (TransferFileSection(in, r.file, 0, length) != 0) {
            FS_AbortReplace(&r);
            failure = "Error: TransferFileSection failed.";
        } else if (FS_CommitReplace(&r) != 0) {
            failure = "Error: TransferFileSection failed.";
        }
    }
    FS_Close(in);
    if (failure != nullptr)
        SetFileResult(funcId, result, failure);
}

int16_t GetCharsFromFile(const char* path, int32_t first, int32_t count, FHandle result)
{
    char posix[kFS_PathSize];
    OSType type = 0, creator = 0;
    int16_t err = PosixOf(path, posix);
    if (err == 0)
        err = FS_GetFinderInfo(posix, &type, &creator);
    if (err != 0) {
        SetResultsHandle(result, "Error: hgetfinfo failed.");
        return err;
    }
    /* A file that is only read is opened only for reading. */
    FS_File f = -1;
    err = FS_Open(posix, kFS_Read, 0, &f);
    if (err != 0) {
        SetResultsHandle(result, "Error: hopendf failed.");
        return err;
    }
    int64_t length = 0;
    err = FS_GetSize(f, &length);
    if (err != 0) {
        SetResultsHandle(result, "Error: GetEOF failed.");
    } else if (first <= length) {
        int64_t n = length - first + 1;
        if (n > count)
            n = count;
        /* The buffer is no larger than what the file can give. */
        OwnedPointer<char> block(static_cast<char*>(HostNewPointer(int32_t(n + 1))));
        char* buffer = block.get();
        int64_t got = 0;
        if (buffer == nullptr) {
            err = -1;
        } else {
            err = FS_Seek(f, first - 1, kFS_FromStart, nullptr);
            if (err == 0)
                err = FS_ReadFully(f, buffer, n, &got);
            if (err == 0 && got != n)
                err = -39;
            if (err != 0) {
                SetResultsHandle(result, "Error: FSRead returned an error.");
            } else {
                buffer[n] = 0; /* a NUL among the characters ends the result there */
                err = SetResultsHandle(result, buffer);
            }
        }
    }
    FS_Close(f);
    return err;
}

void KRT1GetCharsFromFile(int32_t funcId, FHandle param, FHandle result)
{
    char work[512];
    strcpyFHandleToCStr(work, int32_t(sizeof work), param);
    char firstText[kPathChars + 1], countText[kPathChars + 1], path[kPathChars + 1],
        reference[kPathChars + 1];
    // Field 0 always exists, so field 1 is always parsed and countText is at least an empty string
    // for the conversion below. When a bar is missing, path may stay unset; the usage check
    // returns before anything reads it.
    bool bars = ParamField(work, 0, false, firstText) && ParamField(work, 1, false, countText) &&
                ParamField(work, 2, false, path);
    ParamField(work, 3, true, reference);
    int32_t first = qern_atol(firstText), count = qern_atol(countText);
    // Text without digits converts to 0, so empty or non-numeric numbers end up in the usage
    // message too.
    if (!bars || first <= 0 || count <= 0) {
        SetFileResult(funcId, result, kGetCharsUsage);
        return;
    }
    char resolved[kPathChars + 1];
    if (ResolvePossiblePartialPath(path, reference, resolved) != 0) {
        SetFileResult(funcId, result, kResolveError);
        return;
    }
    if (!FileExists(resolved)) {
        SetFileResult(funcId, result, "Error: KRT1GetCharsFromFile: File does not exist");
        return;
    }
    int16_t err = GetCharsFromFile(resolved, first, count, result);
    if (err != 0)
        ReportErrorToUser(funcId, err);
}

/* "fullPath|text": the text, of any length and bars included, replaces the file. */
void KRT1WriteTextToFile(int32_t funcId, FHandle param, FHandle result)
{
    char work[512], path[kPathChars + 1];
    strcpyFHandleToCStr(work, int32_t(sizeof work), param);
    char* bar = std::strchr(work, '|');
    ParamField(work, 0, false, path);
    if (bar == nullptr || path[0] == 0) {
        SetFileResult(funcId, result, kWriteUsage);
        return;
    }
    int32_t skip = int32_t(bar - work) + 1;
    int32_t length = FHandleContentLength(param) - skip;
    int16_t err = 0;
    {
        HandleLock lock(param);
        err = WriteBufferToFile(path, *param + skip, length);
    }
    if (err != 0)
        ReportErrorToUser(funcId, err);
}

void KRT1GetListOfFilesInFolder(int32_t funcId, FHandle param, FHandle result)
{
    char path[kPathChars + 1], reference[kPathChars + 1], resolved[kPathChars + 1];
    PathParam(param, path, reference);
    if (ResolveFileParam(funcId, path, reference, resolved, result) != kFileThere)
        return;
    int16_t err = MakeListOfMatchingItemsInFolder(resolved, result);
    if (err != 0) {
        // The listing writes straight into result, so after a failure it is emptied and no partial
        // list is taken for a full one.
        ReportErrorToUser(funcId, err);
        SetFileResult(funcId, result, "");
    }
}

/* The POSIX path is given in the plug-in's own characters. */
void KRT1FileSystemRepresentationFromClassicPath(int32_t funcId, FHandle param, FHandle result)
{
    char path[kPathChars + 1], reference[kPathChars + 1], resolved[kPathChars + 1];
    PathParam(param, path, reference);
    if (ResolveFileParam(funcId, path, reference, resolved, result) == kFileNotResolved)
        return;
    char posix[2096], text[2096];
    if (strcpyFileSystemRepresentationFromClassicPath(posix, resolved, sizeof posix) != 0) {
        SetFileResult(funcId, result,
                      "Error: strcpyFileSystemRepresentationFromClassicPath returned an error");
        return;
    }
    PosixToMacRoman(posix, text, sizeof text);
    SetFileResult(funcId, result, text);
}

/* The classic path of a POSIX path chosen in a dialog; false when it has no
 * classic form or does not fit 255 characters. */
static bool ChosenClassicPath(const char* posix, char* path)
{
    char classic[kFS_PathSize];
    // A path over 255 characters is refused, not cut, because a cut path would name a different
    // item.
    if (FS_PosixToClassic(posix, false, classic, sizeof classic) != 0 ||
        std::strlen(classic) > kPathChars)
        return false;
    BoundedCopy(path, classic, kPathChars + 1);
    return true;
}

// Any answer other than 1 counts as no choice, and path is then left as it was.
bool AskUserForFileNameToRead(char* path)
{
    char posix[kFS_PathSize];
    if (UI_ChooseFile("Choose a File", "QernFileMakerPlugin", posix, sizeof posix) != 1)
        return false;
    return ChosenClassicPath(posix, path);
}

// path works both ways: its text goes to the dialog as the proposed name and is overwritten by the
// chosen path only on success.
bool AskUserForFileNameToWrite(char* path)
{
    char posix[kFS_PathSize];
    if (UI_SaveFile("Save As", "QernFileMakerPlugin", path, posix, sizeof posix) != 1)
        return false;
    return ChosenClassicPath(posix, path);
}

void KRT1AskUserForFileNameToRead(int32_t funcId, FHandle /*param*/, FHandle result)
{
    char path[kPathChars + 1];
    if (AskUserForFileNameToRead(path))
        SetFileResult(funcId, result, path);
}

void KRT1AskUserForFileNameToWrite(int32_t funcId, FHandle /*param*/, FHandle result)
{
    // The empty string means that no name is proposed; the buffer must be terminated because the
    // dialog call reads it.
    char path[kPathChars + 1] = "";
    if (AskUserForFileNameToWrite(path))
        SetFileResult(funcId, result, path);
}

// Only the alert is shown and result stays untouched, unlike the two unzip handlers, which also
// store "Error".
void KRT1ZipFiles(int32_t /*funcId*/, FHandle /*param*/, FHandle /*result*/)
{
    ReportErrorMsgToUser("KRT1ZipFiles is not supported on the MAC.");
}

void KRT1UnzipFiles(int32_t funcId, FHandle /*param*/, FHandle result)
{
    ReportErrorMsgToUser("KRT1UnzipFiles is not supported on the MAC.");
    SetFileResult(funcId, result, "Error");
}

void KRT1UnzipFilesBatchMode(int32_t funcId, FHandle /*param*/, FHandle result)
{
    ReportErrorMsgToUser("KRT1UnzipFilesBatchMode is not supported on the MAC.");
    SetFileResult(funcId, result, "Error");
}
