/*
 * processes.h: the processes seam. Which applications are running, launching
 * one from its file, bringing one to the front, and the signature of this
 * process. The host installs one backend at start-up (qern-host: the D-Bus
 * adapter, where "running" means the application's bus name has an owner);
 * unit tests install a double. The core calls only the PROC_* wrappers.
 *
 * Codes: 0 success, -43 no file at the path, -50 bad argument, -54 the file
 * is not an executable program, -108 out of memory, -600 the application is
 * not running (or, after a launch, never appeared within the wait).
 * With no backend installed nothing is running, launches fail with -600 and
 * the current signature is 0. [main-thread]
 */
#ifndef QERN_PLATFORM_PROCESSES_H
#define QERN_PLATFORM_PROCESSES_H

#include <cstdint>

extern "C" {

typedef uint32_t OSType;

/* Launch flags. */
enum {
    kPROC_InFront = 0x01 /* the launched application becomes the front process */
};

#define PROC_BACKEND_VERSION 1u

typedef struct PROC_Backend {
    uint32_t version; /* PROC_BACKEND_VERSION or later */
    void* ctx;        /* the backend's own data */

    /* Whether an application with this signature is running now. */
    bool (*isRunning)(void* ctx, OSType signature);
    /* Starts the program at posixPath as the application `signature` and waits,
     * bounded, until it is reachable. An application already running is not
     * started again. flags: kPROC_*. */
    int16_t (*launch)(void* ctx, const char* posixPath, OSType signature, int32_t flags);
    /* Makes the running application the front process. */
    int16_t (*bringToFront)(void* ctx, OSType signature);
    /* This process's own signature. */
    OSType (*currentSignature)(void* ctx);
    /* The front process's signature as far as this process knows; 0 unknown. */
    OSType (*frontSignature)(void* ctx);
} PROC_Backend;

/* Installs the backend (null removes it). The table must outlive its use. */
void PROC_Install(const PROC_Backend* backend);
const PROC_Backend* PROC_Installed(void);

bool PROC_IsRunning(OSType signature);
int16_t PROC_Launch(const char* posixPath, OSType signature, int32_t flags);
int16_t PROC_BringToFront(OSType signature);
OSType PROC_CurrentSignature(void);
OSType PROC_FrontSignature(void);

/* The D-Bus adapter (processes_dbus.cpp): uses the connection of bus.h.
 * Launched programs get the bus address in DBUS_SESSION_BUS_ADDRESS and the
 * signature they are expected to own in QERN_SIGNATURE; their standard input
 * is /dev/null and their standard output goes to this process's standard
 * error. The wait for the name is QERN_LAUNCH_TIMEOUT_MS milliseconds when
 * that is set, otherwise 10 seconds. */
const PROC_Backend* PROC_DBusBackend(void);

} /* extern "C" */

#endif
