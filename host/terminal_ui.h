/*
 * terminal_ui.h: the ui seam's backend of qern-host, on the terminal.
 *
 * The general dialog is printed on standard error as a box with its kind
 * word and buttons. It is answered by the solution's queued answer
 * (host.answer) when there is one, else at the terminal when the session is
 * interactive, else by its default button 1, which is logged. The beep rings
 * the terminal bell when interactive. The window list and the menu bar are
 * the solution's (host.window, host.front, host.menu), as are the mouse
 * position and the double-click time. Drawing into a window
 * (the found-set progress box) is rendered as a progress bar on standard
 * error.
 *
 * The file dialogs ("Choose a File", "Save As") take a POSIX path: the
 * solution's queued answer (host.answer_file) when there is one, else one
 * typed at the terminal, with line editing and file-name completion, when
 * the session is interactive; else the dialog is cancelled. Every answer is
 * logged.
 *
 * Texts kept here are UTF-8; the seam's texts are Mac OS Roman.
 */
#ifndef QERN_HOST_TERMINAL_UI_H
#define QERN_HOST_TERMINAL_UI_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace qern {

/* Around every write of the host to standard error: a session at its prompt
 * takes the prompt and the line being typed away, and puts them back after,
 * so that a note from the background is not written over them. */
void SetOutputGuard(void (*before)(), void (*after)());

class TerminalUi {
public:
    struct Menu {
        int16_t id;                     /* 1..29, in the order the menus were added */
        std::string title;              /* UTF-8 */
        std::vector<std::string> items; /* UTF-8, item 1 first */
    };
    enum { kMaxMenus = 29, kMaxMenuItems = 32767 };

    explicit TerminalUi(bool interactive);
    TerminalUi(const TerminalUi&) = delete;
    TerminalUi& operator=(const TerminalUi&) = delete;

    const UI_Backend* backend() const { return &backend_; }
    bool interactive() const { return interactive_; }

    /* Answers for the next dialogs, in order. */
    void QueueAnswer(int16_t button) { answers_.push_back(button); }
    /* An answer for the next file dialog: a POSIX path, or cancel. */
    void QueueFileAnswer(bool cancel, const std::string& path)
    {
        fileAnswers_.push_back({cancel, path});
    }
    /* The queued answers no dialog has taken, each as the solution gave it
     * ("host.answer(2)"), oldest first. */
    std::vector<std::string> UnusedAnswers() const;
    /* The messages of the dialogs shown since the last call (UTF-8), and forget them. */
    std::vector<std::string> TakeAlerts();

    /* The window list, front first. AddWindow puts the new window in front and
     * returns its reference. */
    UI_WindowRef AddWindow(const std::string& title, int16_t kind, int16_t width, int16_t height);
    bool BringWindowToFront(const std::string& title);
    bool CloseWindow(const std::string& title);
    std::vector<std::string> WindowTitles() const;

    /* The menu bar. SetMenu replaces the menu of that title or adds one;
     * false when the bar already holds kMaxMenus menus. */
    bool SetMenu(const std::string& title, const std::vector<std::string>& items);
    const Menu* FindMenu(const std::string& title) const;
    const std::vector<Menu>& menus() const { return menus_; }

    void SetMouse(int16_t x, int16_t y) { mouseX_ = x, mouseY_ = y; }
    int16_t mouseX() const { return mouseX_; }
    int16_t mouseY() const { return mouseY_; }
    void SetDoubleClickTime(uint32_t ticks) { doubleClickTicks_ = ticks; }
    uint32_t doubleClickTime() const { return doubleClickTicks_; }

    /* Prints a progress update still waiting for the rest of its drawing, and
     * ends a progress line left open on the terminal. */
    void FlushProgress();
    /* One line on standard error from the host, after any open progress line. */
    void Log(const std::string& line);

private:
    static TerminalUi* From(void* ctx) { return static_cast<TerminalUi*>(ctx); }
    static int16_t Dialog(void* ctx, const UI_DialogSpec* dlg);
    static void Beep(void* ctx, int16_t duration);
    static int32_t WindowCount(void* ctx);
    static bool WindowAt(void* ctx, int32_t index, UI_WindowInfo* out);
    static void Draw(void* ctx, UI_WindowRef w, UI_DrawOp op, const UI_Rect* rect, const char* text);
    static int32_t MenuCount(void* ctx);
    static bool MenuAt(void* ctx, int32_t index, UI_MenuInfo* out);
    static bool MenuItemText(void* ctx, int32_t menuIndex, int16_t item, char* out, int32_t size);
    static void Mouse(void* ctx, int16_t* x, int16_t* y);
    static uint32_t DoubleClickTime(void* ctx);
    static int16_t ChooseFile(void* ctx, const char* title, const char* clientName, char* out,
                              int32_t size);
    static int16_t SaveFile(void* ctx, const char* title, const char* clientName,
                            const char* defaultName, char* out, int32_t size);
    int16_t RunFileDialog(bool save, const char* title, const char* defaultName, char* out,
                          int32_t size);

    int16_t RunDialog(const UI_DialogSpec& dlg);
    int16_t AskAtTerminal(const UI_DialogSpec& dlg, const std::string buttons[3]);
    void DrawOp(UI_WindowRef w, UI_DrawOp op, const UI_Rect& rect, const char* text);
    void EmitProgress();
    void EndProgressLine();
    std::string WindowTitle(UI_WindowRef w) const;

    UI_Backend backend_{};
    bool interactive_;
    bool stderrIsTerminal_;
    std::deque<int16_t> answers_;
    struct FileAnswer {
        bool cancel;
        std::string path; /* POSIX, UTF-8 */
    };
    std::deque<FileAnswer> fileAnswers_;
    std::vector<std::string> alerts_;
    std::vector<UI_WindowInfo> windows_;
    UI_WindowRef nextRef_ = 1;
    std::vector<Menu> menus_;
    int16_t mouseX_ = 0, mouseY_ = 0;
    uint32_t doubleClickTicks_ = kUI_DefaultDoubleClickTicks;

    /* The progress update being drawn. */
    struct Progress {
        bool pending = false;
        UI_WindowRef window = 0;
        std::string text;
        bool haveFill = false;
        UI_Rect fill{};
        std::string lastShown;
    } progress_;
    bool progressLineOpen_ = false;
};

/* Splits a message at carriage returns and line feeds. */
std::vector<std::string> SplitMessageLines(const std::string& text);
/* UTF-8 text from outside (script names, peer texts, file names) as the
 * terminal may show it: control characters (C0, DEL, C1) as escapes, "\r",
 * "\n", "\t" or "\xNN" ("\u0085" for a C1 character), so that no sender
 * can move the cursor, clear the screen or retitle the terminal. */
std::string EscapeControls(const std::string& text);
/* Word-wraps one line to at most width characters (UTF-8 aware). */
std::vector<std::string> WrapLine(const std::string& line, size_t width);

} // namespace qern

#endif
