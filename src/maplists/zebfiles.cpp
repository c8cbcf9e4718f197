/*
 * zebfiles.cpp: the ZEB handlers that read and write files: show on map
 * (an index file of map objects in, an LST2 list out), get info (an object
 * file in, its records into the list), the module's start-up with the debug
 * flag, and the file helpers they share.
 *
 * An index file holds one map object a line, its first 16 characters the
 * object's ID; lines end with CR, LF or CR LF and the rest of a line is not
 * read. Every file is written whole, beside its old self and renamed over it,
 * through one 64 KB buffer, so that neither a million sorted IDs nor a long
 * LST2 list needs a copy of its own in memory.
 */
#include <climits>
#include <cstring>

#include "common/dialogs.h"
#include "common/files.h"
#include "common/guards.h"
#include "common/strings.h"
#include "core/errors.h"
#include "maplists/lines.h"
#include "maplists/zeb.h"
#include "platform/files.h"

static const int16_t kMissingIndexErr = -4;
static const char kSortedSuffix[] = ".sorted";
static const char kZebIDsSuffix[] = ".zebIDs";
static const char kLst2FileName[] = "LST2.txt";
static const char kDebugFileName[] = "DebugLst2.yes";

enum { kPathBytes = 256, kSuffixedPathBytes = 264 };

/* ---- Files ---------------------------------------------------------------- */

/* Deletes the file at a full classic path: 0, or the first error of finding
 * it and deleting it. */
static int16_t my_deleteFileWithPath(const char* path)
{
    FS_ItemRef ref;
    int16_t err = GetFSSpecFromFullPath(path, &ref);
    if (err != 0) return err;
    return FS_DeleteItem(&ref);
}

/* The application folder's "LST2.txt" into out (256 bytes). */
static void PathWhereWeWriteLst2File(char* out)
{
    char folder[kPathBytes];
    GetAppFolderPathWithDelimiter(folder);
    BoundedCopy(out, folder, kPathBytes);
    strncat(out, kLst2FileName, kPathBytes - strlen(out) - 1);
}

/* A file being written whole: its new contents go to a temporary file in its
 * folder, which replaces it at the end. Once a step fails nothing more is
 * written and the end removes the temporary file. */
typedef struct TextFileWriter {
    FS_Replace replace;
    bool open;
    bool failed;
    int32_t used;       /* bytes waiting in sBuffer */
} TextFileWriter;

static char sBuffer[65536];

static void BeginTextFile(TextFileWriter* w, const char* classicPath)
{
    memset(w, 0, sizeof *w);
    char posix[kFS_PathSize];
    w->failed = FS_ClassicToPosix(classicPath, posix, int32_t(sizeof posix)) != 0 ||
                FS_BeginReplace(posix, &w->replace) != 0;
    w->open = !w->failed;
}

static void FlushTextFile(TextFileWriter* w)
{
    if (!w->failed && w->used > 0 && FS_Write(w->replace.file, sBuffer, w->used) != 0)
        w->failed = true;
    w->used = 0;
}

static void PutText(TextFileWriter* w, const char* text, int32_t length)
{
    while (!w->failed && length > 0) {
        if (w->used == int32_t(sizeof sBuffer)) FlushTextFile(w);
        int32_t n = int32_t(sizeof sBuffer) - w->used;
        if (n > length) n = length;
        memcpy(sBuffer + w->used, text, size_t(n));
        w->used += n;
        text += n;
        length -= n;
    }
}

/* 0 when every byte is in the file, -1 otherwise (the old file then stays). */
static int16_t EndTextFile(TextFileWriter* w)
{
    FlushTextFile(w);
    if (w->open) {
        if (w->failed)
            FS_AbortReplace(&w->replace);
        else if (FS_CommitReplace(&w->replace) != 0)
            w->failed = true;
    }
    w->open = false;
    return w->failed ? -1 : 0;
}

/* path followed by suffix into out (kSuffixedPathBytes). */
static void SuffixedPath(char* out, const char* path, const char* suffix)
{
    BoundedCopy(out, path, kPathBytes);
    strncat(out, suffix, kSuffixedPathBytes - strlen(out) - 1);
}

/* ---- Reading map objects -------------------------------------------------- */

/* The line at *p, whose first 16 characters are an ID's text; *p moves to
 * the next line. The reader stops at the first character that is no digit,
 * so it never reads past the line's end. */
static const char* NextLineStart(const char** p)
{
    const char* line = *p;
    int32_t length = 0, breakLength = 0;
    LineSpan(line, &length, &breakLength);
    *p = line + length + breakLength;
    return line;
}

