/*
 * files_setup.h: the host's files seam: the POSIX adapter with the host's
 * places (--app-folder / QERN_APP_FOLDER, --applications / QERN_APPLICATIONS,
 * the volume table of QERN_STARTUP_VOLUME and QERN_VOLUMES), and the I/O
 * failure of --fail-io N.
 */
#ifndef QERN_HOST_FILES_SETUP_H
#define QERN_HOST_FILES_SETUP_H

#include <cstdint>
#include <string>

namespace qern {

struct FilesSettings {
    std::string appFolder;    /* empty: QERN_APP_FOLDER, else the folder of qern-host */
    std::string applications; /* empty: QERN_APPLICATIONS, else /Applications */
};

/* Installs the adapter; false with the reason when a folder given does not exist. */
bool InstallFiles(const FilesSettings& settings, std::string* error);
/* From now on the Nth open, read, write, flush or rename fails (n >= 1). */
void ArmFileFailure(int64_t n);
/* After an armed run: whether the failure was reached, as one line. */
std::string FileFailureReport(int64_t n);
void RemoveFiles();

} // namespace qern

#endif
