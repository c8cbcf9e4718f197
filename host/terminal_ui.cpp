/*
 * terminal_ui.cpp: dialogs, beep, windows, menus and progress drawing of
 * qern-host on the terminal (see terminal_ui.h).
 */
#include "terminal_ui.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits.h>
#include <readline/readline.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "explain.h"
#include "services.h"

namespace qern {

namespace {

// Plays the part of a screen on standard error, behind a table of callbacks that find their object
// through ctx. Dialogs become text boxes, answered from a queue first, then by a person when
// interactive, else by a default. Windows and menus are lists that the owner fills and the
// callbacks read by index. Drawing calls are gathered into one pending progress update, which is
// shown when its bar is framed or on a flush. Dialog texts arrive as Mac OS Roman and are UTF-8
// inside; window titles stay in Mac OS Roman.
constexpr size_t kBoxWidth = 64; /* characters inside the dialog box */

// A null pointer gives an empty text, so optional strings of a dialog can be passed without a
// test.
std::string FromMacRoman(const char* s)
{
    return s != nullptr ? TextToUtf8(MacRomanToText(s)) : std::string();
}

std::string ToMacRoman(const std::string& utf8)
{
    return TextToMacRoman(Utf8ToText(utf8));
}

/* Characters (code points) of a UTF-8 text: its width on the terminal. */
size_t Width(const std::string& s)
{
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character, so only first bytes count: é is two bytes
    // but one column.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// Changes ASCII letters only. The bytes of other UTF-8 characters pass through, so ä and Ä stay
// different when titles are compared.
std::string Upper(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

void (*sBeforeOutput)() = nullptr;
void (*sAfterOutput)() = nullptr;

/* A dialog takes the terminal whole: the prompt goes away once for all of
 * it, and comes back when it is answered. */
struct WholeTerminal {
    void (*before)() = sBeforeOutput;
    void (*after)() = sAfterOutput;
    WholeTerminal()
    {
        if (before != nullptr)
            before();
        sBeforeOutput = sAfterOutput = nullptr;
    }
    ~WholeTerminal()
    {
        sBeforeOutput = before;
        sAfterOutput = after;
        if (after != nullptr)
            after();
    }
    WholeTerminal(const WholeTerminal&) = delete;
    WholeTerminal& operator=(const WholeTerminal&) = delete;
};

void WriteErr(const std::string& s)
{
    if (sBeforeOutput != nullptr)
        sBeforeOutput();
    struct After {
        ~After()
        {
            if (sAfterOutput != nullptr)
                sAfterOutput();
        }
    } after;
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(2, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

// The index i counts from 0, the button numbers from 1. Button 1 is there even without a title, so
// every dialog has at least one answer.
bool Shown(const UI_DialogSpec& dlg, int i)
{
    return i == 0 || (dlg.buttons[i] != nullptr && dlg.buttons[i][0] != 0);
}

} // namespace

std::string EscapeControls(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = uint8_t(text[i]);
        if (c == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) >= 0x80 &&
            uint8_t(text[i + 1]) <= 0x9F) {
            unsigned char c1 = uint8_t(text[++i]);
            out += "\\u00";
            out += kHex[c1 >> 4];
            out += kHex[c1 & 15];
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// Gives at least one line: an empty text is one empty line. CR LF counts as two breaks, with an
// empty line between them.
std::vector<std::string> SplitMessageLines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\r' || c == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(c);
    }
    return lines;
}

// Fills lines word by word, counting characters and not bytes. With width 10, "press the button"
// becomes "press the" and "button", as 9 + 1 + 6 is over 10. The width must be at least 1, or
// cutting a long word would make no progress.
std::vector<std::string> WrapLine(const std::string& line, size_t width)
{
    std::vector<std::string> out;
    std::string current;
    size_t pos = 0;
    // The <= gives an empty line one pass. After the last word pos is size + 1, which ends the
    // loop.
    while (pos <= line.size()) {
        size_t space = line.find(' ', pos);
        if (space == std::string::npos)
            space = line.size();
        std::string word = line.substr(pos, space - pos);
        pos = space + 1;
        /* A word longer than the line is cut where the line ends. */
        while (Width(word) > width) {
            // The words gathered so far go out before the pieces of the long word, which keeps the
            // text in order.
            if (!current.empty()) {
                out.push_back(current);
                current.clear();
            }
            // cut is a byte offset that moves by one whole character at a time, so a multi-byte
            // character is not split between two lines.
            size_t cut = 0, chars = 0;
            while (cut < word.size() && chars < width) {
                ++cut;
                while (cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80)
                    ++cut;
                ++chars;
            }
            out.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        // What is left of a cut word starts a new line here, and the words after it may still join
        // that line.
        if (current.empty())
            current = word;
        else if (Width(current) + 1 + Width(word) <= width)
            current += " " + word;
        else {
            out.push_back(current);
            current = word;
        }
    }
    out.push_back(current);
    return out;
}

// The table keeps this object's address as ctx, so the object must stay where it is while the
// table is in use. Standard error is tested once, here; EmitProgress relies on it to choose
// between redrawing a line and writing a new one.
TerminalUi::TerminalUi(bool interactive)
    : interactive_(interactive), stderrIsTerminal_(isatty(2) != 0)
{
    backend_.version = UI_BACKEND_VERSION;
    backend_.ctx = this;
    backend_.dialog = Dialog;
    backend_.beep = Beep;
    backend_.windowCount = WindowCount;
    backend_.windowAt = WindowAt;
    backend_.draw = Draw;
    backend_.menuCount = MenuCount;
    backend_.menuAt = MenuAt;
    backend_.menuItemText = MenuItemText;
    backend_.mouse = Mouse;
    backend_.chooseFile = ChooseFile;
    backend_.saveFile = SaveFile;
    backend_.doubleClickTime = DoubleClickTime;
}

// Writes out the answers no dialog has taken, buttons before files, each in the form of the call
// that sets it. The queues stay as they are.
std::vector<std::string> TerminalUi::UnusedAnswers() const
{
    std::vector<std::string> out;
    for (int16_t button : answers_)
        out.push_back("host.answer(" + std::to_string(button) + ")");
    for (const FileAnswer& a : fileAnswers_)
        out.push_back(a.cancel ? "host.answer_file(false)" : "host.answer_file(\"" + a.path + "\")");
    return out;
}

// The swap leaves alerts_ empty, so the next call gives only the messages of dialogs run since
// this one.
std::vector<std::string> TerminalUi::TakeAlerts()
{
    std::vector<std::string> out;
    out.swap(alerts_);
    return out;
}

// The new window goes to the front of the list, so index 0 in WindowAt is the front window. The
// returned reference stays the same when the order changes, unlike the index.
UI_WindowRef TerminalUi::AddWindow(const std::string& title, int16_t kind, int16_t width,
                                   int16_t height)
{
    UI_WindowInfo w{};
    w.ref = nextRef_++;
    w.kind = kind;
    std::string roman = ToMacRoman(title);
    // A title longer than the field is cut to fit and still ends with a zero.
    snprintf(w.title, sizeof w.title, "%s", roman.c_str());
    w.portTop = 0;
    w.portLeft = 0;
    w.portBottom = height;
    w.portRight = width;
    windows_.insert(windows_.begin(), w);
    return w.ref;
}

bool TerminalUi::BringWindowToFront(const std::string& title)
{
    std::string roman = ToMacRoman(title);
    for (size_t i = 0; i < windows_.size(); ++i)
        if (roman == windows_[i].title) {
            // The window is copied before the erase, which destroys the element in the list.
            UI_WindowInfo w = windows_[i];
            windows_.erase(windows_.begin() + long(i));
            windows_.insert(windows_.begin(), w);
            return true;
        }
    return false;
}

// Closes one window at most: of several with the same title, the one nearest the front.
bool TerminalUi::CloseWindow(const std::string& title)
{
    std::string roman = ToMacRoman(title);
    for (size_t i = 0; i < windows_.size(); ++i)
        if (roman == windows_[i].title) {
            windows_.erase(windows_.begin() + long(i));
            return true;
        }
    return false;
}

std::vector<std::string> TerminalUi::WindowTitles() const
{
    std::vector<std::string> out;
    for (const UI_WindowInfo& w : windows_)
        out.push_back(FromMacRoman(w.title));
    return out;
}

// An existing title gets the new items in place and keeps its id and position. When a limit is
// exceeded the result is false and the menus stay as they were.
bool TerminalUi::SetMenu(const std::string& title, const std::vector<std::string>& items)
{
    if (items.size() > kMaxMenuItems)
        return false;
    for (Menu& m : menus_)
        if (m.title == title) {
            m.items = items;
            return true;
        }
    if (menus_.size() >= kMaxMenus)
        return false;
    // The id is the position plus one, so the first menu has id 1 and its index 0.
    menus_.push_back(Menu{int16_t(menus_.size() + 1), title, items});
    return true;
}

// The pointer leads into menus_, so a later SetMenu may change or move what it points to.
const TerminalUi::Menu* TerminalUi::FindMenu(const std::string& title) const
{
    for (const Menu& m : menus_)
        if (m.title == title)
            return &m;
    return nullptr;
}

void SetOutputGuard(void (*before)(), void (*after)())
{
    sBeforeOutput = before;
    sAfterOutput = after;
}

void TerminalUi::Log(const std::string& line)
{
    EndProgressLine();
    WriteErr(EscapeControls(line) + "\n");
}

int16_t TerminalUi::Dialog(void* ctx, const UI_DialogSpec* dlg)
{
    return From(ctx)->RunDialog(*dlg);
}

// Silent when not interactive, so that a captured log holds no bell characters.
void TerminalUi::Beep(void* ctx, int16_t)
{
    if (From(ctx)->interactive_)
        WriteErr("\a");
}

int32_t TerminalUi::WindowCount(void* ctx)
{
    return int32_t(From(ctx)->windows_.size());
}

bool TerminalUi::WindowAt(void* ctx, int32_t index, UI_WindowInfo* out)
{
    TerminalUi* ui = From(ctx);
    // The sign is tested before the conversion to size_t, which would turn a negative index into a
    // huge one. On false, out is untouched.
    if (index < 0 || size_t(index) >= ui->windows_.size())
        return false;
    *out = ui->windows_[size_t(index)];
    return true;
}

void TerminalUi::Draw(void* ctx, UI_WindowRef w, UI_DrawOp op, const UI_Rect* rect,
                      const char* text)
{
    From(ctx)->DrawOp(w, op, *rect, text);
}

int32_t TerminalUi::MenuCount(void* ctx)
{
    return int32_t(From(ctx)->menus_.size());
}

bool TerminalUi::MenuAt(void* ctx, int32_t index, UI_MenuInfo* out)
{
    TerminalUi* ui = From(ctx);
    if (index < 0 || size_t(index) >= ui->menus_.size())
        return false;
    const Menu& m = ui->menus_[size_t(index)];
    out->menuID = m.id;
    out->itemCount = int16_t(m.items.size());
    snprintf(out->title, sizeof out->title, "%s", ToMacRoman(m.title).c_str());
    return true;
}

// The menu index counts from 0 but the item from 1, so item 1 reads m.items[0]. A text too long
// for size is cut and still ends with a zero.
bool TerminalUi::MenuItemText(void* ctx, int32_t menuIndex, int16_t item, char* out,
                              int32_t size)
{
    TerminalUi* ui = From(ctx);
    if (menuIndex < 0 || size_t(menuIndex) >= ui->menus_.size() || size <= 0)
        return false;
    const Menu& m = ui->menus_[size_t(menuIndex)];
    if (item < 1 || size_t(item) > m.items.size())
        return false;
    snprintf(out, size_t(size), "%s", ToMacRoman(m.items[size_t(item) - 1]).c_str());
    return true;
}

void TerminalUi::Mouse(void* ctx, int16_t* x, int16_t* y)
{
    *x = From(ctx)->mouseX_;
    *y = From(ctx)->mouseY_;
}

uint32_t TerminalUi::DoubleClickTime(void* ctx)
{
    return From(ctx)->doubleClickTicks_;
}

int16_t TerminalUi::RunDialog(const UI_DialogSpec& dlg)
{
    WholeTerminal whole;
    std::string message = FromMacRoman(dlg.message);
    alerts_.push_back(message);

    std::string buttons[3];
    for (int i = 0; i < 3; ++i)
        if (Shown(dlg, i))
            buttons[i] =
                EscapeControls(FromMacRoman(dlg.buttons[i] != nullptr ? dlg.buttons[i] : "OK"));

    /* The box: the kind word, the message wrapped, then the buttons as the
     * dialog places them, button 1 (the default) on the right. */
    std::vector<std::string> body;
    if (dlg.kindWord != nullptr && dlg.kindWord[0] != 0)
        body.push_back(EscapeControls(Upper(FromMacRoman(dlg.kindWord))));
    std::vector<std::string> lines = SplitMessageLines(message);
    while (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    for (const std::string& l : lines)
        for (const std::string& w : WrapLine(EscapeControls(l), kBoxWidth))
            body.push_back(w);
    std::string row;
    for (int i = 2; i >= 0; --i) {
        if (!Shown(dlg, i))
            continue;
        if (!row.empty())
            row += "  ";
        row += (i == 0 ? "[[" : "[") + std::to_string(i + 1) + " " + buttons[i] +
               (i == 0 ? "]]" : "]");
    }
    body.emplace_back();
    body.push_back(std::string(kBoxWidth > Width(row) ? kBoxWidth - Width(row) : 0, ' ') + row);

    std::string box = "+" + std::string(kBoxWidth + 2, '-') + "+\n";
    std::string out = box;
    for (const std::string& l : body)
        out += "| " + l + std::string(kBoxWidth > Width(l) ? kBoxWidth - Width(l) : 0, ' ') + " |\n";
    out += box;
    EndProgressLine();
    WriteErr(out + ExplainAlert(message));

    int16_t answer = 1;
    const char* how = "default button, no one to ask";
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
        how = "answer set by the solution";
        if (answer < 1 || answer > 3 || !Shown(dlg, answer - 1)) {
            Log("qern-host: the solution's answer " + std::to_string(answer) +
                " is not a button of this dialog; button 1 is pressed");
            answer = 1;
        }
    } else if (interactive_) {
        answer = AskAtTerminal(dlg, buttons);
        how = "at the terminal";
    }
    Log("qern-host: dialog answered with button " + std::to_string(answer) + " (" +
        buttons[answer - 1] + "), " + how);
    return answer;
}

/* Reads a line from the terminal: a button number, a button's title (any
 * case), or Enter for the default button; end of input presses the cancel
 * button. */
int16_t TerminalUi::AskAtTerminal(const UI_DialogSpec& dlg, const std::string buttons[3])
{
    // The cancel button counts only if its number is 1 to 3 and it is shown; otherwise end of
    // input presses button 1.
    int16_t cancel = dlg.cancelButton >= 1 && dlg.cancelButton <= 3 && Shown(dlg, dlg.cancelButton - 1)
                         ? dlg.cancelButton
                         : 1;
    for (;;) {
        std::string choices;
        for (int i = 0; i < 3; ++i)
            if (Shown(dlg, i))
                choices += (choices.empty() ? "" : ", ") + std::to_string(i + 1) + " " + buttons[i];
        WriteErr("Press a button (" + choices + "; Enter for " + buttons[0] + "): ");
        std::string line;
        bool eof = false;
        for (;;) {
            char c;
            // Reading one byte at a time takes nothing past the line end, so later input stays
            // there for whoever reads descriptor 0 next.
            ssize_t n = read(0, &c, 1);
            // An interrupted read is not retried, unlike a write in WriteErr: with nothing typed
            // yet, it presses the cancel button.
            if (n < 0 && errno == EINTR) {
                eof = true;
                break;
            }
            if (n <= 0) {
                eof = true;
                break;
            }
            if (c == '\n')
                break;
            // Bytes past 256 are dropped but still read up to the line end, so they do not turn
            // into the next answer.
            if (line.size() < 256)
                line.push_back(c);
        }
        // Text typed before the end of input is still tried as an answer.
        if (eof && line.empty()) {
            WriteErr("\n");
            return cancel;
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        while (!line.empty() && line.front() == ' ')
            line.erase(0, 1);
        if (line.empty())
            return 1;
        for (int i = 0; i < 3; ++i) {
            if (!Shown(dlg, i))
                continue;
            // Buttons are tried in order, so when two share a title, the lower number wins.
            if (line == std::to_string(i + 1) || Upper(line) == Upper(buttons[i]))
                return int16_t(i + 1);
        }
        WriteErr("No button \"" + line + "\" in this dialog.\n");
    }
}

int16_t TerminalUi::ChooseFile(void* ctx, const char* title, const char*, char* out, int32_t size)
{
    return From(ctx)->RunFileDialog(false, title, "", out, size);
}

int16_t TerminalUi::SaveFile(void* ctx, const char* title, const char*, const char* defaultName,
                             char* out, int32_t size)
{
    return From(ctx)->RunFileDialog(true, title, defaultName, out, size);
}

namespace {

/* An absolute path for a typed one: "~/" is the home folder, a relative path
 * starts in the current folder. */
std::string AbsolutePath(const std::string& typed)
{
    std::string p = typed;
    // Only the tilde is replaced and the slash stays: with HOME as /home/u, "~/a" becomes
    // "/home/u/a". A name such as "~b" counts as a relative path.
    if (p == "~" || p.rfind("~/", 0) == 0) {
        const char* home = getenv("HOME");
        p = std::string(home != nullptr ? home : "") + p.substr(1);
    }
    if (!p.empty() && p[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr)
            p = std::string(cwd) + "/" + p;
    }
    return p;
}

/* Why a path cannot be the answer: a file to read must exist; a file to
 * write needs an existing folder and must not be a folder. Empty when fine. */
std::string Unsuitable(bool save, const std::string& path)
{
    struct stat st;
    if (path.empty() || path.back() == '/')
        return "no file name";
    // stat follows symbolic links, so a link to a regular file will do, while a folder or a device
    // will not.
    if (!save)
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? "" : "no such file";
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "a folder";
    // For a file directly under the root, such as "/a", the part before the slash is empty and
    // stands for "/".
    std::string folder = path.substr(0, path.rfind('/'));
    if (folder.empty())
        folder = "/";
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "" : "no such folder";
}

/* File-name completion that adds nothing after a completed name: the line is
 * one path, spaces and all. */
char** CompletePathOnly(const char*, int, int)
{
    // Readline clears this setting before it calls a completion function, so it has to be set on
    // each call. The null result makes readline go on to its own file-name completion.
    rl_completion_suppress_append = 1;
    return nullptr;
}

} // namespace

int16_t TerminalUi::RunFileDialog(bool save, const char* title, const char* defaultName, char* out,
                                  int32_t size)
{
    WholeTerminal whole;
    std::string name = FromMacRoman(title);
    std::string proposed = FromMacRoman(defaultName);
    EndProgressLine();
    std::string path, how;
    bool chosen = false;
    if (!fileAnswers_.empty()) {
        FileAnswer a = fileAnswers_.front();
        fileAnswers_.pop_front();
        path = a.cancel ? "" : AbsolutePath(a.path);
        std::string why = a.cancel ? "" : Unsuitable(save, path);
        chosen = !a.cancel && why.empty();
        how = a.cancel ? "cancelled by the solution"
              : chosen ? "answered with " + path + " by the solution"
                       : "cancelled: the solution's answer " + path + " is " + why;
    } else if (interactive_) {
        FILE* saved = rl_outstream;
        rl_completion_func_t* savedCompletion = rl_attempted_completion_function;
        rl_outstream = stderr;
        rl_attempted_completion_function = CompletePathOnly;
        for (;;) {
            std::string prompt = name + (proposed.empty() ? "" : " [" + proposed + "]") +
                                 " (a path; Tab completes, an empty line cancels): ";
            char* line = readline(prompt.c_str());
            if (line == nullptr || line[0] == 0) {
                free(line);
                how = "cancelled at the terminal";
                break;
            }
            path = AbsolutePath(line);
            free(line);
            std::string why = Unsuitable(save, path);
            if (why.empty()) {
                chosen = true;
                how = "answered with " + path + " at the terminal";
                break;
            }
            WriteErr(EscapeControls(path + ": " + why) + "\n");
        }
        rl_outstream = saved;
        rl_attempted_completion_function = savedCompletion;
    } else {
        how = "cancelled, no one to ask";
    }
    if (chosen && path.size() + 1 > size_t(size)) {
        chosen = false;
        how = "cancelled: the path " + path + " is too long";
    }
    Log("qern-host: file dialog \"" + name + "\" " + how);
    if (!chosen)
        return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

// The window may be closed by the time its progress is shown; the title is then empty and
// EmitProgress leaves out the parentheses.
std::string TerminalUi::WindowTitle(UI_WindowRef w) const
{
    for (const UI_WindowInfo& info : windows_)
        if (info.ref == w)
            return FromMacRoman(info.title);
    return std::string();
}

/* The progress box is drawn as: invalidate, (erase), frame the box, the text,
 * and unless complete the bar: fill, then frame the bar around the fill. An
 * update is shown once its bar is framed, or at the next flush. */
void TerminalUi::DrawOp(UI_WindowRef w, UI_DrawOp op, const UI_Rect& rect, const char* text)
{
    switch (op) {
    case kUI_Invalidate:
        // An update whose bar was not framed, such as text alone, is still waiting here and is
        // shown before the new one clears it.
        if (progress_.pending)
            EmitProgress();
        progress_.pending = false;
        progress_.haveFill = false;
        progress_.text.clear();
        progress_.window = w;
        break;
    case kUI_DrawText:
        progress_.text = FromMacRoman(text);
        progress_.window = w;
        progress_.pending = true;
        break;
    case kUI_FillRect:
        progress_.fill = rect;
        progress_.haveFill = true;
        progress_.pending = true;
        break;
    case kUI_FrameRect:
        // The box's own frame comes before the fill, when haveFill is still false, and is passed
        // over. The frame that counts must reach around the fill, with one unit of slack on the
        // left.
        if (progress_.haveFill && rect.left <= progress_.fill.left + 1 &&
            rect.right >= progress_.fill.right) {
            int32_t width = int32_t(rect.right) - rect.left;
            // With a frame from 10 to 210 and a fill ending at 109, width is 200 and filled is 109
            // + 1 - 10 = 100, which gives 15 of 30 cells and 50%.
            int32_t filled = int32_t(progress_.fill.right) + 1 - rect.left;
            // Keeps filled between 0 and width, so shown stays within 0 to 30 and neither string
            // length below can be negative.
            filled = std::clamp(filled, 0, width > 0 ? width : 0);
            const int32_t cells = 30;
            int32_t shown = width > 0 ? filled * cells / width : 0;
            int32_t percent = width > 0 ? filled * 100 / width : 0;
            progress_.text += "  [" + std::string(size_t(shown), '#') +
                              std::string(size_t(cells - shown), '-') + "] " +
                              std::to_string(percent) + "%";
            EmitProgress();
        }
        break;
    case kUI_EraseRect:
        break;
    }
}

void TerminalUi::EmitProgress()
{
    progress_.pending = false;
    progress_.haveFill = false;
    if (progress_.text.empty() || progress_.text == progress_.lastShown)
        return;
    progress_.lastShown = progress_.text;
    std::string title = WindowTitle(progress_.window);
    std::string line = EscapeControls("progress" +
                                      (title.empty() ? std::string() : " (" + title + ")") +
                                      ": " + progress_.text);
    if (stderrIsTerminal_) {
        WriteErr("\r\033[K" + line);
        progressLineOpen_ = true;
    } else {
        WriteErr(line + "\n");
    }
}

// Shows an update that has no framed bar to trigger it, such as the text of a completed box. With
// nothing pending it does nothing.
void TerminalUi::FlushProgress()
{
    if (progress_.pending)
        EmitProgress();
}

// Clearing the flag makes a second call harmless, so dialogs can call it and then Log without
// leaving a blank line.
void TerminalUi::EndProgressLine()
{
    if (progressLineOpen_) {
        WriteErr("\n");
        progressLineOpen_ = false;
    }
}

} // namespace qern
