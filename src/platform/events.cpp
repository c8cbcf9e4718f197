/*
 * events.cpp: event objects, the table of installed handlers and the hand-off
 * to the installed transport. Memory comes from malloc so that a shortage is
 * reported as -108 instead of ending the process.
 */
#include "platform/events.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Plain bytes with no constructor, so realloc may move the array. The event owns data: EV_PutParam
// allocates it, and replacing the parameter or disposing of the event frees it.
struct Param {
    OSType keyword;
    OSType type;
    char* data; /* malloc'd, may be null when size is 0 */
    int32_t size;
};

struct HandlerEntry {
    OSType evClass;
    OSType evID;
    EV_Handler handler;
    void* refcon;
};

enum { kMaxHandlers = 64 };
// Entries 0 to sHandlerCount - 1 are in use without gaps, and no two share a (class, ID) pair.
// EV_InstallHandler and EV_RemoveHandler keep it so.
HandlerEntry sHandlers[kMaxHandlers];
int32_t sHandlerCount = 0;
// Only the pointer is kept, so the transport must outlive its installation.
const EV_Transport* sTransport = nullptr;

} // namespace

struct EV_Event {
    OSType evClass;
    OSType evID;
    OSType target;
    OSType sender;
    char senderName[64]; /* the connection it came from, "" when made here */
    bool received;
    Param* params;
    int32_t count;
    int32_t capacity;
    /* Past a few parameters, an open-addressing index of keywords: slots hold
     * a parameter's position + 1, 0 when free; slotCount is a power of two,
     * 0 while there is no index (a search then walks the parameters). */
    int32_t* slots;
    int32_t slotCount;
};

namespace {

enum { kIndexFrom = 8 }; /* parameters before a keyword index pays off */

uint32_t SlotOf(OSType keyword, int32_t slotCount)
{
    // The multiplication carries differences between keywords upward only; the shift folds high
    // bits back into the low ones that the mask keeps. The mask needs slotCount to be a power of
    // two.
    uint32_t h = keyword * 0x9E3779B1u;
    return (h ^ (h >> 15)) & uint32_t(slotCount - 1);
}

/* The position of keyword, or -1. */
int32_t FindKeyword(const EV_Event* ev, OSType keyword)
{
    if (ev->slotCount == 0) {
        for (int32_t i = 0; i < ev->count; ++i)
            if (ev->params[i].keyword == keyword)
                return i;
        return -1;
    }
    // Probes onward from the home slot, wrapping at the end. The loop ends because GrowIndex
    // leaves free slots, and entries are never removed singly, so a free slot proves the keyword
    // absent.
    for (uint32_t s = SlotOf(keyword, ev->slotCount);; s = (s + 1) & uint32_t(ev->slotCount - 1)) {
        int32_t at = ev->slots[s];
        if (at == 0)
            return -1;
        if (ev->params[at - 1].keyword == keyword)
            return at - 1;
    }
}

// Expects a keyword not yet indexed and at least one free slot; it checks neither.
void IndexParam(EV_Event* ev, int32_t position)
{
    uint32_t s = SlotOf(ev->params[position].keyword, ev->slotCount);
    while (ev->slots[s] != 0)
        s = (s + 1) & uint32_t(ev->slotCount - 1);
    ev->slots[s] = position + 1;
}

/* Keeps the index at most half full once the event has kIndexFrom
 * parameters. Without memory for it the event goes on without an index:
 * slower, never wrong. */
void GrowIndex(EV_Event* ev)
{
    // With 32 slots, the 15th parameter still fits (30 < 32), while the 16th (32 < 32 fails) moves
    // the index to 64.
    if (ev->count < kIndexFrom || (ev->slotCount != 0 && ev->count * 2 < ev->slotCount))
        return;
    int32_t slotCount = ev->slotCount == 0 ? 32 : ev->slotCount * 2;
    // Repeats only when earlier attempts found no memory: with 40 parameters and no index, 32
    // becomes 64, then 128, the first size above 80.
    while (slotCount <= ev->count * 2)
        slotCount *= 2;
    int32_t* slots = static_cast<int32_t*>(calloc(size_t(slotCount), sizeof(int32_t)));
    // The old index goes even when calloc failed, because it lacks the newest parameter and a
    // search through it would miss that one. A later new parameter tries again.
    free(ev->slots);
    ev->slots = slots;
    ev->slotCount = slots != nullptr ? slotCount : 0;
    if (slots != nullptr)
        for (int32_t i = 0; i < ev->count; ++i)
            IndexParam(ev, i);
}

} // namespace

