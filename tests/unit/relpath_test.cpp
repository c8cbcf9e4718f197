/*
 * relpath_test.cpp: paths relative to the application folder and to a base
 * directory chosen through BaseDirectoryList.txt, and KRT1ResolveRelativePath.
 * The application folder is Disk:Apps:Host: on a temporary volume.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/dialogs.h"
#include "common/relpath.h"
#include "files_fixture.h"
#include "test_host.h"

using qern::test::TempVolume;
using qern::test::TestHost;

namespace {

// The alert texts are matched whole up to the first CR, so the quoted reference file must be the
// ":ref.txt" that the tests pass.
const std::string kMoreThanOne =
    "Error: more than one base directory listed in BaseDirectoryList.txt contains the reference "
    "file \":ref.txt\"";
const std::string kNotFound =
    "Error: base directory could not be found containing the reference file \":ref.txt\"";
// This is the result KRT1ResolveRelativePath hands back when the reference file fails; the
// detailed reason appears in the alert instead.
const std::string kHandlerError =
    "Error: DetermineBaseDirectoryFromTheReferenceFile returned an error";

// The test framework builds a new fixture for each test, so files written to the volume by one
// test are not seen by the next. gNoUserInterface is a global outside the fixture, so it is
// cleared on both sides: a test that sets it to 1 would otherwise silence the alerts that later
// tests count.
struct RelPaths : ::testing::Test {
    TestHost host;
    TempVolume disk;
    RelPaths() { gNoUserInterface = 0; }
    ~RelPaths() override { gNoUserInterface = 0; }

    // Callers preset err to a value other than the one they expect (1 before a success, 0 before a
    // failure), so a call that leaves it unset is noticed.
    std::string Resolve(const std::string& path, const std::string& reference, int16_t* err)
    {
        // The marker shows whether the call wrote to the buffer at all: an ambiguous base
        // directory leaves "sentinel" in place, while a result that is too long gives an empty
        // string.
        char resolved[256] = "sentinel";
        *err = ResolvePossiblePartialPath(path.c_str(), reference.c_str(), resolved);
        return resolved;
    }
    /* The message of each alert shown since the last call (its first line). */
    std::vector<std::string> Alerts()
    {
        std::vector<std::string> out;
        // An alert without a CR is taken whole, because find then returns npos and substr runs to
        // the end.
        for (const std::string& a : host.TakeAlerts())
            out.push_back(a.substr(0, a.find('\r')));
        return out;
    }
    void List(const std::string& contents) { disk.Write("Apps/Host/BaseDirectoryList.txt", contents); }
};

} // namespace

// One leading colon stays in the application folder and each further one climbs a level, so
// "::x.txt" drops Host and gives Disk:Apps:x.txt. Leading backslashes count the same way. In the
// case of 300 colons the x lies beyond character 255 and is lost, which leaves just the volume.
TEST_F(RelPaths, ResolveAgainstTheApplicationFolder)
{
    struct Case { std::string path, resolved; } cases[] = {
        {":Data:x.txt", "Disk:Apps:Host:Data:x.txt"},
        {"::x.txt", "Disk:Apps:x.txt"},
        {":::x.txt", "Disk:x.txt"},
        {"::::x", "Disk:x"}, /* stops at the volume */
        {std::string(300, ':') + "x", "Disk:"}, /* only the first 255 characters count */
        {"\\Data\\x.txt", "Disk:Apps:Host:Data:x.txt"},
        {"\\\\x", "Disk:Apps:x"},
        {":", "Disk:Apps:Host:"},
        {"Disk:abs.txt", "Disk:abs.txt"},
        {"/posix/path", "/posix/path"},
        {"", ""},
        {"Data:x\\y", "Data:x\\y"}, /* not relative: untouched */
    };
    // No base directory has been chosen here, so both functions must resolve against the
    // application folder and agree on every case.
    for (const auto& c : cases) {
        char resolved[256] = "sentinel";
        ResolvePathRelativeToApplication(c.path.c_str(), resolved);
        EXPECT_EQ(std::string(resolved), c.resolved) << c.path;
        ResolvePathRelativeToBaseDirectory(c.path.c_str(), resolved);
        EXPECT_EQ(std::string(resolved), c.resolved) << c.path;
    }
}

