/*
 * processes_dbus.cpp: the processes seam over the session bus and
 * posix_spawn. An application is running while its well-known name has an
 * owner; launching spawns its program with the bus address in its environment
 * and waits until the name appears.
 */
#include "platform/processes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include "platform/bus.h"

extern char** environ;

namespace {

enum { kDefaultLaunchWaitMs = 10000, kMaxChildren = 64 };

/* Programs this process started, reaped once they exit. */
pid_t sChildren[kMaxChildren];
int32_t sChildCount = 0;

void ReapChildren()
{
    for (int32_t i = 0; i < sChildCount;) {
        int status = 0;
        pid_t r = waitpid(sChildren[i], &status, WNOHANG);
        if (r == sChildren[i] || (r < 0 && errno == ECHILD))
            sChildren[i] = sChildren[--sChildCount];
        else
            ++i;
    }
}

void RememberChild(pid_t pid)
{
    ReapChildren();
    if (sChildCount < kMaxChildren)
        sChildren[sChildCount++] = pid;
}

int64_t NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t LaunchWaitMs()
{
    const char* s = getenv("QERN_LAUNCH_TIMEOUT_MS");
    if (s == nullptr || *s == 0)
        return kDefaultLaunchWaitMs;
    char* end = nullptr;
    long v = strtol(s, &end, 10);
    if (end == s || *end != 0 || v < 0 || v > 600000)
        return kDefaultLaunchWaitMs;
    return v;
}

/* environ without the two variables we set, plus our values. The strings
 * point into environ and into `own`; only the array is malloc'd. */
char** ChildEnvironment(char own[2][1100], OSType signature)
{
    size_t n = 0;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        ++n;
    char** env = static_cast<char**>(malloc(sizeof(char*) * (n + 3)));
    if (env == nullptr)
        return nullptr;
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        if (strncmp(environ[i], "DBUS_SESSION_BUS_ADDRESS=", 25) == 0 ||
            strncmp(environ[i], "QERN_SIGNATURE=", 15) == 0)
            continue;
        env[k++] = environ[i];
    }
    snprintf(own[0], 1100, "DBUS_SESSION_BUS_ADDRESS=%s", BUS_Address());
    char sig[5];
    for (int i = 0; i < 4; ++i) {
        char c = char((signature >> (24 - 8 * i)) & 0xFF);
        sig[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    sig[4] = 0;
    snprintf(own[1], 1100, "QERN_SIGNATURE=%s", sig);
    env[k++] = own[0];
    env[k++] = own[1];
    env[k] = nullptr;
    return env;
}

int OnOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) >= 0 && newOwner != nullptr &&
        newOwner[0] != 0)
        *static_cast<bool*>(userdata) = true;
    return 0;
}

/* A launched application's standard output and error never go to the host's
 * own (what it prints would mix with the solution's results): both go to
 * PROGRAM.log beside the program; with QERN_PEER_LOG set, which names the
 * log a peer writes its events to itself, its standard error goes there and
 * its output to /dev/null (each line once). -1 when the file cannot be
 * opened: the application then writes to /dev/null. */
