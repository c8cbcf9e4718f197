/*
 * submitids_test.cpp: submission IDs in text and in files: recognising
 * them, the years of a file, the re-stamp compared with an independent pass,
 * chunk boundaries, and a re-stamp that fails at every step in turn.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/dialogs.h"
#include "files_fixture.h"
#include "fileutils/submitids.h"
#include "test_host.h"

using qern::test::TempVolume;
using qern::test::TestHost;

namespace {

// The exact alert expected when a re-stamp fails after the original has been opened.
const char kUnchanged[] = "Error: Unable to change the submission IDs; the file was left as it was.";

/* The IDs' years and the re-stamp, written the plainest way, to compare with. */
int IndependentYear(const std::string& s, size_t at)
{
    static const char* kinds[] = {"CK", "CL", "CM", "CT", "CV", "FA", "FD", "PH"};
    // Fewer than 8 bytes left cannot hold an ID. Adding to the position, and not subtracting from
    // the size, keeps the unsigned arithmetic from wrapping on short text.
    if (at + 8 > s.size())
        return 0;
    // Works on an upper-cased copy, so that any mix of cases matches while the text itself stays
    // as it is.
    std::string id = s.substr(at, 8);
    for (char& c : id)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    bool kind = false;
    for (const char* k : kinds)
        kind = kind || id.compare(0, 2, k) == 0;
    if (!kind || id.compare(2, 4, "BD20") != 0 || !std::isdigit(static_cast<unsigned char>(id[6])) ||
        !std::isdigit(static_cast<unsigned char>(id[7])))
        return 0;
    // Returns any year from 2000 to 2099, "07" giving 2007, with 0 for no ID. Callers narrow this
    // to 2000 to 2019 themselves.
    return 2000 + (id[6] - '0') * 10 + (id[7] - '0');
}

std::string IndependentRestamp(std::string s, int year)
{
    // Each position is tried, so IDs need no separator around them. Only the four digits are
    // replaced by four others: the length and the case of the letters are kept, and the positions
    // still to come remain valid.
    for (size_t i = 0; i + 8 <= s.size(); ++i) {
        int y = IndependentYear(s, i);
        if (y >= 2000 && y <= 2019)
            s.replace(i + 4, 4, std::to_string(year));
    }
    return s;
}

// Lists the recorded years in rising order with single spaces, "2005 2011" for entries 5 and 11.
// This is the form in which the host call answers too, so the two can be checked against the same
// strings.
std::string Years(const BrindleSubmitYearInfo& info)
{
    std::string out;
    for (int i = 0; i < 20; ++i)
        if (info.year[i] != 0)
            out += (out.empty() ? "" : " ") + std::to_string(2000 + i);
    return out;
}

/* A few megabytes of submission-like records with IDs of every kind, case
 * and year, near-misses among them. */
std::string SubmissionText(size_t bytes, unsigned seed)
{
    // The last two kinds are near-misses that must not be taken for IDs.
    static const char* kinds[] = {"CK", "cl", "Cm", "cT", "CV", "FA", "fd", "Ph", "FB", "XX"};
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(bytes + 64);
    while (s.size() < bytes) {
        // Half of the draws add an ID, a quarter a plain word and a quarter one byte of any value,
        // zero and high ones included. Stray bytes move the IDs to irregular positions.
        switch (rng() % 4) {
        case 0: s += "record,"; break;
        case 1: s += char(rng() % 256); break;
        default: {
            // Two letters of kind, two of "BD", "20" and two digits make 8 characters, plus the
            // terminator. The remainder by 100 keeps the number to two digits.
            char id[9];
            std::snprintf(id, sizeof id, "%s%s20%02u", kinds[rng() % 10], rng() % 2 ? "BD" : "bD",
                          unsigned(rng() % 100));
            s += id;
        }
        }
    }
    // The last piece may run up to 7 bytes over the wanted size; cutting it can leave part of an
    // ID at the end, which must not be recognised.
    s.resize(bytes);
    return s;
}

