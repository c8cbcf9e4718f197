/*
 * files.h: the files seam. Classic paths (Volume:Folder:Item, Mac OS Roman)
 * against POSIX paths (UTF-8) through a volume table, item references (a
 * volume, a parent directory ID and a name), the catalogue walk, creating,
 * deleting and opening items, type and creator codes, and the places the
 * plug-in asks for: the host application's file, the default directory and
 * the Applications folder. The core calls only the FS_* wrappers below.
 *
 * The host installs one backend at start-up (qern-host: the POSIX adapter);
 * unit tests install the POSIX adapter over temporary volumes, usually behind
 * the fault-injecting wrapper. With no backend installed every call fails
 * with -35 (no such volume) or answers empty.
 *
 * Classic paths: "Disk:Folder:Item"; a folder path may end with ":"; a path
 * that begins with ":" or holds no ":" at all is relative to the default
 * directory; in a relative path each further leading ":" moves up one folder,
 * and so does an empty name inside a path ("Disk:a::b" is "Disk:b"); nothing
 * moves above a volume's root. Inside names "/" and ":" swap between the two
 * forms. Volume names compare without regard to case.
 *
 * Codes: 0 success, -35 no such volume, -36 I/O error, -37 bad name (".",
 * "..", a name over 255 bytes, a path too long for its buffer), -39 end of
 * file, -43 no such item, -47 the item is busy, -48 the item exists already,
 * -49 opened for writing elsewhere, -50 bad argument, -54 permission denied,
 * -61 not open for writing, -108 out of memory, -120 a folder on the way is
 * missing, -34 the disk is full. [main-thread]
 *
 * New slots are only ever appended to FS_Backend; a wrapper looks at the
 * backend's version before it uses a slot that a table of an older version
 * does not have.
 */
#ifndef QERN_PLATFORM_FILES_H
#define QERN_PLATFORM_FILES_H

#include <cstdint>

