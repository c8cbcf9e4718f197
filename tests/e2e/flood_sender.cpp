/*
 * flood_sender.cpp: sends do-script events as fast as the bus takes them, for
 * the flood test. Usage: flood_sender SIGN SCRIPT COUNT
 * Each event names SCRIPT; none asks for a reply. Exits 0 once all COUNT are
 * written to the bus, 1 (with a line) when the bus refuses one.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <systemd/sd-bus.h>

#include "platform/bus.h"

int main(int argc, char** argv)
{
    if (argc != 4 || strlen(argv[1]) != 4) {
        fprintf(stderr, "usage: flood_sender SIGN SCRIPT COUNT\n");
        return 2;
    }
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    OSType target = (OSType(uint8_t(argv[1][0])) << 24) | (OSType(uint8_t(argv[1][1])) << 16) |
                    (OSType(uint8_t(argv[1][2])) << 8) | OSType(uint8_t(argv[1][3]));
    std::string script = argv[2];
    long count = strtol(argv[3], nullptr, 10);
    sd_bus* bus = nullptr;
    if (address == nullptr || sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        fprintf(stderr, "flood_sender: cannot reach the bus\n");
        return 1;
    }
    char name[32];
    BUS_NameOf(target, name, sizeof name);
    for (long i = 0; i < count; ++i) {
        sd_bus_message* m = nullptr;
        int r = sd_bus_message_new_method_call(bus, &m, name, "/org/vesko/qern",
                                               "org.vesko.qern.AppleEvent", "Event");
        if (r >= 0)
            r = sd_bus_message_set_expect_reply(m, 0);
        if (r >= 0)
            r = sd_bus_message_append(m, "uu", 0x6D697363u /* misc */, 0x646F7363u /* dosc */);
        if (r >= 0)
            r = sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "(uuay)");
        if (r >= 0)
            r = sd_bus_message_open_container(m, SD_BUS_TYPE_STRUCT, "uuay");
        if (r >= 0)
            r = sd_bus_message_append(m, "uu", 0x2D2D2D2Du /* ---- */, 0x54455854u /* TEXT */);
        if (r >= 0)
            r = sd_bus_message_append_array(m, 'y', script.data(), script.size());
        if (r >= 0)
            r = sd_bus_message_close_container(m);
        if (r >= 0)
            r = sd_bus_message_close_container(m);
        if (r >= 0)
            r = sd_bus_send(bus, m, nullptr);
        sd_bus_message_unref(m);
        if (r >= 0 && i % 256 == 255)
            r = sd_bus_flush(bus);
        if (r < 0) {
            fprintf(stderr, "flood_sender: event %ld: %s\n", i, strerror(-r));
            sd_bus_flush_close_unref(bus);
            return 1;
        }
    }
    int r = sd_bus_flush(bus);
    sd_bus_flush_close_unref(bus);
    if (r < 0) {
        fprintf(stderr, "flood_sender: %s\n", strerror(-r));
        return 1;
    }
    return 0;
}
