/*
 * operation_names.h: the names of the operations the loaded plug-in answers,
 * for :names, Tab completion and the hint after an unknown name.
 *
 * The build writes them, one a line in the order of the dispatch table, into
 * the bundle as Resources/Operations.txt; a bundle without that file simply
 * lists no names, and an unknown name is then recognised by the plug-in's
 * own answer.
 */
#ifndef QERN_HOST_OPERATION_NAMES_H
#define QERN_HOST_OPERATION_NAMES_H

#include <string>
#include <vector>

namespace qern {

/* The plug-in's answer to a name it does not know. */
extern const char kUnknownOperationText[];

class OperationNames {
public:
    /* Reads BUNDLE/Resources/Operations.txt; false when there is none. */
    bool Load(const std::string& bundle);
    bool known() const { return loaded_; }
    const std::vector<std::string>& all() const { return names_; }

    /* The names that begin with prefix, letter case aside, in table order. */
    std::vector<std::string> Matching(const std::string& prefix) const;
    /* The names that hold part anywhere, letter case aside, in table order. */
    std::vector<std::string> Containing(const std::string& part) const;
    bool Contains(const std::string& name) const;
    /* Whether a call of name answered with result (UTF-8) met no operation. */
    bool IsUnknown(const std::string& name, const std::string& result) const;
    /* Up to max names nearest to name: letter case aside, those that hold it
     * or begin alike first, then by the fewest characters to change. */
    std::vector<std::string> Nearest(const std::string& name, size_t max = 3) const;

private:
    bool loaded_ = false;
    std::vector<std::string> names_;
};

/* Characters to insert, delete or replace to turn a into b. */
size_t EditDistance(const std::string& a, const std::string& b);

/* The line for standard error after an unknown name. */
std::string UnknownNameHint(const OperationNames& names, const std::string& name,
                            const std::string& listHow);

} // namespace qern

#endif