/* An array of n map objects from the host, or null. */
static OwnedPointer<KartovoID> NewKartovoIDArray(int32_t n)
{
    if (n <= 0 || n > INT32_MAX / int32_t(sizeof(KartovoID))) return nullptr;
    return OwnedPointer<KartovoID>(
        static_cast<KartovoID*>(HostNewPointer(n * int32_t(sizeof(KartovoID)))));
}

/* The objects of the file's lines, one record a line (an unreadable line is
 * the bad ID), into a new array; *count receives the number of lines. Null
 * when the array cannot be had. */
static OwnedPointer<KartovoID> ReadKartovoIDs(FHandle file, int32_t* count)
{
    HandleLock lock(file);
    const char* text = *file;
    int32_t n = CountLines(text);
    OwnedPointer<KartovoID> ids = NewKartovoIDArray(n);
    if (ids != nullptr) {
        const char* p = text;
        for (int32_t i = 0; i < n; ++i) ids.get()[i] = KartovoStr2ID(NextLineStart(&p));
    }
    *count = n;
    return ids;
}

/* ---- Show on map ---------------------------------------------------------- */

static bool StrictlyAscending(const KartovoID* ids, int32_t n)
{
    for (int32_t i = 1; i < n; ++i)
        if (CompareKartovoIDs(&ids[i - 1], &ids[i]) >= 0) return false;
    return true;
}

/* Writes the objects, each as its 16 digits and CR LF: 0 or -1. */
static int16_t WriteSortedIDs(const char* path, const KartovoID* ids, int32_t n)
{
    TextFileWriter w;
    BeginTextFile(&w, path);
    char line[kKartovoIDBytes + 1];
    for (int32_t i = 0; i < n && !w.failed; ++i) {
        KartovoID2Str(&ids[i], line);
        line[16] = '\r';
        line[17] = '\n';
        PutText(&w, line, 18);
    }
    return EndTextFile(&w);
}

/* What the LST2 lines of the merge are made of. */
typedef struct Lst2Lines {
    const ZebID* records;   /* sorted, without repeats */
    int32_t numRecords;
    const KartovoID* objects; /* sorted */
    int32_t numObjects;
} Lst2Lines;

/* CompareZebIDs of the record and the object's record. */
static inline int CompareRecordWithObject(const ZebID* r, const KartovoID* o)
{
    if (r->groupNum != o->groupNum) return r->groupNum < o->groupNum ? -1 : 1;
    signed char rk = static_cast<signed char>(r->kind), ok = static_cast<signed char>(o->kind);
    if (rk != ok) return rk < ok ? -1 : 1;
    if (r->itemNum != o->itemNum) return r->itemNum < o->itemNum ? -1 : 1;
    return 0;
}

/* Walks both sorted sequences once and calls emit for every object whose
 * record is in the list, in the objects' order. */
template <typename Emit>
static void MergeObjectsOfRecords(const Lst2Lines* m, Emit emit)
{
    int32_t i = 0, j = 0;
    while (i < m->numRecords && j < m->numObjects) {
        int c = CompareRecordWithObject(&m->records[i], &m->objects[j]);
        if (c < 0) {
            ++i;
        } else {
            if (c == 0) emit(&m->objects[j]);
            ++j;
        }
    }
}

/* One LST2 line: ID TAB layer name TAB map name CR LF; returns its length
 * (line holds 128 bytes). */
static int32_t FormatLst2Line(const KartovoID* object, char* line)
{
    char layer[kLayerNameBytes];
    KartovoID2Str(object, line);
    LayerNum2Str(object->layerNum, layer);
    char* p = line + kKartovoIDChars;
    *p++ = '\t';
    size_t n = strlen(layer);
    memcpy(p, layer, n);
    p += n;
    *p++ = '\t';
    n = strnlen(gMapName, kMapNameBytes - 1);
    memcpy(p, gMapName, n);
    p += n;
    *p++ = '\r';
    *p++ = '\n';
    return int32_t(p - line);
}

/* The LST2 list as the result, or in "LST2.txt" with its path as the result
 * when it is longer than 63999 characters or in debug mode. */
