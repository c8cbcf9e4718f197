/*
 * ui.cpp: the ui seam's wrappers over the backend the host installed.
 */
#include "platform/ui.h"

#include <cstring>

static const UI_Backend* sBackend = nullptr;

void UI_Install(const UI_Backend* backend)
{
    sBackend = backend;
}

const UI_Backend* UI_Installed(void)
{
    return sBackend;
}

int16_t UI_Dialog(const UI_DialogSpec* spec)
{
    if (sBackend == nullptr || sBackend->dialog == nullptr || spec == nullptr)
        return -1;
    return sBackend->dialog(sBackend->ctx, spec);
}

void UI_Beep(int16_t duration)
{
    if (sBackend != nullptr && sBackend->beep != nullptr)
        sBackend->beep(sBackend->ctx, duration);
}

int32_t UI_WindowCount(void)
{
    if (sBackend == nullptr || sBackend->windowCount == nullptr)
        return 0;
    return sBackend->windowCount(sBackend->ctx);
}

bool UI_WindowAt(int32_t index, UI_WindowInfo* out)
{
    if (sBackend == nullptr || sBackend->windowAt == nullptr || out == nullptr)
        return false;
    std::memset(out, 0, sizeof *out);
    if (!sBackend->windowAt(sBackend->ctx, index, out))
        return false;
    out->title[sizeof out->title - 1] = 0;
    return true;
}

void UI_Draw(UI_WindowRef w, UI_DrawOp op, const UI_Rect* rect, const char* text)
{
    if (sBackend != nullptr && sBackend->draw != nullptr && rect != nullptr)
        sBackend->draw(sBackend->ctx, w, op, rect, text);
}
