/*
 * bus_guards.h: owners of sd-bus objects for the span of a scope, for the
 * bus adapters: a message or a slot is unreferenced on every way out of the
 * scope, early returns included. Plain destructors: nothing throws.
 */
#ifndef QERN_PLATFORM_BUS_GUARDS_H
#define QERN_PLATFORM_BUS_GUARDS_H

#include <systemd/sd-bus.h>

#include <memory>

/* Drops one reference to a message. */
struct BusMessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
/* A message owned by its scope: OwnedBusMessage m(made); m.get() to use it. */
using OwnedBusMessage = std::unique_ptr<sd_bus_message, BusMessageUnref>;

/* Drops one reference to a slot, which removes its match or handler. */
struct BusSlotUnref {
    void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
/* A slot owned by its scope. */
using OwnedBusSlot = std::unique_ptr<sd_bus_slot, BusSlotUnref>;

#endif
