/*
 * session.h: the qern-host session: lines of calls and commands read from
 * standard input, with line editing, completion and history on a terminal;
 * and the printing of results it shares with the one-shot commands.
 */
#ifndef QERN_HOST_SESSION_H
#define QERN_HOST_SESSION_H

#include <string>

#include "operation_names.h"

namespace qern {

class Host;
class Solution;

/* The names the loaded plug-in answers: for :names, completion and hints. */
extern OperationNames sNames;

/* Writes a result; false when standard output would not take it (a closed
 * pipe, a full disk), which the caller reports. */
bool WriteResult(const std::string& bytes);
/* Writes lines; the first failure is told on standard error, and then
 * OutputFailed() is true. */
void PrintLines(const std::string& lines);
void PrintResult(const std::string& text);
bool OutputFailed();
/* The operations that begin with prefix (else hold it), one a line; false
 * when none does (told on standard error) or the bundle lists none. */
bool ListNames(Host* host, const std::string& prefix);
std::string Utf16ToUtf8(const std::u16string& units);

/* Reads lines from standard input until its end, :quit, an exit the
 * solution asked for, or a signal; returns the exit status. */
int RunSession(Host* host, Solution* solution, bool interactive);

/* Around a script run from the background (an event, not a line typed): at
 * the prompt, the prompt and the line being typed go away while it runs. */
void BackgroundOutput(bool begins);

/* main.cpp: Ctrl-C at the prompt forgets the signals counted so far. */
void ForgetSignals();

} // namespace qern

#endif
