/*
 * processes.cpp: the processes seam's wrappers over the installed backend.
 */
#include "platform/processes.h"

// Forwards process queries and requests to the table held in this one pointer, passing the table's
// own ctx first; a missing table or a null slot gives a fixed fallback value instead of a call.
static const PROC_Backend* sBackend = nullptr;

void PROC_Install(const PROC_Backend* backend)
{
    sBackend = backend;
}

const PROC_Backend* PROC_Installed(void)
{
    return sBackend;
}

bool PROC_IsRunning(OSType signature)
{
    if (sBackend == nullptr || sBackend->isRunning == nullptr)
        return false;
    return sBackend->isRunning(sBackend->ctx, signature);
}

int16_t PROC_Launch(const char* posixPath, OSType signature, int32_t flags)
{
    // Tested before the backend, so a null or empty path gives -50 even when none is installed.
    if (posixPath == nullptr || posixPath[0] == 0)
        return -50;
    if (sBackend == nullptr || sBackend->launch == nullptr)
        return -600;
    return sBackend->launch(sBackend->ctx, posixPath, signature, flags);
}

int16_t PROC_BringToFront(OSType signature)
{
    if (sBackend == nullptr || sBackend->bringToFront == nullptr)
        return -600;
    return sBackend->bringToFront(sBackend->ctx, signature);
}

OSType PROC_CurrentSignature(void)
{
    if (sBackend == nullptr || sBackend->currentSignature == nullptr)
        return 0;
    return sBackend->currentSignature(sBackend->ctx);
}

OSType PROC_FrontSignature(void)
{
    // The fallback equals the backend's own 0 for unknown, so callers cannot tell the two apart.
    if (sBackend == nullptr || sBackend->frontSignature == nullptr)
        return 0;
    return sBackend->frontSignature(sBackend->ctx);
}