extern "C" {

typedef uint32_t OSType;

/* Sizes. A classic name holds at most 255 bytes; POSIX paths at most 1023. */
enum {
    kFS_NameSize = 256,  /* a name and its NUL */
    kFS_PathSize = 1024, /* a POSIX path or a built classic path and its NUL */
    kFS_RootDirID = 2,   /* the directory ID of every volume's root */
    kFS_RootParentID = 1 /* the parent ID of a volume's root */
};

/* An item reference: the item `name` in the directory `parID` of the volume
 * `vRefNum`. It names an item whether or not the item exists. Directory IDs
 * are handed out by the backend for the life of the process: the same folder
 * keeps its ID. */
typedef struct FS_ItemRef {
    int16_t vRefNum;          /* -1 the startup volume, -2, -3, ... the others in table order */
    int32_t parID;            /* the parent directory's ID (kFS_RootDirID for an item at the root) */
    char name[kFS_NameSize];  /* classic name, Mac OS Roman, NUL-terminated; the volume name for a root */
} FS_ItemRef;

/* One catalogue entry. */
typedef struct FS_CatInfo {
    char name[kFS_NameSize]; /* classic name, Mac OS Roman */
    bool isFolder;
    int32_t dirID;           /* a folder's own ID; 0 for a file */
    int32_t parID;           /* the parent's directory ID (kFS_RootParentID for a root) */
    int64_t size;            /* a file's length in bytes; 0 for a folder */
} FS_CatInfo;

/* An open file: a small non-negative number owned by the backend; -1 none. */
typedef int32_t FS_File;

/* Opening flags. */
enum {
    kFS_Read = 0x01,      /* open for reading */
    kFS_Write = 0x02,     /* open for writing */
    kFS_Create = 0x04,    /* create the file when it is missing */
    kFS_Exclusive = 0x08, /* with kFS_Create: fail with -48 when it exists */
    kFS_Truncate = 0x10,  /* empty the file on opening */
    kFS_Append = 0x20,    /* every write goes to the end */
    kFS_ExactMode = 0x40, /* a file created gets exactly mode, the mask not applied */
    kFS_Streamed = 0x80   /* written once from start to end: the disk is kept busy while
                             writing, so that a flush at the end has little left to do */
};

/* Where a seek counts from. */
enum { kFS_FromStart = 0, kFS_FromMark = 1, kFS_FromEnd = 2 };

#define FS_BACKEND_VERSION 1u

typedef struct FS_Backend {
    uint32_t version; /* FS_BACKEND_VERSION or later */
    void* ctx;        /* the backend's own data */

    /* ---- paths ---- */

    /* The POSIX path (UTF-8) of the classic path (Mac OS Roman) into out of
     * size bytes. The item itself need not exist. */
    int16_t (*classicToPosix)(void* ctx, const char* classicPath, char* out, int32_t size);
    /* The classic path of an absolute POSIX path, through the volume whose
     * directory is its longest prefix; a folder's path ends with ":" when
     * asFolder is set. */
    int16_t (*posixToClassic)(void* ctx, const char* posixPath, bool asFolder, char* out,
                              int32_t size);
    /* Resolves a classic path to an item reference: 0 the item exists, -43
     * only the item is missing (*ref is valid), -120 a folder on the way is
     * missing, -35 no such volume, -37 a bad name. */
    int16_t (*makeItemRef)(void* ctx, const char* classicPath, FS_ItemRef* ref);
    /* The POSIX path of an item reference into out of size bytes. */
    int16_t (*itemRefToPosix)(void* ctx, const FS_ItemRef* ref, char* out, int32_t size);

    /* ---- the catalogue ---- */

    /* Index 1, 2, 3, ...: the items of directory dirID in the order of their
     * names compared without regard to case (-43 past the last one); index -1:
     * the directory itself (its name, its ID and its parent). -120 when the
     * directory is unknown or gone. */
    int16_t (*getCatInfo)(void* ctx, int16_t vRefNum, int32_t dirID, int32_t index,
                          FS_CatInfo* out);
    /* The directory ID of an existing folder given by its POSIX path. */
    int16_t (*dirIDOfPosix)(void* ctx, const char* posixPath, int16_t* vRefNum, int32_t* dirID);

    /* ---- items ---- */

    /* Creates an empty file (type and creator recorded where possible);
     * -48 when the item exists. */
    int16_t (*createFile)(void* ctx, const FS_ItemRef* ref, OSType type, OSType creator);
    /* Deletes a file or an empty folder; -47 when it is open, -43 when missing. */
    int16_t (*deleteItem)(void* ctx, const FS_ItemRef* ref);
    /* Type and creator codes, 0 when the file has none. */
    int16_t (*getFinderInfo)(void* ctx, const char* posixPath, OSType* type, OSType* creator);
    int16_t (*setFinderInfo)(void* ctx, const char* posixPath, OSType type, OSType creator);
    /* Renames from over to (both POSIX paths, same folder or volume):
     * replaces an existing file at to in one step. */
    int16_t (*rename)(void* ctx, const char* fromPosix, const char* toPosix);
    /* The permission bits of an existing item (for keeping a file's mode). */
    int16_t (*getMode)(void* ctx, const char* posixPath, uint32_t* mode);

    /* ---- open files ---- */

    /* Opens a file by POSIX path; flags kFS_*; a file created gets the
     * permission bits mode (less the process's mask). */
    int16_t (*open)(void* ctx, const char* posixPath, int32_t flags, uint32_t mode, FS_File* out);
    /* Reads up to count bytes at the mark; *got is 0 at the end of the file. */
    int16_t (*read)(void* ctx, FS_File f, void* buffer, int64_t count, int64_t* got);
    /* Writes count bytes at the mark (all of them, or fails: -34 full, -36). */
    int16_t (*write)(void* ctx, FS_File f, const void* buffer, int64_t count);
    int16_t (*seek)(void* ctx, FS_File f, int64_t offset, int32_t from, int64_t* mark);
    int16_t (*getSize)(void* ctx, FS_File f, int64_t* size);
    /* Pushes what was written to the disk. */
    int16_t (*flush)(void* ctx, FS_File f);
    int16_t (*close)(void* ctx, FS_File f);

    /* ---- places ---- */

    /* The POSIX path of the host application's file. */
    int16_t (*applicationFile)(void* ctx, char* out, int32_t size);
    /* The POSIX path of the default directory (relative classic paths start there). */
    int16_t (*defaultDirectory)(void* ctx, char* out, int32_t size);
    /* The POSIX path of the Applications folder of the system disk. */
    int16_t (*applicationsFolder)(void* ctx, char* out, int32_t size);

    /* Removes a file by its POSIX path (no busy check: for temporary files). */
    int16_t (*removeFile)(void* ctx, const char* posixPath);
    /* Sets the length of an open file; bytes past the old end read as zeros
     * (and take no room where the file system can leave a hole). */
    int16_t (*setSize)(void* ctx, FS_File f, int64_t size);
} FS_Backend;

/* Installs the backend (null removes it). The table must outlive its use. */
void FS_Install(const FS_Backend* backend);
const FS_Backend* FS_Installed(void);

/* One-line wrappers over the installed backend; outputs are always left
 * terminated (empty on failure). */
int16_t FS_ClassicToPosix(const char* classicPath, char* out, int32_t size);
int16_t FS_PosixToClassic(const char* posixPath, bool asFolder, char* out, int32_t size);
int16_t FS_MakeItemRef(const char* classicPath, FS_ItemRef* ref);
int16_t FS_ItemRefToPosix(const FS_ItemRef* ref, char* out, int32_t size);
int16_t FS_GetCatInfo(int16_t vRefNum, int32_t dirID, int32_t index, FS_CatInfo* out);
int16_t FS_DirIDOfPosix(const char* posixPath, int16_t* vRefNum, int32_t* dirID);
int16_t FS_CreateFile(const FS_ItemRef* ref, OSType type, OSType creator);
int16_t FS_DeleteItem(const FS_ItemRef* ref);
int16_t FS_GetFinderInfo(const char* posixPath, OSType* type, OSType* creator);
int16_t FS_SetFinderInfo(const char* posixPath, OSType type, OSType creator);
int16_t FS_Rename(const char* fromPosix, const char* toPosix);
int16_t FS_GetMode(const char* posixPath, uint32_t* mode);
int16_t FS_Open(const char* posixPath, int32_t flags, uint32_t mode, FS_File* out);
int16_t FS_Read(FS_File f, void* buffer, int64_t count, int64_t* got);
int16_t FS_Write(FS_File f, const void* buffer, int64_t count);
int16_t FS_Seek(FS_File f, int64_t offset, int32_t from, int64_t* mark);
int16_t FS_GetSize(FS_File f, int64_t* size);
int16_t FS_Flush(FS_File f);
int16_t FS_Close(FS_File f);
int16_t FS_ApplicationFile(char* out, int32_t size);
int16_t FS_DefaultDirectory(char* out, int32_t size);
int16_t FS_ApplicationsFolder(char* out, int32_t size);
int16_t FS_RemoveFile(const char* posixPath);
int16_t FS_SetSize(FS_File f, int64_t size);

/* Reads until count bytes or the end of the file: *got short only at the end. */
int16_t FS_ReadFully(FS_File f, void* buffer, int64_t count, int64_t* got);

/*
 * Replace-by-rename writing. FS_BeginReplace opens a new temporary file in
 * the folder of targetPosix (".qern-PID-N.tmp"), with the target's owner,
 * group, permission bits and extended attributes when it exists (else 0666
 * less the mask); a link is followed to the file it names. A target the
 * user may not write (or with no write bit at all) is refused with -54. A
 * target with more than one link, in a folder that admits no new file, or
 * whose owner or group the user cannot give is rewritten in place instead:
 * r->file is then a spool copied over it at the commit, after the space it
 * needs was reserved (a full disk leaves the original whole). Temporary
 * files whose process is gone are removed by the next replace in their
 * folder. The caller writes to r->file;
 * FS_CommitReplace flushes, closes and renames it over the target (giving it
 * the target's type and creator codes unless it has codes of its own); FS_AbortReplace closes and removes it. After either the
 * record is spent. A failure at any step leaves the target as it was and no
 * temporary file behind.
 */
typedef struct FS_Replace {
    FS_File file;                 /* the temporary file, open for writing */
    char tempPath[kFS_PathSize];  /* its POSIX path */
    char targetPath[kFS_PathSize];/* the file it will replace */
    bool inPlace;                 /* the temporary file is copied over the target at the end */
} FS_Replace;

int16_t FS_BeginReplace(const char* targetPosix, FS_Replace* r);
/* The same for a copy that takes the place of targetPosix: a read-only
 * target is replaced as well, as a deleted and re-created file would be,
 * where the rename is possible (else it is refused with -54). */
int16_t FS_BeginCopyOnto(const char* targetPosix, FS_Replace* r);
int16_t FS_CommitReplace(FS_Replace* r);
void FS_AbortReplace(FS_Replace* r);
/* Writes length bytes of buffer to r->file and commits; any failure aborts. */
int16_t FS_WriteAndCommitReplace(FS_Replace* r, const void* buffer, int64_t length);
/* The whole of buffer as the new contents of targetPosix, in one replace. */
int16_t FS_ReplaceContents(const char* targetPosix, const void* buffer, int64_t length);

/*
 * The POSIX adapter (files_posix.cpp). Each field left null falls back to the
 * environment setting named beside it, then to the default:
 *   startupVolume  QERN_STARTUP_VOLUME  "Macintosh HD", mapped to "/"
 *   volumes        QERN_VOLUMES         "Name=/dir;Other=/dir2" (a later entry
 *                                       of the same name wins)
 *   appFolder      QERN_APP_FOLDER      the folder of this process's executable
 *   appName        -                    "qern-host"
 *   applications   QERN_APPLICATIONS    "/Applications"
 * The default directory is the application folder. Type and creator codes
 * live in the extended attribute user.qern.finfo (8 bytes, type then
 * creator) where the file system supports it.
 */
typedef struct FS_PosixConfig {
    const char* startupVolume;
    const char* volumes;
    const char* appFolder;
    const char* appName;
    const char* applications;
} FS_PosixConfig;

/* Builds (or rebuilds) the adapter from config (null: all defaults) and
 * returns its table; the table lives until the next call. */
const FS_Backend* FS_PosixBackend(const FS_PosixConfig* config);

/*
 * The fault-injecting wrapper (files_faults.cpp), for tests and for
 * qern-host --fail-io N: forwards every call to inner, counts the calls of
 * open, read, write (setting a size counts as one), flush and rename, and
 * fails the Nth of them (-36, or -34 for a write) and, when persistent, every later one too. N = 0 fails
 * nothing. FS_FaultCount tells how many such calls were made; FS_FaultHit
 * whether the failure was reached.
 */
const FS_Backend* FS_FaultBackend(const FS_Backend* inner, int32_t failAt, bool persistent);
int32_t FS_FaultCount(void);
bool FS_FaultHit(void);

} /* extern "C" */

#endif
