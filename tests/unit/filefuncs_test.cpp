/*
 * filefuncs_test.cpp: the file handlers through the dispatcher on a
 * temporary volume (the application folder is Disk:Apps:Host:).
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <string>
#include <vector>

#include "common/dialogs.h"
#include "files_fixture.h"
#include "test_host.h"

using qern::test::TempVolume;
using qern::test::TestHost;

namespace {

// Handlers report failures in their result string, so these texts are compared whole: a change of
// one character in a handler's wording fails the tests that use them.
const char kResolveError[] = "Error: ResolvePossiblePartialPath returned an error";
const char kGetCharsUsage[] =
    "Error: Usage KRT1GetCharsFromFile(startingCharOneRelative|numCharsToCopy|relativeOrFullPath)";
const char kWriteUsage[] = "Error: Usage KRT1WriteTextToFile(fullPath|textToWriteToFile)";

// host is declared before disk, so the temporary volume is destroyed first, while the host still
// exists. gNoUserInterface is a global shared by the whole test program. It is cleared on both
// sides of a test, because a test that sets it may leave early through a failed ASSERT.
struct FileFuncs : ::testing::Test {
    TestHost host;
    TempVolume disk;
    FileFuncs() { gNoUserInterface = 0; }
    ~FileFuncs() override { gNoUserInterface = 0; }

    std::string Call(const std::string& name, const std::string& param)
    {
        return host.Call(name, param);
    }
    /* Each alert since the last call, without its trailing empty lines. */
    std::vector<std::string> Alerts() { return qern::test::AlertTexts(host); }
    // Tries the operation itself, since support for user attributes depends on the file system
    // holding the temporary folder. The file "probe" stays at the volume's root afterwards, which
    // matters to a test that counts or lists that folder.
    bool HasXattrs()
    {
        disk.Write("probe", "");
        return setxattr(disk.Posix("probe").c_str(), "user.qern.probe", "1", 1, 0) == 0;
    }
};

} // namespace

