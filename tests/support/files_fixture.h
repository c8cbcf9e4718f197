/*
 * files_fixture.h: a temporary volume for unit tests. The volume "Disk" is a
 * fresh temporary folder; the real POSIX files adapter is installed over it
 * (optionally behind the fault-injecting wrapper), with the host application
 * at Disk:Apps:Host:Host (so its folder is "Disk:Apps:Host:") and the
 * Applications folder at Disk:Applications: unless a test moves it. Nothing
 * outside the folder is touched; the folder is removed again by the destructor.
 */
#ifndef QERN_FILES_FIXTURE_H
#define QERN_FILES_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "test_host.h"

namespace qern::test {

class TempVolume {
public:
    /* appFolder: the application folder below the volume ("Apps/Host"). */
    explicit TempVolume(const std::string& appFolder = "Apps/Host",
                        const std::string& appName = "Host");
    ~TempVolume();
    TempVolume(const TempVolume&) = delete;
    TempVolume& operator=(const TempVolume&) = delete;

    std::string root; /* the volume's POSIX folder, without a trailing "/" */

    /* The POSIX path of rel ("a/b.txt") below the volume. */
    std::string Posix(const std::string& rel) const;
    /* Files below the volume, made and read directly (not through the seam). */
    void Write(const std::string& rel, const std::string& contents) const;
    std::string Read(const std::string& rel) const;
    bool Exists(const std::string& rel) const;
    void MakeFolder(const std::string& rel) const;
    /* The names in folder rel that are left-over temporary files. */
    int32_t TemporaryFiles(const std::string& rel = "") const;

    /* Reinstalls the adapter with the Nth open, read, write, flush or rename
     * failing (0: none). */
    void FailIO(int32_t n, bool persistent = false);
    /* Reinstalls the adapter with the Applications folder at rel, made if
     * missing. */
    void UseApplicationsFolder(const std::string& rel);

private:
    std::string appFolder_, appName_, applications_ = "Applications";
    void Install(int32_t failAt, bool persistent);
};

/* The messages of the alerts shown since the last call, each without the
 * empty lines that end it. */
std::vector<std::string> AlertTexts(TestHost& host);

} // namespace qern::test

#endif
