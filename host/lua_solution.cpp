/*
 * lua_solution.cpp: the Lua bindings of qern-host (see lua_solution.h).
 *
 * Every binding first checks its arguments (which may raise), then does its
 * C++ work inside Guard, staging what it returns in the Solution, and only
 * then pushes results. Guard turns a C++ exception into a message, raised as
 * a Lua error after the C++ frames are gone.
 */
#include "lua_solution.h"
#include "unknown_operations.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <lua.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host.h"
#include "operation_names.h"

namespace qern {

namespace {

const char kScriptsKey[] = "qern.scripts";
lua_State* volatile sRunning = nullptr; /* for the interrupt hook */

Solution* SolutionOf(lua_State* L)
{
    return static_cast<Solution*>(lua_touserdata(L, lua_upvalueindex(1)));
}

template <typename Work>
bool Guard(Solution* s, Work&& work)
{
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        s->error = "out of memory";
    } catch (const std::exception& e) {
        s->error = e.what();
    } catch (...) {
        s->error = "unexpected failure in the host";
    }
    return false;
}

int RaiseStaged(lua_State* L, Solution* s)
{
    lua_pushlstring(L, s->error.data(), s->error.size());
    return lua_error(L);
}

/* Pushes a Mac OS Roman text from the toolbox as UTF-8, staged in scratch. */
void PushMacRoman(lua_State* L, Solution* s, const char* roman)
{
    if (!Guard(s, [&] { s->scratch = TextToUtf8(MacRomanToText(roman)); }))
        RaiseStaged(L, s);
    lua_pushlstring(L, s->scratch.data(), s->scratch.size());
}

int PushFailure(lua_State* L, const char* message)
{
    lua_pushnil(L);
    lua_pushstring(L, message);
    return 2;
}

/* QERN_External(name, param) -> result text */
int l_QERN_External(lua_State* L)
{
    Solution* s = SolutionOf(L);
    size_t nameLen = 0, paramLen = 0;
    const char* name = luaL_checklstring(L, 1, &nameLen);
    const char* param = luaL_optlstring(L, 2, "", &paramLen);
    FMX_Err err = 0;
    if (!Guard(s, [&] {
            err = s->host->CallExternal(std::string_view(name, nameLen),
                                        std::string_view(param, paramLen), &s->result);
            TextToUtf8(s->result, &s->scratch);
            /* Only a result as long as the unknown-operation text can be it. */
            static const size_t unknownLength = strlen(kUnknownOperationText);
            if (s->scratch.size() == unknownLength)
                NoteUnknownOperation(s->host, std::string_view(name, nameLen), s->scratch);
        }))
        return RaiseStaged(L, s);
    if (err == 1)
        return PushFailure(L, "QERN_External is not registered: the plug-in did not start");
    if (err != 0) {
        lua_pushnil(L);
        lua_pushfstring(L, "QERN_External returned host error %d", int(err));
        return 2;
    }
    lua_pushlstring(L, s->scratch.data(), s->scratch.size());
    return 1;
}

/* QERN_Version() -> version text */
int l_QERN_Version(lua_State* L)
{
    Solution* s = SolutionOf(L);
    FMX_Err err = 0;
    if (!Guard(s, [&] {
            std::u32string result;
            err = s->host->CallVersion(&result);
            s->scratch = TextToUtf8(result);
        }))
        return RaiseStaged(L, s);
    if (err == 1)
        return PushFailure(L, "QERN_Version is not registered: the plug-in did not start");
    lua_pushlstring(L, s->scratch.data(), s->scratch.size());
    return 1;
}

/* Where the line from at ends in text (len bytes): its CR or LF, or len.
 * Sixteen bytes at a time while they lie inside the text. */
size_t LineEnd(const char* text, size_t at, size_t len)
{
    size_t i = at;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= len; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        int ends = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (ends != 0)
            return i + size_t(__builtin_ctz(unsigned(ends)));
    }
#endif
    while (i < len && text[i] != '\r' && text[i] != '\n')
        ++i;
    return i;
}

/* The iterator of host.lines: upvalue 1 holds the text, upvalue 2 where
 * its next line starts. */
