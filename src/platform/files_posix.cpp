/*
 * files_posix.cpp: the files seam on POSIX. Volumes are directories named in
 * a table (the startup volume is "/"); classic names are Mac OS Roman and
 * POSIX names UTF-8, with "/" and ":" swapped inside names. Directory IDs are
 * handed out as folders are met and kept for the life of the process.
 */
#include "platform/files.h"
#include "platform/textconv.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Serves classic volume, folder and file calls from a POSIX file system, with all state in the
// single sPosix. FS_PosixBackend must run first: it resets that state, reads the settings and
// fills the function table. Classic paths go through Walk, POSIX paths through LocatePosix, and
// both end in a volume index plus names below the volume's folder. DirIDFor turns a folder's path
// into a number and DirPath turns it back, which is how item references and catalogue calls find
// their folder. Open files live in a slot table whose index is the handle. Nothing here locks, so
// callers must not use it from several threads at once.
constexpr const char* kFinfoAttr = "user.qern.finfo";

struct Volume {
    std::string name; /* Mac OS Roman */
    std::string dir;  /* POSIX, no trailing "/" except for "/" itself */
};

struct Directory {
    int16_t vRefNum;
    std::string posix; /* absolute */
};

// One slot of the handle table; an fd of -1 marks it free for reuse. The dev and ino pair
// identifies the file whatever path led to it, which IsOpen relies on.
struct OpenFile {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    bool streamed = false;
    int64_t written = 0;   /* streamed files: the mark as last handed to the disk, plus the */
    int64_t scheduled = 0; /* bytes written since; and where the handed part ends */
};

/* A streamed file is handed to the disk in steps of this many bytes. */
constexpr int64_t kStreamStep = 8 << 20;

// The sorted contents of the folder last listed, kept so that a walk by index need not read and
// sort the folder again for each item. The mtime tells whether the folder has changed since.
struct Listing {
    int16_t vRefNum = 0;
    int32_t dirID = 0;
    struct timespec mtime {};
    std::vector<FS_CatInfo> items;
};

struct PosixFiles {
    std::vector<Volume> volumes; /* index i is vRefNum -(i + 1) */
    std::string appFolder;
    std::string appName;
    std::string applications;
    std::vector<Directory> dirs; /* index i is directory ID i + 3 */
    // Finds the ID already given to a folder; the key is the volume number, a newline and the
    // path. It must stay in step with dirs.
    std::unordered_map<std::string, int32_t> dirIndex;
    std::vector<OpenFile> files;
    Listing listing;
};

PosixFiles sPosix;
FS_Backend sTable;

/* ---- codes ---- */

int16_t ErrnoCode(int e)
{
    // Maps errno to the classic result codes the table's functions return. A value not listed,
    // such as EXDEV from a rename across file systems, becomes the general I/O error -36.
    switch (e) {
    case 0: return 0;
    case ENOENT: return -43;
    case ENOTDIR: return -120;
    case EEXIST: return -48;
    case EACCES:
    case EPERM: return -54;
    case ENOSPC:
    case EDQUOT: return -34;
    case EROFS: return -44;
    case EBUSY:
    case ETXTBSY:
    case ENOTEMPTY: return -47; /* as the platform said of a folder that is not empty */
    case ENAMETOOLONG: return -37;
    case ENOMEM: return -108;
    case EISDIR:
    case EINVAL:
    case EBADF: return -50;
    default: return -36;
    }
}

/* ---- names ---- */

/* The catalogue's case folding of a Mac OS Roman byte: letters compare
 * without regard to case, accents still count. */
unsigned char FoldCase(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    // In each pair the first byte is the one looked for and the second is what it folds to. A high
    // byte that is not listed compares as itself.
    static const unsigned char kPairs[][2] = {
        {0x8A, 0x80}, {0x8C, 0x81}, {0x8D, 0x82}, {0x8E, 0x83}, {0x96, 0x84}, {0x9A, 0x85},
        {0x9F, 0x86}, {0x88, 0xCB}, {0x8B, 0xCC}, {0x9B, 0xCD}, {0xBE, 0xAE}, {0xBF, 0xAF},
        {0xCF, 0xCE}, {0x89, 0xE5}, {0x90, 0xE6}, {0x87, 0xE7}, {0x91, 0xE8}, {0x8F, 0xE9},
        {0x92, 0xEA}, {0x94, 0xEB}, {0x95, 0xEC}, {0x93, 0xED}, {0x97, 0xEE}, {0x99, 0xEF},
        {0x98, 0xF1}, {0x9C, 0xF2}, {0x9E, 0xF3}, {0x9D, 0xF4}, {0xD8, 0xD9}};
    if (c >= 0x80)
        for (const auto& p : kPairs)
            if (p[0] == c)
                return p[1];
    return c;
}

int CompareNames(const char* a, const char* b)
{
    // Runs until the folded bytes differ or both names end. A name that is the start of another
    // sorts before it: "ab" against "ABC" compares 0 with 'C' and gives a negative result. Bytes
    // are taken as unsigned so that those from 0x80 up sort after ASCII.
    for (;; ++a, ++b) {
        unsigned char x = FoldCase(static_cast<unsigned char>(*a));
        unsigned char y = FoldCase(static_cast<unsigned char>(*b));
        if (x != y || x == 0)
            return int(x) - int(y);
    }
}

