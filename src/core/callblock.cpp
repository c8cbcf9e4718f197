/*
 * callblock.cpp: the call block and the initialised flag (see callblock.h).
 */
#include "core/callblock.h"

FMX_ExternCallStruct* gFMX_ExternCallPtr = nullptr;
bool gPlugInInitialized = false;

const char* GetPluginBundle(void)
{
    if (gFMX_ExternCallPtr == nullptr || gFMX_ExternCallPtr->instanceID == nullptr)
        return "";
    return static_cast<const char*>(gFMX_ExternCallPtr->instanceID);
}