int LinesNext(lua_State* L)
{
    size_t len = 0;
    const char* text = lua_tolstring(L, lua_upvalueindex(1), &len);
    size_t at = size_t(lua_tointeger(L, lua_upvalueindex(2)));
    if (at >= len)
        return 0;
    size_t end = LineEnd(text, at, len);
    size_t next = end;
    if (next < len)
        next += text[next] == '\r' && next + 1 < len && text[next + 1] == '\n' ? 2 : 1;
    lua_pushinteger(L, lua_Integer(next));
    lua_replace(L, lua_upvalueindex(2));
    lua_pushlstring(L, text + at, end - at);
    return 1;
}

/* host.lines(text) -> an iterator over the lines of text, which end at a CR,
 * an LF or a CR LF; a last line end gives no empty line after it. */
int l_lines(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TSTRING);
    lua_settop(L, 1);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, LinesNext, 2);
    return 1;
}

/* host.script(name, fn): defines the host script name. */
int l_script(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_getfield(L, LUA_REGISTRYINDEX, kScriptsKey);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_rawset(L, -3);
    return 0;
}

/* host.idle([n]): n idle calls now (default 1). */
int l_idle(lua_State* L)
{
    Solution* s = SolutionOf(L);
    lua_Integer n = luaL_optinteger(L, 1, 1);
    luaL_argcheck(L, n >= 0 && n <= 10000000, 1, "the number of idle calls must be 0 to 10000000");
    if (!Guard(s, [&] { s->host->Idle(int64_t(n)); }))
        return RaiseStaged(L, s);
    return 0;
}

/* host.idles() -> n: the idle calls the host has made so far. */
int l_idles(lua_State* L)
{
    lua_pushinteger(L, lua_Integer(SolutionOf(L)->host->idleCalls()));
    return 1;
}

/* Pushes the staged texts as a list; the texts were copied before any Lua call
 * that could raise. */
int PushStaged(lua_State* L, Solution* s)
{
    lua_createtable(L, int(s->staged.size()), 0);
    for (size_t i = 0; i < s->staged.size(); ++i) {
        lua_pushlstring(L, s->staged[i].data(), s->staged[i].size());
        lua_rawseti(L, -2, lua_Integer(i + 1));
    }
    return 1;
}

/* host.alerts() -> { texts of the dialogs shown since the last call } */
int l_alerts(lua_State* L)
{
    Solution* s = SolutionOf(L);
    if (!Guard(s, [&] { s->staged = s->host->ui.TakeAlerts(); }))
        return RaiseStaged(L, s);
    return PushStaged(L, s);
}

/* host.answer(button, ...): the buttons the next dialogs return, in order. */
int l_answer(lua_State* L)
{
    Solution* s = SolutionOf(L);
    int n = lua_gettop(L);
    luaL_argcheck(L, n >= 1, 1, "a button number (1, 2 or 3) expected");
    for (int i = 1; i <= n; ++i) {
        lua_Integer b = luaL_checkinteger(L, i);
        luaL_argcheck(L, b >= 1 && b <= 3, i, "a button number must be 1, 2 or 3");
    }
    if (!Guard(s, [&] {
            for (int i = 1; i <= n; ++i)
                s->host->ui.QueueAnswer(int16_t(lua_tointeger(L, i)));
        }))
        return RaiseStaged(L, s);
    return 0;
}

/* host.answer_file(path, ...): the answers of the next file dialogs, in
 * order: a POSIX path, or false to cancel. */
int l_answer_file(lua_State* L)
{
    Solution* s = SolutionOf(L);
    int n = lua_gettop(L);
    luaL_argcheck(L, n >= 1, 1, "a path or false expected");
    for (int i = 1; i <= n; ++i)
        luaL_argcheck(L, lua_type(L, i) == LUA_TSTRING || (lua_isboolean(L, i) && !lua_toboolean(L, i)),
                      i, "a path or false expected");
    if (!Guard(s, [&] {
            for (int i = 1; i <= n; ++i) {
                bool cancel = lua_isboolean(L, i);
                size_t len = 0;
                const char* p = cancel ? "" : lua_tolstring(L, i, &len);
                s->host->ui.QueueFileAnswer(cancel, std::string(p, len));
            }
        }))
        return RaiseStaged(L, s);
    return 0;
}

