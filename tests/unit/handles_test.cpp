/*
 * handles_test.cpp: text handles and result passing, on the test host's
 * handle services (blocks move on every size change, new bytes are garbage,
 * the nth allocation or size change can be made to fail).
 */
#include "common/handles.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/plugin.h"
#include "leak_checked.h"
#include "test_host.h"

namespace {

using namespace std::string_literals;

// Values the tests expect back. Null handles give -1, and so do a negative count and a null record
// in AppendStructToHandle; a failed size change gives -108.
constexpr int16_t kNullArg = -1;
constexpr int16_t kMemFull = -108;
constexpr int16_t kLineTooLong = -345;

/* A fresh host per test; every handle a test makes through New() is disposed
 * at the end, and the host must then hold as many handles as at the start. */
class Handles : public qern::test::LeakCheckedTest {
protected:
    void Release() override
    {
        for (FHandle h : made_) HostDisposeHandle(h);
    }

    /* A handle holding exactly these bytes. */
    FHandle New(const std::string& bytes)
    {
        // EXPECT_NE does not leave the function, and ASSERT_NE cannot be used in one that returns
        // a value; hence the separate null test before the handle is recorded and filled.
        FHandle h = HostNewHandle(int32_t(bytes.size()));
        EXPECT_NE(h, nullptr);
        if (h == nullptr) return nullptr;
        made_.push_back(h);
        // The lock keeps the block in place while its address is in use for the copy.
        HostLockHandle(h);
        if (!bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
        HostUnlockHandle(h);
        return h;
    }

    // The string is built from the handle's size, not up to the first NUL, so inner and trailing
    // NULs are compared too. The handle must not be null, as it is dereferenced.
    static std::string Bytes(FHandle h)
    {
        int32_t size = HostGetHandleSize(h);
        HostLockHandle(h);
        std::string s(*h, size_t(size));
        HostUnlockHandle(h);
        return s;
    }

    /* Makes the next allocation or size change fail. */
    void FailNext() { host.services.FailAllocation(1); }

private:
    std::vector<FHandle> made_;
};

/* Shows the bytes of a handle with its NULs visible. */
std::string Show(const std::string& bytes)
{
    // A NUL printed as it is could be missed or cut short in a failure message; as <NUL> it is
    // plain to see, so "ab\0"s reads ab<NUL>.
    std::string out;
    for (char c : bytes) {
        if (c == '\0')
            out += "<NUL>";
        else if (c == '\r')
            out += "<CR>";
        else if (c == '\n')
            out += "<LF>";
        else
            out += c;
    }
    return out;
}

// A macro and not a function, so that a failure is reported at the line of the test that used it.
// Both sides go through Show(), and the message then has the NULs spelled out.
#define EXPECT_BYTES(h, expected) EXPECT_EQ(Show(Bytes(h)), Show(expected))

/* ------------------------------------------------------------------------- */
/* The host services and sizes                                                */
/* ------------------------------------------------------------------------- */

TEST_F(Handles, ServicesWithoutCallBlockDoNothing)
{
    // Made while the call block is still there, since New() needs the services that are about to
    // be taken away.
    FHandle h = New("abc");
    FMX_ExternCallStruct* saved = gFMX_ExternCallPtr;
    // Every service call up to the restore below runs without a call block. The allocators must
    // give null, the size must read 0, and the others must simply return.
    gFMX_ExternCallPtr = nullptr;
    EXPECT_EQ(HostNewHandle(4), nullptr);
    EXPECT_EQ(HostNewPointer(4), nullptr);
    EXPECT_EQ(HostGetHandleSize(h), 0);
    HostSetHandleSize(h, 10);
    HostLockHandle(h);
    HostUnlockHandle(h);
    HostDisposeHandle(h);
    // The address of a local variable is no host pointer. It can be passed here because without a
    // call block nothing is disposed of.
    HostDisposePointer(&h);
    // HostSetHandleSize has no result to show that nothing happened; SetFHandleSize has to turn
    // that into an error.
    EXPECT_EQ(SetFHandleSize(h, 10), kMemFull);
    // Must come before the bytes are read and before TearDown(), because both go through the
    // services again.
    gFMX_ExternCallPtr = saved;
    EXPECT_BYTES(h, "abc"s); /* untouched, still alive */
}

TEST_F(Handles, ServicesRefuseNegativeSizesAndNullHandles)
{
    EXPECT_EQ(HostNewHandle(-1), nullptr);
    EXPECT_EQ(HostNewPointer(-1), nullptr);
    EXPECT_EQ(HostGetHandleSize(nullptr), 0);
    // These calls have no result to compare. The test passes them by getting through without a
    // crash.
    HostSetHandleSize(nullptr, 3);
    HostLockHandle(nullptr);
    HostUnlockHandle(nullptr);
    HostDisposeHandle(nullptr);
    HostDisposePointer(nullptr);

    FHandle h = New("abc");
    EXPECT_EQ(SetFHandleSize(h, -1), kMemFull);
    EXPECT_BYTES(h, "abc"s);

    // Pointers are compared with a count taken here, not with zero, because some exist before the
    // test makes its own.
    const int32_t pointersAtStart = host.LivePointers(); /* the modules' own */
    void* p = HostNewPointer(16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(host.LivePointers(), pointersAtStart + 1);
    HostDisposePointer(p);
    EXPECT_EQ(host.LivePointers(), pointersAtStart);
}

TEST_F(Handles, ContentLength)
{
    // One trailing NUL is taken as the terminator and not counted; other NULs are content. So
    // "\0\0"s has length 1 and "a\0b"s has 3. The s suffix matters: without it the strings would
    // end at their first NUL.
    struct Case {
        std::string bytes;
        int32_t length;
    };
    const Case cases[] = {
        {"abc"s, 3}, {"abc\0"s, 3}, {""s, 0}, {"\0"s, 0}, {"\0\0"s, 1}, {"a\0b"s, 3}, {"a\0b\0"s, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.bytes));
        EXPECT_EQ(FHandleContentLength(New(c.bytes)), c.length);
    }
    EXPECT_EQ(FHandleContentLength(nullptr), 0);
}

TEST_F(Handles, SetFHandleSize)
{
    FHandle h = New("abc");
    EXPECT_EQ(SetFHandleSize(h, 5), 0);
    EXPECT_EQ(HostGetHandleSize(h), 5);
    // Just the first three bytes are compared, since the two added by growing from 3 to 5 hold
    // garbage.
    EXPECT_EQ(Bytes(h).substr(0, 3), "abc"); /* growing keeps the bytes */
    EXPECT_EQ(SetFHandleSize(h, 2), 0);
    EXPECT_BYTES(h, "ab"s);

    // Armed after the handle was made, so the failure falls on the size change. A failed change
    // must leave both size and bytes as they were.
    FailNext();
    EXPECT_EQ(SetFHandleSize(h, 100), kMemFull);
    EXPECT_BYTES(h, "ab"s);
    EXPECT_EQ(SetFHandleSize(nullptr, 1), kNullArg);
}

/* ------------------------------------------------------------------------- */
/* Setting and copying                                                        */
/* ------------------------------------------------------------------------- */

TEST_F(Handles, SetResultsHandle)
{
    // An empty text and a null text differ: "" shrinks the handle to size 0, while null leaves it
    // alone and still returns 0. The text is stored without its NUL, so "hello" gives 5 bytes.
    struct Case {
        const char* label;
        std::string before;
        const char* text;
        std::string after;
    };
    const Case cases[] = {
        {"replaces, no NUL", "xyz\0"s, "hello", "hello"s},
        {"grows from empty", ""s, "a", "a"s},
        {"empty text empties", "old text"s, "", ""s},
        {"null text leaves it", "keep\0"s, nullptr, "keep\0"s},
        {"high bytes", ""s, "\x8E\xA5", "\x8E\xA5"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FHandle h = New(c.before);
        EXPECT_EQ(SetResultsHandle(h, c.text), 0);
        EXPECT_BYTES(h, c.after);
    }
    EXPECT_EQ(SetResultsHandle(nullptr, "x"), kNullArg);
    // With both arguments null the handle decides: -1, and not the 0 that a null text gives on a
    // good handle.
    EXPECT_EQ(SetResultsHandle(nullptr, nullptr), kNullArg);

    // The new text is longer than the three bytes held, so the handle has to grow, and that is the
    // step that fails. The old text must survive it.
    FHandle h = New("old"s);
    FailNext();
    EXPECT_EQ(SetResultsHandle(h, "a longer text"), kMemFull);
    EXPECT_BYTES(h, "old"s);
}

TEST_F(Handles, SetHandleContentsAndIncludeTerminator)
{
    // The same handle goes through all the steps, so each result is the next one's starting point:
    // 5 bytes become 4 for "abc" with its NUL, then 1 for the empty text. A null text changes
    // nothing, which is why the lone NUL is still there.
    FHandle h = New("xyzzy"s);
    EXPECT_EQ(SetHandleContentsAndIncludeTerminator(h, "abc"), 0);
    EXPECT_BYTES(h, "abc\0"s);
    EXPECT_EQ(SetHandleContentsAndIncludeTerminator(h, ""), 0);
    EXPECT_BYTES(h, "\0"s);
    EXPECT_EQ(SetHandleContentsAndIncludeTerminator(h, nullptr), 0);
    EXPECT_BYTES(h, "\0"s);
    EXPECT_EQ(SetHandleContentsAndIncludeTerminator(nullptr, "abc"), kNullArg);

    FHandle g = New("old"s);
    FailNext();
    EXPECT_EQ(SetHandleContentsAndIncludeTerminator(g, "new text"), kMemFull);
    EXPECT_BYTES(g, "old"s);
}

TEST_F(Handles, CopyFHandleToResultHandle)
{
    // Exactly one trailing NUL is left off the result: "a\0b\0"s, 4 bytes, arrives as the 3 bytes
    // "a\0b"s. The old result is longer than any source here, so bytes left over from it would
    // show.
    struct Case {
        const char* label;
        std::string source;
        std::string result;
    };
    const Case cases[] = {
        {"terminated source", "abc\0"s, "abc"s},
        {"unterminated source", "abc"s, "abc"s},
        {"only a NUL", "\0"s, ""s},
        {"empty", ""s, ""s},
        {"inner NUL kept", "a\0b\0"s, "a\0b"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FHandle source = New(c.source);
        FHandle result = New("previous result"s);
        EXPECT_EQ(CopyFHandleToResultHandle(source, result), 0);
        EXPECT_BYTES(result, c.result);
        EXPECT_BYTES(source, c.source);
    }

    // A null source counts as empty text and clears the result; it is no error. A null result
    // handle is one.
    FHandle result = New("previous"s);
    EXPECT_EQ(CopyFHandleToResultHandle(nullptr, result), 0);
    EXPECT_BYTES(result, ""s);
    EXPECT_EQ(CopyFHandleToResultHandle(New("x"s), nullptr), kNullArg);

    // Source and result may be the same handle. It then just loses its terminator, going from 5
    // bytes to 4.
    FHandle self = New("self\0"s);
    EXPECT_EQ(CopyFHandleToResultHandle(self, self), 0);
    EXPECT_BYTES(self, "self"s);

    // The source has 13 characters and the result handle 2 bytes, so a size change is needed and
    // fails. The result must keep its old text and not be left half written.
    FHandle source = New("a source text\0"s);
    FHandle small = New("ab"s);
    FailNext();
    EXPECT_EQ(CopyFHandleToResultHandle(source, small), kMemFull);
    EXPECT_BYTES(small, "ab"s);
}

TEST_F(Handles, StrcpyFHandleToCStr)
{
    // The return value is the full content length, however little was copied. In the first case a
    // size of 4 leaves room for three characters and the NUL, giving "abc", while 6 is returned. A
    // caller can thus tell that text was cut: the result is then not below destSize.
    struct Case {
        const char* label;
        std::string bytes;
        int32_t destSize;
        int32_t returned;
        std::string copied;
    };
    const Case cases[] = {
        {"cut", "abcdef\0"s, 4, 6, "abc"},
        {"fits exactly", "abcdef\0"s, 7, 6, "abcdef"},
        {"one short", "abcdef"s, 6, 6, "abcde"},
        {"room to spare", "abcdef"s, 64, 6, "abcdef"},
        {"one byte", "abcdef\0"s, 1, 6, ""},
        {"size-0 handle", ""s, 64, 0, ""},
        {"only a NUL", "\0"s, 64, 0, ""},
        {"inner NUL ends the copy early", "ab\0cd\0"s, 64, 5, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One byte more than the largest destSize used, 64, so that the guard byte at
        // dest[destSize] exists in every case.
        char dest[65];
        memset(dest, '*', sizeof dest);
        EXPECT_EQ(strcpyFHandleToCStr(dest, c.destSize, New(c.bytes)), c.returned);
        // This compares up to the first NUL. For "ab\0cd\0"s it sees "ab", although the content
        // length returned is 5.
        EXPECT_STREQ(dest, c.copied.c_str());
        EXPECT_EQ(dest[c.destSize], '*'); /* nothing past destSize */
    }

    FHandle h = New("abcdef\0"s);
    // A null buffer is accepted together with size 0.
    EXPECT_EQ(strcpyFHandleToCStr(nullptr, 0, h), 6); /* only measures */
    char dest[4] = "***";
    EXPECT_EQ(strcpyFHandleToCStr(dest, 0, h), 6);
    EXPECT_STREQ(dest, "***");
    EXPECT_EQ(strcpyFHandleToCStr(dest, -5, h), 6);
    EXPECT_STREQ(dest, "***");
    // The smallest 32-bit value shows that the size is tested before anything is subtracted from
    // it: one less would overflow.
    EXPECT_EQ(strcpyFHandleToCStr(dest, INT32_MIN, h), 6); /* no room, however negative */
    EXPECT_STREQ(dest, "***");
    // A null handle is copied like empty text, so the buffer receives a NUL and does not keep its
    // stars.
    EXPECT_EQ(strcpyFHandleToCStr(dest, 4, nullptr), 0);
    EXPECT_STREQ(dest, "");
}

/* ------------------------------------------------------------------------- */
/* Growing and terminating                                                    */
/* ------------------------------------------------------------------------- */

TEST_F(Handles, AppendStructToHandle)
{
    // Binary data with NULs at both ends and bytes above 127, so a copy that treated the record as
    // text would stop short or alter it.
    const unsigned char record[6] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x00};
    const std::string recordBytes(reinterpret_cast<const char*>(record), 6);

    // The record goes after all existing bytes, the trailing NUL included: 3 + 6 makes 9 bytes,
    // and a second append makes 15. The terminator is neither moved nor added.
    FHandle h = New("ab\0"s);
    EXPECT_EQ(AppendStructToHandle(h, record, 6), 0);
    EXPECT_BYTES(h, "ab\0"s + recordBytes);
    EXPECT_EQ(AppendStructToHandle(h, record, 6), 0);
    EXPECT_BYTES(h, "ab\0"s + recordBytes + recordBytes);

    FHandle empty = New(""s);
    EXPECT_EQ(AppendStructToHandle(empty, record, 6), 0);
    EXPECT_BYTES(empty, recordBytes);
    // A count of zero succeeds and changes nothing, unlike the negative count below, which is
    // refused.
    EXPECT_EQ(AppendStructToHandle(empty, record, 0), 0);
    EXPECT_BYTES(empty, recordBytes);

    EXPECT_EQ(AppendStructToHandle(nullptr, record, 6), kNullArg);
    EXPECT_EQ(AppendStructToHandle(empty, record, -1), kNullArg);
    EXPECT_EQ(AppendStructToHandle(empty, nullptr, 6), kNullArg);
    EXPECT_BYTES(empty, recordBytes);

    FailNext();
    EXPECT_EQ(AppendStructToHandle(empty, record, 6), kMemFull);
    EXPECT_BYTES(empty, recordBytes);
}

TEST_F(Handles, EnsureHandleIsNullTerminated)
{
    struct Case {
        std::string before;
        std::string after;
    };
    // The lone NUL is a case of its own: it gains a second one, while "ab\0"s and "\0\0"s are left
    // alone. Calling this twice on an empty handle therefore gives "\0"s and then "\0\0"s.
    const Case cases[] = {
        {""s, "\0"s},        {"\0"s, "\0\0"s},   {"ab\0"s, "ab\0"s},
        {"abc"s, "abc\0"s},  {"\0\0"s, "\0\0"s}, {"a\0b"s, "a\0b\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.before));
        FHandle h = New(c.before);
        EXPECT_EQ(EnsureHandleIsNullTerminated(h), 0);
        EXPECT_BYTES(h, c.after);
    }
    EXPECT_EQ(EnsureHandleIsNullTerminated(nullptr), kNullArg);

    // Adding the NUL needs one byte more, so an unterminated text depends on a size change that
    // can fail.
    FHandle h = New("abc"s);
    FailNext();
    EXPECT_EQ(EnsureHandleIsNullTerminated(h), kMemFull);
    EXPECT_BYTES(h, "abc"s);
}

TEST_F(Handles, RemoveTrailingNullTerminator)
{
    struct Case {
        std::string before;
        std::string after;
    };
    // At most one NUL is removed per call, and a handle of one byte keeps it: "\0\0"s becomes
    // "\0"s, and another call would change nothing more.
    const Case cases[] = {
        {"\0"s, "\0"s}, {"ab\0"s, "ab"s}, {"ab"s, "ab"s}, {""s, ""s}, {"\0\0"s, "\0"s}, {"a"s, "a"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.before));
        FHandle h = New(c.before);
        RemoveTrailingNullTerminator(h);
        EXPECT_BYTES(h, c.after);
    }
    RemoveTrailingNullTerminator(nullptr);
}

/* ------------------------------------------------------------------------- */
/* Comparing                                                                  */
/* ------------------------------------------------------------------------- */

TEST_F(Handles, StrcmpFHandles)
{
    struct Case {
        std::string a;
        std::string b;
        int16_t expected;
    };
    // Trailing NULs do not count, however many, so "a\0"s equals "a\0\0\0"s. An inner NUL does not
    // end the comparison: in "a\0x"s the bytes after the "a" still make it the greater.
    const Case cases[] = {
        {"abc"s, "abc\0"s, 0},
        {"abc"s, "abc"s, 0},
        {"ab"s, "abc"s, -1},
        {"abc"s, "ab"s, 1},
        {"\xC8"s, "a"s, -1}, /* 128 to 255 sort below 7-bit characters */
        {"a"s, "\xC8"s, 1},
        {"abd"s, "abc\0"s, 1},
        {""s, "\0"s, 0},
        {""s, ""s, 0},
        {"a\0"s, "a\0\0\0"s, 0},
        {"a\0x"s, "a"s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.a) + " vs " + Show(c.b));
        EXPECT_EQ(strcmpFHandles(New(c.a), New(c.b)), c.expected);
        // Swapping the arguments must swap the sign, so each row tests both directions.
        EXPECT_EQ(strcmpFHandles(New(c.b), New(c.a)), -c.expected);
    }

    FHandle abc = New("abc"s);
    EXPECT_EQ(strcmpFHandles(abc, abc), 0);
    // A null handle compares as empty text: equal to another null or to a lone NUL, and below
    // "abc".
    EXPECT_EQ(strcmpFHandles(nullptr, nullptr), 0);
    EXPECT_EQ(strcmpFHandles(nullptr, New("\0"s)), 0);
    EXPECT_EQ(strcmpFHandles(nullptr, abc), -1);
    EXPECT_EQ(strcmpFHandles(abc, nullptr), 1);
}

/* ------------------------------------------------------------------------- */
/* Appending and merging                                                      */
/* ------------------------------------------------------------------------- */

TEST_F(Handles, CatHandleContents)
{
    // The text goes in front of an existing terminator, which moves to the end: "abc\0"s and "de"
    // give "abcde\0"s. Text without one stays without, except that an empty handle gains a NUL
    // even when nothing is added.
    struct Case {
        const char* label;
        std::string before;
        const char* text;
        std::string after;
    };
    const Case cases[] = {
        {"terminated stays terminated", "abc\0"s, "de", "abcde\0"s},
        {"empty becomes terminated", ""s, "de", "de\0"s},
        {"unterminated stays unterminated", "abc"s, "de", "abcde"s},
        {"only a NUL", "\0"s, "de", "de\0"s},
        {"nothing to add", "abc\0"s, "", "abc\0"s},
        {"nothing onto empty", ""s, "", "\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FHandle h = New(c.before);
        EXPECT_EQ(CatHandleContents(h, c.text), 0);
        EXPECT_BYTES(h, c.after);
    }
    EXPECT_EQ(CatHandleContents(nullptr, "x"), kNullArg);
    FHandle h = New("abc\0"s);
    EXPECT_EQ(CatHandleContents(h, nullptr), kNullArg);
    EXPECT_BYTES(h, "abc\0"s);

    // The terminator must still be in place after the failure; the append may not drop it before
    // the handle has grown.
    FailNext();
    EXPECT_EQ(CatHandleContents(h, "defgh"), kMemFull);
    EXPECT_BYTES(h, "abc\0"s);
}

TEST_F(Handles, MergeHandleContents)
{
    // A line is looked up together with the CR after it. So "ab" is found in "xab\r" and skipped,
    // but not in "abc\r", and is added there. Lines added earlier in the same call count as well,
    // which is why "e\re\rf" adds "e" once.
    struct Case {
        const char* label;
        std::string before;
        std::string lines;
        std::string after;
    };
    const Case cases[] = {
        {"new lines appended", "a\rb\r\0"s, "b\rc", "a\rb\rc\r\0"s},
        {"a line ending an existing one counts as present", "xab\r\0"s, "ab", "xab\r\0"s},
        {"empty lines skipped", "a\r\0"s, "\r\rd\r\r", "a\rd\r\0"s},
        {"a repeated line merged once", "\0"s, "e\re\rf", "e\rf\r\0"s},
        {"onto an empty handle", ""s, "a", "a\r\0"s},
        {"LF is part of the line", "\0"s, "a\nb", "a\nb\r\0"s},
        {"nothing to merge", "a\r\0"s, "", "a\r\0"s},
        {"only breaks", "a\r\0"s, "\r\r\r", "a\r\0"s},
        {"no empty line onto a text without breaks", "\0"s, "\rx\r\ry", "x\ry\r\0"s},
        {"prefix of a line is not present", "abc\r\0"s, "ab", "abc\rab\r\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FHandle h = New(c.before);
        // The merge writes into the text it is given, so it needs a writable copy with its own
        // NUL; the case's string stays whole.
        std::vector<char> lines(c.lines.begin(), c.lines.end());
        lines.push_back('\0');
        EXPECT_EQ(MergeHandleContents(h, lines.data()), 0);
        EXPECT_BYTES(h, c.after);
    }

    // The cast is harmless here, since an empty text has no break to overwrite.
    EXPECT_EQ(MergeHandleContents(nullptr, const_cast<char*>("")), kNullArg);
    EXPECT_EQ(MergeHandleContents(New("\0"s), nullptr), kNullArg);
}

TEST_F(Handles, MergeSplitsLinesInPlace)
{
    FHandle h = New("\0"s);
    char lines[] = "one\rtwo\rthree";
    EXPECT_EQ(MergeHandleContents(h, lines), 0);
    // Each CR was overwritten with a NUL, so the lines now stand as separate strings at offsets 0,
    // 4 and 8. A caller cannot merge from the same buffer twice: the second call would see just
    // "one".
    EXPECT_STREQ(lines, "one");
    EXPECT_STREQ(lines + 4, "two");
    EXPECT_STREQ(lines + 8, "three");
}

TEST_F(Handles, MergeStopsAtAnOverLongLine)
{
    // The two sides of the limit: a line of 510 characters is merged, one of 511 is refused. The
    // "z" after it is not reached.
    const std::string longest(510, 'k');
    const std::string tooLong(511, 'x');

    FHandle h = New("\0"s);
    std::string text = "a\r" + longest + "\r" + tooLong + "\rz";
    std::vector<char> lines(text.begin(), text.end());
    lines.push_back('\0');
    EXPECT_EQ(MergeHandleContents(h, lines.data()), kLineTooLong);
    EXPECT_BYTES(h, "a\r" + longest + "\r\0"s); /* lines before it stay merged */
}

TEST_F(Handles, MergeReportsAFailedAppend)
{
    FHandle h = New("a\r\0"s);
    char lines[] = "b\rc\rd";
    // Counting starts here, so making the handle does not use up a step. Adding "b" is the first
    // size change and succeeds; adding "c" fails, and "d" is not tried.
    host.services.FailAllocation(2); /* the second append */
    EXPECT_EQ(MergeHandleContents(h, lines), kMemFull);
    EXPECT_BYTES(h, "a\rb\r\0"s);
}

/* Every size change of a longer merge fails in turn: each run reports -108,
 * what was merged is a whole-line prefix of the full result, the handle stays
 * terminated, and nothing leaks. */
TEST_F(Handles, MergeUnderEveryAllocationFailure)
{
    const std::string full = "base\rone\rtwo\rthree\rfour\r\0"s;
    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        FHandle h = New("base\r\0"s);
        // Declared inside the loop because each merge cuts the text up. "base" and the second
        // "two" are already present and the empty line is skipped, which leaves four appends.
        char lines[] = "one\rbase\rtwo\r\rthree\rfour\rtwo";
        host.services.FailAllocation(n);
        int16_t err = MergeHandleContents(h, lines);
        // Noted first, then the counter is disarmed, so that neither reading the handle nor making
        // the next one can run into a pending failure.
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        std::string got = Bytes(h);
        if (!failed) {
            EXPECT_EQ(err, 0);
            EXPECT_EQ(Show(got), Show(full));
            EXPECT_EQ(n, 5); /* four appends, then a run without failure */
            break;
        }
        EXPECT_EQ(err, kMemFull);
        // Stops the test here if nothing is left, because back() on an empty string is undefined.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), '\0');
        std::string text = got.substr(0, got.size() - 1);
        // For n = 3 the handle should hold the base line, "one" and "two", which is how the full
        // text begins.
        EXPECT_EQ(full.compare(0, text.size(), text), 0) << Show(got);
        EXPECT_EQ(text.back(), '\r');
        // Ends the loop if the failures never stop, as a broken merge might otherwise run forever.
        ASSERT_LT(n, 50);
    }
}

/* ------------------------------------------------------------------------- */
/* Name, option and rest                                                      */
/* ------------------------------------------------------------------------- */

TEST_F(Handles, GetAndStripNameAndDupes)
{
    // The name ends at the first bar. NODUPES counts as the option only in capitals and as a whole
    // field; otherwise it stays in the rest. "Color|NODUPES|red\rblue\0"s gives the name "Color",
    // the flag 1 and the rest "red\rblue\0"s, and with no rest a lone NUL remains.
    struct Case {
        const char* label;
        std::string param;
        const char* name;
        unsigned char noDupes;
        std::string rest;
    };
    const Case cases[] = {
        {"name and rest", "Color|red\0"s, "Color", 0, "red\0"s},
        {"NODUPES", "Color|NODUPES|red\rblue\0"s, "Color", 1, "red\rblue\0"s},
        {"name only", "Color\0"s, "Color", 0, "\0"s},
        {"name and bar", "Color|\0"s, "Color", 0, "\0"s},
        {"NODUPES without rest", "Color|NODUPES\0"s, "Color", 1, "\0"s},
        {"NODUPES and bar", "Color|NODUPES|\0"s, "Color", 1, "\0"s},
        {"lower-case option is rest", "Color|nodupes|x\0"s, "Color", 0, "nodupes|x\0"s},
        {"longer option is rest", "Color|NODUPESX|x\0"s, "Color", 0, "NODUPESX|x\0"s},
        {"empty parameter", "\0"s, "", 0, "\0"s},
        {"bars only", "|||\0"s, "", 0, "||\0"s},
        {"empty rest fields kept", "G|a||b\0"s, "G", 0, "a||b\0"s},
        {"rest keeps its bars", "List|NODUPES|a|b\0"s, "List", 1, "a|b\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FHandle h = New(c.param);
        char name[256];
        memset(name, '*', sizeof name);
        // Neither 0 nor 1, so a flag that was not stored shows up.
        unsigned char noDupes = 7;
        EXPECT_EQ(GetAndStripNameAndDupes(h, name, &noDupes), 0);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(noDupes, c.noDupes);
        EXPECT_BYTES(h, c.rest);
    }
}

TEST_F(Handles, GetAndStripCutsTheNameAt255)
{
    // Of the 300 characters 255 are kept, and the name's prefix counts as 256 bytes. The byte
    // removed in the bar's place is here one more "n", so 300 - 256 = 44 stay in the handle.
    const std::string longName(300, 'n');
    FHandle h = New(longName + "|rest\0"s);
    char name[256];
    unsigned char noDupes = 7;
    EXPECT_EQ(GetAndStripNameAndDupes(h, name, &noDupes), 0);
    EXPECT_EQ(std::string(name), std::string(255, 'n'));
    EXPECT_EQ(noDupes, 0);
    /* The prefix is the 255 characters kept and one bar. */
    EXPECT_BYTES(h, std::string(44, 'n') + "|rest\0"s);
}

TEST_F(Handles, GetAndStripFailures)
{
    char name[256];
    unsigned char noDupes = 7;
    EXPECT_EQ(GetAndStripNameAndDupes(nullptr, name, &noDupes), kNullArg);

    /* The resize to one NUL fails: the name stays empty, the flag unstored. */
    FHandle h = New("Color|NODUPES\0"s);
    // Old text in the buffer shows that the name is cleared even when the call fails.
    strcpy(name, "junk");
    FailNext();
    EXPECT_EQ(GetAndStripNameAndDupes(h, name, &noDupes), kMemFull);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(noDupes, 7);
}

TEST_F(Handles, ReturnStrings)
{
    // ReturnString() gives the same single CR as the Mac form; the CR and LF pair comes from
    // IbmReturnString().
    EXPECT_STREQ(ReturnString(), "\r");
    EXPECT_STREQ(MacReturnString(), "\r");
    EXPECT_STREQ(IbmReturnString(), "\r\n");
    /* Each buffer is rewritten on every call. */
    const_cast<char*>(ReturnString())[0] = 'x';
    EXPECT_STREQ(ReturnString(), "\r");
}

} // namespace
