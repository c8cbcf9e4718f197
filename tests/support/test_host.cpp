/*
 * test_host.cpp: the unit tests' host (see test_host.h).
 */
#include "test_host.h"

#include <cstdio>
#include <cstring>

#include "platform/fmx.h"

namespace qern::test {

// Stands in for the host application: it gives the plug-in tables of functions for the ui, the
// clock and the event transport that record what they are asked and answer from a TestHost's
// public fields. The constructor fills and installs the tables before it starts the plug-in
// through the host services. From then on a call arrives at a double with the TestHost as its
// context. A test sets answers, windows, menus or ticks beforehand and reads the recorded dialogs,
// draws and events afterwards. The destructor undoes this in the opposite order.
const char* TestBundlePath()
{
    return QERN_SOURCE_BUNDLE;
}

namespace {

TestHost* Self(void* ctx)
{
    return static_cast<TestHost*>(ctx);
}

int16_t DialogDouble(void* ctx, const UI_DialogSpec* dlg)
{
    TestHost* host = Self(ctx);
    RecordedDialog d{};
    d.kind = dlg->kind;
    d.iconID = dlg->iconID;
    d.kindWord = dlg->kindWord != nullptr ? dlg->kindWord : "";
    d.message = dlg->message;
    for (int i = 0; i < 3; ++i) {
        d.buttons[i] = dlg->buttons[i] != nullptr ? dlg->buttons[i] : "";
        // The first button counts as visible even without a text; the other two need a text that
        // is not empty.
        d.shown[i] = i == 0 || (dlg->buttons[i] != nullptr && dlg->buttons[i][0] != 0);
    }
    d.cancelButton = dlg->cancelButton;
    // A failing dialog leaves the queue of answers as it was, but is still recorded below with the
    // answer -1.
    if (host->dialogsFail) {
        d.answer = -1;
    } else if (!host->answers.empty()) {
        d.answer = host->answers.front();
        host->answers.pop_front();
    } else {
        d.answer = 1;
    }
    host->dialogs.push_back(d);
    return d.answer;
}

void BeepDouble(void* ctx, int16_t)
{
    ++Self(ctx)->beeps;
}

int32_t WindowCountDouble(void* ctx)
{
    return int32_t(Self(ctx)->windows.size());
}

bool WindowAtDouble(void* ctx, int32_t index, UI_WindowInfo* out)
{
    TestHost* host = Self(ctx);
    if (index < 0 || size_t(index) >= host->windows.size())
        return false;
    *out = host->windows[size_t(index)];
    return true;
}

void DrawDouble(void* ctx, UI_WindowRef w, UI_DrawOp op, const UI_Rect* rect, const char* text)
{
    Self(ctx)->draws.push_back(RecordedDraw{w, op, *rect, text != nullptr ? text : ""});
}

// Shared by the open and the save dialog. 1 means that a path was written to out, 0 that the
// dialog was cancelled. The queued answer is used up in both cases.
int16_t FileDialogDouble(TestHost* host, const std::string& title, char* out, int32_t size)
{
    host->fileDialogs.push_back(title);
    if (host->fileAnswers.empty())
        return 0;
    std::string answer = host->fileAnswers.front();
    host->fileAnswers.pop_front();
    // The extra 1 is for the terminating NUL: with a size of 10, a path of 9 characters fits and
    // one of 10 counts as cancelled rather than being cut.
    if (answer.empty() || answer.size() + 1 > size_t(size))
        return 0;
    std::memcpy(out, answer.c_str(), answer.size() + 1);
    return 1;
}

int16_t ChooseFileDouble(void* ctx, const char* title, const char*, char* out, int32_t size)
{
    return FileDialogDouble(Self(ctx), title, out, size);
}

int16_t SaveFileDouble(void* ctx, const char* title, const char*, const char* defaultName,
                       char* out, int32_t size)
{
    // The title and the proposed name are joined by "|", so "Save as" with "a.txt" is recorded as
    // "Save as|a.txt".
    return FileDialogDouble(Self(ctx), std::string(title) + "|" + defaultName, out, size);
}

int32_t MenuCountDouble(void* ctx)
{
    return int32_t(Self(ctx)->menus.size());
}

bool MenuAtDouble(void* ctx, int32_t index, UI_MenuInfo* out)
{
    TestHost* host = Self(ctx);
    if (index < 0 || size_t(index) >= host->menus.size())
        return false;
    const TestMenu& m = host->menus[size_t(index)];
    out->menuID = m.id;
    out->itemCount = int16_t(m.items.size());
    snprintf(out->title, sizeof out->title, "%s", m.title.c_str());
    return true;
}

bool MenuItemTextDouble(void* ctx, int32_t menuIndex, int16_t item, char* out, int32_t size)
{
    TestHost* host = Self(ctx);
    if (menuIndex < 0 || size_t(menuIndex) >= host->menus.size())
        return false;
    const TestMenu& m = host->menus[size_t(menuIndex)];
    // Items count from 1 while the vector counts from 0, so item 1 reads items[0] and item 0 is
    // refused.
    if (item < 1 || size_t(item) > m.items.size())
        return false;
    snprintf(out, size_t(size), "%s", m.items[size_t(item) - 1].c_str());
    return true;
}

void MouseDouble(void* ctx, int16_t* x, int16_t* y)
{
    *x = Self(ctx)->mouseX;
    *y = Self(ctx)->mouseY;
}

uint32_t DoubleClickTimeDouble(void* ctx)
{
    return Self(ctx)->doubleClickTicks;
}

uint32_t TicksDouble(void* ctx)
{
    return Self(ctx)->ticks;
}

time_t NowDouble(void* ctx)
{
    return Self(ctx)->now;
}

/* The settable clock moves on at once. */
void SleepTicksDouble(void* ctx, uint32_t count)
{
    // No real time passes, and now stays as it is; a test that needs both clocks to move sets now
    // itself.
    Self(ctx)->ticks += count;
}

bool SenderOwnsDouble(void* ctx, const EV_Event* ev, OSType signature)
{
    TestHost* host = Self(ctx);
    if (!host->checkSenders)
        return true;
    for (const auto& o : host->owners)
        if (o.first == EV_SenderName(ev) && o.second == signature)
            return true;
    return false;
}

int16_t SendDouble(void* ctx, const EV_Event* ev, int32_t mode)
{
    TestHost* host = Self(ctx);
    SentEvent e{EV_Class(ev), EV_ID(ev), EV_Target(ev), mode, {}};
    for (int32_t i = 1; i <= EV_CountParams(ev); ++i) {
        SentParam p{};
        const void* data = nullptr;
        int32_t size = 0;
        EV_GetNthParam(ev, i, &p.keyword, &p.type, &data, &size);
        // The bytes are copied with their size, so NULs inside a value survive and the record does
        // not depend on the event after this call.
        p.data.assign(static_cast<const char*>(data), size_t(size));
        e.params.push_back(p);
    }
    host->sent.push_back(e);
    return host->sendResult;
}

} // namespace

TestHost::TestHost(bool initialise, int16_t version, ServicesMode mode) : services(mode)
{
    ui_.version = UI_BACKEND_VERSION;
    ui_.ctx = this;
    ui_.dialog = DialogDouble;
    ui_.beep = BeepDouble;
    ui_.windowCount = WindowCountDouble;
    ui_.windowAt = WindowAtDouble;
    ui_.draw = DrawDouble;
    ui_.menuCount = MenuCountDouble;
    ui_.menuAt = MenuAtDouble;
    ui_.menuItemText = MenuItemTextDouble;
    ui_.mouse = MouseDouble;
    ui_.doubleClickTime = DoubleClickTimeDouble;
    ui_.chooseFile = ChooseFileDouble;
    ui_.saveFile = SaveFileDouble;
    UI_Install(&ui_);

    clock_.version = CLK_BACKEND_VERSION;
    clock_.ctx = this;
    clock_.ticks = TicksDouble;
    clock_.now = NowDouble;
    clock_.sleepTicks = SleepTicksDouble;
    CLK_Install(&clock_);

    transport_.version = EV_TRANSPORT_VERSION;
    transport_.ctx = this;
    transport_.send = SendDouble;
    transport_.senderOwns = SenderOwnsDouble;
    EV_InstallTransport(&transport_);

    services.SetBundle(TestBundlePath());
    services.SetEntry(FMExternCallProc);
    if (initialise)
        services.Initialise(version);
    else
        services.GetString(0, 0); /* hands the plug-in this host's call block; does nothing */
}

TestHost::~TestHost()
{
    // A test may have shut the plug-in down already or never initialised it. The shutdown comes
    // before the doubles are removed, since the plug-in may still call them.
    if (services.state() == HostServices::State::Initialised)
        services.Shutdown();
    EV_InstallTransport(nullptr);
    CLK_Install(nullptr);
    UI_Install(nullptr);
}

std::string TestHost::Call(const std::string& name, const std::string& param)
{
    return services.CallExternalMacRoman(name, param);
}

std::string TestHost::Version()
{
    std::u32string result;
    services.Call(1, {}, &result);
    return TextToUtf8(result);
}

std::vector<std::string> TestHost::TakeAlerts()
{
    std::vector<std::string> out;
    for (const auto& d : dialogs)
        out.push_back(d.message);
    dialogs.clear();
    return out;
}

void TestHost::AddWindow(int16_t kind, const std::string& title, UI_WindowRef ref)
{
    UI_WindowInfo w{};
    // A ref of 0 asks for an automatic one: the first window added gets 1000, the next 1001.
    w.ref = ref != 0 ? ref : UI_WindowRef(windows.size() + 1000);
    w.kind = kind;
    // At most one byte less than the field is copied; the last byte stays zero from the
    // initialisation above and ends a title that was cut.
    strncpy(w.title, title.c_str(), sizeof w.title - 1);
    w.portTop = 0;
    w.portLeft = 0;
    w.portBottom = 400;
    w.portRight = 600;
    windows.push_back(w);
}

} // namespace qern::test
