/*
 * files_test.cpp: the files seam on a temporary volume (classic and POSIX
 * paths, item references, the catalogue, type and creator codes,
 * replace-by-rename) and the file services over it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/dialogs.h"
#include "common/files.h"
#include "common/handles.h"
#include "common/strings.h"
#include "files_fixture.h"
#include "test_host.h"

using qern::test::TempVolume;
using qern::test::TestHost;

namespace {

// The file functions are called directly here, without the dispatcher, so the checks see their
// numeric codes. The helpers wrap the calls that need a buffer or a handle and return strings.
struct Files : ::testing::Test {
    TestHost host;
    TempVolume disk;
    // The flag is global and would silence the alerts that some tests expect, so it is cleared
    // before and after each test.
    Files() { gNoUserInterface = 0; }
    ~Files() override { gNoUserInterface = 0; }

    std::string ToPosix(const std::string& classic, int16_t* err = nullptr)
    {
        char out[kFS_PathSize];
        // The buffer is filled with a non-zero byte so that the conversion has to write its own
        // terminator. On failure the cases expect an empty string, which holds only if the
        // function cleared the buffer itself.
        std::memset(out, 'X', sizeof out);
        int16_t e = FS_ClassicToPosix(classic.c_str(), out, sizeof out);
        if (err != nullptr)
            *err = e;
        return out;
    }
    // asFolder asks for the trailing colon that marks a folder in a classic path.
    std::string ToClassic(const std::string& posix, bool asFolder = false, int16_t* err = nullptr)
    {
        char out[kFS_PathSize];
        std::memset(out, 'X', sizeof out);
        int16_t e = FS_PosixToClassic(posix.c_str(), asFolder, out, sizeof out);
        if (err != nullptr)
            *err = e;
        return out;
    }
    /* The names of the folder's catalogue, in catalogue order. */
    std::vector<std::string> Catalogue(const std::string& classicFolder)
    {
        // The catalogue is addressed by volume and directory ID, so the path goes through three
        // forms: classic path to item reference, reference to POSIX path, POSIX path to the two
        // IDs.
        FS_ItemRef ref;
        EXPECT_EQ(FS_MakeItemRef(classicFolder.c_str(), &ref), 0) << classicFolder;
        FS_CatInfo self;
        char posix[kFS_PathSize];
        FS_ItemRefToPosix(&ref, posix, sizeof posix);
        int16_t v = 0;
        int32_t dir = 0;
        EXPECT_EQ(FS_DirIDOfPosix(posix, &v, &dir), 0);
        // Index -1 asks for the folder itself rather than an item in it; only success is checked.
        EXPECT_EQ(FS_GetCatInfo(v, dir, -1, &self), 0);
        std::vector<std::string> names;
        // Items are numbered from 1, and the walk ends at the first index past the last item. Any
        // other error also ends the loop, but fails the test. EXPECT is used because ASSERT cannot
        // return from a function that returns a value.
        for (int32_t i = 1;; ++i) {
            FS_CatInfo info;
            int16_t err = FS_GetCatInfo(v, dir, i, &info);
            if (err != 0) {
                EXPECT_EQ(err, -43);
                break;
            }
            names.push_back(info.name);
        }
        return names;
    }
    std::string List(const std::string& classicFile)
    {
        // The list starts as an empty handle, which the called function grows as it adds entries.
        FHandle list = HostNewHandle(0);
        int16_t err = MakeListOfMatchingItemsInFolder(classicFile.c_str(), list);
        // The text is copied by its content length and before the handle is disposed of, since the
        // characters live in the handle's block.
        std::string s(*list, size_t(FHandleContentLength(list)));
        HostDisposeHandle(list);
        EXPECT_EQ(err, 0) << classicFile;
        return s;
    }
};

} // namespace

