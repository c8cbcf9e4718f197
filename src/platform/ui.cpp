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

int16_t UI_Dialog(const UI_DialogSpec* dlg)
{
    if (sBackend == nullptr || sBackend->dialog == nullptr || dlg == nullptr)
        return -1;
    return sBackend->dialog(sBackend->ctx, dlg);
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

/* The slots of version 2 exist only in tables of version 2 or later. */
static const UI_Backend* Backend2(void)
{
    return sBackend != nullptr && sBackend->version >= 2u ? sBackend : nullptr;
}

int32_t UI_MenuCount(void)
{
    const UI_Backend* b = Backend2();
    if (b == nullptr || b->menuCount == nullptr)
        return 0;
    int32_t n = b->menuCount(b->ctx);
    return n > 0 ? n : 0;
}

bool UI_MenuAt(int32_t index, UI_MenuInfo* out)
{
    if (out == nullptr)
        return false;
    std::memset(out, 0, sizeof *out);
    const UI_Backend* b = Backend2();
    if (b == nullptr || b->menuAt == nullptr || index < 0)
        return false;
    bool found = b->menuAt(b->ctx, index, out);
    out->title[sizeof out->title - 1] = 0;
    if (!found) {
        std::memset(out, 0, sizeof *out);
        return false;
    }
    if (out->itemCount < 0)
        out->itemCount = 0;
    return true;
}

bool UI_MenuItemText(int32_t menuIndex, int16_t item, char* out, int32_t size)
{
    if (out == nullptr || size <= 0)
        return false;
    std::memset(out, 0, size_t(size));
    const UI_Backend* b = Backend2();
    if (b == nullptr || b->menuItemText == nullptr || menuIndex < 0 || item < 1)
        return false;
    bool found = b->menuItemText(b->ctx, menuIndex, item, out, size);
    out[size - 1] = 0;
    if (!found)
        out[0] = 0;
    return found;
}

void UI_Mouse(int16_t* x, int16_t* y)
{
    int16_t h = 0, v = 0;
    const UI_Backend* b = Backend2();
    if (b != nullptr && b->mouse != nullptr)
        b->mouse(b->ctx, &h, &v);
    if (x != nullptr)
        *x = h;
    if (y != nullptr)
        *y = v;
}

uint32_t UI_DoubleClickTime(void)
{
    const UI_Backend* b = Backend2();
    if (b == nullptr || b->doubleClickTime == nullptr)
        return kUI_DefaultDoubleClickTicks;
    return b->doubleClickTime(b->ctx);
}

/* The slots of version 3 exist only in tables of version 3 or later. */
static const UI_Backend* Backend3(void)
{
    return sBackend != nullptr && sBackend->version >= 3u ? sBackend : nullptr;
}

/* A dialog's answer: 1 with a terminated, non-empty path, else nothing. */
static int16_t FileAnswer(int16_t answer, char* out, int32_t size)
{
    out[size - 1] = 0;
    if (answer == 1 && out[0] != 0)
        return 1;
    out[0] = 0;
    return answer == 1 ? 0 : answer < 0 ? -1 : 0;
}

int16_t UI_ChooseFile(const char* title, const char* clientName, char* out, int32_t size)
{
    if (out == nullptr || size <= 0)
        return -1;
    out[0] = 0;
    const UI_Backend* b = Backend3();
    if (b == nullptr || b->chooseFile == nullptr)
        return -1;
    return FileAnswer(b->chooseFile(b->ctx, title != nullptr ? title : "",
                                    clientName != nullptr ? clientName : "", out, size),
                      out, size);
}

int16_t UI_SaveFile(const char* title, const char* clientName, const char* defaultName, char* out,
                    int32_t size)
{
    if (out == nullptr || size <= 0)
        return -1;
    out[0] = 0;
    const UI_Backend* b = Backend3();
    if (b == nullptr || b->saveFile == nullptr)
        return -1;
    return FileAnswer(b->saveFile(b->ctx, title != nullptr ? title : "",
                                  clientName != nullptr ? clientName : "",
                                  defaultName != nullptr ? defaultName : "", out, size),
                      out, size);
}
