/*
 * fileparams.cpp: what the file handlers share (see fileparams.h).
 */
#include "fileutils/fileparams.h"

#include <cstring>

#include "common/dialogs.h"
#include "common/files.h"
#include "common/relpath.h"

enum { kFieldChars = 255 };

bool ParamField(const char* text, int32_t n, bool rest, char* out)
{
    // Clearing out first is what leaves it empty on the early return. It also means that out must
    // not overlap text.
    out[0] = 0;
    for (int32_t i = 0; i < n; ++i) {
        text = std::strchr(text, '|');
        if (text == nullptr)
            return false;
        ++text;
    }
    // In "a|b|c" field 1 is "b", or "b|c" with rest set, and field 3 does not exist. In "a||c"
    // field 1 is empty but present, so the answer is true.
    const char* end = rest ? nullptr : std::strchr(text, '|');
    size_t len = end != nullptr ? size_t(end - text) : std::strlen(text);
    if (len > kFieldChars)
        len = kFieldChars;
    std::memcpy(out, text, len);
    out[len] = 0;
    return true;
}

void SetFileResult(int32_t funcId, FHandle result, const char* text)
{
    int16_t err = SetResultsHandle(result, text);
    if (err != 0)
        ReportErrorToUser(funcId, err);
}

FileResolution ResolveFileParam(int32_t funcId, const char* path, const char* referenceFile,
                                char* resolved, FHandle result)
{
    if (ResolvePossiblePartialPath(path, referenceFile, resolved) != 0) {
        SetFileResult(funcId, result, "Error: ResolvePossiblePartialPath returned an error");
        return kFileNotResolved;
    }
    // A missing file leaves result unwritten and resolved filled in, so each handler decides for
    // itself whether that matters.
    return FileExists(resolved) ? kFileThere : kFileMissing;
}