TEST_F(Files, ClassicPathsBecomePosixPathsThroughTheVolumeTable)
{
    disk.MakeFolder("Apps/Host/Data");
    disk.MakeFolder("Reports");
    const std::string r = disk.root;
    const std::string colons300 = std::string(300, ':') + "x";
    std::string e127;
    for (int i = 0; i < 127; ++i)
        e127 += "\xC3\xA9";
    struct Case { std::string classic; int16_t err; std::string posix; } cases[] = {
        {"Disk:Reports:a.txt", 0, r + "/Reports/a.txt"},
        {"disk:REPORTS:a.txt", 0, r + "/Reports/a.txt"}, /* volume and folders ignore case */
        {"Disk:", 0, r},
        {"Disk:Reports:", 0, r + "/Reports"},
        {"Disk:Reports:a/b", 0, r + "/Reports/a:b"},     /* "/" inside a name */
        {"Macintosh HD:tmp:x", 0, "/tmp/x"},
        {":Data:x", 0, r + "/Apps/Host/Data/x"},          /* relative to the default directory */
        {"::x", 0, r + "/Apps/x"},
        {"x", 0, r + "/Apps/Host/x"},
        {colons300, 0, r + "/x"},                         /* never above the volume's root */
        {"Disk:Reports::x", 0, r + "/x"},
        {"Nowhere:x", -35, ""},
        {"Disk:Missing:x", -120, ""},
        {"Disk:..:x", -37, ""},
        {"Disk:.", -37, ""},
        {"Disk:" + std::string(255, 'n'), 0, r + "/" + std::string(255, 'n')},
        {"Disk:" + std::string(256, 'n'), -37, ""},
        /* the limit is on the name's bytes on disk: 0x8E is two bytes of UTF-8 */
        {"Disk:" + std::string(127, '\x8E') + "n", 0, r + "/" + e127 + "n"},
        {"Disk:" + std::string(128, '\x8E'), -37, ""},
        {"", -37, ""},
    };
    for (const auto& c : cases) {
        int16_t err = 1;
        std::string got = ToPosix(c.classic, &err);
        EXPECT_EQ(err, c.err) << c.classic;
        EXPECT_EQ(got, c.posix) << c.classic;
    }
}

TEST_F(Files, PosixPathsBecomeClassicPathsOfTheLongestVolume)
{
    const std::string r = disk.root;
    // The temporary folder also lies under "/", the startup volume, so two volumes match its paths
    // and the longer prefix has to win. ".." is taken out of the path first, and the folder x
    // before it need not exist. A colon in a POSIX name becomes "/", the reverse of the classic
    // direction. The volume's root ends in a colon even when no folder was asked for.
    struct Case { std::string posix; bool folder; int16_t err; std::string classic; } cases[] = {
        {r + "/Reports/a.txt", false, 0, "Disk:Reports:a.txt"},
        {r + "/Reports", true, 0, "Disk:Reports:"},
        {r, false, 0, "Disk:"},
        {r + "/", true, 0, "Disk:"},
        {r + "/a:b", false, 0, "Disk:a/b"},
        {r + "/x/../y", false, 0, "Disk:y"},
        {"/etc/hosts", false, 0, "Macintosh HD:etc:hosts"},
        {"/tmp/x/../y", false, 0, "Macintosh HD:tmp:y"},
        {"relative/a", false, -35, ""},
        {r + "/\xE6\x97\xA5", false, -37, ""}, /* no Mac OS Roman form */
        {r + "/caf\xC3\xA9", false, 0, "Disk:caf\x8E"},
    };
    for (const auto& c : cases) {
        int16_t err = 1;
        std::string got = ToClassic(c.posix, c.folder, &err);
        EXPECT_EQ(err, c.err) << c.posix;
        EXPECT_EQ(got, c.classic) << c.posix;
    }
}

TEST_F(Files, VolumeTableTakesTheLaterEntryOfASameName)
{
    std::string other = disk.Posix("Other");
    disk.MakeFolder("Other");
    // "Vol" and "vol" count as one name, and the later path wins. The other entries are malformed
    // on purpose: one has no "=", one has no name and one has a path that is not absolute.
    std::string volumes = "Vol=/nowhere;vol=" + other + ";Bad;=/x;Rel=rel";
    FS_PosixConfig config{};
    // The configuration holds plain pointers into volumes and other, so both strings are kept
    // alive until the end of the test.
    config.volumes = volumes.c_str();
    config.startupVolume = "Boot";
    config.appFolder = other.c_str();
    FS_Install(FS_PosixBackend(&config));
    EXPECT_EQ(ToPosix("VOL:a"), other + "/a");
    // The startup volume stands for "/" without an entry in the table.
    EXPECT_EQ(ToPosix("Boot:etc"), "/etc");
    int16_t err = 0;
    ToPosix("Rel:a", &err);
    // An entry with a relative path counts as no volume at all, instead of being resolved against
    // the current directory.
    EXPECT_EQ(err, -35);
    ToPosix("Macintosh HD:etc", &err);
    // Naming the startup volume "Boot" replaces the name "Macintosh HD", which is now unknown.
    EXPECT_EQ(err, -35);
}