/* Field name of the table at index 1: an integer from low to high, or def
 * when absent. */
lua_Integer IntegerField(lua_State* L, const char* name, lua_Integer def, lua_Integer low,
                         lua_Integer high)
{
    lua_getfield(L, 1, name);
    lua_Integer v = def;
    if (!lua_isnil(L, -1)) {
        int isInteger = 0;
        v = lua_tointegerx(L, -1, &isInteger);
        if (!isInteger || v < low || v > high)
            luaL_error(L, "host.window: %s must be an integer from %d to %d", name, int(low),
                       int(high));
    }
    lua_pop(L, 1);
    return v;
}

/* host.window{title=, kind=9, width=600, height=400} -> window reference; the
 * new window is in front. */
int l_window(lua_State* L)
{
    Solution* s = SolutionOf(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1); /* the title lands at 2 whatever else was passed */
    lua_getfield(L, 1, "title");
    if (lua_type(L, 2) != LUA_TSTRING)
        return luaL_error(L, "host.window: the window needs a title (a string)");
    lua_Integer kind = IntegerField(L, "kind", 9, -32768, 32767);
    lua_Integer width = IntegerField(L, "width", 600, 0, 32767);
    lua_Integer height = IntegerField(L, "height", 400, 0, 32767);
    size_t len = 0;
    const char* title = lua_tolstring(L, 2, &len);
    UI_WindowRef ref = 0;
    if (!Guard(s, [&] {
            ref = s->host->ui.AddWindow(std::string(title, len), int16_t(kind), int16_t(width),
                                        int16_t(height));
        }))
        return RaiseStaged(L, s);
    lua_pushinteger(L, lua_Integer(ref));
    return 1;
}

/* Applies act to the window titled by argument 1: true, or nil and a message
 * when no window has that title. */
template <typename Act>
int WithWindowTitled(lua_State* L, Act act)
{
    Solution* s = SolutionOf(L);
    size_t len = 0;
    const char* title = luaL_checklstring(L, 1, &len);
    bool found = false;
    if (!Guard(s, [&] { found = act(s, std::string(title, len)); }))
        return RaiseStaged(L, s);
    if (!found) {
        lua_pushnil(L);
        lua_pushfstring(L, "no window is titled \"%s\"", title);
        return 2;
    }
    lua_pushboolean(L, 1);
    return 1;
}

/* host.front(title) -> true, or nil and a message when no window has it. */
int l_front(lua_State* L)
{
    return WithWindowTitled(
        L, [](Solution* s, const std::string& title) { return s->host->ui.BringWindowToFront(title); });
}

/* host.close(title) -> true, or nil and a message. */
int l_close(lua_State* L)
{
    return WithWindowTitled(
        L, [](Solution* s, const std::string& title) { return s->host->ui.CloseWindow(title); });
}

/* host.windows() -> { titles, front first } */
int l_windows(lua_State* L)
{
    Solution* s = SolutionOf(L);
    if (!Guard(s, [&] { s->staged = s->host->ui.WindowTitles(); }))
        return RaiseStaged(L, s);
    return PushStaged(L, s);
}

/* host.menu(title, {items...}): adds the menu to the menu bar or replaces it. */
int l_menu(lua_State* L)
{
    Solution* s = SolutionOf(L);
    size_t len = 0;
    const char* title = luaL_checklstring(L, 1, &len);
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_Integer count = lua_Integer(lua_rawlen(L, 2));
    luaL_argcheck(L, count <= TerminalUi::kMaxMenuItems, 2, "a menu holds at most 32767 items");
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, 2, i);
        if (lua_type(L, -1) != LUA_TSTRING)
            return luaL_error(L, "menu \"%s\": item %d is not a string", title, int(i));
        lua_pop(L, 1);
    }
    bool added = false;
    if (!Guard(s, [&] {
            std::vector<std::string> items;
            for (lua_Integer i = 1; i <= count; ++i) {
                lua_rawgeti(L, 2, i);
                size_t n = 0;
                const char* item = lua_tolstring(L, -1, &n);
                items.emplace_back(item, n);
                lua_pop(L, 1);
            }
            added = s->host->ui.SetMenu(std::string(title, len), items);
        }))
        return RaiseStaged(L, s);
    if (!added)
        return PushFailure(L, "the menu bar already holds 29 menus");
    lua_pushboolean(L, 1);
    return 1;
}