TEST_F(RelPaths, AResultOver255CharactersIsRefusedNeverCut)
{
    // Disk:Apps:Host has 14 characters. The colon and 240 letters bring the result to exactly 255,
    // the longest that fits a 256-byte buffer with its terminator; one more letter makes 256 and
    // is refused with -37.
    std::string fits = ":" + std::string(255 - 15, 'a');   /* Disk:Apps:Host + 241 = 255 */
    std::string over = ":" + std::string(255 - 14, 'a');
    int16_t err = 1;
    EXPECT_EQ(Resolve(fits, "", &err).size(), 255u);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Resolve(over, "", &err), "");
    EXPECT_EQ(err, -37);
    EXPECT_EQ(host.Call("KRT1ResolveRelativePath", over),
              "Error: the resolved path is longer than 255 characters");
    char resolved[256] = "sentinel";
    ResolvePathRelativeToApplication(over.c_str(), resolved);
    EXPECT_STREQ(resolved, "");
}

TEST_F(RelPaths, TheReferenceFileChoosesTheBaseDirectory)
{
    // Set A exists but lacks ref.txt, so being a listed folder is not enough to match. The list
    // names one folder with a final colon and one without, and the directory is stored without it.
    disk.MakeFolder("Set A");
    disk.Write("Set B/ref.txt", "");
    List("Disk:Set A:\nDisk:Set B\n");
    int16_t err = 1;
    EXPECT_EQ(Resolve(":Data:x.txt", ":ref.txt", &err), "Disk:Set B:Data:x.txt");
    EXPECT_EQ(err, 0);
    EXPECT_STREQ(CurrentBaseDirectory(), "Disk:Set B");
    EXPECT_TRUE(Alerts().empty());

    /* Kept while the reference file stays under it: the list is not read again. */
    disk.Write("Apps/Host/BaseDirectoryList.txt", "");
    // The list has just been emptied, so a second search would find nothing; success shows that
    // Disk:Set B was kept. From there "::y" climbs one level to Disk:y.
    EXPECT_EQ(Resolve("::y", ":ref.txt", &err), "Disk:y");
    EXPECT_EQ(err, 0);

    /* An empty reference file goes back to the application folder. */
    EXPECT_EQ(Resolve(":z", "", &err), "Disk:Apps:Host:z");
    EXPECT_STREQ(CurrentBaseDirectory(), "");
}

TEST_F(RelPaths, ListFileLinesReadAsTheyWereWritten)
{
    disk.Write("Set B/ref.txt", "");
    // Each list has one line that leads to Set B, behind lines that must be skipped without an
    // alert. The binary case passes its length of 6 because the zero byte would otherwise end the
    // string early.
    struct Case { const char* label; std::string list; } cases[] = {
        {"CR LF", "Disk:Nope\r\nDisk:Set B:\r\n"},
        {"no final line end", "\n\nDisk:Set B"},
        {"backslash", "Disk:Set B\\\n"},
        {"binary before", std::string("\x01\xFF\x00zz\n", 6) + "Disk:Set B\n"},
        {"long lines", std::string(10000, 'q') + "\nDisk:Set B\n"},
    };
    for (const auto& c : cases) {
        // Without this the directory found in the previous case would be kept, as ref.txt is still
        // under it, and the new list would go unread.
        ForgetBaseDirectory();
        List(c.list);
        int16_t err = 1;
        EXPECT_EQ(Resolve(":x", ":ref.txt", &err), "Disk:Set B:x") << c.label;
        EXPECT_EQ(err, 0) << c.label;
        EXPECT_TRUE(Alerts().empty()) << c.label;
    }
    /* Lines separated by CR alone read as one line, which names no folder. */
    ForgetBaseDirectory();
    List("Disk:Nope\rDisk:Set B\r");
    int16_t err = 0;
    Resolve(":x", ":ref.txt", &err);
    EXPECT_EQ(err, -1);
    EXPECT_EQ(Alerts(), std::vector<std::string>{kNotFound});
}

