/*
 * session_text.h: texts as a person types and reads them: the escapes of
 * session lines, results with their carriage returns as line ends, and the
 * place of the session history.
 */
#ifndef QERN_HOST_SESSION_TEXT_H
#define QERN_HOST_SESSION_TEXT_H

#include <string>

namespace qern {

/* Decodes the escapes of a session parameter (UTF-8): \r, \n, \t, \\ and
 * \xNN (NN two hex digits: the character of Mac OS Roman code NN). A
 * backslash before anything else stays as it is. */
std::string DecodeEscapes(const std::string& text);

/* A result (UTF-8) as lines for a terminal or a pipe: CR LF and a lone CR
 * become a line feed, and a line feed ends the text unless it already ends
 * with one. An empty result is one empty line. */
std::string ResultAsLines(const std::string& text);

/* The session history file: $XDG_DATA_HOME/qern/history, else
 * $HOME/.local/share/qern/history; "" when neither is set. */
std::string HistoryFile();

} // namespace qern

#endif
