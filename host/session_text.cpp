/*
 * session_text.cpp: escapes, result lines and the history's place.
 */
#include "session_text.h"

#include <cstdlib>

#include "services.h"

namespace qern {

namespace {

// Turns typed session lines into parameter text, results into terminal lines, and environment
// settings into the history path; the three jobs share no state. A hex digit is read as its value
// or -1, which lets the decoder test both digits of \xNN before it consumes them.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string DecodeEscapes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash that ends the text has nothing to escape and is kept. This test also makes
        // text[i + 1] below a valid index.
        if (c != '\\' || i + 1 >= text.size()) {
            out.push_back(c);
            continue;
        }
        char next = text[i + 1];
        if (next == 'r' || next == 'n' || next == 't' || next == '\\') {
            out.push_back(next == 'r' ? '\r' : next == 'n' ? '\n' : next == 't' ? '\t' : '\\');
            ++i;
        } else if (next == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 &&
                   HexDigit(text[i + 3]) >= 0) {
            // One Mac OS Roman byte can become several UTF-8 bytes: \x8A gives 8 * 16 + 10 = 138,
            // which is ä, two bytes in UTF-8.
            char byte = char(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            out += TextToUtf8(MacRomanToText(std::string(1, byte)));
            i += 3;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string ResultAsLines(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    if (out.empty() || out.back() != '\n')
        out.push_back('\n');
    return out;
}

std::string HistoryFile()
{
    const char* data = getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over, and HOME is tried instead.
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/qern/history";
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != 0)
        return std::string(home) + "/.local/share/qern/history";
    return "";
}

} // namespace qern