/* host.menus() -> { {id=, title=, items={...}}, ... }: the menu bar, left to
 * right, read through the toolbox as the plug-in reads it. */
int l_menus(lua_State* L)
{
    Solution* s = SolutionOf(L);
    int32_t n = UI_MenuCount();
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        UI_MenuInfo info;
        if (!UI_MenuAt(i, &info))
            break;
        lua_createtable(L, 0, 3);
        lua_pushinteger(L, info.menuID);
        lua_setfield(L, -2, "id");
        PushMacRoman(L, s, info.title);
        lua_setfield(L, -2, "title");
        lua_createtable(L, info.itemCount, 0);
        for (int16_t item = 1; item <= info.itemCount; ++item) {
            char text[256];
            UI_MenuItemText(i, item, text, sizeof text);
            PushMacRoman(L, s, text);
            lua_rawseti(L, -2, item);
        }
        lua_setfield(L, -2, "items");
        lua_rawseti(L, -2, lua_Integer(i) + 1);
    }
    return 1;
}

/* host.choose(menu title, item): picks the menu item, which runs the host
 * script of the item's name. true, or nil and a message. */
int l_choose(lua_State* L)
{
    Solution* s = SolutionOf(L);
    size_t tlen = 0, ilen = 0;
    const char* title = luaL_checklstring(L, 1, &tlen);
    const char* item = luaL_checklstring(L, 2, &ilen);
    int outcome = 0; /* 0 run, 1 no menu, 2 no item, 3 no script */
    if (!Guard(s, [&] {
            const TerminalUi::Menu* menu = s->host->ui.FindMenu(std::string(title, tlen));
            if (menu == nullptr) {
                outcome = 1;
                return;
            }
            std::string wanted(item, ilen);
            bool has = false;
            for (const std::string& it : menu->items)
                has = has || it == wanted;
            if (!has) {
                outcome = 2;
                return;
            }
            outcome = s->host->RunScript(wanted) ? 0 : 3;
        }))
        return RaiseStaged(L, s);
    switch (outcome) {
    case 1:
        lua_pushnil(L);
        lua_pushfstring(L, "the menu bar has no menu \"%s\"", title);
        return 2;
    case 2:
        lua_pushnil(L);
        lua_pushfstring(L, "the menu \"%s\" has no item \"%s\"", title, item);
        return 2;
    case 3:
        lua_pushnil(L);
        lua_pushfstring(L, "there is no script named \"%s\"", item);
        return 2;
    default:
        lua_pushboolean(L, 1);
        return 1;
    }
}

/* host.ticks() -> the tick count the plug-in sees (60 a second). */
int l_ticks(lua_State* L)
{
    lua_pushinteger(L, lua_Integer(TickCount()));
    return 1;
}

/* host.advance(ticks): moves the settable clock on; from the first call the
 * tick count moves only by advance and wait. */
int l_advance(lua_State* L)
{
    Solution* s = SolutionOf(L);
    lua_Integer n = luaL_checkinteger(L, 1);
    luaL_argcheck(L, n >= 0 && n <= lua_Integer(0xFFFFFFFF), 1, "ticks must be 0 to 4294967295");
    s->host->clock.Advance(uint32_t(n));
    lua_pushinteger(L, lua_Integer(TickCount()));
    return 1;
}

/* host.mouse(x, y) sets the mouse position; host.mouse() -> x, y. */
int l_mouse(lua_State* L)
{
    Solution* s = SolutionOf(L);
    if (lua_gettop(L) == 0) {
        int16_t x = 0, y = 0;
        UI_Mouse(&x, &y); /* as the plug-in sees it */
        lua_pushinteger(L, x);
        lua_pushinteger(L, y);
        return 2;
    }
    lua_Integer x = luaL_checkinteger(L, 1);
    lua_Integer y = luaL_checkinteger(L, 2);
    luaL_argcheck(L, x >= -32768 && x <= 32767, 1, "the position must fit 16 bits");
    luaL_argcheck(L, y >= -32768 && y <= 32767, 2, "the position must fit 16 bits");
    s->host->ui.SetMouse(int16_t(x), int16_t(y));
    return 0;
}

