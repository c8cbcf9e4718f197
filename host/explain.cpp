/*
 * explain.cpp: the rows of docs/errors.md, read from the copy built into the
 * host, and the lookup of a code or a text among them.
 */
#include "explain.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "errors_document.h" /* kErrorsDocument: docs/errors.md, made by the build */

namespace qern {

namespace {

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(tolower((unsigned char)c));
    return s;
}

/* The cells of a table line "| a | b \| c | d |": "\|" is a bar inside a cell. */
std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (line[i] == '|') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

struct Row {
    Explanation e;
    bool code; /* a numeric code: matched whole, never by its first characters */
};

const std::vector<Row>& Rows()
{
    static std::vector<Row> rows;
    if (!rows.empty())
        return rows;
    std::string doc = kErrorsDocument;
    size_t at = 0;
    while (at < doc.size()) {
        size_t end = doc.find('\n', at);
        if (end == std::string::npos)
            end = doc.size();
        std::string line = doc.substr(at, end - at);
        at = end + 1;
        if (line.rfind("| ", 0) != 0)
            continue;
        std::vector<std::string> c = Cells(line);
        if (c.size() != 3 || c[0] == "Code" || c[0] == "Text")
            continue;
        char* stop = nullptr;
        strtol(c[0].c_str(), &stop, 10);
        bool numeric = !c[0].empty() && *stop == 0;
        rows.push_back({{c[0], c[1], c[2]}, numeric});
    }
    return rows;
}

/* "Error: -43" and "Error -43" (an alert's line) are the code; "ERROR 7 TRUE"
 * is "ERROR 7"; "Error 5: Unable to delete file: x" is that row, N for 5. */
std::string Normalise(const std::string& what)
{
    std::string w = Trim(what);
    for (const char* prefix : {"Error: ", "Error "}) {
        std::string p = prefix;
        if (w.compare(0, p.size(), p) == 0) {
            std::string rest = w.substr(p.size());
            char* stop = nullptr;
            strtol(rest.c_str(), &stop, 10);
            if (stop != rest.c_str() && *stop == 0)
                return rest;
            if (stop != rest.c_str() && *stop == ':')
                return "Error N" + std::string(stop);
        }
    }
    if (w.compare(0, 6, "ERROR ") == 0) {
        size_t space = w.find(' ', 6);
        std::string flag = space == std::string::npos ? "" : w.substr(space + 1);
        if (flag.empty() || flag == "TRUE" || flag == "FALSE")
            return w.substr(0, space);
    }
    return w;
}

} // namespace

bool Explain(const std::string& what, Explanation* out)
{
    std::string w = Normalise(what);
    if (w.empty())
        return false;
    std::string lw = Lower(w);
    const Row* best = nullptr;
    for (const Row& r : Rows()) {
        std::string key = Lower(r.e.key);
        bool fits = r.code ? key == lw
                           : key == lw || (lw.size() > key.size() && lw.compare(0, key.size(), key) == 0 &&
                                           key.size() >= 6) ||
                                 (lw.size() >= 6 && key.compare(0, lw.size(), lw) == 0);
        /* The longest key that fits: "Error writing to file:" over "Error". */
        if (fits && (best == nullptr || r.e.key.size() > best->e.key.size() || key == lw))
            best = &r;
        if (fits && key == lw)
            break;
    }
    if (best == nullptr)
        return false;
    *out = best->e;
    return true;
}

std::string ExplainAlert(const std::string& message)
{
    size_t at = 0;
    while (at < message.size()) {
        size_t end = message.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = message.size();
        std::string line = Trim(message.substr(at, end - at));
        at = end + 1;
        Explanation e;
        if (line.compare(0, 7, "Error: ") == 0 && line.size() > 7 &&
            (isdigit((unsigned char)line[7]) || line[7] == '-') && Explain(line, &e))
            return "qern-host: " + line + ": " + e.meaning + " (qern-host explain " + e.key + ")\n";
    }
    return "";
}

int ExplainCommand(const std::string& what)
{
    Explanation e;
    if (!Explain(what, &e)) {
        fprintf(stderr,
                "qern-host: \"%s\" is no error code or error text of the plug-in "
                "(share/doc/qern/errors.md lists them)\n",
                what.c_str());
        return 1;
    }
    printf("%s\n  %s\n  What to do: %s\n", e.key.c_str(), e.meaning.c_str(), e.todo.c_str());
    return fflush(stdout) == 0 ? 0 : 1;
}

} // namespace qern
