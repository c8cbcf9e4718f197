/*
 * lua_solution.h: database solutions written in Lua. A solution file runs
 * with the globals QERN_External, QERN_Version and the table host (see
 * README.md in this folder); the host scripts it defines are run by do-script
 * events and menu picks.
 *
 * The bindings convert and call: expected failures return nil and a message,
 * only misuse raises a Lua error. Nothing with a destructor lives in a binding
 * across a Lua error, and no C++ exception leaves one.
 */
#ifndef QERN_HOST_LUA_SOLUTION_H
#define QERN_HOST_LUA_SOLUTION_H

#include <string>
#include <vector>

struct lua_State;

namespace qern {

class Host;

class Solution {
public:
    explicit Solution(Host* host);
    ~Solution();
    Solution(const Solution&) = delete;
    Solution& operator=(const Solution&) = delete;

    /* False when the Lua state could not be created. */
    bool ok() const { return L_ != nullptr; }
    lua_State* mainThread() const { return L_; }

    /* Runs the file as the solution's main chunk; the global arg holds the
     * file's path at 0 and args from 1. False with *error (one line) when the
     * file cannot be read, does not compile, or raises an error. os.exit in
     * the solution ends the run early: true, with the host's exit requested. */
    bool RunFile(const std::string& path, const std::vector<std::string>& args, std::string* error);

    /* Runs the host script name with its name as argument. False when the
     * solution defines no such script; a Lua error in it is reported on
     * standard error and counts as run. */
    bool RunScript(const std::string& name);

    /* From a signal handler: makes the running Lua code stop with an error. */
    static void Interrupt();

    /* The binding's scratch space: results are staged here, so that no local
     * with a destructor is alive when Lua raises an error. */
    Host* host;
    std::string scratch;
    std::u32string result; /* a call's result, its storage kept between calls */
    std::string error;
    std::vector<std::string> staged;

private:
    lua_State* L_ = nullptr;
};

} // namespace qern

#endif