static void DeliverLst2(int32_t funcId, FHandle result, const Lst2Lines* m)
{
    int64_t total = 0;
    char line[128];
    MergeObjectsOfRecords(m, [&](const KartovoID* o) { total += FormatLst2Line(o, line); });

    if (total > kMaxLst2ResultChars || gDebugLst2Files) {
        char path[kPathBytes];
        PathWhereWeWriteLst2File(path);
        TextFileWriter w;
        BeginTextFile(&w, path);
        MergeObjectsOfRecords(m, [&](const KartovoID* o) { PutText(&w, line, FormatLst2Line(o, line)); });
        if (EndTextFile(&w) != 0) {
            ReportErrorMsgToUser("Error writing the list of IDs to the disk.");
            SetResultsHandle(result, "");
            return;
        }
        int16_t err = SetResultsHandle(result, path);
        if (err != 0) {
            SetResultsHandle(result, "");
            ReportErrorToUser(funcId, err);
        }
        return;
    }

    int16_t err = SetFHandleSize(result, int32_t(total));
    if (err != 0) {
        SetResultsHandle(result, "");
        ReportErrorToUser(funcId, err);
        return;
    }
    if (total == 0) return;
    HandleLock lock(result);
    char* out = *result;
    MergeObjectsOfRecords(m, [&](const KartovoID* o) { out += FormatLst2Line(o, out); });
}

/* The path of the index file: the map objects of the listed records as an
 * LST2 list. The list is gone afterwards, whatever happened. */
static void ShowOnMapGetLST2(int32_t funcId, FHandle param, FHandle result)
{
    char path[kPathBytes];
    char message[kPathBytes + 32];
    strcpyFHandleToCStr(path, int32_t(sizeof path), param);
    if (!FileExists(path)) {
        BoundedCopy(message, "File does not exist:\r", int32_t(sizeof message));
        strncat(message, path, sizeof message - strlen(message) - 1);
        ReportErrorMsgToUser(message);
        DisposeZebIDs();
        ReportErrorToUser(funcId, kMissingIndexErr);
        SetResultsHandle(result, "");
        return;
    }
    if (gZebIDsH == nullptr || gNumZebIDs == 0) return;

    int32_t n = 0;
    OwnedPointer<KartovoID> objects;
    {
        OwnedHandle file(ReadFileIntoTerminatedFHandle(path, 1));
        if (file == nullptr) {
            SetResultsHandle(result, "");
            return;
        }
        objects = ReadKartovoIDs(file.get(), &n);
    }
    if (objects == nullptr) {
        ReportErrorToUser(funcId, kErrNoMemory);
        SetResultsHandle(result, "");
        return;
    }

    if (n > 1 && !StrictlyAscending(objects.get(), n)) {
        SortKartovoIDs(objects.get(), n);
        char sortedPath[kSuffixedPathBytes];
        SuffixedPath(sortedPath, path, kSortedSuffix);
        if (WriteSortedIDs(sortedPath, objects.get(), n) != 0) {
            ReportErrorMsgToUser("Error writing sorted list of IDs to the disk.");
            objects.reset();
            SetResultsHandle(result, "");
            return;
        }
    }

    SortAndRemoveDuplicateZebIDs();
    {
        HandleLock lock(gZebIDsH);
        Lst2Lines m = {reinterpret_cast<const ZebID*>(*gZebIDsH), gNumZebIDs, objects.get(), n};
        DeliverLst2(funcId, result, &m);
    }
}

void ZEB_ShowOnMapGetLST2(int32_t funcId, FHandle param, FHandle result)
{
    ShowOnMapGetLST2(funcId, param, result);
    DisposeZebIDs();
}

void ZEB_ShowOnMapInit(int32_t funcId, FHandle param, FHandle /*result*/)
{
    DisposeZebIDs();
    char path[kPathBytes];
    PathWhereWeWriteLst2File(path);
    my_deleteFileWithPath(path);

    char name[kMapNameBytes];
    int32_t length = strcpyFHandleToCStr(name, int32_t(sizeof name), param);
    if (length < 1 || length > kMapNameBytes - 1) {
        ReportErrorMsgToUser("ZEB_ShowOnMapInit error: Map name must be between 1 and 41 chars");
        return;
    }
    BoundedCopy(gMapName, name, kMapNameBytes);
    gZebIDsH = HostNewHandle(0);
    if (gZebIDsH == nullptr) ReportErrorToUser(funcId, kErrNoMemory);
}

/* ---- Get info ------------------------------------------------------------- */

/* The records of group's objects among the file's lines, in the order met,
 * a repeat of the previous one left out; into the new list. 0 or -108. */
