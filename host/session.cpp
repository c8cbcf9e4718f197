/*
 * session.cpp: the qern-host session, a line at a time from standard input.
 */
#include "session.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <readline/history.h>
#include <readline/readline.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "command_line.h"
#include "host.h"
#include "lua_solution.h"
#include "platform/bus.h"
#include "session_text.h"

namespace qern {

OperationNames sNames;

std::string Utf16ToUtf8(const std::u16string& units)
{
    std::u32string text;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            ++i;
        }
        text.push_back(c);
    }
    return TextToUtf8(text);
}

namespace {

bool sOutputFailed = false;

} // namespace

bool OutputFailed()
{
    return sOutputFailed;
}

/* Writes a result; false when standard output would not take it (a closed
 * pipe, a full disk), which the caller reports. */
bool WriteResult(const std::string& bytes)
{
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    return fflush(stdout) == 0 && ferror(stdout) == 0;
}


void PrintLines(const std::string& lines)
{
    if (!WriteResult(lines) && !sOutputFailed) {
        sOutputFailed = true;
        fprintf(stderr, "qern-host: cannot write to standard output: %s\n", strerror(errno));
    }
}

void PrintResult(const std::string& text)
{
    PrintLines(ResultAsLines(text));
}

namespace {

struct Session {
    Host* host;
    Solution* solution;
    bool interactive;
    bool quit = false;
    std::string partial; /* a line being read without readline */
    size_t scanned = 0;  /* bytes of partial known to hold no line break */
};

Session* sSession = nullptr;

const char* const kSessionCommands[] = {":version", ":names", ":idle", ":run", ":windows",
                                        ":help", ":quit", nullptr};

void SessionHelp()
{
    fputs("NAME|PARAM or NAME PARAM   calls QERN_External(NAME; PARAM); in PARAM \\r, \\n,\n"
          "                           \\t and \\\\ stand for CR, LF, tab and a backslash,\n"
          "                           \\xNN for the Mac OS Roman character of code NN\n"
          ":version                   QERN_Version()\n"
          ":names [PREFIX]            the operations the plug-in answers (Tab completes)\n"
          ":idle [N]                  N idle calls (default 1)\n"
          ":run FILE.lua [ARG...]     runs a solution file in this session\n"
          ":windows                   the window list, front first\n"
          ":help                      this text\n"
          "# ...                      a comment\n"
          ":quit                      ends the session (so does end of input)\n"
          "A result's lines are shown as lines; an empty result as (empty) on a terminal.\n",
          stdout);
    fflush(stdout);
}

} // namespace

bool ListNames(Host* host, const std::string& prefix)
{
    if (!sNames.known()) {
        host->ui.Log("qern-host: the plug-in bundle " + host->services.Bundle() +
                     " lists no operations (Resources/Operations.txt)");
        return false;
    }
    /* Those that begin so; when none does, those that hold the text. */
    std::vector<std::string> names = sNames.Matching(prefix);
    if (names.empty())
        names = sNames.Containing(prefix);
    if (names.empty())
        host->ui.Log("qern-host: no operation name holds \"" + prefix + "\"");
    std::string text;
    for (const std::string& n : names)
        text += n + "\n";
    if (!text.empty())
        PrintLines(text);
    return !names.empty();
}

