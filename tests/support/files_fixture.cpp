/*
 * files_fixture.cpp: a temporary volume for unit tests (see files_fixture.h).
 */
#include "files_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/files.h"
#include "common/relpath.h"

namespace qern::test {

// Makes a fresh folder under /tmp, installs the POSIX files adapter over it as the volume Disk,
// and removes both again at the end. The constructor builds the folders first and then calls
// Install, which FailIO reuses to swap in an adapter with a failing operation. Install and the
// destructor also forget the application path and base directory, which belong to the adapter in
// place before. Write, Read and Exists go straight to the file system, so an injected failure does
// not reach a test's own checks.
TempVolume::TempVolume(const std::string& appFolder, const std::string& appName)
    : appFolder_(appFolder), appName_(appName)
{
    char tmpl[] = "/tmp/qern-volume-XXXXXX";
    char* made = mkdtemp(tmpl);
    root = made != nullptr ? made : "/tmp/qern-volume-failed";
    MakeFolder(appFolder_);
    MakeFolder("Applications");
    Install(0, false);
}

TempVolume::~TempVolume()
{
    FS_Install(nullptr);
    ForgetAppFullPathName();
    ForgetBaseDirectory();
    std::error_code ec;
    // A test may have taken rights away from a folder, which would stop the removal. The root
    // comes first because the walk below has to open it.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    // The iterator enters a folder when it is incremented, after the body has restored that
    // folder's rights, so a closed subfolder can still be walked.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root, ec);
}

void TempVolume::Install(int32_t failAt, bool persistent)
{
    std::string volumes = "Disk=" + root;
    std::string app = Posix(appFolder_);
    std::string apps = Posix(applications_);
    FS_PosixConfig config{};
    config.startupVolume = "Macintosh HD";
    config.volumes = volumes.c_str();
    config.appFolder = app.c_str();
    config.appName = appName_.c_str();
    config.applications = apps.c_str();
    const FS_Backend* posix = FS_PosixBackend(&config);
    FS_Install(failAt > 0 || persistent ? FS_FaultBackend(posix, failAt, persistent) : posix);
    ForgetAppFullPathName();
    ForgetBaseDirectory();
}

void TempVolume::FailIO(int32_t n, bool persistent)
{
    Install(n, persistent);
}

void TempVolume::UseApplicationsFolder(const std::string& rel)
{
    applications_ = rel;
    MakeFolder(rel);
    Install(0, false);
}

std::string TempVolume::Posix(const std::string& rel) const
{
    return rel.empty() ? root : root + "/" + rel;
}

void TempVolume::Write(const std::string& rel, const std::string& contents) const
{
    std::filesystem::path p(Posix(rel));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contents;
}

std::string TempVolume::Read(const std::string& rel) const
{
    std::ifstream in(Posix(rel), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempVolume::Exists(const std::string& rel) const
{
    std::error_code ec;
    return std::filesystem::exists(Posix(rel), ec);
}

void TempVolume::MakeFolder(const std::string& rel) const
{
    std::error_code ec;
    std::filesystem::create_directories(Posix(rel), ec);
}

int32_t TempVolume::TemporaryFiles(const std::string& rel) const
{
    int32_t n = 0;
    std::error_code ec;
    // A folder that cannot be opened gives an empty walk and so the count 0.
    for (const auto& e : std::filesystem::directory_iterator(Posix(rel), ec))
        if (e.path().filename().string().rfind(".qern-", 0) == 0)
            ++n;
    return n;
}

std::vector<std::string> AlertTexts(TestHost& host)
{
    std::vector<std::string> out;
    for (std::string a : host.TakeAlerts()) {
        while (!a.empty() && a.back() == '\r')
            a.pop_back();
        out.push_back(a);
    }
    return out;
}

} // namespace qern::test