static int16_t CollectRecordsOfGroup(FHandle file, int32_t group)
{
    int32_t stored = 0;
    {
        HandleLock lockFile(file);
        const char* text = *file;
        int32_t n = CountLines(text);
        DisposeZebIDs();
        if (n <= INT32_MAX / int32_t(sizeof(ZebID))) {
            OwnedHandle list(HostNewHandle(n * int32_t(sizeof(ZebID))));
            if (list != nullptr && HostGetHandleSize(list.get()) == n * int32_t(sizeof(ZebID)))
                gZebIDsH = list.release();
        }
        if (gZebIDsH == nullptr) return kErrNoMemory;

        HandleLock lockList(gZebIDsH);
        ZebID* records = reinterpret_cast<ZebID*>(*gZebIDsH);
        const char* p = text;
        for (int32_t i = 0; i < n; ++i) {
            KartovoID k = KartovoStr2ID(NextLineStart(&p));
            if (IsBadKartovoID(&k) || k.groupNum != group) continue;
            ZebID z = KartovoID2ZebID(&k);
            if (IsBadZebID(&z) || (stored > 0 && CompareZebIDs(&z, &records[stored - 1]) == 0))
                continue;
            records[stored++] = z;
        }
    }
    gNumZebIDs = stored;
    HostSetHandleSize(gZebIDsH, stored * int32_t(sizeof(ZebID))); /* a shrink */
    return 0;
}

/* Writes every record of the list as its text and CR LF: 0 or -1. */
static int16_t WriteZebIDs(const char* path)
{
    TextFileWriter w;
    BeginTextFile(&w, path);
    char text[kZebIDBytes + 2];
    {
        HandleLock lock(gZebIDsH);
        const ZebID* records = reinterpret_cast<const ZebID*>(*gZebIDsH);
        for (int32_t i = 0; i < gNumZebIDs && !w.failed; ++i) {
            ZebID2Str(&records[i], text);
            size_t n = strlen(text);
            text[n] = '\r';
            text[n + 1] = '\n';
            PutText(&w, text, int32_t(n + 2));
        }
    }
    return EndTextFile(&w);
}

/* "group|path": the distinct records of the group's objects in the object
 * file, which is deleted once they are in the list (kept in debug mode, with
 * the records written beside it). The result is their number. */
void ZEB_GetInfoInit(int32_t funcId, FHandle param, FHandle result)
{
    char text[320];
    strcpyFHandleToCStr(text, int32_t(sizeof text), param);
    char* bar = strchr(text, '|');
    if (bar == nullptr) {
        ReportErrorMsgToUser("Missing vertical bar in ZEB_GetInfoInit parameter");
        DisposeZebIDs();
        return;
    }
    char groupText[16];
    size_t groupChars = size_t(bar - text) < sizeof groupText - 1 ? size_t(bar - text) : sizeof groupText - 1;
    memcpy(groupText, text, groupChars);
    groupText[groupChars] = '\0';
    int32_t group = qern_atol(groupText);
    char path[kPathBytes];
    BoundedCopy(path, bar + 1, kPathBytes);

    /* The file is deleted once its records are in the list: a file that
     * could not be read, or not taken in, stays to be read again. */
    int16_t err = 0;
    {
        OwnedHandle file(ReadFileIntoTerminatedFHandle(path, 1));
        if (file == nullptr) {
            DisposeZebIDs();
            return;
        }
        err = CollectRecordsOfGroup(file.get(), group);
    }
    if (err != 0) {
        ReportErrorToUser(funcId, err);
        return;
    }
    if (!gDebugLst2Files) my_deleteFileWithPath(path);
    SortAndRemoveDuplicateZebIDs();

    if (gDebugLst2Files) {
        char idsPath[kSuffixedPathBytes];
        SuffixedPath(idsPath, path, kZebIDsSuffix);
        if (WriteZebIDs(idsPath) != 0) {
            ReportErrorMsgToUser("Error writing sorted list of IDs to the disk.");
            DisposeZebIDs();
            return;
        }
    }
    char number[12];
    mylong2str(gNumZebIDs, number);
    err = SetResultsHandle(result, number);
    if (err != 0) ReportErrorToUser(funcId, err);
}

/* ---- Module routines ------------------------------------------------------ */

void ZEB_Plugin_Startup(void)
{
    char folder[kPathBytes];
    char path[kSuffixedPathBytes];
    GetAppFolderPathWithDelimiter(folder);
    SuffixedPath(path, folder, kDebugFileName);
    gDebugLst2Files = FileExists(path) ? 1 : 0;
}

void ZEB_Plugin_Idle(void) {}

/* The list is host memory: it goes back before the host unloads the plug-in. */
void ZEB_Plugin_Shutdown(void)
{
    DisposeZebIDs();
}
