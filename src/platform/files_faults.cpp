/*
 * files_faults.cpp: a files backend that forwards to another and fails the
 * Nth open, read, write, flush or rename (and, when persistent, every later
 * one), so that every step of a rewrite can be made to fail in turn.
 */
#include "platform/files.h"

namespace {

// Wraps one files backend in a table of functions that pass calls on to it, with chosen calls
// failing on the way. FS_FaultBackend stores the settings in sFaults and fills sTable; the counted
// functions ask Fails first, and the others go straight through. A run with failAt 0 fails nothing
// but still counts, so FS_FaultCount then gives the range of steps worth trying, and FS_FaultHit
// tells whether a later run reached its step. The state is global, so there is one fault backend
// at a time.
struct Faults {
    const FS_Backend* inner = nullptr;
    int32_t failAt = 0;
    bool persistent = false;
    int32_t count = 0;
    bool hit = false;
};

Faults sFaults;
FS_Backend sTable;

/* Counts one call; true when it is to fail. */
bool Fails()
{
    // Counted before failAt is looked at, so that a run without failures still yields the number
    // of steps.
    ++sFaults.count;
    if (sFaults.failAt <= 0)
        return false;
    // With failAt 3, calls 1 and 2 pass and call 3 fails; call 4 passes again unless persistent is
    // set.
    if (sFaults.count == sFaults.failAt || (sFaults.persistent && sFaults.count > sFaults.failAt)) {
        sFaults.hit = true;
        return true;
    }
    return false;
}

// Forwarded calls must carry the inner backend's own ctx; the one these functions receive points
// to sFaults and is ignored.
const FS_Backend* In()
{
    return sFaults.inner;
}

int16_t FClassicToPosix(void*, const char* p, char* out, int32_t size)
{
    return In()->classicToPosix(In()->ctx, p, out, size);
}
int16_t FPosixToClassic(void*, const char* p, bool asFolder, char* out, int32_t size)
{
    return In()->posixToClassic(In()->ctx, p, asFolder, out, size);
}
int16_t FMakeItemRef(void*, const char* p, FS_ItemRef* ref)
{
    return In()->makeItemRef(In()->ctx, p, ref);
}
int16_t FItemRefToPosix(void*, const FS_ItemRef* ref, char* out, int32_t size)
{
    return In()->itemRefToPosix(In()->ctx, ref, out, size);
}
int16_t FGetCatInfo(void*, int16_t v, int32_t dir, int32_t index, FS_CatInfo* out)
{
    return In()->getCatInfo(In()->ctx, v, dir, index, out);
}
int16_t FDirIDOfPosix(void*, const char* p, int16_t* v, int32_t* dir)
{
    return In()->dirIDOfPosix(In()->ctx, p, v, dir);
}
int16_t FCreateFile(void*, const FS_ItemRef* ref, OSType type, OSType creator)
{
    return In()->createFile(In()->ctx, ref, type, creator);
}
int16_t FDeleteItem(void*, const FS_ItemRef* ref)
{
    return In()->deleteItem(In()->ctx, ref);
}
int16_t FGetFinderInfo(void*, const char* p, OSType* type, OSType* creator)
{
    return In()->getFinderInfo(In()->ctx, p, type, creator);
}
int16_t FSetFinderInfo(void*, const char* p, OSType type, OSType creator)
{
    return In()->setFinderInfo(In()->ctx, p, type, creator);
}
int16_t FRename(void*, const char* from, const char* to)
{
    // Failing before the forward keeps the inner backend untouched, so both names stay as they
    // were.
    if (Fails())
        return -36;
    return In()->rename(In()->ctx, from, to);
}
int16_t FGetMode(void*, const char* p, uint32_t* mode)
{
    return In()->getMode(In()->ctx, p, mode);
}
int16_t FOpen(void*, const char* p, int32_t flags, uint32_t mode, FS_File* out)
{
    if (Fails())
        return -36;
    return In()->open(In()->ctx, p, flags, mode, out);
}
int16_t FRead(void*, FS_File f, void* buffer, int64_t count, int64_t* got)
{
    if (Fails())
        return -36;
    return In()->read(In()->ctx, f, buffer, count, got);
}
int16_t FWrite(void*, FS_File f, const void* buffer, int64_t count)
{
    if (Fails())
        return -34; /* as a full disk would */
    return In()->write(In()->ctx, f, buffer, count);
}
int16_t FSeek(void*, FS_File f, int64_t offset, int32_t from, int64_t* mark)
{
    return In()->seek(In()->ctx, f, offset, from, mark);
}
int16_t FGetSize(void*, FS_File f, int64_t* size)
{
    return In()->getSize(In()->ctx, f, size);
}
int16_t FFlush(void*, FS_File f)
{
    if (Fails())
        return -36;
    return In()->flush(In()->ctx, f);
}
int16_t FClose(void*, FS_File f)
{
    return In()->close(In()->ctx, f);
}
int16_t FApplicationFile(void*, char* out, int32_t size)
{
    return In()->applicationFile(In()->ctx, out, size);
}
int16_t FDefaultDirectory(void*, char* out, int32_t size)
{
    return In()->defaultDirectory(In()->ctx, out, size);
}
int16_t FApplicationsFolder(void*, char* out, int32_t size)
{
    return In()->applicationsFolder(In()->ctx, out, size);
}
int16_t FRemoveFile(void*, const char* p)
{
    return In()->removeFile(In()->ctx, p);
}

// A resize counts as a step too, and fails with the same code as a write.
int16_t FSetSize(void*, FS_File f, int64_t size)
{
    if (Fails())
        return -34;
    return In()->setSize(In()->ctx, f, size);
}

} // namespace

const FS_Backend* FS_FaultBackend(const FS_Backend* inner, int32_t failAt, bool persistent)
{
    // Leaves before any state changes, so an earlier fault backend keeps working.
    if (inner == nullptr)
        return nullptr;
    // Every call starts the count afresh and clears hit. Only the pointer is kept, so inner must
    // outlive the use of the table.
    sFaults = Faults{inner, failAt, persistent, 0, false};
    // The functions are given by position and must follow the order of the fields in FS_Backend.
    sTable = FS_Backend{FS_BACKEND_VERSION, &sFaults,
                        FClassicToPosix, FPosixToClassic, FMakeItemRef, FItemRefToPosix,
                        FGetCatInfo, FDirIDOfPosix,
                        FCreateFile, FDeleteItem, FGetFinderInfo, FSetFinderInfo, FRename, FGetMode,
                        FOpen, FRead, FWrite, FSeek, FGetSize, FFlush, FClose,
                        FApplicationFile, FDefaultDirectory, FApplicationsFolder,
                        FRemoveFile, FSetSize};
    return &sTable;
}

int32_t FS_FaultCount(void)
{
    return sFaults.count;
}

bool FS_FaultHit(void)
{
    return sFaults.hit;
}
