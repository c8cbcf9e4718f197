/*
 * tiny_app.cpp: a tiny application for the launch tests. It owns the name of
 * its signature on the bus (QERN_SIGNATURE, as a launcher sets it), writes a
 * line for every event it receives and for being brought to the front into
 * the file QERN_TINY_LOG, and quits on the event ('aevt', 'quit'), when the
 * bus goes away, or after a minute.
 *
 * QERN_TINY_MODE=exit makes it quit before it owns its name; =slow makes it
 * take 300 ms before it connects.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <time.h>
#include <unistd.h>

#include "platform/bus.h"
#include "platform/events.h"

namespace {

constexpr OSType Code(const char* s)
{
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) |
           (OSType(uint8_t(s[2])) << 8) | OSType(uint8_t(s[3]));
}

FILE* sLog = nullptr;
bool sQuit = false;

void Line(const char* text)
{
    if (sLog == nullptr)
        return;
    fprintf(sLog, "%s\n", text);
    fflush(sLog);
}

int16_t OnMessage(const EV_Event* ev, void*)
{
    char line[512];
    int n = snprintf(line, sizeof line, "event");
    for (int32_t i = 1; i <= EV_CountParams(ev) && n < int(sizeof line) - 64; ++i) {
        OSType key = 0, type = 0;
        const void* data = nullptr;
        int32_t size = 0;
        EV_GetNthParam(ev, i, &key, &type, &data, &size);
        n += snprintf(line + n, sizeof line - size_t(n), " %c%c%c%c=%.*s", char(key >> 24),
                      char(key >> 16), char(key >> 8), char(key), size > 40 ? 40 : int(size),
                      static_cast<const char*>(data));
    }
    Line(line);
    return 0;
}

int16_t OnQuit(const EV_Event*, void*)
{
    Line("quit");
    sQuit = true;
    return 0;
}

} // namespace

int main()
{
    const char* logPath = getenv("QERN_TINY_LOG");
    if (logPath != nullptr && logPath[0] != 0)
        sLog = fopen(logPath, "a");
    const char* mode = getenv("QERN_TINY_MODE");
    if (mode != nullptr && strcmp(mode, "exit") == 0) {
        Line("exit at once");
        return 0;
    }
    if (mode != nullptr && strcmp(mode, "slow") == 0) {
        struct timespec pause = {0, 300 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    const char* sig = getenv("QERN_SIGNATURE");
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (sig == nullptr || strlen(sig) != 4 || address == nullptr) {
        fprintf(stderr, "tiny_app: QERN_SIGNATURE (4 characters) and DBUS_SESSION_BUS_ADDRESS are needed\n");
        return 2;
    }
    OSType self = Code(sig);
    EV_InstallHandler(Code("QERN"), Code("AEVT"), OnMessage, nullptr);
    EV_InstallHandler(Code("aevt"), Code("quit"), OnQuit, nullptr);
    if (BUS_Open(self, address) < 0) {
        fprintf(stderr, "tiny_app: %s\n", BUS_ErrorText());
        return 1;
    }
    Line("started");
    bool front = false;
    for (int i = 0; i < 600 && !sQuit; ++i) {
        if (BUS_Pump(100) < 0)
            break;
        if (!front && BUS_FrontSignature() == self) {
            front = true;
            Line("front");
        }
    }
    BUS_Close();
    if (sLog != nullptr)
        fclose(sLog);
    return 0;
}
