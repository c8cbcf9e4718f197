/*
 * private_bus.cpp: qern-host's own dbus-daemon (see private_bus.h).
 */
#include "private_bus.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Runs a dbus-daemon as a child process on a socket in a newly made directory, and later stops it
// and removes both. StartPrivateBus makes the directory, spawns the daemon with a pipe as its
// descriptor 3 and waits there for the address line. The pid and paths are kept in static storage,
// which StopPrivateBus and the signal-handler variant read, so one bus at a time can be tracked. A
// failure before the spawn removes only the files; one after it goes through StopPrivateBus.
extern char** environ;

namespace qern {

namespace {

/* Plain buffers: the signal handler reads them. */
volatile pid_t sDaemon = 0;
char sDir[512];
// Larger than sDir, so that a full directory path plus "/bus" still fits uncut.
char sSocket[600];

void RemoveFiles()
{
    // The socket goes first, since rmdir removes only an empty directory. An empty buffer means
    // there is nothing to remove.
    if (sSocket[0] != 0)
        unlink(sSocket);
    if (sDir[0] != 0)
        rmdir(sDir);
}

int64_t NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

bool StartPrivateBus(std::string* address, std::string* error)
{
    const char* tmp = getenv("TMPDIR");
    if (tmp == nullptr || tmp[0] == 0)
        tmp = "/tmp";
    if (snprintf(sDir, sizeof sDir, "%s/qern-bus-XXXXXX", tmp) >= int(sizeof sDir)) {
        *error = "the temporary directory's path is too long";
        // Cleared so that a later RemoveFiles does not act on a cut-off path or an unfilled
        // template.
        sDir[0] = 0;
        return false;
    }
    if (mkdtemp(sDir) == nullptr) { /* made 0700 */
        *error = std::string("cannot make a directory for the private bus: ") + strerror(errno);
        sDir[0] = 0;
        return false;
    }
    snprintf(sSocket, sizeof sSocket, "%s/bus", sDir);

    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the daemon; the duplicate made at 3
    // does not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot start the private bus: ") + strerror(errno);
        RemoveFiles();
        return false;
    }
    std::string listen = std::string("--address=unix:path=") + sSocket;
    const char* argv[] = {"dbus-daemon", "--session",           "--nofork",
                          "--nopidfile", listen.c_str(),        "--print-address=3",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    /* Its complaints (it cannot raise its descriptor limit, ...) are not ours
     * to show; a daemon that does not start is reported below. */
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    /* Its own process group: a Ctrl-C at the terminal reaches us, and we stop it. */
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    int r = posix_spawnp(&pid, "dbus-daemon", &actions, &attr, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // With our copy of the write end open, a daemon that dies early would not show as end of file,
    // and the loop below would wait out its deadline.
    close(fds[1]);
    if (r != 0) {
        close(fds[0]);
        RemoveFiles();
        *error = r == ENOENT ? "cannot start a private bus: dbus-daemon is not installed"
                             : std::string("cannot start a private bus: ") + strerror(r);
        return false;
    }
    // Set before the wait, so that a signal during it can already stop the daemon.
    sDaemon = pid;

    /* The daemon prints its address once it listens. */
    std::string line;
    // One deadline of ten seconds for the whole line: the time left is worked out anew each round,
    // so interruptions and partial reads do not extend it.
    int64_t deadline = NowMs() + 10000;
    while (line.find('\n') == std::string::npos) {
        int64_t left = deadline - NowMs();
        if (left <= 0)
            break;
        struct pollfd p = {fds[0], POLLIN, 0};
        int pr = poll(&p, 1, int(left));
        if (pr < 0 && errno == EINTR)
            continue;
        if (pr <= 0)
            break;
        char buf[256];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.append(buf, size_t(n));
    }
    close(fds[0]);
    size_t end = line.find('\n');
    if (end == std::string::npos || end == 0) {
        StopPrivateBus();
        *error = "the private bus (dbus-daemon) did not start";
        return false;
    }
    *address = line.substr(0, end);
    return true;
}

void StopPrivateBus()
{
    pid_t pid = sDaemon;
    if (pid > 0) {
        kill(pid, SIGTERM);
        // Two seconds to end by itself, then SIGKILL; either way waitpid reaps the child.
        int64_t deadline = NowMs() + 2000;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (NowMs() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            struct timespec pause = {0, 5 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        // Once reaped, the number may be given to another process, which a later signal must not
        // reach.
        sDaemon = 0;
    }
    RemoveFiles();
    sSocket[0] = 0;
    sDir[0] = 0;
}

void StopPrivateBusFromSignal()
{
    pid_t pid = sDaemon;
    if (pid > 0)
        kill(pid, SIGTERM);
    RemoveFiles();
}

} // namespace qern
