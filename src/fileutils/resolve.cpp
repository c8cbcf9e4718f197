/*
 * resolve.cpp: KRT1ResolveRelativePath (see resolve.h).
 */
#include "fileutils/resolve.h"

#include <cstring>

#include "common/relpath.h"
#include "common/strings.h"
#include "core/errors.h"
#include "fileutils/fileparams.h"

namespace {

enum { kResolvedBytes = 256 };

} // namespace

/* "path" or "path|referenceFile": the path resolved, or an error text. */
void KRT1ResolveRelativePath(int32_t funcId, FHandle param, FHandle result)
{
    char work[512];
    strcpyFHandleToCStr(work, int32_t(sizeof work), param);
    char path[kResolvedBytes], reference[kResolvedBytes];
    char* bar = std::strchr(work, '|');
    if (bar != nullptr)
        *bar = 0;
    BoundedCopy(path, work, sizeof path);
    BoundedCopy(reference, bar != nullptr ? bar + 1 : "", sizeof reference);

    char resolved[kResolvedBytes];
    int16_t err = ResolvePossiblePartialPath(path, reference, resolved);
    if (err == kErrBadName) {
        SetFileResult(funcId, result, "Error: the resolved path is longer than 255 characters");
        return;
    }
    if (err != 0) {
        SetFileResult(funcId, result,
                      "Error: DetermineBaseDirectoryFromTheReferenceFile returned an error");
        return;
    }
    SetFileResult(funcId, result, resolved);
}