int16_t EV_CreateReceived(OSType evClass, OSType evID, OSType target, OSType sender,
                          EV_Event** out)
{
    if (out == nullptr)
        return -50;
    *out = nullptr;
    // Zeroed memory is already a valid empty event: no parameters, no capacity, no index.
    EV_Event* ev = static_cast<EV_Event*>(calloc(1, sizeof(EV_Event)));
    if (ev == nullptr)
        return -108;
    ev->evClass = evClass;
    ev->evID = evID;
    ev->target = target;
    ev->sender = sender;
    *out = ev;
    return 0;
}



int16_t EV_Create(OSType evClass, OSType evID, OSType target, EV_Event** out)
{
    return EV_CreateReceived(evClass, evID, target, 0, out);
}

void EV_Dispose(EV_Event* ev)
{
    if (ev == nullptr)
        return;
    for (int32_t i = 0; i < ev->count; ++i)
        free(ev->params[i].data);
    free(ev->params);
    free(ev->slots);
    free(ev);
}

int16_t EV_PutParam(EV_Event* ev, OSType keyword, OSType type, const void* data, int32_t size)
{
    if (ev == nullptr || size < 0 || (size > 0 && data == nullptr))
        return -50;
    // The bytes are copied before the event is touched, so a shortage leaves it unchanged, and
    // data may even point into the value being replaced.
    char* copy = nullptr;
    if (size > 0) {
        copy = static_cast<char*>(malloc(size_t(size)));
        if (copy == nullptr)
            return -108;
        memcpy(copy, data, size_t(size));
    }
    int32_t at = FindKeyword(ev, keyword);
    if (at >= 0) {
        // Keyword and position stay the same, so the index needs no update.
        free(ev->params[at].data);
        ev->params[at].type = type;
        ev->params[at].data = copy;
        ev->params[at].size = size;
        return 0;
    }
    if (ev->count == ev->capacity) {
        // Capacity runs 4, 8, 16 and so on. When realloc fails the old array is still valid, so
        // only the new copy is freed.
        int32_t capacity = ev->capacity == 0 ? 4 : ev->capacity * 2;
        Param* grown = static_cast<Param*>(realloc(ev->params, sizeof(Param) * size_t(capacity)));
        if (grown == nullptr) {
            free(copy);
            return -108;
        }
        ev->params = grown;
        ev->capacity = capacity;
    }
    ev->params[ev->count++] = Param{keyword, type, copy, size};
    // count already includes the new parameter. With room, only that one is indexed; otherwise
    // GrowIndex rebuilds the whole index, or does nothing below kIndexFrom.
    if (ev->slotCount != 0 && ev->count * 2 < ev->slotCount)
        IndexParam(ev, ev->count - 1);
    else
        GrowIndex(ev);
    return 0;
}

OSType EV_Class(const EV_Event* ev) { return ev != nullptr ? ev->evClass : 0; }
OSType EV_ID(const EV_Event* ev) { return ev != nullptr ? ev->evID : 0; }
OSType EV_Target(const EV_Event* ev) { return ev != nullptr ? ev->target : 0; }
OSType EV_Sender(const EV_Event* ev) { return ev != nullptr ? ev->sender : 0; }

const char* EV_SenderName(const EV_Event* ev) { return ev != nullptr ? ev->senderName : ""; }

void EV_SetSenderName(EV_Event* ev, const char* name)
{
    if (ev == nullptr)
        return;
    ev->received = true;
    snprintf(ev->senderName, sizeof ev->senderName, "%s", name != nullptr ? name : "");
}

