/*
 * private_bus.cpp: qern-host's own dbus-daemon (see private_bus.h).
 */
#include "private_bus.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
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

/* Plain values: the signal handler reads them. */
volatile pid_t sKeeper = 0; /* the process that owns the daemon */
volatile int sLifeFd = -1;  /* our end of the keeper's pipe: closing it stops the bus */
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

void Pause(long ms)
{
    struct timespec pause = {0, ms * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

/* Stops pid: SIGTERM, then SIGKILL when it has not ended after graceMs. */
void StopChild(pid_t pid, int64_t graceMs)
{
    kill(pid, SIGTERM);
    int64_t deadline = NowMs() + graceMs;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (NowMs() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        Pause(5);
    }
}

/*
 * The keeper: a child of the host in a process group of its own that starts
 * the daemon and then waits on the read end of a pipe whose only write end
 * the host holds. However the host ends (exit, a signal, kill -9), the pipe
 * reads end of file, and the keeper stops the daemon and removes its folder.
 * The daemon in turn gets SIGKILL should the keeper itself be killed. Runs
 * after fork: only plain system calls, and it never returns.
 */
volatile sig_atomic_t sKeeperStop = 0;

void OnKeeperSignal(int)
{
    sKeeperStop = 1;
}

[[noreturn]] void RunKeeper(int lifeRead, int addressWrite)
{
    setpgid(0, 0);
    /* Not the host's handlers: a SIGTERM sent to the keeper itself stops
     * the bus as the host's end would. */
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnKeeperSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    int null = open("/dev/null", O_RDWR);
    /* Nothing else of the host's stays open here (a pipe a caller waits on). */
    int keep[3] = {lifeRead, addressWrite, null};
    std::sort(keep, keep + 3);
    unsigned from = 3;
    for (int fd : keep) {
        if (fd < 0 || unsigned(fd) < from)
            continue;
        if (unsigned(fd) > from)
            close_range(from, unsigned(fd) - 1, 0);
        from = unsigned(fd) + 1;
    }
    close_range(from, ~0u, 0);
    pid_t keeper = getpid();
    pid_t daemon = fork();
    if (daemon == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != keeper)
            _exit(127);
        for (int sig : {SIGINT, SIGHUP, SIGPIPE, SIGQUIT})
            signal(sig, SIG_DFL);
        /* Its complaints (it cannot raise its descriptor limit, ...) are
         * not ours to show; a daemon that does not start is reported by
         * the host. */
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        dup2(addressWrite, 3);
        close_range(4, ~0u, 0);
        char listen[700];
        snprintf(listen, sizeof listen, "--address=unix:path=%s", sSocket);
        const char* argv[] = {"dbus-daemon",  "--session",         "--nofork",
                              "--nopidfile",  listen,              "--print-address=3",
                              nullptr};
        execvp("dbus-daemon", const_cast<char**>(argv));
        /* The host reads this line in place of an address. */
        const char* why = errno == ENOENT ? "!missing\n" : "!failed\n";
        ssize_t ignored = write(3, why, strlen(why));
        (void)ignored;
        _exit(127);
    }
    close(addressWrite);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (daemon < 0) {
        RemoveFiles();
        _exit(1);
    }
    while (!sKeeperStop) {
        struct pollfd p = {lifeRead, POLLIN, 0};
        int pr = poll(&p, 1, 500);
        if (pr > 0) {
            char c;
            if (read(lifeRead, &c, 1) <= 0)
                break; /* the host is gone or stopping the bus */
        }
        int status = 0;
        if (waitpid(daemon, &status, WNOHANG) == daemon) {
            daemon = 0; /* ended on its own */
            break;
        }
    }
    if (daemon > 0)
        StopChild(daemon, 2000);
    RemoveFiles();
    _exit(0);
}

} // namespace

bool StartPrivateBus(std::string* address, std::string* error)
{
    const char* tmp = getenv("TMPDIR");
    if (tmp == nullptr || tmp[0] == 0)
        tmp = "/tmp";
    if (snprintf(sDir, sizeof sDir, "%s/qern-bus-XXXXXX", tmp) >= int(sizeof sDir)) {
        *error = "the temporary directory's path is too long";
        sDir[0] = 0;
        return false;
    }
    if (mkdtemp(sDir) == nullptr) { /* made 0700 */
        *error = std::string("cannot make a directory for the private bus: ") + strerror(errno);
        sDir[0] = 0;
        return false;
    }
    snprintf(sSocket, sizeof sSocket, "%s/bus", sDir);

    int fds[2], life[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot start the private bus: ") + strerror(errno);
        RemoveFiles();
        return false;
    }
    if (pipe2(life, O_CLOEXEC) != 0) {
        *error = std::string("cannot start the private bus: ") + strerror(errno);
        close(fds[0]);
        close(fds[1]);
        RemoveFiles();
        return false;
    }
    fflush(nullptr); /* nothing buffered is written twice */
    pid_t pid = fork();
    if (pid == 0) {
        close(life[1]);
        close(fds[0]);
        RunKeeper(life[0], fds[1]);
    }
    close(fds[1]);
    close(life[0]);
    if (pid < 0) {
        int e = errno;
        close(fds[0]);
        close(life[1]);
        RemoveFiles();
        *error = std::string("cannot start a private bus: ") + strerror(e);
        return false;
    }
    sKeeper = pid;
    sLifeFd = life[1];

    /* The daemon prints its address once it listens. */
    std::string line;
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
    if (end == std::string::npos || end == 0 || line[0] == '!') {
        StopPrivateBus();
        *error = line.rfind("!missing", 0) == 0
                     ? "cannot start a private bus: dbus-daemon is not installed"
                     : "the private bus (dbus-daemon) did not start";
        return false;
    }
    *address = line.substr(0, end);
    return true;
}

void StopPrivateBus()
{
    pid_t pid = sKeeper;
    if (pid > 0) {
        /* The keeper stops the daemon and removes the folder. */
        int fd = sLifeFd;
        sLifeFd = -1;
        if (fd >= 0)
            close(fd);
        int64_t deadline = NowMs() + 4000;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (NowMs() > deadline) {
                kill(pid, SIGKILL); /* the daemon follows it */
                waitpid(pid, &status, 0);
                break;
            }
            Pause(2);
        }
        sKeeper = 0;
    }
    RemoveFiles();
    sSocket[0] = 0;
    sDir[0] = 0;
}

void StopPrivateBusFromSignal()
{
    int fd = sLifeFd;
    if (fd >= 0)
        close(fd);
    sLifeFd = -1;
    RemoveFiles();
}

} // namespace qern