/* A classic name (Mac OS Roman) as a POSIX name (UTF-8); false for a name
 * that cannot name an item of its folder. */
bool ClassicNameToPosix(const std::string& name, std::string& out)
{
    out.clear();
    // "." and ".." would mean the folder itself or its parent once joined to a path, so they
    // cannot name an item.
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    for (unsigned char c : name) {
        // "/" is legal in a classic name but separates POSIX ones, and the reverse holds for ":",
        // hence the swap: "a/b" becomes "a:b".
        if (c == '/') {
            out += ':';
            continue;
        }
        char buf[4];
        int32_t n = TC_EncodeUtf8(TC_MacRomanToUnicode(c), buf);
        out.append(buf, size_t(n));
    }
    // The limit is checked again because UTF-8 can be longer than Mac OS Roman: 128 characters of
    // two bytes each make 256 and are refused.
    return out.size() <= 255;
}

/* A POSIX name as a classic name; false when a character has no Mac OS Roman
 * form (strict), else such a character becomes "?". */
bool PosixNameToClassic(const char* name, std::string& out, bool strict)
{
    // The result matters only to strict callers; the others ignore it and use out, which is filled
    // in any case when strict is false.
    out.clear();
    int32_t len = int32_t(std::strlen(name));
    for (int32_t i = 0; i < len;) {
        uint32_t ch = 0;
        i += TC_DecodeUtf8(name + i, len - i, &ch);
        if (ch == ':') {
            out += '/';
            continue;
        }
        uint8_t b = TC_UnicodeToMacRoman(ch);
        // "?" stands for a character without a Mac OS Roman form, so a real "?" in the name has to
        // be told apart from it.
        if (b == '?' && ch != '?' && strict)
            return false;
        out += char(b);
    }
    return out.size() <= 255;
}

/* ---- volumes and directories ---- */

std::string CleanDir(std::string d)
{
    // "/a//" becomes "/a", while a lone "/" is kept. Prefix tests and ID lookups compare these
    // strings directly, so volume folders need this one form.
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    return d;
}

// Gives the index into volumes, or -1. Names are matched without regard to case, so "DATA" finds
// "Data".
int FindVolume(const std::string& name)
{
    for (size_t i = sPosix.volumes.size(); i-- > 0;)
        if (CompareNames(sPosix.volumes[i].name.c_str(), name.c_str()) == 0)
            return int(i);
    return -1;
}

void AddVolume(const std::string& name, const std::string& dir)
{
    if (name.empty() || dir.empty() || dir[0] != '/' || name.size() > 255)
        return;
    int i = FindVolume(name);
    // A name already in the table gets a new folder but keeps its index, and so its vRefNum. This
    // also lets a setting move the startup volume away from "/".
    if (i >= 0) {
        sPosix.volumes[size_t(i)].dir = CleanDir(dir);
        return;
    }
    sPosix.volumes.push_back({name, CleanDir(dir)});
}

const Volume* VolumeOf(int16_t vRefNum)
{
    // Number -1 gives index 0 and -2 gives index 1; zero and positive numbers come out negative
    // and are refused.
    int i = -int(vRefNum) - 1;
    if (i < 0 || size_t(i) >= sPosix.volumes.size())
        return nullptr;
    return &sPosix.volumes[size_t(i)];
}

// Gives the folder's ID, handing out a new one when the path is first seen: 3, then 4 and so on.
// IDs belong to path strings, not to inodes, so a folder renamed on disk is a new folder here and
// its old ID still leads to the old path.
int32_t DirIDFor(int16_t vRefNum, const std::string& posix)
{
    const Volume* v = VolumeOf(vRefNum);
    // The volume's own folder has a fixed ID and must not get a second one from the table.
    if (v != nullptr && posix == v->dir)
        return kFS_RootDirID;
    // The volume number is part of the key because one path can lie in two volumes, such as "/"
    // and a volume below it, and DirPath accepts an ID only with the volume it was made for.
    std::string key = std::to_string(vRefNum) + '\n' + posix;
    auto it = sPosix.dirIndex.find(key);
    if (it != sPosix.dirIndex.end())
        return it->second;
    int32_t id = int32_t(sPosix.dirs.size()) + 3;
    sPosix.dirs.push_back({vRefNum, posix});
    sPosix.dirIndex.emplace(key, id);
    return id;
}

/* The POSIX path of directory dirID of volume vRefNum; false when unknown. */
bool DirPath(int16_t vRefNum, int32_t dirID, std::string& out)
{
    const Volume* v = VolumeOf(vRefNum);
    if (v == nullptr)
        return false;
    if (dirID == kFS_RootDirID) {
        out = v->dir;
        return true;
    }
    size_t i = size_t(dirID - 3);
    // IDs below 3 are not in the table, and an ID from another volume counts as unknown.
    if (dirID < 3 || i >= sPosix.dirs.size() || sPosix.dirs[i].vRefNum != vRefNum)
        return false;
    out = sPosix.dirs[i].posix;
    return true;
}