/* host.doubleclick([ticks]) -> ticks: sets and reads the double-click time. */
int l_doubleclick(lua_State* L)
{
    Solution* s = SolutionOf(L);
    if (!lua_isnoneornil(L, 1)) {
        lua_Integer n = luaL_checkinteger(L, 1);
        luaL_argcheck(L, n >= 1 && n <= 3600, 1, "the double-click time must be 1 to 3600 ticks");
        s->host->ui.SetDoubleClickTime(uint32_t(n));
    }
    lua_pushinteger(L, lua_Integer(UI_DoubleClickTime()));
    return 1;
}

/* os.exit([code]) ends the run as the host's exit does: the plug-in is shut
 * down, the bus closed and a private bus stopped. It unwinds the Lua code
 * with an error that no pcall can keep: the hook raises it again. */
char sExitMarker;

void ExitHook(lua_State* L, lua_Debug*)
{
    lua_pushlightuserdata(L, &sExitMarker);
    lua_error(L);
}

int l_exit(lua_State* L)
{
    Solution* s = SolutionOf(L);
    int status = 0;
    if (lua_isboolean(L, 1))
        status = lua_toboolean(L, 1) ? 0 : 1;
    else if (!lua_isnoneornil(L, 1))
        status = int(luaL_checkinteger(L, 1) & 0xFF);
    s->host->RequestExit(status);
    lua_sethook(L, ExitHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
    if (s->mainThread() != L)
        lua_sethook(s->mainThread(), ExitHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
    lua_pushlightuserdata(L, &sExitMarker);
    return lua_error(L);
}

/* host.wait(seconds): runs the event loop (bus, idle calls, scripts). */
int l_wait(lua_State* L)
{
    Solution* s = SolutionOf(L);
    lua_Number seconds = luaL_checknumber(L, 1);
    luaL_argcheck(L, seconds >= 0 && seconds <= 86400, 1, "seconds must be 0 to 86400");
    if (!Guard(s, [&] { s->host->Wait(double(seconds)); }))
        return RaiseStaged(L, s);
    if (Host::interrupted)
        return luaL_error(L, "interrupted");
    return 0;
}

const luaL_Reg kHostFunctions[] = {
    {"script", l_script}, {"idle", l_idle},     {"alerts", l_alerts},   {"answer", l_answer},
    {"answer_file", l_answer_file},
    {"window", l_window}, {"front", l_front},   {"close", l_close},     {"windows", l_windows},
    {"menu", l_menu},     {"choose", l_choose}, {"ticks", l_ticks},     {"advance", l_advance},
    {"mouse", l_mouse},   {"wait", l_wait},     {"menus", l_menus},     {"doubleclick", l_doubleclick},
    {"idles", l_idles},   {"lines", l_lines},
    {nullptr, nullptr},
};

/* Raised at every step while the host is interrupted, so that no pcall
 * keeps the solution going; RunFile and RunScript take the hook away once
 * the Lua code has unwound. */
void StopHook(lua_State* L, lua_Debug*)
{
    if (Host::interrupted)
        luaL_error(L, "interrupted");
}

/* Opens the libraries and the host's globals; run protected. */
int OpenSolution(lua_State* L)
{
    Solution* s = static_cast<Solution*>(lua_touserdata(L, 1));
    luaL_openlibs(L);
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kScriptsKey);

    lua_pushlightuserdata(L, s);
    lua_pushcclosure(L, l_QERN_External, 1);
    lua_setglobal(L, "QERN_External");
    lua_pushlightuserdata(L, s);
    lua_pushcclosure(L, l_QERN_Version, 1);
    lua_setglobal(L, "QERN_Version");

    lua_newtable(L);
    lua_pushlightuserdata(L, s);
    luaL_setfuncs(L, kHostFunctions, 1);
    lua_pushstring(L, s->scratch.c_str()); /* the signature, staged by the constructor */
    lua_setfield(L, -2, "signature");
    lua_setglobal(L, "host");

    lua_getglobal(L, "os");
    lua_pushlightuserdata(L, s);
    lua_pushcclosure(L, l_exit, 1);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
    return 0;
}

/* A Lua error message on one line: its line breaks become spaces. */
std::string ErrorText(lua_State* L)
{
    /* No conversion here: this runs outside any protected call. */
    std::string text;
    if (lua_type(L, -1) == LUA_TSTRING) {
        size_t len = 0;
        const char* msg = lua_tolstring(L, -1, &len);
        text.assign(msg, len);
    } else if (lua_isinteger(L, -1)) {
        text = std::to_string(lua_tointeger(L, -1));
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
        char buf[64];
        snprintf(buf, sizeof buf, "%.14g", double(lua_tonumber(L, -1)));
        text = buf;
    } else {
        text = std::string("an error value that is not a string (a ") + luaL_typename(L, -1) + ")";
    }
    lua_pop(L, 1);
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

Solution::Solution(Host* h) : host(h)
{
    L_ = luaL_newstate();
    if (L_ == nullptr)
        return;
    scratch = SignatureText(h->signature);
    lua_pushcfunction(L_, OpenSolution);
    lua_pushlightuserdata(L_, this);
    if (lua_pcall(L_, 1, 0, 0) != LUA_OK) {
        lua_close(L_);
        L_ = nullptr;
    }
}

Solution::~Solution()
{
    if (L_ != nullptr) {
        lua_sethook(L_, nullptr, 0, 0);
        lua_close(L_);
    }
}

void Solution::Interrupt()
{
    lua_State* L = sRunning;
    if (L != nullptr)
        lua_sethook(L, StopHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

bool Solution::RunFile(const std::string& path, const std::vector<std::string>& args,
                       std::string* errorOut)
{
    if (L_ == nullptr) {
        *errorOut = "cannot create the Lua state";
        return false;
    }
    if (luaL_loadfilex(L_, path.c_str(), "t") != LUA_OK) {
        *errorOut = ErrorText(L_);
        return false;
    }
    lua_createtable(L_, int(args.size()), 1);
    lua_pushstring(L_, path.c_str());
    lua_rawseti(L_, -2, 0);
    for (size_t i = 0; i < args.size(); ++i) {
        lua_pushlstring(L_, args[i].data(), args[i].size());
        lua_rawseti(L_, -2, lua_Integer(i + 1));
    }
    lua_setglobal(L_, "arg");
    for (const std::string& a : args)
        lua_pushlstring(L_, a.data(), a.size());
    lua_State* previous = sRunning;
    sRunning = L_;
    int r = lua_pcall(L_, int(args.size()), 0, 0);
    sRunning = previous;
    if (Host::interrupted && previous == nullptr)
        lua_sethook(L_, nullptr, 0, 0);
    if (host->exitRequested()) {
        /* os.exit: not a failure, whatever the unwinding looked like. */
        lua_sethook(L_, nullptr, 0, 0);
        if (r != LUA_OK)
            lua_pop(L_, 1);
        return true;
    }
    if (r != LUA_OK) {
        *errorOut = ErrorText(L_);
        return false;
    }
    return true;
}

bool Solution::RunScript(const std::string& name)
{
    if (L_ == nullptr)
        return false;
    lua_getfield(L_, LUA_REGISTRYINDEX, kScriptsKey);
    lua_pushlstring(L_, name.data(), name.size());
    lua_rawget(L_, -2);
    if (lua_type(L_, -1) != LUA_TFUNCTION) {
        lua_pop(L_, 2);
        return false;
    }
    lua_remove(L_, -2);
    lua_pushlstring(L_, name.data(), name.size());
    lua_State* previous = sRunning;
    sRunning = L_;
    int r = lua_pcall(L_, 1, 0, 0);
    sRunning = previous;
    if (Host::interrupted && previous == nullptr)
        lua_sethook(L_, nullptr, 0, 0);
    if (host->exitRequested()) {
        /* os.exit in a script: Lua code that called the script unwinds too;
         * with none, the hook has nothing left to stop. */
        if (r != LUA_OK)
            lua_pop(L_, 1);
        if (previous == nullptr)
            lua_sethook(L_, nullptr, 0, 0);
        return true;
    }
    if (r != LUA_OK)
        host->ui.Log("qern-host: the script \"" + LoggedName(name) + "\" failed: " + ErrorText(L_));
    return true;
}

} // namespace qern