TEST_F(Files, ItemReferencesNameExistingAndMissingItems)
{
    disk.Write("Reports/Summary.TXT", "s");
    FS_ItemRef ref;
    EXPECT_EQ(FS_MakeItemRef("Disk:Reports:summary.txt", &ref), 0);
    EXPECT_STREQ(ref.name, "Summary.TXT"); /* the item's own spelling */
    char posix[kFS_PathSize];
    EXPECT_EQ(FS_ItemRefToPosix(&ref, posix, sizeof posix), 0);
    EXPECT_EQ(std::string(posix), disk.Posix("Reports/Summary.TXT"));

    // -43 means that the item is missing but its folder was found. The reference is filled in all
    // the same, and FS_CreateFile below depends on that.
    EXPECT_EQ(FS_MakeItemRef("Disk:Reports:new.txt", &ref), -43);
    EXPECT_STREQ(ref.name, "new.txt");
    EXPECT_EQ(FS_CreateFile(&ref, StringToOSType("TEXT"), StringToOSType("ttxt")), 0);
    EXPECT_TRUE(disk.Exists("Reports/new.txt"));
    // -48 is the Mac OS code for a duplicate name: creating never replaces an existing file.
    EXPECT_EQ(FS_CreateFile(&ref, StringToOSType("TEXT"), StringToOSType("ttxt")), -48);

    EXPECT_EQ(FS_MakeItemRef("Disk:", &ref), 0);
    // A volume's root has no real parent folder, so its reference carries the reserved parent ID
    // and the volume's own name.
    EXPECT_EQ(ref.parID, int32_t(kFS_RootParentID));
    EXPECT_STREQ(ref.name, "Disk");
}

TEST_F(Files, CatalogueListsNamesWithoutRegardToCase)
{
    // Created out of order, so the sorted result cannot simply be the order of creation.
    for (const char* name : {"b.txt", "A.txt", "c", "a2.txt", "B2"})
        disk.Write(std::string("Walk/") + name, "");
    disk.MakeFolder("Walk/Sub");
    // In plain byte order "B2" would come before "a2.txt". Without regard to case, "b.txt"
    // precedes "B2" because "." sorts before "2". The folder Sub stands among the files.
    EXPECT_EQ(Catalogue("Disk:Walk:"),
              (std::vector<std::string>{"A.txt", "a2.txt", "b.txt", "B2", "c", "Sub"}));
}

TEST_F(Files, DirectoryPathsComeFromTheirIDs)
{
    int16_t v = 0;
    int32_t dir = 0;
    ASSERT_EQ(FindApplicationsFolder(&v, &dir), 0);
    char path[256];
    GetPathWithDelimiterFromDirID(dir, v, path);
    // The path arrives as a Pascal string, with its length in the first byte, and must be
    // converted in place before it can be compared as a C string.
    my_p2cstr(path);
    EXPECT_STREQ(path, "Disk:Applications:");
    GetPathWithDelimiterFromDirID(kFS_RootDirID, v, path);
    my_p2cstr(path);
    EXPECT_STREQ(path, "Disk:");
    GetPathWithDelimiterFromDirID(99999, v, path);
    // An unknown ID leaves a length byte of zero, which reads as empty in either string form, so
    // no conversion is needed.
    EXPECT_EQ(path[0], 0);
}