std::string Join(const std::string& dir, const std::string& name)
{
    // The root already ends in "/", so adding another would give "//name" and a different string
    // for the same folder.
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string ParentOf(const std::string& posix)
{
    size_t slash = posix.rfind('/');
    // "/a/b" gives "/a"; "/a" and "/" both give "/", so climbing stops at the root.
    return slash == 0 || slash == std::string::npos ? "/" : posix.substr(0, slash);
}

/* Splits an absolute POSIX path into its volume and the names below the
 * volume's folder, "." and ".." taken lexically. */
bool LocatePosix(const char* posix, int& volume, std::vector<std::string>& names)
{
    if (posix == nullptr || posix[0] != '/')
        return false;
    std::vector<std::string> parts;
    const char* p = posix;
    while (*p != 0) {
        while (*p == '/')
            ++p;
        const char* end = std::strchr(p, '/');
        if (end == nullptr)
            end = p + std::strlen(p);
        std::string part(p, size_t(end - p));
        p = end;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // ".." at the root has nothing to remove and is dropped, as POSIX does. Symbolic links
            // are not looked at, so the path need not exist.
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string clean = "/";
    for (size_t i = 0; i < parts.size(); ++i)
        clean = Join(clean, parts[i]);
    volume = -1;
    size_t best = 0;
    for (size_t i = 0; i < sPosix.volumes.size(); ++i) {
        const std::string& d = sPosix.volumes[i].dir;
        // The character after the prefix must be "/", or a volume at "/data" would claim
        // "/database".
        bool prefix = d == "/" || clean == d ||
                      (clean.compare(0, d.size(), d) == 0 && clean[d.size()] == '/');
        // The deepest matching volume wins. With volumes at "/" and "/data", the path
        // "/data/x/../y" is cleaned to "/data/y", goes to the second one and leaves the single
        // name "y".
        if (prefix && (volume < 0 || d.size() > best)) {
            volume = int(i);
            best = d.size();
        }
    }
    if (volume < 0)
        return false;
    const std::string& d = sPosix.volumes[size_t(volume)].dir;
    std::string rest = d == "/" ? clean : clean.substr(d.size());
    names.clear();
    size_t start = 0;
    while (start < rest.size()) {
        while (start < rest.size() && rest[start] == '/')
            ++start;
        size_t end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        if (end > start)
            names.push_back(rest.substr(start, end - start));
        start = end;
    }
    return true;
}

enum EntryFound { kEntryMissing, kEntryFound, kEntryAmbiguous };

/*
 * The entry of folder dir that is name, or a differently cased entry that
 * compares equal to it as the catalogue compares names. A name on disk with
 * no Mac OS Roman form is listed with "?" for each such character; such a
 * classic name leads to that entry only when it is the one entry of the
 * folder the name can stand for: where several could (a\xff.txt, a\xfe.txt
 * and a?.txt all list as "a?.txt") the name is ambiguous and leads nowhere.
 */
EntryFound FindEntry(const std::string& dir, const std::string& name, std::string& found,
                     struct stat* st)
{
    std::string path = Join(dir, name);
    bool exact = stat(path.c_str(), st) == 0;
    if (!exact && errno != ENOENT)
        return kEntryMissing;
    std::string wanted;
    PosixNameToClassic(name.c_str(), wanted, false);
    /* Only a "?" can stand for a character with no classic form. */
    bool mayStandIn = wanted.find('?') != std::string::npos;
    if (exact && !mayStandIn) {
        found = name;
        return kEntryFound;
    }
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return exact ? (found = name, kEntryFound) : kEntryMissing;
    std::string classic, first;
    int32_t matches = 0, standIns = 0;
    while (struct dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        bool representable = PosixNameToClassic(e->d_name, classic, true);
        if (!representable)
            PosixNameToClassic(e->d_name, classic, false);
        if (CompareNames(classic.c_str(), wanted.c_str()) != 0)
            continue;
        if (!representable)
            ++standIns;
        if (matches++ == 0)
            first = e->d_name;
    }
    closedir(d);
    if (exact && standIns == 0) {
        found = name;
        return kEntryFound;
    }
    if (matches > 1)
        return kEntryAmbiguous;
    if (matches == 0 || stat(Join(dir, first).c_str(), st) != 0)
        return kEntryMissing;
    found = first;
    return kEntryFound;
}

/*
 * Walks a classic path: the folder the item is in (POSIX), its volume, and
 * the item's POSIX name ("" for a volume's root). Returns 0 when the item
 * exists, -43 when only it is missing, else the failure.
 */
int16_t Walk(const char* classicPath, int& volume, std::string& folder, std::string& item,
             bool& isRoot)
{
    isRoot = false;
    item.clear();
    std::string path(classicPath);
    if (path.empty())
        return -37;
    std::vector<std::string> names; /* POSIX names below the volume folder */
    size_t pos = 0;
    size_t colon = path.find(':');
    if (colon == std::string::npos || colon == 0) {
        /* Relative to the default directory. */
        if (!LocatePosix(sPosix.appFolder.c_str(), volume, names))
            return -35;
        if (colon == 0) {
            pos = 1;
            while (pos < path.size() && path[pos] == ':') {
                if (!names.empty())
                    names.pop_back();
                ++pos;
            }
        }
    } else {
        volume = FindVolume(path.substr(0, colon));
        if (volume < 0)
            return -35;
        pos = colon + 1;
    }
    const std::string& vdir = sPosix.volumes[size_t(volume)].dir;
    /* The names that follow; an empty name moves up a folder. */
    std::vector<std::string> rest;
    while (pos <= path.size()) {
        size_t end = path.find(':', pos);
        if (end == std::string::npos)
            end = path.size();
        std::string name = path.substr(pos, end - pos);
        bool last = end == path.size();
        if (name.empty()) {
            if (last)
                break;
            if (!rest.empty())
                rest.pop_back();
            else if (!names.empty())
                names.pop_back();
        } else {
            std::string pn;
            if (!ClassicNameToPosix(name, pn))
                return -37;
            rest.push_back(pn);
        }
        pos = end + 1;
    }
    /* The folders named before the relative part are taken as they are. */
    folder = vdir;
    for (const std::string& n : names)
        folder = Join(folder, n);
    if (rest.empty()) {
        if (names.empty()) {
            isRoot = true;
            return 0;
        }
        item = names.back();
        folder = ParentOf(folder);
        struct stat st;
        return stat(Join(folder, item).c_str(), &st) == 0 ? 0 : -43;
    }
    for (size_t i = 0; i + 1 < rest.size(); ++i) {
        std::string found;
        struct stat st;
        EntryFound e = FindEntry(folder, rest[i], found, &st);
        if (e == kEntryAmbiguous)
            return -37;
        if (e != kEntryFound || !S_ISDIR(st.st_mode))
            return -120;
        folder = Join(folder, found);
    }
    if (folder.size() + rest.back().size() + 2 > kFS_PathSize)
        return -37;
    std::string found;
    struct stat st;
    EntryFound e = FindEntry(folder, rest.back(), found, &st);
    if (e == kEntryAmbiguous)
        return -37; /* two names on disk collide in this one */
    if (e == kEntryFound) {
        item = found;
        return 0;
    }
    item = rest.back();
    return -43;
}

// The size counts the closing zero: a path of 5 bytes needs 6. One that is too long leaves the
// buffer untouched rather than cut, since a cut path could name another item.
bool CopyOut(const std::string& s, char* out, int32_t size)
{
    if (s.size() + 1 > size_t(size))
        return false;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

/* ---- the table's functions ---- */

int16_t PosixClassicToPosix(void*, const char* classicPath, char* out, int32_t size)
{
    int volume = 0;
    std::string folder, item;
    bool isRoot = false;
    int16_t err = Walk(classicPath, volume, folder, item, isRoot);
    // A missing item still has a path, which is what a caller about to create the file needs; only
    // a failure on the way there is passed on.
    if (err != 0 && err != -43)
        return err;
    std::string posix = isRoot ? folder : Join(folder, item);
    return CopyOut(posix, out, size) ? 0 : -37;
}

int16_t PosixPosixToClassic(void*, const char* posixPath, bool asFolder, char* out, int32_t size)
{
    int volume = -1;
    std::vector<std::string> names;
    if (!LocatePosix(posixPath, volume, names))
        return -35;
    std::string classic = sPosix.volumes[size_t(volume)].name + ":";
    for (size_t i = 0; i < names.size(); ++i) {
        std::string c;
        // The conversion is strict here, because a path with "?" put in for a character could lead
        // to a different item.
        if (!PosixNameToClassic(names[i].c_str(), c, true) || c.empty())
            return -37;
        classic += c;
        // With a volume "Data" at "/data", the path "/data/a:b" gives "Data:a/b", or "Data:a/b:"
        // as a folder. The volume itself is "Data:" either way.
        if (i + 1 < names.size() || asFolder)
            classic += ':';
    }
    return CopyOut(classic, out, size) ? 0 : -37;
}

// The reference is filled in for a missing item too, and -43 comes back with it; callers must tell
// that code from the others, which leave ref unset.
int16_t PosixMakeItemRef(void*, const char* classicPath, FS_ItemRef* ref)
{
    int volume = 0;
    std::string folder, item;
    bool isRoot = false;
    int16_t err = Walk(classicPath, volume, folder, item, isRoot);
    if (err != 0 && err != -43)
        return err;
    // Index 0 becomes -1, the reverse of what VolumeOf does.
    ref->vRefNum = int16_t(-(volume + 1));
    std::string classic;
    if (isRoot) {
        ref->parID = kFS_RootParentID;
        classic = sPosix.volumes[size_t(volume)].name;
    } else {
        ref->parID = DirIDFor(ref->vRefNum, folder);
        PosixNameToClassic(item.c_str(), classic, false);
    }
    std::snprintf(ref->name, sizeof ref->name, "%s", classic.c_str());
    return err;
}

bool RefPath(const FS_ItemRef* ref, std::string& out)
{
    if (ref->parID == kFS_RootParentID) {
        const Volume* v = VolumeOf(ref->vRefNum);
        if (v == nullptr)
            return false;
        out = v->dir;
        return true;
    }
    std::string dir, name, found;
    if (!DirPath(ref->vRefNum, ref->parID, dir) || !ClassicNameToPosix(ref->name, name))
        return false;
    /* The same entry a look-up of the path finds. */
    struct stat st;
    EntryFound e = FindEntry(dir, name, found, &st);
    if (e == kEntryAmbiguous)
        return false;
    out = Join(dir, e == kEntryFound ? found : name);
    return true;
}

int16_t PosixItemRefToPosix(void*, const FS_ItemRef* ref, char* out, int32_t size)
{
    std::string path;
    if (!RefPath(ref, path))
        return -120;
    return CopyOut(path, out, size) ? 0 : -37;
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A negative index describes the folder itself, and from 1 up the items in it, in catalogue order.
// A caller counts up from 1 until -43; for a folder of three items that comes at index 4.
int16_t PosixGetCatInfo(void*, int16_t vRefNum, int32_t dirID, int32_t index, FS_CatInfo* out)
{
    std::string dir;
    if (!DirPath(vRefNum, dirID, dir))
        return -120;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -120;
    if (index < 0) {
        out->isFolder = true;
        out->dirID = dirID;
        if (dirID == kFS_RootDirID) {
            out->parID = kFS_RootParentID;
            std::snprintf(out->name, sizeof out->name, "%s", VolumeOf(vRefNum)->name.c_str());
        } else {
            std::string parent = ParentOf(dir), classic;
            out->parID = DirIDFor(vRefNum, parent);
            // A folder's own name is the last part of its path, which cannot be "/" here because
            // the root is handled above.
            PosixNameToClassic(dir.substr(dir.rfind('/') + 1).c_str(), classic, false);
            std::snprintf(out->name, sizeof out->name, "%s", classic.c_str());
        }
        return 0;
    }
    if (index == 0)
        return -50;
    Listing& l = sPosix.listing;
    // Index 1 begins a walk and rereads the folder in any case; later indexes use the kept list
    // unless another folder was listed or this one changed. A change in mid-walk rebuilds the
    // list, so items may then move to other indexes.
    if (index == 1 || l.vRefNum != vRefNum || l.dirID != dirID || !SameTime(l.mtime, st.st_mtim)) {
        l.items.clear();
        l.vRefNum = vRefNum;
        l.dirID = dirID;
        l.mtime = st.st_mtim;
        DIR* d = opendir(dir.c_str());
        if (d == nullptr)
            return ErrnoCode(errno);
        while (struct dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            FS_CatInfo info{};
            std::string classic;
            PosixNameToClassic(e->d_name, classic, false);
            std::snprintf(info.name, sizeof info.name, "%s", classic.c_str());
            struct stat es;
            std::string path = Join(dir, e->d_name);
            // When the stat fails, as for a link to nothing, the entry stays in the list as an
            // empty file, which keeps its name visible.
            if (stat(path.c_str(), &es) == 0) {
                info.isFolder = S_ISDIR(es.st_mode);
                info.size = info.isFolder ? 0 : int64_t(es.st_size);
                // Subfolders get their ID now, so a caller can go down into them with no further
                // lookup.
                if (info.isFolder)
                    info.dirID = DirIDFor(vRefNum, path);
            }
            info.parID = dirID;
            l.items.push_back(info);
        }
        closedir(d);
        // readdir gives no useful order, and an index only has a meaning in a fixed one. Names
        // that compare equal keep the order in which they were read.
        std::stable_sort(l.items.begin(), l.items.end(), [](const FS_CatInfo& a, const FS_CatInfo& b) {
            return CompareNames(a.name, b.name) < 0;
        });
    }
    if (size_t(index) > l.items.size())
        return -43;
    *out = l.items[size_t(index) - 1];
    return 0;
}

int16_t PosixDirIDOfPosix(void*, const char* posixPath, int16_t* vRefNum, int32_t* dirID)
{
    int volume = -1;
    std::vector<std::string> names;
    if (!LocatePosix(posixPath, volume, names))
        return -35;
    // The path is put together again from the cleaned names, so that "/a/./b" and "/a/b" get the
    // same ID.
    std::string path = sPosix.volumes[size_t(volume)].dir;
    for (const std::string& n : names)
        path = Join(path, n);
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -120;
    if (!S_ISDIR(st.st_mode))
        return -120;
    *vRefNum = int16_t(-(volume + 1));
    *dirID = DirIDFor(*vRefNum, path);
    return 0;
}

void PutCode(unsigned char* p, OSType code)
{
    // The highest byte goes first whatever the processor's order: 0x01020304 is stored as 01 02 03
    // 04. PosixGetFinderInfo reads it back the same way.
    p[0] = (unsigned char)(code >> 24);
    p[1] = (unsigned char)(code >> 16);
    p[2] = (unsigned char)(code >> 8);
    p[3] = (unsigned char)code;
}

int16_t PosixSetFinderInfo(void*, const char* posixPath, OSType type, OSType creator)
{
    // Eight bytes, the type and then the creator; the reader takes an attribute of another size as
    // no codes at all.
    unsigned char buf[8];
    PutCode(buf, type);
    PutCode(buf + 4, creator);
    if (setxattr(posixPath, kFinfoAttr, buf, sizeof buf, 0) == 0)
        return 0;
    /* A file system without extended attributes keeps no codes: no failure. */
    if (errno == ENOTSUP || errno == EPERM)
        return 0;
    return ErrnoCode(errno);
}

int16_t PosixGetFinderInfo(void*, const char* posixPath, OSType* type, OSType* creator)
{
    unsigned char buf[8];
    ssize_t n = getxattr(posixPath, kFinfoAttr, buf, sizeof buf);
    if (n == ssize_t(sizeof buf)) {
        *type = OSType(buf[0]) << 24 | OSType(buf[1]) << 16 | OSType(buf[2]) << 8 | buf[3];
        *creator = OSType(buf[4]) << 24 | OSType(buf[5]) << 16 | OSType(buf[6]) << 8 | buf[7];
        return 0;
    }
    // No attribute, one of the wrong size, or no support for attributes all count as a file
    // without codes. The result is then 0 with type and creator left as the caller set them, so
    // they should hold defaults beforehand. The stat keeps a missing file from passing as success.
    if (n >= 0 || errno == ENODATA || errno == ENOTSUP || errno == ERANGE) {
        struct stat st;
        return stat(posixPath, &st) == 0 ? 0 : ErrnoCode(errno);
    }
    return ErrnoCode(errno);
}

int16_t PosixCreateFile(void*, const FS_ItemRef* ref, OSType type, OSType creator)
{
    std::string path;
    if (!RefPath(ref, path))
        return -120;
    // O_EXCL makes an existing item fail with -48 instead of being opened.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // As the file itself is to be made, ENOENT points to a missing folder, not a missing file.
    if (fd < 0)
        return errno == ENOENT ? -120 : ErrnoCode(errno);
    ::close(fd);
    PosixSetFinderInfo(nullptr, path.c_str(), type, creator);
    return 0;
}

// Compares identity rather than path, so a file opened under another hard link or spelling is
// recognised. Only files opened through this backend are known.
bool IsOpen(const struct stat& st)
{
    for (const OpenFile& f : sPosix.files)
        if (f.fd >= 0 && f.dev == st.st_dev && f.ino == st.st_ino)
            return true;
    return false;
}

int16_t PosixDeleteItem(void*, const FS_ItemRef* ref)
{
    std::string path;
    // A volume's root is refused as busy before anything on disk is touched.
    if (!RefPath(ref, path) || ref->parID == kFS_RootParentID)
        return ref->parID == kFS_RootParentID ? -47 : -120;
    struct stat st;
    // lstat looks at a link itself, so deleting a link to a folder removes the link and leaves the
    // folder alone.
    if (lstat(path.c_str(), &st) != 0)
        return ErrnoCode(errno);
    if (S_ISDIR(st.st_mode))
        return rmdir(path.c_str()) == 0 ? 0 : ErrnoCode(errno);
    // POSIX would let an open file be unlinked; the classic rule is to refuse, so it is enforced
    // here.
    if (IsOpen(st))
        return -47;
    return unlink(path.c_str()) == 0 ? 0 : ErrnoCode(errno);
}

int16_t PosixRename(void*, const char* fromPosix, const char* toPosix)
{
    // An existing file at the target is replaced in one step, so a reader sees either the old or
    // the new one.
    return ::rename(fromPosix, toPosix) == 0 ? 0 : ErrnoCode(errno);
}

int16_t PosixGetMode(void*, const char* posixPath, uint32_t* mode)
{
    struct stat st;
    if (stat(posixPath, &st) != 0)
        return ErrnoCode(errno);
    *mode = uint32_t(st.st_mode & 07777);
    return 0;
}

int16_t PosixRemoveFile(void*, const char* posixPath)
{
    // Unlike PosixDeleteItem, this takes a POSIX path and does not ask whether the file is open.
    return unlink(posixPath) == 0 ? 0 : ErrnoCode(errno);
}

// Null stands for a handle out of range or closed, which callers report as -51. The pointer must
// not be kept across PosixOpen, which may grow the table and move its slots.
OpenFile* FileOf(FS_File f)
{
    if (f < 0 || size_t(f) >= sPosix.files.size() || sPosix.files[size_t(f)].fd < 0)
        return nullptr;
    return &sPosix.files[size_t(f)];
}

int16_t PosixOpen(void*, const char* posixPath, int32_t flags, uint32_t mode, FS_File* out)
{
    int oflags = O_CLOEXEC;
    // Without either flag the file is opened for reading only.
    if ((flags & kFS_Read) && (flags & kFS_Write))
        oflags |= O_RDWR;
    else if (flags & kFS_Write)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & kFS_Create)
        oflags |= O_CREAT;
    if (flags & kFS_Exclusive)
        oflags |= O_EXCL;
    if (flags & kFS_Truncate)
        oflags |= O_TRUNC;
    if (flags & kFS_Append)
        oflags |= O_APPEND;
    int fd = ::open(posixPath, oflags, mode_t(mode & 07777));
    if (fd < 0)
        return ErrnoCode(errno);
    struct stat st;
    // A folder can be opened for reading, so it has to be sorted out afterwards.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -50;
    }
    // open applies the process umask to the mode; fchmod sets the bits exactly, and does so for a
    // file that already existed as well.
    if ((flags & kFS_ExactMode) && (flags & kFS_Create) && fchmod(fd, mode_t(mode & 07777)) != 0) {
        // close may change errno, so the cause is saved first.
        int e = errno;
        ::close(fd);
        return ErrnoCode(e);
    }
    size_t slot = 0;
    // The lowest free slot is used: with 0, 1 and 2 open, closing 1 makes the next handle 1 again.
    // An old copy of handle 1 would then reach the new file.
    while (slot < sPosix.files.size() && sPosix.files[slot].fd >= 0)
        ++slot;
    if (slot == sPosix.files.size())
        sPosix.files.push_back({});
    sPosix.files[slot] = {fd, st.st_dev, st.st_ino, (flags & kFS_Streamed) != 0, 0, 0};
    *out = FS_File(slot);
    return 0;
}

int16_t PosixRead(void*, FS_File f, void* buffer, int64_t count, int64_t* got)
{
    OpenFile* of = FileOf(f);
    if (of == nullptr)
        return -51;
    for (;;) {
        // One read is made, so got may be less than count, and 0 means the end of the file. Only
        // an interrupted call is repeated.
        ssize_t n = ::read(of->fd, buffer, size_t(std::min<int64_t>(count, SSIZE_MAX)));
        if (n >= 0) {
            *got = n;
            return 0;
        }
        if (errno != EINTR)
            return ErrnoCode(errno);
    }
}

int16_t PosixWrite(void*, FS_File f, const void* buffer, int64_t count)
{
    OpenFile* of = FileOf(f);
    if (of == nullptr)
        return -51;
    const char* p = static_cast<const char*>(buffer);
    // write may take part of the data, so this goes on until all is written. After a failure the
    // earlier parts remain in the file.
    while (count > 0) {
        ssize_t n = ::write(of->fd, p, size_t(std::min<int64_t>(count, SSIZE_MAX)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The slot is known to be open, so EBADF means it was not opened for writing.
            return errno == EBADF ? -61 : ErrnoCode(errno);
        }
        p += n;
        count -= n;
        of->written += n;
    }
    /* Start writing what is complete to the disk without waiting for it
     * (up to the mark, holes passed over included). */
    if (of->streamed && of->written - of->scheduled >= kStreamStep) {
        // The mark is asked of the system because written only adds up bytes and knows nothing of
        // seeks.
        off_t mark = lseek(of->fd, 0, SEEK_CUR);
        // After a seek backwards the mark can lie before the handed part; then nothing is handed
        // over and counting restarts from the mark.
        if (mark > off_t(of->scheduled))
            sync_file_range(of->fd, off_t(of->scheduled), mark - off_t(of->scheduled),
                            SYNC_FILE_RANGE_WRITE);
        of->scheduled = of->written = int64_t(mark);
    }
    return 0;
}

int16_t PosixSeek(void*, FS_File f, int64_t offset, int32_t from, int64_t* mark)
{
    OpenFile* of = FileOf(f);
    if (of == nullptr)
        return -51;
    // Values other than the two tested count from the start of the file.
    int whence = from == kFS_FromMark ? SEEK_CUR : from == kFS_FromEnd ? SEEK_END : SEEK_SET;
    off_t r = lseek(of->fd, off_t(offset), whence);
    if (r < 0)
        return -40; /* a position before the start of the file */
    *mark = int64_t(r);
    return 0;
}

int16_t PosixGetSize(void*, FS_File f, int64_t* size)
{
    OpenFile* of = FileOf(f);
    if (of == nullptr)
        return -51;
    struct stat st;
    if (fstat(of->fd, &st) != 0)
        return ErrnoCode(errno);
    *size = int64_t(st.st_size);
    return 0;
}

int16_t PosixFlush(void*, FS_File f)
{
    OpenFile* of = FileOf(f);
    if (of == nullptr)
        return -51;
    // Special files that cannot be synced answer EINVAL, which counts as done. The streaming in
    // PosixWrite only starts the transfer, so this call is still needed to wait for the data.
    return fdatasync(of->fd) == 0 || errno == EINVAL ? 0 : ErrnoCode(errno);
}

int16_t PosixClose(void*, FS_File f)
{
    OpenFile* of = FileOf(f);
    if (of == nullptr)
        return -51;
    int r = ::close(of->fd);
    // The slot is freed even when close reports an error: Linux has released the descriptor by
    // then, and a second close could hit a file opened since.
    of->fd = -1;
    return r == 0 ? 0 : ErrnoCode(errno);
}

int16_t PosixSetSize(void*, FS_File f, int64_t size)
{
    OpenFile* of = FileOf(f);
    if (of == nullptr)
        return -51;
    // Growing the file fills the new part with zeros; the mark stays where it is, even beyond a
    // shortened end.
    return ftruncate(of->fd, off_t(size)) == 0 ? 0 : ErrnoCode(errno);
}

int16_t PosixApplicationFile(void*, char* out, int32_t size)
{
    return CopyOut(Join(sPosix.appFolder, sPosix.appName), out, size) ? 0 : -37;
}

int16_t PosixDefaultDirectory(void*, char* out, int32_t size)
{
    return CopyOut(sPosix.appFolder, out, size) ? 0 : -37;
}

int16_t PosixApplicationsFolder(void*, char* out, int32_t size)
{
    return CopyOut(sPosix.applications, out, size) ? 0 : -37;
}

const char* Setting(const char* given, const char* env)
{
    // A given value wins even when empty, while an empty environment variable counts as not set.
    if (given != nullptr)
        return given;
    const char* v = env != nullptr ? std::getenv(env) : nullptr;
    return v != nullptr && v[0] != 0 ? v : nullptr;
}

/* "Name=/dir;Other=/dir2": entries without "=" or with a relative folder are passed over. */
void ParseVolumes(const char* setting)
{
    if (setting == nullptr)
        return;
    std::string s(setting);
    size_t start = 0;
    // An entry ends at ";" or at the end of the string; empty ones have no "=" and fall out below.
    while (start <= s.size()) {
        size_t end = s.find(';', start);
        if (end == std::string::npos)
            end = s.size();
        std::string entry = s.substr(start, end - start);
        size_t eq = entry.find('=');
        if (eq != std::string::npos && eq > 0) {
            /* The name is UTF-8 like the rest of the environment. */
            std::string name;
            PosixNameToClassic(entry.substr(0, eq).c_str(), name, false);
            // The conversion has turned ":" into "/", so after this step either character shows up
            // as ":". Such names are refused, because ":" ends the volume name in a classic path.
            for (char& c : name)
                if (c == '/')
                    c = ':';
            if (name.find(':') == std::string::npos)
                AddVolume(name, entry.substr(eq + 1));
        }
        start = end + 1;
    }
}

std::string ExecutableFolder()
{
    char buf[PATH_MAX];
    // readlink adds no closing zero, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "/";
    buf[n] = 0;
    return ParentOf(buf);
}

std::string Absolute(const char* dir)
{
    if (dir[0] == '/')
        return CleanDir(dir);
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return "/";
    // An empty dir gives the current directory itself. Any ".." stays in the result and is
    // resolved later by LocatePosix.
    return CleanDir(Join(cwd, dir));
}

} // namespace

const FS_Backend* FS_PosixBackend(const FS_PosixConfig* config)
{
    FS_PosixConfig c{};
    if (config != nullptr)
        c = *config;
    // Files of an earlier setup are closed before the table is replaced, or their descriptors
    // would be lost. Handles, directory IDs and references from before are void after this call.
    for (OpenFile& f : sPosix.files)
        if (f.fd >= 0)
            ::close(f.fd);
    sPosix = PosixFiles{};

    const char* startup = Setting(c.startupVolume, "QERN_STARTUP_VOLUME");
    std::string startupName;
    PosixNameToClassic(startup != nullptr ? startup : "Macintosh HD", startupName, false);
    // Added first, so the startup volume has vRefNum -1; the configured ones follow from -2.
    sPosix.volumes.push_back({startupName, "/"});
    ParseVolumes(Setting(c.volumes, "QERN_VOLUMES"));
    const char* app = Setting(c.appFolder, "QERN_APP_FOLDER");
    sPosix.appFolder = app != nullptr ? Absolute(app) : ExecutableFolder();
    // The application's name has no environment variable; an empty one counts as not given.
    sPosix.appName = c.appName != nullptr && c.appName[0] != 0 ? c.appName : "qern-host";
    const char* apps = Setting(c.applications, "QERN_APPLICATIONS");
    sPosix.applications = apps != nullptr ? Absolute(apps) : "/Applications";

    // Cleared first, so that a field not set below is null rather than left over.
    sTable = FS_Backend{};
    sTable.version = FS_BACKEND_VERSION;
    sTable.ctx = &sPosix;
    sTable.classicToPosix = PosixClassicToPosix;
    sTable.posixToClassic = PosixPosixToClassic;
    sTable.makeItemRef = PosixMakeItemRef;
    sTable.itemRefToPosix = PosixItemRefToPosix;
    sTable.getCatInfo = PosixGetCatInfo;
    sTable.dirIDOfPosix = PosixDirIDOfPosix;
    sTable.createFile = PosixCreateFile;
    sTable.deleteItem = PosixDeleteItem;
    sTable.getFinderInfo = PosixGetFinderInfo;
    sTable.setFinderInfo = PosixSetFinderInfo;
    sTable.rename = PosixRename;
    sTable.getMode = PosixGetMode;
    sTable.open = PosixOpen;
    sTable.read = PosixRead;
    sTable.write = PosixWrite;
    sTable.seek = PosixSeek;
    sTable.getSize = PosixGetSize;
    sTable.flush = PosixFlush;
    sTable.close = PosixClose;
    sTable.applicationFile = PosixApplicationFile;
    sTable.defaultDirectory = PosixDefaultDirectory;
    sTable.applicationsFolder = PosixApplicationsFolder;
    sTable.removeFile = PosixRemoveFile;
    sTable.setSize = PosixSetSize;
    return &sTable;
}