// The only match stands after 100000 lines that name no folder, so a limit on lines or on file
// size would turn this into a not-found error.
TEST_F(RelPaths, ManyLinesAreReadToTheEnd)
{
    disk.Write("Set B/ref.txt", "");
    std::string list;
    for (int i = 0; i < 100000; ++i)
        list += "Nowhere" + std::to_string(i) + ":\n";
    List(list + "Disk:Set B\n");
    int16_t err = 1;
    EXPECT_EQ(Resolve(":x", ":ref.txt", &err), "Disk:Set B:x");
    EXPECT_EQ(err, 0);
}

TEST_F(RelPaths, AmbiguousAndMissingBaseDirectoriesAreReported)
{
    disk.Write("Set A/ref.txt", "");
    disk.Write("Set B/ref.txt", "");
    List("Disk:Set A\nDisk:Set B\nDisk:Set C\n");
    int16_t err = 0;
    // With two matches the path is not resolved and the buffer stays as it was, yet the search
    // still records a base directory.
    EXPECT_EQ(Resolve(":x", ":ref.txt", &err), "sentinel");
    EXPECT_EQ(err, -2);
    EXPECT_EQ(Alerts(), std::vector<std::string>{kMoreThanOne});
    /* The second match stays the base directory: the next call succeeds. */
    EXPECT_STREQ(CurrentBaseDirectory(), "Disk:Set B");
    EXPECT_EQ(Resolve(":x", ":ref.txt", &err), "Disk:Set B:x");
    EXPECT_EQ(err, 0);

    ForgetBaseDirectory();
    // The reference file is checked even though the path is absolute and does not need it, so a
    // missing one fails the whole call.
    EXPECT_EQ(host.Call("KRT1ResolveRelativePath", "Disk:abs.txt|:missing.txt"), kHandlerError);
    EXPECT_EQ(Alerts().size(), 1u);
    EXPECT_STREQ(CurrentBaseDirectory(), "");

    // Suppressing the user interface removes the alert only; the caller still gets the same error
    // text.
    gNoUserInterface = 1;
    EXPECT_EQ(host.Call("KRT1ResolveRelativePath", ":x|:missing.txt"), kHandlerError);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(RelPaths, TheApplicationFolderWinsOverTheList)
{
    disk.Write("Apps/Host/ref.txt", "");
    disk.Write("Set A/ref.txt", "");
    disk.Write("Set B/ref.txt", "");
    // Both listed folders hold ref.txt and would give the ambiguity error by themselves. No alert
    // appears because the match in the application folder settles the question first.
    List("Disk:Set A\nDisk:Set B\n");
    EXPECT_EQ(host.Call("KRT1ResolveRelativePath", ":x|:ref.txt"), "Disk:Apps:Host:x");
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(RelPaths, WithoutAListRelativePathsStayWithTheApplication)
{
    // ref.txt exists nowhere, but with no list file that is not an error, unlike a list without a
    // match, which gives -1.
    EXPECT_EQ(host.Call("KRT1ResolveRelativePath", ":x|:ref.txt"), "Disk:Apps:Host:x");
    EXPECT_EQ(host.Call("KRT1ResolveRelativePath", "Disk:abs.txt|:ref.txt"), "Disk:abs.txt");
    EXPECT_EQ(host.Call("KRT1ResolveRelativePath", ":Data:x.txt"), "Disk:Apps:Host:Data:x.txt");
    EXPECT_EQ(host.Call("KRT1ResolveRelativePath", ""), "");
    /* Each part is cut to 255 characters. */
    std::string longRef = ":" + std::string(400, 'r');
    EXPECT_EQ(host.Call("KRT1ResolveRelativePath", "Disk:a|" + longRef), "Disk:a");
    EXPECT_TRUE(Alerts().empty());
}
