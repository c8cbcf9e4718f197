/*
 * operation_names.cpp: the operation names of the loaded bundle and the
 * nearest names to a mistyped one.
 */
#include "operation_names.h"

#include <algorithm>
#include <fstream>

namespace qern {

// Keeps a bundle's operation names in memory and answers questions about them: which begin with or
// hold a typed string, whether one is present exactly, and which lie nearest to a mistyped one.
// Load fills the list and the loaded flag that the queries read, so it has to come first; before
// it the list is empty. The prefix, part and nearness queries fold letter case, while the exact
// check does not. IsUnknown judges a plug-in's answer, and UnknownNameHint turns the nearest names
// into one line of text.
const char kUnknownOperationText[] = "Function name does not match a supported function.";

namespace {

std::string Upper(const std::string& s)
{
    // Folds only a to z, whatever the locale, so the bytes of a multi-byte UTF-8 character pass
    // through unchanged.
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

} // namespace

/* Characters to insert, delete or replace to turn a into b. */
size_t EditDistance(const std::string& a, const std::string& b)
{
    // One row of the table is enough: before pass i, row[j] is the cost of turning the first i - 1
    // characters of a into the first j of b. For "AB" and "B" the row goes 0 1, then 1 1, then 2
    // 1, and the answer is 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, because it is the diagonal neighbour of the next
            // column.
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool OperationNames::Load(const std::string& bundle)
{
    names_.clear();
    std::ifstream in(bundle + "/Resources/Operations.txt");
    // Taken before the reading, which ends by setting the stream's failure bits; an empty file
    // thus counts as loaded.
    loaded_ = in.good();
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            names_.push_back(line);
    }
    return loaded_;
}

std::vector<std::string> OperationNames::Matching(const std::string& prefix) const
{
    std::string p = Upper(prefix);
    std::vector<std::string> out;
    for (const std::string& n : names_)
        if (Upper(n).compare(0, p.size(), p) == 0)
            out.push_back(n);
    return out;
}

std::vector<std::string> OperationNames::Containing(const std::string& part) const
{
    std::string p = Upper(part);
    std::vector<std::string> out;
    for (const std::string& n : names_)
        if (Upper(n).find(p) != std::string::npos)
            out.push_back(n);
    return out;
}

bool OperationNames::Contains(const std::string& name) const
{
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

bool OperationNames::IsUnknown(const std::string& name, const std::string& result) const
{
    if (result != kUnknownOperationText)
        return false;
    // Without a list the answer's text alone decides. With one, a listed operation that happens to
    // return this very text is not taken for unknown.
    return !loaded_ || !Contains(name);
}

std::vector<std::string> OperationNames::Nearest(const std::string& name, size_t max) const
{
    std::string wanted = Upper(name);
    if (wanted.empty())
        return {};
    /* A name that holds what was typed, or that differs from it in about a
     * third of its characters, is offered; a wild guess is not. */
    size_t limit = std::max<size_t>(2, wanted.size() / 3);
    struct Candidate {
        size_t score;
        size_t order;
        const std::string* name;
    };
    std::vector<Candidate> found;
    for (size_t i = 0; i < names_.size(); ++i) {
        std::string n = Upper(names_[i]);
        size_t score;
        if (n == wanted)
            score = 0;
        else if (n.find(wanted) != std::string::npos || wanted.find(n) != std::string::npos)
            score = 1;
        else
            score = 1 + EditDistance(wanted, n);
        // Score is one more than the distance, so limit + 1 admits up to limit changes: a
        // six-character name allows two, a twelve-character name four.
        if (score <= limit + 1)
            found.push_back({score, i, &names_[i]});
    }
    // std::sort does not keep equal elements in order, so the table position breaks ties.
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.score != b.score ? a.score < b.score : a.order < b.order;
    });
    std::vector<std::string> out;
    for (size_t i = 0; i < found.size() && out.size() < max; ++i) {
        /* Only the letter case wrong: that name and no other. */
        if (found[0].score == 0 && found[i].score != 0)
            break;
        out.push_back(*found[i].name);
    }
    return out;
}

std::string UnknownNameHint(const OperationNames& names, const std::string& name,
                            const std::string& listHow)
{
    std::string line = "qern-host: the plug-in has no operation \"" + name + "\"";
    std::vector<std::string> near = names.Nearest(name);
    if (!near.empty()) {
        line += "; did you mean ";
        for (size_t i = 0; i < near.size(); ++i)
            line += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + near[i];
        line += "?";
    }
    if (names.known())
        line += " (" + listHow + " lists them all)";
    return line;
}

} // namespace qern