bool EV_SenderOwns(const EV_Event* ev, OSType signature)
{
    if (ev == nullptr)
        return false;
    if (!ev->received)
        return true; /* made in this process */
    if (sTransport == nullptr || sTransport->version < 2 || sTransport->senderOwns == nullptr)
        return true;
    if (ev->senderName[0] == 0)
        return false;
    return sTransport->senderOwns(sTransport->ctx, ev, signature);
}
int32_t EV_CountParams(const EV_Event* ev) { return ev != nullptr ? ev->count : 0; }

int16_t EV_GetNthParam(const EV_Event* ev, int32_t index, OSType* keyword, OSType* type,
                       const void** data, int32_t* size)
{
    if (ev == nullptr || index < 1 || index > ev->count)
        return -1701;
    // Each out pointer may be null. The data pointer handed out lasts until this keyword is put
    // again or the event is disposed of, and is null for an empty parameter.
    const Param& p = ev->params[index - 1];
    if (keyword != nullptr)
        *keyword = p.keyword;
    if (type != nullptr)
        *type = p.type;
    if (data != nullptr)
        *data = p.data;
    if (size != nullptr)
        *size = p.size;
    return 0;
}

int16_t EV_GetParam(const EV_Event* ev, OSType keyword, OSType* type, const void** data,
                    int32_t* size)
{
    if (ev == nullptr)
        return -1701;
    int32_t at = FindKeyword(ev, keyword);
    return at >= 0 ? EV_GetNthParam(ev, at + 1, nullptr, type, data, size) : -1701;
}

int16_t EV_Send(const EV_Event* ev, int32_t mode)
{
    if (ev == nullptr)
        return -50;
    if (sTransport == nullptr || sTransport->send == nullptr)
        return -600;
    return sTransport->send(sTransport->ctx, ev, mode);
}

void EV_InstallTransport(const EV_Transport* transport)
{
    sTransport = transport;
}

int16_t EV_InstallHandler(OSType evClass, OSType evID, EV_Handler handler, void* refcon)
{
    if (handler == nullptr)
        return -50;
    // Searching before the capacity check lets an installed pair be replaced even when the table
    // is full.
    for (int32_t i = 0; i < sHandlerCount; ++i)
        if (sHandlers[i].evClass == evClass && sHandlers[i].evID == evID) {
            sHandlers[i].handler = handler;
            sHandlers[i].refcon = refcon;
            return 0;
        }
    if (sHandlerCount == kMaxHandlers)
        return -108;
    sHandlers[sHandlerCount++] = HandlerEntry{evClass, evID, handler, refcon};
    return 0;
}

int16_t EV_RemoveHandler(OSType evClass, OSType evID)
{
    for (int32_t i = 0; i < sHandlerCount; ++i)
        if (sHandlers[i].evClass == evClass && sHandlers[i].evID == evID) {
            // The last entry fills the gap. Order carries no meaning, since pairs are unique.
            sHandlers[i] = sHandlers[--sHandlerCount];
            return 0;
        }
    return -1717; /* no such handler */
}

// Compares literally: a wildcard handler does not make other pairs count as installed.
bool EV_HandlerInstalled(OSType evClass, OSType evID)
{
    for (int32_t i = 0; i < sHandlerCount; ++i)
        if (sHandlers[i].evClass == evClass && sHandlers[i].evID == evID)
            return true;
    return false;
}

namespace {
EV_Observer sObserver = nullptr;
void* sObserverRefcon = nullptr;
} // namespace

void EV_InstallObserver(EV_Observer observer, void* refcon)
{
    sObserver = observer;
    sObserverRefcon = refcon;
}

int16_t EV_Deliver(const EV_Event* ev)
{
    if (ev == nullptr)
        return -50;
    if (sObserver != nullptr)
        sObserver(ev, sObserverRefcon);
    for (int32_t i = 0; i < sHandlerCount; ++i)
        if (sHandlers[i].evClass == ev->evClass && sHandlers[i].evID == ev->evID)
            return sHandlers[i].handler(ev, sHandlers[i].refcon);
    for (int32_t i = 0; i < sHandlerCount; ++i)
        if (sHandlers[i].evClass == kEV_WildCard && sHandlers[i].evID == kEV_WildCard)
            return sHandlers[i].handler(ev, sHandlers[i].refcon);
    return -1708;
}
