/*
 * ui.h: the user-interface seam. The host installs one backend at start-up
 * (qern-host: the terminal; unit tests: a recording double). The core calls
 * only the UI_* wrappers below; with no backend installed the dialog cannot be
 * created (-1), nothing beeps, the window list and the menu bar are empty, the
 * mouse is at (0, 0) and the double-click time is kUI_DefaultDoubleClickTicks.
 *
 * New slots are only ever appended to UI_Backend; a wrapper looks at the
 * backend's version before it uses a slot that a table of an older version
 * does not have, and answers as if no backend were installed.
 *
 * All text is Mac OS Roman, NUL-terminated. [main-thread]
 */
#ifndef QERN_PLATFORM_UI_H
#define QERN_PLATFORM_UI_H

#include <cstdint>

extern "C" {

/* What the general dialog shows. Owned by the caller for the duration of the call. */
typedef struct UI_DialogSpec {
    char kind;              /* the kind letter as given ('M' plain message, 'S' stop, ...) */
    int16_t iconID;         /* -1 no icon, 0 stop, 1 note, 2 caution */
    const char* kindWord;   /* "Stop", "Note", "Caution", "Warning", or null beside no icon */
    const char* message;    /* the message, word-wrapped by the backend; never null */
    const char* buttons[3]; /* button titles; buttons 2 and 3 are hidden when null or empty */
    int16_t defaultButton;  /* always 1 */
    int16_t cancelButton;   /* 1..3: the button that Escape presses */
} UI_DialogSpec;

typedef uintptr_t UI_WindowRef; /* identifies a window for as long as it exists; 0 = none */

typedef struct UI_WindowInfo {
    UI_WindowRef ref; /* non-zero */
    int16_t kind;     /* window kind: 9 document, 20000 the host's own floating window, ... */
    char title[256];  /* Mac OS Roman, NUL-terminated, cut to 255 characters */
    int16_t portTop, portLeft, portBottom, portRight; /* bounds of the window's port */
} UI_WindowInfo;

typedef struct UI_Rect { int16_t top, left, bottom, right; } UI_Rect;

/* Drawing operations into a window's port (the found-set progress box). */
typedef enum UI_DrawOp {
    kUI_EraseRect = 1, /* clear rect to the background */
    kUI_FrameRect = 2, /* one-pixel frame around rect */
    kUI_FillRect = 3,  /* fill rect with the foreground (bar fill) */
    kUI_DrawText = 4,  /* text with its baseline at (rect.top, rect.left) */
    kUI_Invalidate = 5 /* rect needs redrawing by the window's owner */
} UI_DrawOp;

typedef struct UI_MenuInfo {
    int16_t menuID;    /* 1..29 */
    int16_t itemCount; /* the menu's items are numbered 1..itemCount */
    char title[256];   /* Mac OS Roman, NUL-terminated, cut to 255 characters */
} UI_MenuInfo;

/* Half a second: what a backend without a double-click time of its own gives. */
enum { kUI_DefaultDoubleClickTicks = 30 };

#define UI_BACKEND_VERSION 3u

typedef struct UI_Backend {
    uint32_t version; /* UI_BACKEND_VERSION or later */
    void* ctx;        /* the backend's own data */

    /* Runs the general dialog modally; returns the button pressed (1..3), or -1
     * when the dialog cannot be created. */
    int16_t (*dialog)(void* ctx, const UI_DialogSpec* dlg);
    /* The system beep, duration in ticks. */
    void (*beep)(void* ctx, int16_t duration);
    /* The window list, front to back. */
    int32_t (*windowCount)(void* ctx);
    bool (*windowAt)(void* ctx, int32_t index, UI_WindowInfo* out);
    /* One drawing operation in window w; text is null except for kUI_DrawText. */
    void (*draw)(void* ctx, UI_WindowRef w, UI_DrawOp op, const UI_Rect* rect, const char* text);

    /* ---- version 2 ---- */

    /* The menu bar, left to right: the number of menus, and the menu at index
     * (0-based); false when there is none. */
    int32_t (*menuCount)(void* ctx);
    bool (*menuAt)(void* ctx, int32_t index, UI_MenuInfo* out);
    /* The text of item (1-based) of the menu at menuIndex, Mac OS Roman, into
     * out of size bytes (NUL-terminated, cut to fit); false when there is no
     * such menu or item. */
    bool (*menuItemText)(void* ctx, int32_t menuIndex, int16_t item, char* out, int32_t size);
    /* The mouse position, in the front window's local coordinates. */
    void (*mouse)(void* ctx, int16_t* x, int16_t* y);
    /* The longest time between two clicks of a double-click, in ticks. */
    uint32_t (*doubleClickTime)(void* ctx);

    /* ---- version 3 ---- */

    /* The choose-file dialog, modal: any file may be chosen. title and
     * clientName are Mac OS Roman. Writes the chosen file's POSIX path (UTF-8)
     * into out of size bytes. Returns 1 chosen, 0 cancelled, -1 the dialog
     * cannot be created. */
    int16_t (*chooseFile)(void* ctx, const char* title, const char* clientName, char* out,
                          int32_t size);
    /* The save-file dialog, modal: writes the POSIX path (UTF-8) of the file
     * to be written, its folder and the typed name, into out of size bytes.
     * defaultName (Mac OS Roman, may be empty) is the name proposed. Returns as
     * chooseFile does. */
    int16_t (*saveFile)(void* ctx, const char* title, const char* clientName,
                        const char* defaultName, char* out, int32_t size);
} UI_Backend;

/* Installs the backend (null removes it). The table must outlive its use. */
void UI_Install(const UI_Backend* backend);
const UI_Backend* UI_Installed(void);

int16_t UI_Dialog(const UI_DialogSpec* dlg);
void UI_Beep(int16_t duration);
int32_t UI_WindowCount(void);
bool UI_WindowAt(int32_t index, UI_WindowInfo* out);
void UI_Draw(UI_WindowRef w, UI_DrawOp op, const UI_Rect* rect, const char* text);

/* Version 2. UI_MenuAt fills *out (zeroed first, title always terminated);
 * UI_MenuItemText always leaves out terminated ("" when it returns false). */
int32_t UI_MenuCount(void);
bool UI_MenuAt(int32_t index, UI_MenuInfo* out);
bool UI_MenuItemText(int32_t menuIndex, int16_t item, char* out, int32_t size);
void UI_Mouse(int16_t* x, int16_t* y);
uint32_t UI_DoubleClickTime(void);

/* Version 3. out is always left terminated ("" unless 1 is returned); with
 * no backend of version 3 the dialog cannot be created (-1). */
int16_t UI_ChooseFile(const char* title, const char* clientName, char* out, int32_t size);
int16_t UI_SaveFile(const char* title, const char* clientName, const char* defaultName, char* out,
                    int32_t size);

} /* extern "C" */

#endif
