/*
 * test_host.h: the unit tests' host. It runs the plug-in's real entry
 * (FMExternCallProc, linked in directly), the shared host services with fault
 * injection, and recording doubles of the ui, clock and event seams.
 *
 * One TestHost at a time; its constructor installs the doubles and, unless told
 * otherwise, initialises the plug-in; its destructor shuts it down. Its
 * services are strict unless the setting QERN_STRICT=0 asks for fast ones.
 */
#ifndef QERN_TEST_HOST_H
#define QERN_TEST_HOST_H

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/ui.h"
#include "services.h"

namespace qern::test {

struct RecordedDialog {
    char kind;
    int16_t iconID;
    std::string kindWord; /* empty beside no icon */
    std::string message;  /* Mac OS Roman */
    std::string buttons[3];
    bool shown[3];        /* which buttons are visible */
    int16_t cancelButton;
    int16_t answer;       /* what the double returned */
};

struct RecordedDraw {
    UI_WindowRef window;
    UI_DrawOp op;
    UI_Rect rect;
    std::string text;
};

struct TestMenu {
    int16_t id;                     /* 1..29 */
    std::string title;              /* Mac OS Roman */
    std::vector<std::string> items; /* Mac OS Roman, item 1 first */
};

struct SentParam {
    OSType keyword;
    OSType type;
    std::string data;
};

struct SentEvent {
    OSType evClass;
    OSType evID;
    OSType target;
    int32_t mode;
    std::vector<SentParam> params;
};

class TestHost {
public:
    explicit TestHost(bool initialise = true, int16_t version = 52,
                      ServicesMode mode = ServicesModeFromSetting(ServicesMode::Strict));
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    HostServices services;

    /* QERN_External(name; param), Mac OS Roman bytes in and out. */
    std::string Call(const std::string& name, const std::string& param);
    /* QERN_Version() as UTF-8. */
    std::string Version();

    /* The ui double. Dialogs answer with the front of answers, else button 1
     * (dialogAnswer -1 makes every dialog fail to be created). */
    std::vector<RecordedDialog> dialogs;
    std::deque<int16_t> answers;
    bool dialogsFail = false;
    int32_t beeps = 0;
    std::vector<UI_WindowInfo> windows; /* front first */
    std::vector<RecordedDraw> draws;
    /* The messages of the dialogs shown so far, and forget them. */
    std::vector<std::string> TakeAlerts();
    void AddWindow(int16_t kind, const std::string& title, UI_WindowRef ref = 0);
    std::vector<TestMenu> menus; /* the menu bar, left to right */
    int16_t mouseX = 0, mouseY = 0;
    uint32_t doubleClickTicks = kUI_DefaultDoubleClickTicks;
    /* The file dialogs: each one's title and proposed name, in order; they
     * answer with the front of fileAnswers (a POSIX path; "" cancels), else
     * are cancelled. */
    std::vector<std::string> fileDialogs;
    std::deque<std::string> fileAnswers;

    /* The clock double. */
    uint32_t ticks = 1000;
    time_t now = 946684800; /* 2000-01-01 00:00:00 UTC */

    /* The event double: every event sent, in order. sendResult is returned by it. */
    std::vector<SentEvent> sent;
    int16_t sendResult = 0;
    /* Which bus names each sender owns (sender name, signature); with
     * checkSenders false every sender is believed, as a transport that
     * cannot tell. */
    bool checkSenders = false;
    std::vector<std::pair<std::string, OSType>> owners;

    /* Live handles, pointers and texts of the host now (leak checks). */
    int32_t LiveHandles() const { return services.LiveHandles(); }
    int32_t LivePointers() const { return services.LivePointers(); }

private:
    UI_Backend ui_{};
    CLK_Backend clock_{};
    EV_Transport transport_{};
};

/* The bundle the test host hands to the plug-in: the source tree's resources. */
const char* TestBundlePath();

} // namespace qern::test

#endif
