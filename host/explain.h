/*
 * explain.h: qern-host explain CODE: what an error code, a plume result or an
 * error text of the plug-in means and what to do about it. The host is built
 * with docs/errors.md inside it and answers from its tables.
 */
#ifndef QERN_HOST_EXPLAIN_H
#define QERN_HOST_EXPLAIN_H

#include <string>

namespace qern {

struct Explanation {
    std::string key;     /* the row's code or text, as the document writes it */
    std::string meaning;
    std::string todo;
};

/* The row for what (a code "-222", a result "ERROR 7 TRUE", an alert line
 * "Error: -43", a text or its first words); false when no row fits. */
bool Explain(const std::string& what, Explanation* out);

/* For an alert whose message holds an error code line ("Error: -222"): a
 * note for standard error with the code's meaning, "" for other alerts. */
std::string ExplainAlert(const std::string& message);

/* The explain command: prints the rows for each word; the exit status. */
int ExplainCommand(const std::string& what);

} // namespace qern

#endif
