/*
 * files_setup.cpp: the host's files seam (see files_setup.h).
 */
#include "files_setup.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/files.h"

namespace qern {

namespace {

// Picks the host's folders, then builds and installs the POSIX files backend. A setting from the
// caller wins over its environment variable, and empty text means neither was given. InstallFiles
// comes first: ArmFileFailure wraps the backend it saved, and does nothing without one.
std::string Setting(const std::string& given, const char* env)
{
    if (!given.empty())
        return given;
    const char* v = getenv(env);
    return v != nullptr ? v : "";
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// At file scope, so the c_str() pointers put in the config outlive InstallFiles.
std::string sAppFolder, sApplications;
const FS_Backend* sPosix = nullptr;

} // namespace

bool InstallFiles(const FilesSettings& settings, std::string* error)
{
    sAppFolder = Setting(settings.appFolder, "QERN_APP_FOLDER");
    sApplications = Setting(settings.applications, "QERN_APPLICATIONS");
    // Checked before anything is installed, so a refusal leaves the current backend in place.
    if (!sAppFolder.empty() && !IsFolder(sAppFolder)) {
        *error = "the application folder " + sAppFolder + " is not a folder";
        return false;
    }
    /* The Applications folder may be missing: nothing is installed there then. */
    FS_PosixConfig config{};
    config.appFolder = sAppFolder.empty() ? nullptr : sAppFolder.c_str();
    config.applications = sApplications.empty() ? nullptr : sApplications.c_str();
    sPosix = FS_PosixBackend(&config);
    FS_Install(sPosix);
    return true;
}

void ArmFileFailure(int64_t n)
{
    // The count is capped to fit 32 bits: 3000000000 becomes 2147483647.
    if (sPosix != nullptr && n > 0)
        FS_Install(FS_FaultBackend(sPosix, int32_t(n > INT32_MAX ? INT32_MAX : n), false));
}

std::string FileFailureReport(int64_t n)
{
    std::string counted = std::to_string(FS_FaultCount());
    if (FS_FaultHit())
        return "qern-host: --fail-io " + std::to_string(n) + ": the failure was reached (" +
               counted + " calls)";
    return "qern-host: --fail-io " + std::to_string(n) + ": the failure was not reached (" +
           counted + " calls)";
}

void RemoveFiles()
{
    FS_Install(nullptr);
    // Cleared so that a later ArmFileFailure does not install the old backend again.
    sPosix = nullptr;
}

} // namespace qern