struct SubmitIDs : ::testing::Test {
    TestHost host;
    TempVolume disk;
    // gNoUserInterface is a global that outlives the test, so it is set to 0 both before and after
    // each one; a change made by one test cannot reach the next.
    SubmitIDs() { gNoUserInterface = 0; }
    ~SubmitIDs() override { gNoUserInterface = 0; }
    // Takes the alerts collected since the last call: a later call starts again with the newer
    // ones at index 0.
    std::vector<std::string> Alerts() { return qern::test::AlertTexts(host); }
};

} // namespace

TEST(SubmitIDText, RecognisesIDs)
{
    // This function gives the year of any well-formed ID, 2057 and 2099 included; the limit to
    // 2019 applies only when years are recorded or changed. The last row begins with 'F' plus the
    // high bit (0x46 + 0x80 = 0xC6), which must not pass as an 'F'.
    struct Case { const char* id; int16_t year; } cases[] = {
        {"FDBD2007", 2007}, {"fdbd2007", 2007}, {"PhBd2007", 2007}, {"CKBD2057", 2057},
        {"CLBD2000", 2000}, {"CMbd2019", 2019}, {"ctBD2099", 2099}, {"CVBD2010", 2010},
        {"FABD2001", 2001}, {"FBBD2007", 0},    {"FDBX2007", 0},    {"FDBD1999", 0},
        {"FDBD20A7", 0},    {"FDBD207 ", 0},    {"PKBD2007", 0},    {"CABD2007", 0},
        {"\xC6""DBD2007", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrindleSubmitYearFromID(c.id), c.year) << c.id;
}

TEST(SubmitIDText, FindsYearsAtEveryPosition)
{
    BrindleSubmitYearInfo info;
    // The first ID stands directly between other letters and is still found. 2057 is a valid ID
    // but has no place among the 20 recorded years.
    std::string text = "xxFDBD2005yy and CVBD2011, FDBD2057 and FDBD1999";
    GetBrindleSubmitYearsFromText(&info, text.data(), int32_t(text.size()));
    EXPECT_EQ(Years(info), "2005 2011");
    // One byte short of an ID. The empty answer also shows that the years left in info by the call
    // before are cleared.
    GetBrindleSubmitYearsFromText(&info, "FDBD200", 7);
    EXPECT_EQ(Years(info), "");
    /* Each start position of a longer text, the first and the last included. */
    for (size_t at = 0; at + 8 <= 70; ++at) {
        // An 8-byte ID in 70 bytes can start at 0 to 62. The lower-case letters must survive the
        // change of the digits.
        std::string t(70, '.');
        t.replace(at, 8, "phbd2013");
        GetBrindleSubmitYearsFromText(&info, t.data(), int32_t(t.size()));
        EXPECT_EQ(Years(info), "2013") << at;
        ChangeAllBrindleIDs(t.data(), int32_t(t.size()), 2004);
        EXPECT_EQ(t.substr(at, 8), "phbd2004") << at;
    }
    BrindleSubmitYearInfo a, b, out;
    // Both structures are plain locals, so they have to be cleared before single years are set.
    InitBrindleSubmitYearInfo(&a);
    InitBrindleSubmitYearInfo(&b);
    a.year[1] = 7;
    b.year[19] = 1;
    MergeBrindleSubmitYearInfo(&out, &a, &b);
    EXPECT_EQ(Years(out), "2001 2019");
    // The merged entry is a plain mark of 1, although the one it came from held 7.
    EXPECT_EQ(out.year[1], 1);
}

TEST(SubmitIDText, ChangesOnlyRecordedYears)
{
    std::string t = "FDBD2005 FDBD2057 cvbd2019 FDBD1999";
    ChangeAllBrindleIDs(t.data(), int32_t(t.size()), 2012);
    EXPECT_EQ(t, "FDBD2012 FDBD2057 cvbd2012 FDBD1999");
    // 1999 and 2020 lie just outside the allowed years. With such a target the text stays as it
    // was.
    for (int16_t year : {1999, 2020, 0}) {
        std::string u = "FDBD2005";
        ChangeAllBrindleIDs(u.data(), 8, year);
        EXPECT_EQ(u, "FDBD2005") << year;
    }
}

TEST_F(SubmitIDs, YearsOfAFile)
{
    disk.Write("Apps/Host/a.BRN", "xxFDBD2005yy\r\nCVBD2011\r\n");
    // This text is 19 bytes long and the next one 20. A file under 20 bytes is not searched, so
    // its ID is not reported.
    disk.Write("Apps/Host/19.BRN", "FDBD2005 0123456789");
    disk.Write("Apps/Host/20.BRN", "FDBD2005 0123456789A");
    disk.Write("Apps/Host/none.BRN", std::string(1000, 'z'));
    struct Case { const char* param; const char* result; } cases[] = {
        {":a.BRN", "2005 2011"}, {":19.BRN", ""}, {":20.BRN", "2005"}, {":none.BRN", ""},
        {":missing.BRN", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host.Call("KRT1GetBrindleSubmitYearsFromIDs", c.param), c.result) << c.param;
    // Even the missing file gives only an empty answer and no alert.
    EXPECT_TRUE(Alerts().empty());
    // The list now names a folder that this test never creates, so resolving the partial path
    // fails, and the error comes back as the answer itself.
    disk.Write("Apps/Host/BaseDirectoryList.txt", "Disk:Nowhere\n");
    EXPECT_EQ(host.Call("KRT1GetBrindleSubmitYearsFromIDs", ":a.BRN|:ref.txt"),
              "Error: ResolvePossiblePartialPath returned an error");
}

TEST_F(SubmitIDs, AnIDAcrossAChunkBoundaryIsSeen)
{
    /* The first window holds bytes 0 .. 300007; an ID from 300001 on lies across it. */
    for (size_t at : {299992u, 299999u, 300000u, 300001u, 300004u, 300007u, 300008u, 599999u}) {
        // 700000 bytes need more than two windows. An ID at 300000 ends at byte 300007 and is the
        // last to fit the first window whole; one at 300001 needs byte 300008 and crosses over.
        // The position 599999 tries the next boundary.
        std::string s(700000, '-');
        s.replace(at, 8, "FaBd2016");
        disk.Write("big.BRN", s);
        EXPECT_EQ(host.Call("KRT1GetBrindleSubmitYearsFromIDs", "Disk:big.BRN"), "2016") << at;
        EXPECT_EQ(host.Call("KRT1ChangeBrindleSubmitIDsInFile", "2003|Disk:big.BRN"), "") << at;
        std::string expected = s;
        expected.replace(at, 8, "FaBd2003");
        // Comparing the whole file also shows that no byte was lost, doubled or changed where two
        // windows meet.
        EXPECT_EQ(disk.Read("big.BRN"), expected) << at;
    }
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(SubmitIDs, RestampMatchesAnIndependentPass)
{
    std::string s = SubmissionText(3 * 1024 * 1024 + 77, 7);
    disk.Write("Data/sub.BRN", s);
    // An unusual mode, so that the check further down can tell whether the file put in place by
    // the re-stamp took over the original's permissions.
    chmod(disk.Posix("Data/sub.BRN").c_str(), 0640);
    std::string years;
    std::vector<bool> seen(20);
    for (size_t i = 0; i + 8 <= s.size(); ++i) {
        int y = IndependentYear(s, i);
        if (y >= 2000 && y <= 2019)
            seen[size_t(y - 2000)] = true;
    }
    for (int i = 0; i < 20; ++i)
        if (seen[size_t(i)])
            years += (years.empty() ? "" : " ") + std::to_string(2000 + i);
    EXPECT_EQ(host.Call("KRT1GetBrindleSubmitYearsFromIDs", "Disk:Data:sub.BRN"), years);
    EXPECT_EQ(host.Call("KRT1ChangeBrindleSubmitIDsInFile", "2017|Disk:Data:sub.BRN"), "");
    std::string got = disk.Read("Data/sub.BRN");
    ASSERT_EQ(got.size(), s.size());
    // Compared with == inside EXPECT_TRUE, so a failure prints a short message and not two texts
    // of 3 MB each.
    EXPECT_TRUE(got == IndependentRestamp(s, 2017)) << "the re-stamp differs";
    struct stat st;
    ASSERT_EQ(stat(disk.Posix("Data/sub.BRN").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(disk.TemporaryFiles("Data"), 0);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(SubmitIDs, ChangeParametersAreChecked)
{
    disk.Write("Apps/Host/file.BRN", "FDBD2005 and more than nineteen bytes");
    disk.Write("Apps/Host/small.BRN", "FDBD2005 0123456789");
    const std::string range =
        "Programmer Error: KRT1ChangeBrindleSubmitIDsInFile year must be between 2000 and 2019";
    // "year" holds no digits and reads as 0, so it gets the range error as well. The last row is
    // accepted because 67546 - 65536 = 2010, and it is the only one that changes file.BRN.
    struct Case { const char* param; std::string result; } cases[] = {
        {"2010", "Error: KRT1ChangeBrindleSubmitIDsInFile requires two parameters (vertical bar "
                 "not found)"},
        {"1999|:file.BRN", range},
        {"2020|:file.BRN", range},
        {"-1|:file.BRN", range},
        {"year|:file.BRN", range},
        {"2010|:missing.BRN", ""},
        {"2010|:small.BRN", ""},
        {"67546|:file.BRN", ""}, /* 67546 as a 16-bit number is 2010 */
    };
    for (const auto& c : cases)
        EXPECT_EQ(host.Call("KRT1ChangeBrindleSubmitIDsInFile", c.param), c.result) << c.param;
    EXPECT_EQ(disk.Read("Apps/Host/small.BRN"), "FDBD2005 0123456789");
    EXPECT_EQ(disk.Read("Apps/Host/file.BRN"), "FDBD2010 and more than nineteen bytes");
    // A re-stamp of a missing file must not create it.
    EXPECT_FALSE(disk.Exists("Apps/Host/missing.BRN"));
    EXPECT_TRUE(Alerts().empty());
}

/* Every open, read, write, flush and rename of a re-stamp fails in turn: the
 * original stays byte for byte, no temporary file is left, and the alert
 * says the file was left as it was. */
TEST_F(SubmitIDs, ARestampThatFailsAtAnyStepLeavesTheOriginal)
{
    // Compared again at the end, so that memory kept after any of the failed runs shows up.
    const int32_t pointersAtStart = host.LivePointers(); /* the modules' own */
    std::string s = SubmissionText(700000, 3);
    disk.Write("f.BRN", s);
    int32_t reached = 0;
    // Each round lets a later step fail. The same file serves for all of them, because a failed
    // round must leave it unchanged; 40 only keeps the loop finite.
    for (int32_t n = 1; n < 40; ++n) {
        disk.FailIO(n);
        EXPECT_EQ(host.Call("KRT1ChangeBrindleSubmitIDsInFile", "2001|Disk:f.BRN"), "");
        auto alerts = Alerts();
        // No fault was hit, so n is beyond the last step and this run went through undisturbed. It
        // must give the full re-stamp, and the loop ends here.
        if (!FS_FaultHit()) {
            EXPECT_TRUE(alerts.empty());
            EXPECT_TRUE(disk.Read("f.BRN") == IndependentRestamp(s, 2001));
            break;
        }
        ++reached;
        EXPECT_TRUE(disk.Read("f.BRN") == s) << "step " << n;
        EXPECT_EQ(disk.TemporaryFiles(), 0) << "step " << n;
        // An assertion that stops the test, as alerts[0] is read next.
        ASSERT_FALSE(alerts.empty()) << "step " << n;
        if (n > 1) { /* after the original's own opening */
            EXPECT_EQ(alerts[0], kUnchanged) << "step " << n;
        }
    }
    // Guards against a loop that ends early without having made anything fail: 2 + 4 + 3 steps are
    // the least expected.
    EXPECT_GE(reached, 9); /* two opens, four reads, three writes... */
    EXPECT_EQ(host.LivePointers(), pointersAtStart);
}

TEST_F(SubmitIDs, FailuresToReadAreAlerts)
{
    const int32_t pointersAtStart = host.LivePointers(); /* the modules' own */
    // A folder with a file's name exists but cannot be opened as a file, which has to be reported,
    // unlike a missing file.
    disk.MakeFolder("Folder.BRN");
    disk.Write("f.BRN", std::string(100, 'x') + "FDBD2005");
    EXPECT_EQ(host.Call("KRT1GetBrindleSubmitYearsFromIDs", "Disk:Folder.BRN"), "");
    auto alerts = Alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "Error: hopendf failed.");

    host.services.SetAllocationLimit(20008); /* no work buffer at any size */
    EXPECT_EQ(host.Call("KRT1GetBrindleSubmitYearsFromIDs", "Disk:f.BRN"), "");
    EXPECT_EQ(host.Call("KRT1ChangeBrindleSubmitIDsInFile", "2001|Disk:f.BRN"), "");
    alerts = Alerts();
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[0], "Error: Unable to allocate buffer. (Out of memory)");
    EXPECT_NE(alerts[1].find("Not enough memory"), std::string::npos);
    EXPECT_NE(alerts[2].find("Error: -1"), std::string::npos);
    EXPECT_EQ(disk.Read("f.BRN"), std::string(100, 'x') + "FDBD2005");

    /* A smaller buffer does the same work. */
    host.services.SetAllocationLimit(150000);
    EXPECT_EQ(host.Call("KRT1GetBrindleSubmitYearsFromIDs", "Disk:f.BRN"), "2005");
    host.services.SetAllocationLimit(0);
    EXPECT_EQ(host.LivePointers(), pointersAtStart);
}

/* Offsets past 4 GiB: a sparse file of 5 GiB with IDs on both sides of the
 * 4 GiB mark and at its end. (Left to the plain build: the sanitizers only
 * make the same passes slower.) */
TEST_F(SubmitIDs, FilesOver4GiBAreScannedAndRestamped)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "5 GiB passes are left to the plain build";
#endif
    // The constants are 64-bit before the shift; as int, 5 << 30 would overflow.
    const int64_t kSize = 5LL << 30, k4G = 4LL << 30;
    std::string path = disk.Posix("huge.BRN");
    {
        // The temporary stream is closed at the end of the statement, so the byte is in the file
        // before truncate extends it. The added part is a hole that reads as zeros and takes
        // almost no disk space.
        std::ofstream(path, std::ios::binary).put('x');
    }
    ASSERT_EQ(truncate(path.c_str(), kSize), 0);
    // The second ID has four bytes on each side of the 4 GiB mark, and the one at kSize - 8 ends
    // with the file's last byte. 2057 lies outside the years that are changed, so it stays.
    struct Placed { int64_t at; const char* id; const char* after; } placed[] = {
        {100, "FDBD2005", "FDBD2009"},
        {k4G - 4, "CvBd2011", "CvBd2009"},
        {k4G + 12345, "PHBD2018", "PHBD2009"},
        {kSize - 8, "FABD2001", "FABD2009"},
        {kSize - 100, "FABD2057", "FABD2057"},
    };
    auto put = [&](int64_t at, const char* text) {
        // Opened for reading as well, because an output stream alone would empty the file first.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        f.write(text, 8);
    };
    auto get = [&](int64_t at) {
        std::ifstream f(path, std::ios::binary);
        f.seekg(at);
        char buf[8];
        f.read(buf, 8);
        // The count is passed because the buffer has no terminator and may hold zero bytes.
        return std::string(buf, 8);
    };
    for (const auto& p : placed)
        put(p.at, p.id);
    // The years come in rising order, not in the order of their places in the file.
    EXPECT_EQ(host.Call("KRT1GetBrindleSubmitYearsFromIDs", "Disk:huge.BRN"), "2001 2005 2011 2018");
    EXPECT_EQ(host.Call("KRT1ChangeBrindleSubmitIDsInFile", "2009|Disk:huge.BRN"), "");
    EXPECT_TRUE(Alerts().empty());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(int64_t(st.st_size), kSize);
    // st_blocks counts units of 512 bytes. Writing the zeros out would take about 5 GiB, far above
    // the 64 MiB allowed here.
    EXPECT_LT(int64_t(st.st_blocks) * 512, 64LL << 20); /* the holes stayed holes */
    for (const auto& p : placed)
        EXPECT_EQ(get(p.at), p.after) << p.at;
    EXPECT_EQ(get(0).substr(0, 1), "x");
    EXPECT_EQ(get(k4G - 200), std::string(8, '\0'));
}