namespace {

std::vector<std::string> Words(const std::string& s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ')
            ++j;
        if (j > i)
            out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

void SessionLine(Session* s, std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return;
    line.erase(0, first);
    if (line[0] == '#')
        return; /* a comment */
    if (line[0] == ':') {
        std::vector<std::string> w = Words(line.substr(1));
        std::string cmd = w.empty() ? "" : w[0];
        if (cmd == "quit" || cmd == "exit" || cmd == "q") {
            s->quit = true;
        } else if (cmd == "help" || cmd == "?") {
            SessionHelp();
        } else if (cmd == "version") {
            std::u32string r;
            if (s->host->CallVersion(&r) == 0)
                PrintResult(TextToUtf8(r));
            else
                s->host->ui.Log("qern-host: QERN_Version is not registered");
        } else if (cmd == "names") {
            ListNames(s->host, w.size() > 1 ? w[1] : "");
        } else if (cmd == "idle") {
            int64_t n = 1;
            if (w.size() > 1 && !ParseInteger(w[1], 0, 10000000, &n))
                s->host->ui.Log("qern-host: :idle takes a number of idle calls (0 to 10000000)");
            else
                s->host->Idle(n);
        } else if (cmd == "run") {
            if (w.size() < 2) {
                s->host->ui.Log("qern-host: :run needs a solution file");
            } else {
                std::string error;
                if (!s->solution->RunFile(w[1], std::vector<std::string>(w.begin() + 2, w.end()),
                                          &error))
                    s->host->ui.Log("qern-host: " + error);
            }
        } else if (cmd == "windows") {
            std::vector<std::string> titles = s->host->ui.WindowTitles();
            if (titles.empty())
                PrintLines("(no windows)\n");
            for (const std::string& t : titles)
                PrintResult(t);
        } else {
            s->host->ui.Log("qern-host: unknown session command :" + LoggedName(cmd) +
                            " (:help lists them)");
        }
        return;
    }
    size_t cut = line.find_first_of(" |");
    std::string name = line.substr(0, cut);
    std::string param = cut == std::string::npos ? "" : DecodeEscapes(line.substr(cut + 1));
    std::u32string result;
    FMX_Err err = s->host->CallExternal(name, param, &result);
    if (err == 1) {
        s->host->ui.Log("qern-host: QERN_External is not registered");
        return;
    }
    std::string text = TextToUtf8(result);
    if (text.empty() && isatty(1))
        PrintLines("\x1b[2m(empty)\x1b[0m\n");
    else
        PrintResult(text);
    if (sNames.IsUnknown(name, text))
        s->host->ui.Log(UnknownNameHint(sNames, name, ":names"));
}

/* Tab completion: operation names and session commands as the first word,
 * file names after :run, nothing inside a parameter. */
std::vector<std::string> sCompletions;

char* NextCompletion(const char* text, int state)
{
    static size_t next = 0;
    if (state == 0) {
        next = 0;
        sCompletions.clear();
        std::string t = text;
        if (!t.empty() && t[0] == ':') {
            for (const char* const* c = kSessionCommands; *c != nullptr; ++c)
                if (std::string(*c).compare(0, t.size(), t) == 0)
                    sCompletions.push_back(*c);
        } else {
            sCompletions = sNames.Matching(t);
        }
    }
    if (next >= sCompletions.size())
        return nullptr;
    return strdup(sCompletions[next++].c_str());
}

char** CompleteSessionLine(const char* text, int start, int)
{
    rl_attempted_completion_over = 1;
    std::string before(rl_line_buffer, size_t(start));
    if (before.find_first_not_of(" \t") == std::string::npos)
        return rl_completion_matches(text, NextCompletion);
    std::vector<std::string> w = Words(before);
    if (!w.empty() && w[0] == ":run")
        rl_attempted_completion_over = 0; /* readline's own file names */
    return nullptr;
}

/* The prompt and the line being typed, taken away while the host writes a
 * note from the background (an event, a script) and put back after. Only
 * while the session waits at its prompt: inside a line's call readline shows
 * no prompt. */
bool sAtPrompt = false;
char* sHiddenLine = nullptr;
int sHiddenPoint = 0;
int sHidden = 0; /* hidings not yet ended: a script's output holds notes' */

void HidePrompt()
{
    if (!sAtPrompt || sHidden++ > 0)
        return;
    sHiddenPoint = rl_point;
    sHiddenLine = rl_copy_text(0, rl_end);
    rl_save_prompt();
    rl_replace_line("", 0);
    rl_redisplay();
    /* The terminal as the host's own reading wants it (a dialog's answer
     * ends with Enter as a line end), not in readline's raw mode. */
    if (rl_deprep_term_function != nullptr)
        (*rl_deprep_term_function)();
}

void ShowPrompt()
{
    if (sHidden == 0 || --sHidden > 0 || sHiddenLine == nullptr)
        return;
    if (rl_prep_term_function != nullptr)
        (*rl_prep_term_function)(1);
    rl_restore_prompt();
    rl_replace_line(sHiddenLine, 0);
    rl_point = sHiddenPoint;
    free(sHiddenLine);
    sHiddenLine = nullptr;
    rl_forced_update_display();
}

void OnReadlineLine(char* line)
{
    sAtPrompt = false;
    if (line == nullptr) {
        sSession->quit = true;
        rl_callback_handler_remove();
        fputc('\n', stdout);
        return;
    }
    if (line[0] != 0) {
        /* A line typed again moves to the end: each is kept once. */
        for (int i = history_length - 1; i >= 0; --i) {
            HIST_ENTRY* old = history_get(history_base + i);
            if (old != nullptr && strcmp(old->line, line) == 0)
                free_history_entry(remove_history(i));
        }
        add_history(line);
    }
    std::string text = line;
    free(line);
    SessionLine(sSession, text);
    if (sSession->host->exitRequested())
        sSession->quit = true;
    if (sSession->quit)
        rl_callback_handler_remove(); /* no prompt after the last line */
}

void OnStdinReadable()
{
    if (sSession->interactive) {
        rl_callback_read_char();
        sAtPrompt = !sSession->quit;
        return;
    }
    char buf[4096];
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
        return;
    if (n <= 0) {
        if (!sSession->partial.empty())
            SessionLine(sSession, sSession->partial);
        sSession->partial.clear();
        sSession->quit = true;
        return;
    }
    sSession->partial.append(buf, size_t(n));
    /* Each byte is looked at once however long the line: the search goes on
     * where the last one ended, and the lines taken are erased in one go. */
    std::string& partial = sSession->partial;
    size_t start = 0, nl;
    while (!sSession->quit && (nl = partial.find('\n', std::max(start, sSession->scanned))) !=
                                  std::string::npos) {
        std::string line = partial.substr(start, nl - start);
        start = nl + 1;
        SessionLine(sSession, line);
        if (sSession->host->exitRequested())
            sSession->quit = true;
    }
    partial.erase(0, start);
    sSession->scanned = partial.size();
}

/* The history of interactive sessions, kept between them in the user's data
 * folder (created for this user only). */
const int kHistoryLines = 1000;

std::string LoadHistory()
{
    std::string file = HistoryFile();
    if (file.empty())
        return "";
    stifle_history(kHistoryLines);
    read_history(file.c_str()); /* none yet is fine */
    return file;
}

void SaveHistory(Host* host, const std::string& file)
{
    if (file.empty())
        return;
    /* Make the folders on the way, as mkdir -p does. */
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
        mkdir(file.substr(0, slash).c_str(), 0700);
    int err = write_history(file.c_str());
    if (err != 0) {
        host->ui.Log("qern-host: cannot keep the session history in " + file + ": " + strerror(err));
        return;
    }
    chmod(file.c_str(), 0600); /* what this user typed is for this user */
    history_truncate_file(file.c_str(), kHistoryLines);
}

} // namespace

void BackgroundOutput(bool begins)
{
    if (begins)
        HidePrompt();
    else
        ShowPrompt();
}

int RunSession(Host* host, Solution* solution, bool interactive)
{
    Session s{host, solution, interactive, false, std::string(), 0};
    sSession = &s;
    std::string historyFile;
    if (interactive) {
        std::u16string name = host->services.GetString(128, 256, u'\0');
        fprintf(stdout, "%s in qern-host (signature %s, bus %s). Type :help for help.\n",
                Utf16ToUtf8(name).c_str(), SignatureText(host->signature).c_str(), BUS_Address());
        fflush(stdout);
        historyFile = LoadHistory();
        rl_catch_signals = 0;
        rl_attempted_completion_function = CompleteSessionLine;
        rl_callback_handler_install("qern> ", OnReadlineLine);
        sAtPrompt = true;
        SetOutputGuard(HidePrompt, ShowPrompt);
    }
    while (!s.quit && !host->exitRequested()) {
        host->Wait(INFINITY, 0, OnStdinReadable, &s.quit);
        if (Host::interrupted) {
            if (!interactive)
                break;
            /* Ctrl-C at the prompt forgets the line being typed. */
            Host::interrupted = 0;
            ForgetSignals();
            rl_free_line_state();
            rl_replace_line("", 0);
            fputc('\n', stdout);
            rl_on_new_line();
            rl_redisplay();
        }
    }
    sAtPrompt = false;
    SetOutputGuard(nullptr, nullptr);
    if (interactive && !s.quit)
        rl_callback_handler_remove();
    if (interactive)
        SaveHistory(host, historyFile);
    sSession = nullptr;
    if (host->exitRequested())
        return host->exitStatus();
    return Host::interrupted || sOutputFailed ? kExitFailure : kExitOk;
}

} // namespace qern
