/*
 * relpath.cpp: relative paths and the base directory list (see relpath.h).
 */
#include "common/relpath.h"

#include <cstdio>
#include <cstring>

#include "common/datalists.h"
#include "common/dialogs.h"
#include "common/files.h"
#include "common/strings.h"
#include "core/errors.h"

namespace {

enum { kPathChars = 255, kListLineChars = 254 };

/* The current base directory without its trailing ":"; empty: the application folder. */
char sBaseDirectoryForRelativePathWithoutDelimiter[256];

bool IsRelative(const char* path)
{
    return path != nullptr && (path[0] == ':' || path[0] == '\\');
}

/*
 * path resolved against folder (a classic folder path without its trailing
 * ":"). A result that does not fit 255 characters is refused: resolved is
 * left empty and the result is false. A cut path would name another file.
 */
bool ResolveAgainst(const char* path, const char* folder, char* resolved)
{
    if (!IsRelative(path)) {
        BoundedCopy(resolved, path == nullptr ? "" : path, kPathChars + 1);
        return true;
    }
    char work[kPathChars + 1];
    BoundedCopy(work, path, sizeof work);
    for (char* p = work; *p != 0; ++p)
        if (*p == '\\' && p[1] != ':')
            *p = ':';
    int32_t colons = 0;
    while (work[colons] == ':')
        ++colons;
    /* A leading "\" that stood before a ":" stays as it is and counts as no colon. */
    const char* tail = colons > 0 ? work + colons - 1 : work;

    char built[kPathChars + 1];
    BoundedCopy(built, folder, sizeof built);
    for (int32_t k = colons - 1; k > 0; --k) {
        char* last = std::strrchr(built, ':');
        if (last == nullptr)
            break;
        *last = 0;
    }
    size_t have = std::strlen(built), add = std::strlen(tail);
    if (have + add > kPathChars) {
        resolved[0] = 0;
        return false;
    }
    std::memcpy(resolved, built, have);
    std::memcpy(resolved + have, tail, add + 1);
    return true;
}

/* The application folder without its trailing ":": the global "App Folder
 * with Delim" that the start-up sets, or, before it is set, the folder
 * itself. */
void ApplicationFolder(char* folder)
{
    if (GetGlobalInListAsStr("App Folder with Delim", folder, 256) || folder[0] == 0)
        GetAppFolderPathWithDelimiter(folder);
    char* last = std::strrchr(folder, ':');
    if (last != nullptr)
        *last = 0;
}

bool ExistsUnder(const char* referenceFile, const char* folder)
{
    char resolved[kPathChars + 1];
    return ResolveAgainst(referenceFile, folder, resolved) && FileExists(resolved);
}

bool ExistsUnderApplication(const char* referenceFile)
{
    char folder[256];
    ApplicationFolder(folder);
    return ExistsUnder(referenceFile, folder);
}

void ReportReference(const char* format, const char* referenceFile)
{
    char msg[160 + kPathChars + 1];
    std::snprintf(msg, sizeof msg, format, referenceFile);
    ReportErrorMsgToUser(msg);
}

} // namespace

char* ResolvePathRelativeToApplication(const char* path, char* resolved)
{
    char folder[256];
    ApplicationFolder(folder);
    ResolveAgainst(path, folder, resolved);
    return resolved;
}

char* ResolvePathRelativeToBaseDirectory(const char* path, char* resolved)
{
    if (sBaseDirectoryForRelativePathWithoutDelimiter[0] == 0)
        return ResolvePathRelativeToApplication(path, resolved);
    ResolveAgainst(path, sBaseDirectoryForRelativePathWithoutDelimiter, resolved);
    return resolved;
}

int16_t DetermineBaseDirectoryFromTheReferenceFile(const char* referenceFile)
{
    char* base = sBaseDirectoryForRelativePathWithoutDelimiter;
    if (referenceFile == nullptr || referenceFile[0] == 0 ||
        ExistsUnderApplication(referenceFile)) {
        base[0] = 0;
        return 0;
    }
    if (base[0] != 0 && ExistsUnder(referenceFile, base))
        return 0;
    base[0] = 0;

    char listPath[kPathChars + 1];
    ResolvePathRelativeToApplication(":BaseDirectoryList.txt", listPath);
    if (!FileExists(listPath))
        return 0;
    FILE* list = my_fopen(listPath, "rt");
    if (list == nullptr)
        return 0;

    char firstMatch[256];
    firstMatch[0] = 0;
    int32_t matches = 0;
    char line[kListLineChars + 1];
    while (matches < 2 && std::fgets(line, sizeof line, list) != nullptr) {
        /* Carriage returns anywhere are dropped, the line feed ends the line. */
        size_t n = 0;
        for (size_t i = 0; line[i] != 0; ++i)
            if (line[i] != '\r' && line[i] != '\n')
                line[n++] = line[i];
        line[n] = 0;
        if (n == 0)
            continue;
        if (line[n - 1] == ':' || line[n - 1] == '\\')
            line[n - 1] = 0;
        BoundedCopy(base, line, sizeof sBaseDirectoryForRelativePathWithoutDelimiter);
        if (ExistsUnder(referenceFile, base)) {
            if (++matches == 1)
                BoundedCopy(firstMatch, base, sizeof firstMatch);
        }
    }
    std::fclose(list);

    if (matches == 1) {
        BoundedCopy(base, firstMatch, sizeof sBaseDirectoryForRelativePathWithoutDelimiter);
        return 0;
    }
    if (matches >= 2) {
        ReportReference("Error: more than one base directory listed in BaseDirectoryList.txt "
                        "contains the reference file \"%s\"",
                        referenceFile);
        return -2;
    }
    base[0] = 0;
    ReportReference("Error: base directory could not be found containing the reference file "
                    "\"%s\"",
                    referenceFile);
    return -1;
}

int16_t ResolvePossiblePartialPath(const char* path, const char* referenceFile, char* resolved)
{
    int16_t err = DetermineBaseDirectoryFromTheReferenceFile(referenceFile);
    if (err != 0)
        return err;
    const char* base = sBaseDirectoryForRelativePathWithoutDelimiter;
    if (base[0] == 0) {
        char folder[256];
        ApplicationFolder(folder);
        return ResolveAgainst(path, folder, resolved) ? 0 : kErrBadName;
    }
    return ResolveAgainst(path, base, resolved) ? 0 : kErrBadName;
}

const char* CurrentBaseDirectory(void)
{
    return sBaseDirectoryForRelativePathWithoutDelimiter;
}

void ForgetBaseDirectory(void)
{
    sBaseDirectoryForRelativePathWithoutDelimiter[0] = 0;
}