TEST_F(FileFuncs, FileExistsForFilesFoldersAndRelativePaths)
{
    // This one file also provides the folder Data that the first case asks for.
    disk.Write("Apps/Host/Data/x.txt", "x");
    struct Case { const char* param; const char* result; } cases[] = {
        {"Disk:Apps:Host:Data:", "TRUE"},
        {"Disk:Apps:Host:Data:x.txt", "TRUE"},
        {":Data:x.txt", "TRUE"},
        {":Data:y.txt", "FALSE"},
        {"Nowhere:x", "FALSE"},
        {"", "FALSE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call("KRT1FileExists", c.param), c.result) << c.param;
    // An unknown volume and an empty parameter are plain FALSE answers, not errors to show. The
    // check has to stand before the next call, which does raise an alert.
    EXPECT_TRUE(Alerts().empty());

    /* A reference file under none of the listed folders: FALSE after the alert. */
    disk.Write("Apps/Host/BaseDirectoryList.txt", "Disk:Set A\n");
    // Data:x.txt does exist under the application folder, so this FALSE comes from the failed
    // resolution and not from a missing file. The second field is the reference file whose place
    // among the listed folders decides the base.
    EXPECT_EQ(Call("KRT1FileExists", ":Data:x.txt|:ref.txt"), "FALSE");
    EXPECT_EQ(Alerts().size(), 1u);
}

TEST_F(FileFuncs, CopyFileReplacesTheDestination)
{
    disk.Write("src.txt", "source bytes");
    // Longer than the source, so a copy that overwrote in place without cutting the file would
    // leave a visible tail.
    disk.Write("dst.txt", "older and longer destination");
    // A file without write permission can still be replaced by a rename, which needs write
    // permission on the folder only. A copy that opened the destination for writing would fail
    // here for an ordinary user.
    chmod(disk.Posix("dst.txt").c_str(), 0444); /* locked */
    EXPECT_EQ(Call("KRT1CopyFile", "Disk:src.txt|Disk:dst.txt"), "");
    EXPECT_EQ(disk.Read("dst.txt"), "source bytes");
    // A relative destination is resolved against the application folder, as the read in Apps/Host
    // shows.
    EXPECT_EQ(Call("KRT1CopyFile", "Disk:src.txt|:copy.txt"), "");
    EXPECT_EQ(disk.Read("Apps/Host/copy.txt"), "source bytes");
    disk.Write("empty.txt", "");
    // With no bytes to transfer the copy must still replace the destination, here leaving it
    // empty.
    EXPECT_EQ(Call("KRT1CopyFile", "Disk:empty.txt|Disk:dst.txt"), "");
    EXPECT_EQ(disk.Read("dst.txt"), "");
    EXPECT_EQ(disk.TemporaryFiles(), 0);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(FileFuncs, CopyFileCarriesTypeAndCreator)
{
    if (!HasXattrs())
        GTEST_SKIP() << "no user extended attributes on " << disk.root;
    disk.Write("src.brn", "x");
    disk.Write("dst.brn", "y");
    // The attribute is eight bytes, four of type and then four of creator, with no terminating
    // NUL; hence the explicit length here and when it is read back.
    ASSERT_EQ(setxattr(disk.Posix("src.brn").c_str(), "user.qern.finfo", "BRNFBRND", 8, 0), 0);
    // The destination starts with codes of its own, so the final comparison can tell codes carried
    // over from the source from codes that were merely kept.
    ASSERT_EQ(setxattr(disk.Posix("dst.brn").c_str(), "user.qern.finfo", "TEXTttxt", 8, 0), 0);
    EXPECT_EQ(Call("KRT1CopyFile", "Disk:src.brn|Disk:dst.brn"), "");
    char raw[8];
    // ASSERT, because raw is uninitialised unless all eight bytes were read.
    ASSERT_EQ(getxattr(disk.Posix("dst.brn").c_str(), "user.qern.finfo", raw, 8), 8);
    EXPECT_EQ(std::string(raw, 8), "BRNFBRND");
}

TEST_F(FileFuncs, CopyFileFailuresAreResultTexts)
{
    disk.Write("src.txt", "s");
    disk.MakeFolder("Folder");
    // The cases fail at successive stages: splitting the parameter, finding the source, opening it
    // (a folder exists but does not open), creating the destination in a missing folder, and
    // putting the result in place of a folder. The second and third show that the message holds
    // the resolved full path, even when a relative one was given.
    struct Case { const char* param; std::string result; } cases[] = {
        {"a.txt", "Error: vertical bar expected in KRT1CopyFile"},
        {"Disk:none.txt|Disk:d.txt", "Error: The source file does not exist: Disk:none.txt"},
        {":none.txt|Disk:d.txt", "Error: The source file does not exist: Disk:Apps:Host:none.txt"},
        {"Disk:Folder:|Disk:d.txt", "Error: hopendf failed."},
        {"Disk:src.txt|Disk:No:d.txt", "Error: HCreate failed."},
        {"Disk:src.txt|Disk:Folder:", "Error: TransferFileSection failed."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call("KRT1CopyFile", c.param), c.result) << c.param;
    // The refused copy onto the folder must not have removed it.
    EXPECT_TRUE(disk.Exists("Folder"));
    disk.Write("Apps/Host/BaseDirectoryList.txt", "Disk:Set A\n");
    // With a third field both paths are resolved through the reference file. It lies under none of
    // the listed folders, so resolution fails before a copy begins.
    EXPECT_EQ(Call("KRT1CopyFile", ":a|:b|:ref.txt"), kResolveError);
    EXPECT_EQ(disk.TemporaryFiles(), 0);
}

/* Every open, read, write, flush and rename of a copy fails in turn: the old
 * destination stays whole and no temporary file is left. */
TEST_F(FileFuncs, ACopyThatFailsAtAnyStepKeepsTheOldDestination)
{
    const int32_t pointersAtStart = host.LivePointers(); /* the modules' own */
    // Needing several transfers, the file makes the loop below also fail reads and writes in the
    // middle of the copy, when the temporary file is partly filled.
    std::string big(250000, 'n'); /* more than one transfer buffer */
    disk.Write("src.txt", big);
    disk.Write("dst.txt", "old destination");
    int32_t reached = 0;
    // Each pass arms the failure one step later. Once n is larger than the number of steps in a
    // copy, the fault is not hit, the copy completes and the loop ends; 40 only bounds the loop.
    for (int32_t n = 1; n < 40; ++n) {
        disk.FailIO(n);
        std::string result = Call("KRT1CopyFile", "Disk:src.txt|Disk:dst.txt");
        if (!FS_FaultHit()) {
            EXPECT_EQ(result, "");
            EXPECT_EQ(disk.Read("dst.txt"), big);
            break;
        }
        ++reached;
        // rfind with position 0 matches at the start only, so this is a prefix test. The wording
        // after the prefix depends on the step that failed.
        EXPECT_EQ(result.rfind("Error: ", 0), 0u) << "step " << n << ": " << result;
        EXPECT_EQ(disk.Read("dst.txt"), "old destination") << "step " << n;
        EXPECT_EQ(disk.TemporaryFiles(), 0) << "step " << n;
    }
    // A lower bound on the failures injected; without it the test would pass even if the fault
    // never reached the copy.
    EXPECT_GE(reached, 8);
    // Each failed pass must have freed its transfer buffer, or the count would have grown with the
    // passes.
    EXPECT_EQ(host.LivePointers(), pointersAtStart);
}

TEST_F(FileFuncs, GetCharsFromFileReadsASection)
{
    const int32_t pointersAtStart = host.LivePointers(); /* the modules' own */
    disk.Write("Apps/Host/data.txt", "abc");
    // The length is given because the string holds a zero byte, at which a plain C string would
    // end.
    disk.Write("Apps/Host/nul.bin", std::string("ab\0cd", 5));
    disk.Write("Apps/Host/ro.txt", "read only");
    chmod(disk.Posix("Apps/Host/ro.txt").c_str(), 0444);
    // Positions count from one and the count is clipped to the file: "2|1" gives "b", and
    // "3|2000000000" gives just the last character. A start right after the end, "4|5" on three
    // bytes, is an empty result and no error, while a start or count of 0 is a usage error. In
    // "read only" the sixth character is the "o", so "6|4" gives "only". The result is a C string,
    // so nul.bin ends at its zero byte.
    struct Case { const char* param; std::string result; } cases[] = {
        {"1|5|:data.txt", "abc"},
        {"2|1|:data.txt", "b"},
        {"3|2000000000|:data.txt", "c"},
        {"4|5|:data.txt", ""},
        {"0|5|:data.txt", kGetCharsUsage},
        {"1|0|:data.txt", kGetCharsUsage},
        {"x|5|:data.txt", kGetCharsUsage},
        {"-1|5|:data.txt", kGetCharsUsage},
        {"1|5", kGetCharsUsage},
        {"1|5|:none.txt", "Error: KRT1GetCharsFromFile: File does not exist"},
        {"1|9|:nul.bin", "ab"},
        {"6|4|:ro.txt", "only"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call("KRT1GetCharsFromFile", c.param), c.result) << c.param;
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(host.LivePointers(), pointersAtStart);
}

TEST_F(FileFuncs, GetCharsFromFileFailuresShowTheirCode)
{
    const int32_t pointersAtStart = host.LivePointers(); /* the modules' own */
    disk.Write("Apps/Host/data.txt", "abcdef");
    disk.MakeFolder("Apps/Host/Folder");
    // A folder passes the existence check and fails only at the open, so it gets a different text
    // from a missing file, and an alert as well.
    EXPECT_EQ(Call("KRT1GetCharsFromFile", "1|5|:Folder:"), "Error: hopendf failed.");
    EXPECT_EQ(Alerts().size(), 1u);
    disk.FailIO(2); /* the read after the open */
    EXPECT_EQ(Call("KRT1GetCharsFromFile", "1|5|:data.txt"), "Error: FSRead returned an error.");
    auto alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    // -36 is the Mac OS code for an input/output error. The code appears in the alert only; the
    // result text does not carry it.
    EXPECT_NE(alerts[0].find("Error: -36"), std::string::npos) << alerts[0];
    // Disarms the file fault, so that the next failure can only come from the allocation.
    disk.FailIO(0);
    host.services.FailAllocation(2); /* the parameter's copy first, then the buffer */
    // Running out of memory gives an empty result, the same as an empty section; the alert is what
    // tells the two apart.
    EXPECT_EQ(Call("KRT1GetCharsFromFile", "1|5|:data.txt"), "");
    EXPECT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(host.LivePointers(), pointersAtStart);
}

TEST_F(FileFuncs, WriteTextToFileWritesEverythingAfterTheFirstBar)
{
    std::string longText(5000, 'L');
    // A null file marks the cases that must write nothing. Only the first bar separates, so "a|b"
    // is written with its bar. The second case writes to out.txt again, and its empty contents
    // show that the earlier text was replaced; the order of these two rows therefore matters.
    struct Case { std::string param; std::string result; const char* file; std::string contents; } cases[] = {
        {"Disk:out.txt|a|b", "", "out.txt", "a|b"},
        {"Disk:out.txt|", "", "out.txt", ""},
        {"Disk:long.txt|" + longText, "", "long.txt", longText},
        {"|text", kWriteUsage, nullptr, ""},
        {"Disk:nobar.txt", kWriteUsage, nullptr, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call("KRT1WriteTextToFile", c.param), c.result) << c.param.substr(0, 40);
        if (c.file != nullptr) {
            EXPECT_EQ(disk.Read(c.file), c.contents) << c.param.substr(0, 40);
        }
    }
    EXPECT_FALSE(disk.Exists("nobar.txt"));
    /* Relative paths are not resolved: written as given, it names the default directory. */
    EXPECT_EQ(Call("KRT1WriteTextToFile", ":rel.txt|r"), "");
    // The default directory is the application folder, which is why the file turns up there.
    EXPECT_EQ(disk.Read("Apps/Host/rel.txt"), "r");
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(FileFuncs, AFailedWriteIsShownAndLeavesTheFile)
{
    disk.Write("keep.txt", "kept");
    disk.FailIO(2); /* the write after the temporary file's open */
    // The result stays empty although the write failed: this handler reports a failed write
    // through alerts, not through its result.
    EXPECT_EQ(Call("KRT1WriteTextToFile", "Disk:keep.txt|replacement"), "");
    auto alerts = Alerts();
    // The first alert names the path and the second carries the code.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "Error writing to file:\rDisk:keep.txt");
    EXPECT_NE(alerts[1].find("Error: 3"), std::string::npos) << alerts[1];
    EXPECT_EQ(disk.Read("keep.txt"), "kept");
    EXPECT_EQ(disk.TemporaryFiles(), 0);
    disk.FailIO(0);
    // An unknown volume is refused with the fault disarmed, so this failure comes from the path
    // alone and raises one alert instead of two.
    EXPECT_EQ(Call("KRT1WriteTextToFile", "Nowhere:x.txt|t"), "");
    EXPECT_EQ(Alerts().size(), 1u); /* the code -35 */
}

TEST_F(FileFuncs, ListOfFilesInFolderTakesTheCompanions)
{
    for (const char* name : {"2019.BRN", "2020.zip", "notes.txt"})
        disk.Write(std::string("Apps/Host/Exchange/") + name, "");
    // Asking for a .zip also lists the .BRN files of the folder, without regard to case, and
    // leaves out notes.txt. Each entry is a full classic path ended by a carriage return, the last
    // one included.
    EXPECT_EQ(Call("KRT1GetListOfFilesInFolder", ":Exchange:2020.zip"),
              "Disk:Apps:Host:Exchange:2019.BRN\rDisk:Apps:Host:Exchange:2020.zip\r");
    // A missing file gives an empty list and no alert.
    EXPECT_EQ(Call("KRT1GetListOfFilesInFolder", ":Exchange:missing.zip"), "");
    EXPECT_EQ(Call("KRT1GetListOfFilesInFolder", ":Exchange:notes.txt"),
              "Disk:Apps:Host:Exchange:notes.txt\r");
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(FileFuncs, FileSystemRepresentationIsThePosixPath)
{
    EXPECT_EQ(Call("KRT1FileSystemRepresentationFromClassicPath", ":made.txt"),
              disk.Posix("Apps/Host/made.txt"));
    // The conversion has a side effect: a file that was missing exists afterwards.
    EXPECT_TRUE(disk.Exists("Apps/Host/made.txt"));
    /* An accented name reads in the plug-in's own characters. */
    EXPECT_EQ(Call("KRT1FileSystemRepresentationFromClassicPath", "Disk:caf\x8E.txt"),
              disk.Posix("caf\x8E.txt"));
    // 0x8E is an accented e in Mac OS Roman. On disk the same name is in UTF-8, as C3 A9, so the
    // returned path and the real name differ in their bytes.
    EXPECT_TRUE(disk.Exists("caf\xC3\xA9.txt"));
    // The folder No is missing, so the file cannot be created and the conversion fails as a whole.
    EXPECT_EQ(Call("KRT1FileSystemRepresentationFromClassicPath", "Disk:No:x.txt"),
              "Error: strcpyFileSystemRepresentationFromClassicPath returned an error");
}

TEST_F(FileFuncs, ZipFunctionsAreNotSupported)
{
    struct Case { const char* name; const char* result; std::string alert; } cases[] = {
        {"KRT1ZipFiles", "", "KRT1ZipFiles is not supported on the MAC."},
        {"KRT1UnzipFiles", "Error", "KRT1UnzipFiles is not supported on the MAC."},
        {"KRT1UnzipFilesBatchMode", "Error", "KRT1UnzipFilesBatchMode is not supported on the MAC."},
    };
    // Each function is called with and without a user interface. The result must be the same both
    // times; only the alert depends on the flag.
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.name, "anything"), c.result) << c.name;
        EXPECT_EQ(Alerts(), std::vector<std::string>{c.alert}) << c.name;
        gNoUserInterface = 1;
        EXPECT_EQ(Call(c.name, ""), c.result) << c.name;
        EXPECT_TRUE(Alerts().empty()) << c.name;
        gNoUserInterface = 0;
    }
}

TEST_F(FileFuncs, FileDialogsGiveClassicPaths)
{
    disk.Write("Reports/in.txt", "");
    // The answers are used up in order, and an empty one stands for a cancelled dialog. There are
    // four answers for five calls, so the last call finds none left.
    host.fileAnswers = {disk.Posix("Reports/in.txt"), "", disk.Posix("Reports/out.ZIP"), ""};
    gNoUserInterface = 1; /* the dialogs are not alerts: they are shown all the same */
    EXPECT_EQ(Call("KRT1AskUserForFileNameToRead", "ignored"), "Disk:Reports:in.txt");
    EXPECT_EQ(Call("KRT1AskUserForFileNameToRead", ""), "");
    EXPECT_EQ(Call("KRT1AskUserForFileNameToWrite", "ignored"), "Disk:Reports:out.ZIP");
    EXPECT_EQ(Call("KRT1AskUserForFileNameToWrite", ""), "");
    EXPECT_EQ(Call("KRT1AskUserForFileNameToRead", ""), ""); /* no answer: cancelled */
    // The parameter "ignored" appears in none of the recorded prompts.
    EXPECT_EQ(host.fileDialogs, (std::vector<std::string>{"Choose a File", "Choose a File",
                                                          "Save As|", "Save As|", "Choose a File"}));
}

TEST_F(FileFuncs, AChosenPathOver255CharactersIsRefused)
{
    std::string deep = "Deep/" + std::string(120, 'a') + "/" + std::string(120, 'b');
    disk.MakeFolder(deep);
    /* "Disk:Deep:" + 120 + ":" + 120 + ":" = 252, then the name. */
    host.fileAnswers = {disk.Posix(deep + "/abc"), disk.Posix(deep + "/abcd")};
    // "abc" brings the path to 252 + 3 = 255 characters, the longest accepted; "abcd" makes 256,
    // and the handler answers as if the user had cancelled.
    EXPECT_EQ(Call("KRT1AskUserForFileNameToWrite", "").size(), 255u);
    EXPECT_EQ(Call("KRT1AskUserForFileNameToWrite", ""), "");
    /* A path outside every volume's classic form is no answer either. */
    host.fileAnswers = {disk.Posix("\xE6\x97\xA5.txt")};
    // The name is one UTF-8 character with no Mac OS Roman form, so no classic path can be made
    // from it.
    EXPECT_EQ(Call("KRT1AskUserForFileNameToWrite", ""), "");
}

TEST_F(FileFuncs, DeleteFileRemovesFilesAndEmptyFolders)
{
    disk.Write("Apps/Host/gone.txt", "x");
    disk.MakeFolder("Apps/Host/Empty");
    struct Case { const char* param; const char* result; const char* gone; } cases[] = {
        {":gone.txt", "", "Apps/Host/gone.txt"},
        {"Disk:Apps:Host:Empty:", "", "Apps/Host/Empty"},
        {":missing.txt", "", nullptr},
        {"Nowhere:x", "", nullptr},
    };
    // A missing file and an unknown volume both answer like a success. Callers cannot learn from
    // the result whether something was there to delete.
    for (const auto& c : cases) {
        EXPECT_EQ(Call("KRT1DeleteFile", c.param), c.result) << c.param;
        if (c.gone != nullptr) {
            EXPECT_FALSE(disk.Exists(c.gone)) << c.param;
        }
    }
    EXPECT_TRUE(Alerts().empty());
    disk.Write("Apps/Host/BaseDirectoryList.txt", "Disk:Nowhere\n");
    // A path that cannot be resolved is reported, unlike one that resolves to nothing.
    EXPECT_EQ(Call("KRT1DeleteFile", ":x|:ref.txt"), kResolveError);
}

/* A busy file is tried 15 more times, a second apart on the clock. */
TEST_F(FileFuncs, DeleteFileWaitsForABusyFile)
{
    disk.Write("busy.txt", "x");
    disk.Write("Full/a", "");
    FS_File f = -1;
    // Opening for reading is enough to make the file busy. The handle must stay open until the
    // refusal has been checked.
    ASSERT_EQ(FS_Open(disk.Posix("busy.txt").c_str(), kFS_Read, 0, &f), 0);
    uint32_t before = host.ticks;
    EXPECT_EQ(Call("KRT1DeleteFile", "Disk:busy.txt"), "Error -47: Unable to delete file: Disk:busy.txt");
    // The host's clock runs at 60 ticks a second, so fifteen waits of one second advance it by 900
    // ticks.
    EXPECT_EQ(host.ticks - before, 15u * 60u);
    EXPECT_TRUE(disk.Exists("busy.txt"));
    FS_Close(f);
    // The same call succeeds once the file is closed, so the earlier refusal came from the open
    // file and not from the path.
    EXPECT_EQ(Call("KRT1DeleteFile", "Disk:busy.txt"), "");
    EXPECT_FALSE(disk.Exists("busy.txt"));
    /* A folder that is not empty answers as a busy one did. */
    EXPECT_EQ(Call("KRT1DeleteFile", "Disk:Full:"), "Error -47: Unable to delete file: Disk:Full:");
    EXPECT_TRUE(Alerts().empty());
}