int OpenLaunchLog(const char* path, bool* onlyErrors)
{
    const char* log = getenv("QERN_PEER_LOG");
    char beside[1100];
    *onlyErrors = log != nullptr && log[0] != 0;
    if (!*onlyErrors) {
        snprintf(beside, sizeof beside, "%s.log", path);
        log = beside;
    }
    return open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

int16_t Spawn(const char* path, OSType signature, pid_t* pid)
{
    char own[2][1100];
    char** env = ChildEnvironment(own, signature);
    if (env == nullptr)
        return -108;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    bool onlyErrors = false;
    int log = OpenLaunchLog(path, &onlyErrors);
    if (log >= 0 && !onlyErrors)
        posix_spawn_file_actions_adddup2(&actions, log, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (log >= 0)
        posix_spawn_file_actions_adddup2(&actions, log, 2);
    else
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    /* Its own session: the application outlives this process, as a launched
     * application does, and a terminal's signals to us do not reach it. */
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    char* argv[] = {const_cast<char*>(path), nullptr};
    int r = posix_spawn(pid, path, &actions, &attr, argv, env);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (log >= 0)
        close(log);
    free(env);
    if (r == ENOENT)
        return -43;
    if (r == EACCES || r == ENOEXEC || r == EISDIR || r == EPERM)
        return -54;
    if (r == ENOMEM)
        return -108;
    if (r != 0)
        return -600;
    RememberChild(*pid);
    return 0;
}

void Activate(OSType signature)
{
    sd_bus* bus = BUS_Connection();
    char name[32];
    BUS_NameOf(signature, name, sizeof name);
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus, &raw, name, "/org/vesko/qern",
                                           "org.vesko.qern.Process", "Activate");
    std::unique_ptr<sd_bus_message, MessageUnref> m(raw);
    if (r >= 0)
        r = sd_bus_message_set_expect_reply(m.get(), 0);
    if (r >= 0)
        r = sd_bus_message_set_auto_start(m.get(), 0);
    if (r >= 0)
        r = sd_bus_send(bus, m.get(), nullptr);
    if (r >= 0)
        BUS_WaitWritten(); /* bounded: a peer that does not read holds nobody up */
}

bool IsRunning(void*, OSType signature)
{
    ReapChildren();
    return BUS_NameHasOwner(signature);
}

int16_t BringToFront(void*, OSType signature)
{
    if (signature == BUS_Signature() && BUS_IsOpen()) {
        BUS_SetFrontSignature(signature);
        return 0;
    }
    if (!BUS_NameHasOwner(signature))
        return -600;
    Activate(signature);
    BUS_SetFrontSignature(signature);
    return 0;
}

int16_t Launch(void*, const char* path, OSType signature, int32_t flags)
{
    if (path == nullptr || path[0] == 0 || signature == 0)
        return -50;
    struct stat st;
    if (stat(path, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? -43 : -54;
    if (!S_ISREG(st.st_mode) || access(path, X_OK) != 0)
        return -54;
    sd_bus* bus = BUS_Connection();
    if (bus == nullptr)
        return -600;

    /* Subscribe first, then look: the name cannot appear unseen in between. */
    char name[32];
    BUS_NameOf(signature, name, sizeof name);
    char rule[256];
    snprintf(rule, sizeof rule,
             "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
             "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='%s'",
             name);
    bool appeared = false;
    sd_bus_slot* raw = nullptr;
    if (sd_bus_add_match(bus, &raw, rule, OnOwnerChanged, &appeared) < 0)
        return -600;
    std::unique_ptr<sd_bus_slot, SlotUnref> slot(raw);
    int16_t err = 0;
    if (!BUS_NameHasOwner(signature)) {
        pid_t pid = 0;
        err = Spawn(path, signature, &pid);
        int64_t deadline = NowMs() + LaunchWaitMs();
        bool exited = false, lost = false;
        while (err == 0 && !appeared && !exited) {
            int r = lost ? 0 : BUS_ProcessOne();
            if (r > 0)
                continue;
            if (r < 0) {
                /* The connection was replaced under us (or is gone), or the
                 * event queue is full and nothing more may be read: from here
                 * on the name is asked for on whatever connection there is. */
                lost = true;
            }
            if (lost && BUS_NameHasOwner(signature)) {
                appeared = true;
                break;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                ReapChildren();
                break;
            }
            int64_t left = deadline - NowMs();
            if (left <= 0)
                break;
            int64_t step = left < 50 ? left : 50;
            if (lost) {
                struct timespec pause = {0, long(step) * 1000000L};
                nanosleep(&pause, nullptr);
            } else {
                sd_bus_wait(bus, uint64_t(step) * 1000u);
            }
        }
        /* A program that owned its name and quit at once counts as never seen. */
        if (err == 0 && (!appeared || !BUS_NameHasOwner(signature)))
            err = -600;
    }
    slot.reset();
    if (err == 0 && (flags & kPROC_InFront) != 0)
        BringToFront(nullptr, signature);
    return err;
}

OSType CurrentSignature(void*)
{
    return BUS_Signature();
}

OSType FrontSignature(void*)
{
    return BUS_FrontSignature();
}

const PROC_Backend kBackend = {PROC_BACKEND_VERSION, nullptr, IsRunning,      Launch,
                               BringToFront,         CurrentSignature, FrontSignature};

} // namespace

const PROC_Backend* PROC_DBusBackend(void)
{
    return &kBackend;
}