TEST_F(Files, TypeAndCreatorLiveInAnExtendedAttribute)
{
    disk.Write("t.txt", "");
    if (setxattr(disk.Posix("t.txt").c_str(), "user.qern.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on " << disk.root;
    char posix[kFS_PathSize];
    // The file does not exist yet. The conversion creates it and gives it the type and creator
    // checked below.
    ASSERT_EQ(strcpyFileSystemRepresentationFromClassicPath(posix, "Disk:made.txt", sizeof posix),
              0);
    OSType type = 0, creator = 0;
    EXPECT_EQ(FS_GetFinderInfo(posix, &type, &creator), 0);
    EXPECT_EQ(type, OSType(StringToOSType("TEXT")));
    EXPECT_EQ(creator, StringToOSType("MPW "));
    unsigned char raw[8];
    ASSERT_EQ(getxattr(posix, "user.qern.finfo", raw, sizeof raw), 8);
    // The codes are stored as readable characters, type first, whatever the byte order of the
    // machine.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 8), "TEXTMPW ");
    EXPECT_EQ(FS_GetFinderInfo(disk.Posix("t.txt").c_str(), &type, &creator), 0);
    // A file made outside these functions has no codes. The call still succeeds and must overwrite
    // the variable, which holds TEXT from the call above.
    EXPECT_EQ(type, 0u);
    /* A rewrite keeps the codes. */
    EXPECT_EQ(WriteCStringToFile("Disk:made.txt", "new"), 0);
    EXPECT_EQ(FS_GetFinderInfo(posix, &type, &creator), 0);
    // A write that replaces the file by renaming a new one over it would lose the attribute unless
    // it is copied across first.
    EXPECT_EQ(creator, StringToOSType("MPW "));
}

TEST_F(Files, ConvertingTheClassicPathOfAMissingFileCreatesIt)
{
    char posix[kFS_PathSize];
    EXPECT_EQ(strcpyFileSystemRepresentationFromClassicPath(posix, "Disk:new.txt", sizeof posix), 0);
    EXPECT_EQ(std::string(posix), disk.Posix("new.txt"));
    EXPECT_TRUE(disk.Exists("new.txt"));
    // Only the file itself is created, never a missing folder on the way to it.
    EXPECT_EQ(strcpyFileSystemRepresentationFromClassicPath(posix, "Disk:No:x", sizeof posix), -120);
    // The five-byte buffer cannot hold the path, and the call fails instead of cutting it short.
    EXPECT_EQ(strcpyFileSystemRepresentationFromClassicPath(posix, "Disk:new.txt", 5), -1);

    // Plain fopen with "rb" fails on a missing file. Here the path conversion creates the file
    // first, so the open succeeds on an empty one.
    FILE* f = my_fopen("Disk:read-me.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);
    EXPECT_TRUE(disk.Exists("read-me.txt"));
    EXPECT_EQ(my_fopen("Elsewhere:x", "rb"), nullptr);
}

TEST_F(Files, ExistenceCoversFilesAndFolders)
{
    disk.Write("Data/f.txt", "x");
    struct Case { const char* path; bool exists; } cases[] = {
        {"Disk:Data:", true}, {"Disk:Data", true}, {"Disk:Data:f.txt", true},
        {"Disk:Data:g.txt", false}, {"Disk:", true}, {"Nope:", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
    FS_ItemRef ref;
    // FileExists answers false in both cases; these codes tell a missing file in a good folder
    // (-43) from a missing folder (-120).
    EXPECT_EQ(GetFSSpecFromFullPath("Disk:Data:g.txt", &ref), -43);
    EXPECT_EQ(GetFSSpecFromFullPath("Disk:None:g.txt", &ref), -120);
}

TEST_F(Files, WritingReplacesAndAppending)
{
    disk.Write("out.txt", "old contents");
    // An empty text is a valid write that empties the file; a null pointer, further down, is
    // refused with -1.
    EXPECT_EQ(WriteCStringToFile("Disk:out.txt", ""), 0);
    EXPECT_EQ(disk.Read("out.txt"), "");
    EXPECT_EQ(WriteBufferToFile("Disk:out.txt", "abc", 3), 0);
    EXPECT_EQ(AppendBufferToFile("Disk:out.txt", "de", 2), 0);
    EXPECT_EQ(disk.Read("out.txt"), "abcde");
    // Appending to a missing file creates it.
    EXPECT_EQ(AppendBufferToFile("Disk:fresh.txt", "new", 3), 0);
    EXPECT_EQ(disk.Read("fresh.txt"), "new");
    EXPECT_EQ(WriteCStringToFile("Disk:out.txt", nullptr), -1);
    EXPECT_EQ(disk.TemporaryFiles(), 0);
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(Files, APosixPathIsWrittenAsGivenWithItsColonsAsSlashes)
{
    disk.MakeFolder("P");
    // The path is already POSIX but joins its last part with a colon, which is to be taken as a
    // separator: the file lands in P as a.txt.
    std::string path = disk.Posix("P") + ":a.txt";
    EXPECT_EQ(WriteCStringToFile(path.c_str(), "posix"), 0);
    EXPECT_EQ(disk.Read("P/a.txt"), "posix");
    /* No prefix is tried and nothing else is made. */
    std::string missing = disk.Posix("Q/b.txt");
    // The folder Q does not exist. The call must fail without creating it and without showing an
    // alert.
    EXPECT_NE(WriteCStringToFile(missing.c_str(), "x"), 0);
    EXPECT_FALSE(disk.Exists("Q"));
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST_F(Files, WritesThatCannotStartEndWithTheFileSystemsCode)
{
    EXPECT_EQ(WriteCStringToFile("Nowhere:a.txt", "x"), -35);
    EXPECT_EQ(WriteCStringToFile("Disk:None:a.txt", "x"), -120);
    EXPECT_EQ(AppendBufferToFile("Disk:None:a.txt", "x", 1), -120);
    // The three failures above are reported by their code alone; the path that is too long, below,
    // also raises an alert.
    EXPECT_TRUE(host.TakeAlerts().empty());
    // 5 + 498 = 503 characters, one more than writing accepts.
    std::string longPath = "Disk:" + std::string(498, 'a');
    EXPECT_EQ(WriteCStringToFile(longPath.c_str(), "x"), -37);
    auto alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    // The comparison is a prefix test on the first 100 characters of the path, so the test does
    // not depend on how much of a long path the alert shows.
    EXPECT_EQ(alerts[0].rfind("Error writing to file:\r" + longPath.substr(0, 100), 0), 0u);
}

TEST_F(Files, ReplacingKeepsTheModeAndWritesThroughALink)
{
    disk.Write("mode.txt", "old");
    // After a replacement by rename the file is a new one, so its mode survives only if it is
    // copied from the old file.
    chmod(disk.Posix("mode.txt").c_str(), 0640);
    ASSERT_EQ(WriteCStringToFile("Disk:mode.txt", "new"), 0);
    struct stat st;
    ASSERT_EQ(stat(disk.Posix("mode.txt").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(disk.Read("mode.txt"), "new");

    disk.Write("target.txt", "t");
    ASSERT_EQ(symlink(disk.Posix("target.txt").c_str(), disk.Posix("link.txt").c_str()), 0);
    // A rename onto the link's own name would put a plain file in its place and leave the target
    // unchanged. The checks below cover both halves: the target has the new text and the link is
    // still a link.
    ASSERT_EQ(WriteCStringToFile("Disk:link.txt", "through"), 0);
    EXPECT_EQ(disk.Read("target.txt"), "through");
    struct stat lst;
    // lstat looks at the link itself; stat would follow it and report the target.
    ASSERT_EQ(lstat(disk.Posix("link.txt").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
}

TEST_F(Files, AFolderThatIsNotWritableIsWrittenInPlace)
{
    // Root may write in a folder whatever its mode, so the case could not arise.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    disk.Write("Locked/f.txt", "old");
    // No temporary file can be created in this folder, but f.txt itself is still writable, so the
    // write has to fall back to the file in place.
    chmod(disk.Posix("Locked").c_str(), 0555);
    EXPECT_EQ(WriteCStringToFile("Disk:Locked:f.txt", "new"), 0);
    EXPECT_EQ(disk.Read("Locked/f.txt"), "new");
    // Without write permission on the folder its contents could not be deleted again.
    chmod(disk.Posix("Locked").c_str(), 0755);
}

/* A file with two names is rewritten in place: both names see the new
 * contents, the link is not split and no temporary file is left. */
TEST_F(Files, AHardLinkIsRewrittenInPlace)
{
    disk.Write("one.txt", "old contents");
    ASSERT_EQ(link(disk.Posix("one.txt").c_str(), disk.Posix("two.txt").c_str()), 0);
    ASSERT_EQ(WriteCStringToFile("Disk:one.txt", "new, and longer than before"), 0);
    EXPECT_EQ(disk.Read("two.txt"), "new, and longer than before");
    ASSERT_EQ(WriteCStringToFile("Disk:two.txt", "short"), 0);
    EXPECT_EQ(disk.Read("one.txt"), "short");
    struct stat st;
    ASSERT_EQ(stat(disk.Posix("one.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(disk.TemporaryFiles(), 0);
}

/* A file without any write bit is read-only for every user, root too:
 * replacing and appending are refused and the file stays. */
TEST_F(Files, AReadOnlyFileIsRefusedByEveryWrite)
{
    disk.Write("ro.txt", "kept");
    chmod(disk.Posix("ro.txt").c_str(), 0444);
    EXPECT_EQ(WriteCStringToFile("Disk:ro.txt", "replaced"), -54);
    EXPECT_EQ(AppendBufferToFile("Disk:ro.txt", "more", 4), -54);
    EXPECT_EQ(disk.Read("ro.txt"), "kept");
    EXPECT_EQ(disk.TemporaryFiles(), 0);
}

/* The temporary files of writers that are gone (".qern-PID-N.tmp" whose
 * process has ended) are removed by the next replacing write in their
 * folder; a running writer's, and other names, stay. */
TEST_F(Files, TemporaryFilesOfWritersThatAreGoneGoWithTheNextRewrite)
{
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string dead = ".qern-" + std::to_string(gone) + "-7.tmp";
    const std::string alive = ".qern-" + std::to_string(getppid()) + "-7.tmp";
    const char* const others[] = {".qern-x-1.tmp", ".qern-12.tmp", "qern-1-1.tmp"};
    disk.Write(dead, "left by a killed writer");
    disk.Write(alive, "a running writer's");
    for (const char* o : others)
        disk.Write(o, "not a temporary file");
    ASSERT_EQ(WriteCStringToFile("Disk:a.txt", "x"), 0);
    EXPECT_NE(access(disk.Posix(dead).c_str(), F_OK), 0);
    EXPECT_EQ(access(disk.Posix(alive).c_str(), F_OK), 0);
    for (const char* o : others)
        EXPECT_EQ(access(disk.Posix(o).c_str(), F_OK), 0) << o;
}

/* Names on disk with no Mac OS Roman form list with "?": such a name leads
 * to the one entry it can stand for, by look-up and by item reference alike,
 * and to none where several could. */
TEST_F(Files, ANameOnDiskWithoutAClassicFormLeadsToOneFileOrNone)
{
    disk.Write("Two/a\xff.txt", "1");
    disk.Write("Two/a\xe6\x97\xa5.txt", "2");
    disk.Write("Lit/c?.txt", "literal");
    disk.Write("Lit/c\xfe.txt", "stand-in");
    disk.Write("One/b\xff.txt", "only");
    disk.Write("Plain/d?.txt", "plain");
    struct Case { const char* classic; int16_t err; const char* posix; } cases[] = {
        {"Disk:Two:a?.txt", -37, nullptr},
        {"Disk:Lit:c?.txt", -37, nullptr},
        {"Disk:One:b?.txt", 0, "One/b\xff.txt"},
        {"Disk:One:B?.TXT", 0, "One/b\xff.txt"},
        {"Disk:Plain:d?.txt", 0, "Plain/d?.txt"},
    };
    for (const Case& c : cases) {
        FS_ItemRef ref;
        EXPECT_EQ(FS_MakeItemRef(c.classic, &ref), c.err) << c.classic;
        int16_t err = 0;
        std::string posix = ToPosix(c.classic, &err);
        EXPECT_EQ(err, c.err) << c.classic;
        EXPECT_EQ(FileExists(c.classic), c.err == 0) << c.classic;
        if (c.err != 0)
            continue;
        EXPECT_EQ(posix, disk.Posix(c.posix)) << c.classic;
        char viaRef[kFS_PathSize];
        ASSERT_EQ(FS_ItemRefToPosix(&ref, viaRef, sizeof viaRef), 0) << c.classic;
        EXPECT_EQ(std::string(viaRef), disk.Posix(c.posix)) << c.classic;
    }
    EXPECT_EQ(Catalogue("Disk:Two:"), (std::vector<std::string>{"a?.txt", "a?.txt"}));
    EXPECT_NE(WriteCStringToFile("Disk:Two:a?.txt", "overwritten"), 0);
    EXPECT_EQ(disk.Read("Two/a\xff.txt") + disk.Read("Two/a\xe6\x97\xa5.txt"), "12");
    host.TakeAlerts();
}

/* Every open, read, write, flush and rename of a replacing write fails in
 * turn: the original stays whole, no temporary file is left, and the failure
 * is reported. */
TEST_F(Files, AReplacingWriteThatFailsAtAnyStepLeavesTheOriginal)
{
    disk.Write("keep.txt", "the original");
    int32_t reached = 0;
    // The failure moves one step later on each pass until a write completes without meeting it.
    for (int32_t n = 1; n < 20; ++n) {
        disk.FailIO(n);
        int16_t err = WriteCStringToFile("Disk:keep.txt", "replacement text");
        if (!FS_FaultHit()) {
            EXPECT_EQ(err, 0);
            EXPECT_EQ(disk.Read("keep.txt"), "replacement text");
            break;
        }
        ++reached;
        EXPECT_NE(err, 0) << "step " << n;
        EXPECT_EQ(disk.Read("keep.txt"), "the original") << "step " << n;
        EXPECT_EQ(disk.TemporaryFiles(), 0) << "step " << n;
        // Gives the next pass the same starting contents even if a check above failed, so that one
        // bad step is not reported again for the later ones.
        disk.Write("keep.txt", "the original");
        host.TakeAlerts();
    }
    EXPECT_GE(reached, 3); /* open, write, flush, rename */
}

TEST_F(Files, ReadingGivesTheWholeFileAndOneNul)
{
    const int32_t handlesAtStart = host.LiveHandles(); /* the modules' own */
    disk.Write("empty.txt", "");
    // The zero byte and 0xFF would each end a read that treated the file as text, the second
    // through confusion with EOF.
    disk.Write("data.bin", std::string("a\0b\xFF", 4));
    FHandle h = ReadFileIntoTerminatedFHandle("Disk:empty.txt", true);
    ASSERT_NE(h, nullptr);
    // An empty file still gives a valid handle, holding only the terminating NUL; null is kept for
    // failures.
    EXPECT_EQ(HostGetHandleSize(h), 1);
    EXPECT_EQ((*h)[0], 0);
    HostDisposeHandle(h);
    h = ReadFileIntoTerminatedFHandle("Disk:data.bin", true);
    ASSERT_NE(h, nullptr);
    // Five bytes are compared: the four of the file and the NUL added after them.
    EXPECT_EQ(std::string(*h, 5), std::string("a\0b\xFF\0", 5));
    HostDisposeHandle(h);

    /* A file that may only be read is read. */
    disk.Write("ro.txt", "read only");
    // The open for reading must not ask for write access, which this mode denies.
    chmod(disk.Posix("ro.txt").c_str(), 0444);
    h = ReadFileIntoTerminatedFHandle("Disk:ro.txt", true);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(*h, "read only");
    HostDisposeHandle(h);
    EXPECT_TRUE(host.TakeAlerts().empty());
    EXPECT_EQ(host.LiveHandles(), handlesAtStart);
}

TEST_F(Files, ReadingFailuresShowTheirMessages)
{
    const int32_t handlesAtStart = host.LiveHandles(); /* the modules' own */
    disk.Write("r.txt", "contents");
    disk.MakeFolder("Folder");
    EXPECT_EQ(ReadFileIntoTerminatedFHandle("Disk:missing.txt", true), nullptr);
    EXPECT_EQ(ReadFileIntoTerminatedFHandle("Disk:Folder:", true), nullptr);
    EXPECT_EQ(ReadFileIntoTerminatedFHandle("Disk:missing.txt", false), nullptr);
    auto alerts = host.TakeAlerts();
    // Three reads failed but only two alerts appear: passing false as the second argument silences
    // the message, and the null result is then the only sign.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "Unable to open file: \rDisk:missing.txt\r\r\r\r");
    EXPECT_EQ(alerts[1], "Unable to open file: \rDisk:Folder:\r\r\r\r");

    disk.FailIO(2); /* the read after the open */
    EXPECT_EQ(ReadFileIntoTerminatedFHandle("Disk:r.txt", true), nullptr);
    alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Error reading file: \rDisk:r.txt\r\r\r\r");

    disk.FailIO(0);
    // The first allocation of the call is made to fail, and the alert must name memory as the
    // cause, not the file.
    host.services.FailAllocation(1);
    EXPECT_EQ(ReadFileIntoTerminatedFHandle("Disk:r.txt", true), nullptr);
    alerts = host.TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Not enough memory"), std::string::npos);
    // A handle created before the failure must have been released on each of these paths.
    EXPECT_EQ(host.LiveHandles(), handlesAtStart);
}

TEST_F(Files, ListingTakesTheExtensionAndItsCompanion)
{
    for (const char* name : {"a.zip", "B.ZIP", "c.brn", "D.BRN", "e.txt", "f.zipx", "g"})
        disk.Write(std::string("Sub/") + name, "");
    // A folder whose name has the extension is listed like a file.
    disk.MakeFolder("Sub/h.Zip");
    // .zip brings in .brn and case is ignored, but the whole extension has to match, so f.zipx
    // stays out.
    EXPECT_EQ(List("Disk:Sub:a.zip"),
              "Disk:Sub:a.zip\rDisk:Sub:B.ZIP\rDisk:Sub:c.brn\rDisk:Sub:D.BRN\rDisk:Sub:h.Zip\r");
    EXPECT_EQ(List("Disk:Sub:e.txt"), "Disk:Sub:e.txt\r");
    // A name without an extension matches nothing, not even itself, and is no error.
    EXPECT_EQ(List("Disk:Sub:g"), "");
    // This file does not exist, yet List expects the code 0: an extension this long gives an empty
    // list, not the -43 that missing.zip gets below.
    EXPECT_EQ(List("Disk:Sub:x.abcdefghijk"), ""); /* 12 characters with the dot */
    FHandle list = HostNewHandle(0);
    // Called without the List helper, which expects success.
    EXPECT_EQ(MakeListOfMatchingItemsInFolder("Disk:Sub:missing.zip", list), -43);
    HostDisposeHandle(list);
}

TEST(AppPaths, NameAndFolderComeFromTheApplicationsPath)
{
    TestHost host;
    // The program sits inside an application bundle, three folders below the one that holds
    // Host.app.
    TempVolume disk("Apps/Host.app/Contents/MacOS", "Host");
    char path[256];
    EXPECT_STREQ(GetAppFullPathName(path), "Disk:Apps:Host.app:Contents:MacOS:Host");
    GetAppName(path);
    EXPECT_STREQ(path, "Host");
    // The folder returned is the one holding the bundle, not the MacOS folder that holds the
    // program.
    GetAppFolderPathWithDelimiter(path);
    EXPECT_STREQ(path, "Disk:Apps:");

    // The path is cut at ".app" only when more follows it: "Host.APP:x" becomes "Host", while
    // "Host.app" at the very end stays as it is. Case is ignored, and a path without ".app" is
    // left alone.
    struct Case { const char* in; const char* out; } cases[] = {
        {"Disk:Apps:Host.app:Contents:MacOS:Host", "Disk:Apps:Host"},
        {"Disk:Apps:Host.APP:x", "Disk:Apps:Host"},
        {"Disk:Apps:Host.app", "Disk:Apps:Host.app"},
        {"Disk:Apps:Host:", "Disk:Apps:Host:"},
    };
    for (const auto& c : cases) {
        // The function edits its argument in place, so every case starts from a fresh copy.
        BoundedCopy(path, c.in, sizeof path);
        RemoveTheDotAppPartOfMacintoshApplicationPath(path);
        EXPECT_STREQ(path, c.out) << c.in;
    }
}

TEST(AppPaths, ThePathIsKeptAfterTheFirstCall)
{
    TestHost host;
    TempVolume disk;
    char path[256];
    EXPECT_STREQ(GetAppFullPathName(path), "Disk:Apps:Host:Host");
    // With no file system installed the path can no longer be looked up, so the same answer again
    // must come from the kept copy.
    FS_Install(nullptr);
    EXPECT_STREQ(GetAppFullPathName(path), "Disk:Apps:Host:Host");
    ForgetAppFullPathName();
    // Once the copy is dropped, the call has nothing to ask and gives an empty path; the name
    // derived from it is empty too.
    EXPECT_STREQ(GetAppFullPathName(path), "");
    GetAppName(path);
    EXPECT_STREQ(path, "");
}

/* Only the first 255 characters of a classic path reach the file system;
 * writing takes paths of up to 502. */
TEST_F(Files, PathsOfEveryLength)
{
    // Each name stays below the 255 characters allowed for one name; only the two together exceed
    // that for the path.
    std::string a(200, 'a'), b(200, 'b');
    disk.MakeFolder(a + "/" + b);
    std::string folder = "Disk:" + a + ":" + b + ":"; /* 407 characters */
    /* Cut at 255, a path of 256, 502 or 600 characters names the folder of
     * its first 255 characters. */
    std::string first255 = ("Disk:" + a + ":" + b).substr(0, 255);
    // The cut falls inside the second name: 255 - 5 - 201 leaves 49 of its 200 b's, and no such
    // folder exists yet.
    EXPECT_FALSE(FileExists(first255.c_str()));
    // Creates the folder with the shortened name, 49 b's long, so that each cut path now finds
    // something.
    disk.MakeFolder(a + "/" + first255.substr(5 + 201));
    for (size_t length : {255u, 256u, 502u, 600u})
        EXPECT_TRUE(FileExists((first255 + std::string(600, 'z')).substr(0, length).c_str()))
            << length;
    EXPECT_TRUE(FileExists(first255.c_str()));

    std::string name502 = folder + std::string(95, 'w'); /* 502 characters */
    // Writing takes the path whole, 407 + 95 = 502 characters. Had it been cut at 255, the text
    // could not have reached the file read back below.
    EXPECT_EQ(WriteCStringToFile(name502.c_str(), "deep"), 0);
    EXPECT_EQ(disk.Read(a + "/" + b + "/" + std::string(95, 'w')), "deep");
    EXPECT_EQ(WriteCStringToFile((name502 + "w").c_str(), "x"), -37);
    // One alert in all: the path of 502 characters was written silently and the one of 503 was
    // refused.
    EXPECT_EQ(host.TakeAlerts().size(), 1u);
}
