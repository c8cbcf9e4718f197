/*
 * guards.h: owners of the host's memory for the span of a scope. A handle
 * lock is undone, a handle or pointer block given back, on every way out of
 * the scope, early returns included. No exceptions are involved: these are
 * plain destructors. [main-thread]
 */
#ifndef QERN_COMMON_GUARDS_H
#define QERN_COMMON_GUARDS_H

#include <memory>

#include "common/handles.h"

/* Locks h (a null handle is let be, as HostLockHandle does) until the end of
 * the guard's scope. */
class HandleLock {
public:
    explicit HandleLock(FHandle h) : handle_(h) { HostLockHandle(handle_); }
    ~HandleLock() { HostUnlockHandle(handle_); }
    HandleLock(const HandleLock&) = delete;
    HandleLock& operator=(const HandleLock&) = delete;

private:
    FHandle handle_;
};

/* Gives a host handle back through the host's handle services. */
struct HostHandleDeleter {
    void operator()(char** h) const { HostDisposeHandle(h); }
};
/* A host handle owned by its scope: OwnedHandle h(HostNewHandle(0)). */
using OwnedHandle = std::unique_ptr<char*, HostHandleDeleter>;

/* Gives a pointer block back through the host's pointer services. */
struct HostPointerDeleter {
    void operator()(void* p) const { HostDisposePointer(p); }
};
/* A host pointer block owned by its scope. */
template <typename T>
using OwnedPointer = std::unique_ptr<T, HostPointerDeleter>;

#endif
