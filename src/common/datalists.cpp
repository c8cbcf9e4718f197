/*
 * datalists.cpp: named data lists (see datalists.h).
 *
 * The globals list may hold many thousands of names and is read and set on
 * every call of the solution's global functions, so it carries a name index:
 * a hash table of the first node of each name and the list's last node. The
 * index is only an accelerator: it is rebuilt whenever the list changes in a
 * way other than an append or a value change (removal, renaming, a head
 * changed from outside), and when it cannot be had the lists are walked as
 * usual. It never changes a result.
 */
#include "common/datalists.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/guards.h"
#include "common/scriptqueue.h"
#include "common/strings.h"
#include "core/errors.h"

enum {
    kNoErr = 0,
    kNoScriptErr = -1,
    kBadSelectorErr = -2,
    kLockedErr = -117
};

/* A listed value shows this many characters, then "...". */
enum { kListedValueChars = 32 };

DataNode* gUserGlobalsDataNodeList = nullptr;
DataNode* gOutgoingUserMessageParameterDataNodeList = nullptr;
DataNode* gOutgoingStdBevaviorMessageParameterDataNodeList = nullptr;
DataNode* gIncomingMessageParameterDataNodeList = nullptr;
DataNode* gArchivedIncomingMessageParameterDataNodeList[kNumArchivedMessages] = {};

char gNameOfGlobalThatTriggeredScript[256] = "";

/* ------------------------------------------------------------------------- */
/* The globals' name index                                                    */
/* ------------------------------------------------------------------------- */

struct NameIndex {
    DataNode** slots;  /* open addressing, linear probing; null = free */
    uint32_t capacity; /* a power of two, 0 when there is no table */
    uint32_t used;
    DataNode* head;    /* the head the index was built for */
    DataNode* tail;    /* the list's last node */
    bool valid;
};

static NameIndex sGlobalsIndex = {nullptr, 0, 0, nullptr, nullptr, false};

static uint32_t HashName(const char* name)
{
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
        h ^= *p;
        h *= 16777619u;
    }
    return h;
}

static void IndexForget(void)
{
    free(sGlobalsIndex.slots);
    sGlobalsIndex = NameIndex{nullptr, 0, 0, nullptr, nullptr, false};
}

/* Puts node in the table unless a node of its name is there already (the
 * first node of a name wins). The table has room. */
static void IndexPut(DataNode* node)
{
    uint32_t mask = sGlobalsIndex.capacity - 1;
    for (uint32_t i = HashName(node->name) & mask;; i = (i + 1) & mask) {
        DataNode* there = sGlobalsIndex.slots[i];
        if (there == nullptr) {
            sGlobalsIndex.slots[i] = node;
            ++sGlobalsIndex.used;
            return;
        }
        if (strcmp(there->name, node->name) == 0) return;
    }
}

/* A table of at least twice count slots; false when it cannot be had. */
static bool IndexReserve(uint32_t count)
{
    uint32_t want = 64;
    while (want < count * 2) {
        if (want > 0x40000000u) return false;
        want *= 2;
    }
    if (want <= sGlobalsIndex.capacity) return true;
    DataNode** slots = static_cast<DataNode**>(calloc(want, sizeof(DataNode*)));
    if (slots == nullptr) return false;
    free(sGlobalsIndex.slots);
    sGlobalsIndex.slots = slots;
    sGlobalsIndex.capacity = want;
    return true;
}

/* Rebuilds the index from the globals list; on failure there is none. */
static void IndexRebuild(void)
{
    uint32_t count = 0;
    DataNode* tail = nullptr;
    for (DataNode* n = gUserGlobalsDataNodeList; n != nullptr; n = n->next) {
        ++count;
        tail = n;
    }
    if (!IndexReserve(count)) {
        IndexForget();
        return;
    }
    memset(sGlobalsIndex.slots, 0, sGlobalsIndex.capacity * sizeof(DataNode*));
    sGlobalsIndex.used = 0;
    for (DataNode* n = gUserGlobalsDataNodeList; n != nullptr; n = n->next) IndexPut(n);
    sGlobalsIndex.head = gUserGlobalsDataNodeList;
    sGlobalsIndex.tail = tail;
    sGlobalsIndex.valid = true;
}

/* Whether the index serves the list whose first node is list. */
static bool IndexServes(const DataNode* list)
{
    if (list == nullptr || list != gUserGlobalsDataNodeList) return false;
    if (!sGlobalsIndex.valid || sGlobalsIndex.head != list) IndexRebuild();
    return sGlobalsIndex.valid;
}

static DataNode* IndexFind(const char* name)
{
    uint32_t mask = sGlobalsIndex.capacity - 1;
    for (uint32_t i = HashName(name) & mask;; i = (i + 1) & mask) {
        DataNode* there = sGlobalsIndex.slots[i];
        if (there == nullptr) return nullptr;
        if (strcmp(there->name, name) == 0) return there;
    }
}

/* A node was appended to the globals list. A table that would be more than
 * half full is rebuilt larger. */
static void IndexAppended(DataNode* node)
{
    if (!sGlobalsIndex.valid) return;
    if (sGlobalsIndex.head != gUserGlobalsDataNodeList ||
        (sGlobalsIndex.used + 1) * 2 > sGlobalsIndex.capacity) {
        IndexRebuild();
        return;
    }
    IndexPut(node);
    sGlobalsIndex.tail = node;
}

/* ------------------------------------------------------------------------- */
/* Walking                                                                    */
/* ------------------------------------------------------------------------- */

/* The first node of name, or null; *last (when given) receives the last node
 * of the list when there is no such node. */
static DataNode* FindNode(const char* name, DataNode* list, DataNode** last)
{
    if (last != nullptr) *last = nullptr;
    if (name == nullptr) return nullptr;
    /* Names are kept to 255 characters, so they are looked up so too. */
    char cut[256];
    if (strnlen(name, sizeof cut) == sizeof cut) name = BoundedCopy(cut, name, int32_t(sizeof cut));
    if (IndexServes(list)) {
        DataNode* found = IndexFind(name);
        if (found == nullptr && last != nullptr) *last = sGlobalsIndex.tail;
        return found;
    }
    DataNode* previous = nullptr;
    for (DataNode* n = list; n != nullptr; n = n->next) {
        if (strcmp(n->name, name) == 0) return n;
        previous = n;
    }
    if (last != nullptr) *last = previous;
    return nullptr;
}

static void DisposeNode(DataNode* node)
{
    if (node->data != nullptr) HostDisposeHandle(node->data);
    HostDisposePointer(node);
}

/* ------------------------------------------------------------------------- */
/* Generic operations                                                         */
/* ------------------------------------------------------------------------- */

void InitDataLists(void)
{
    gUserGlobalsDataNodeList = nullptr;
    gOutgoingUserMessageParameterDataNodeList = nullptr;
    gOutgoingStdBevaviorMessageParameterDataNodeList = nullptr;
    gIncomingMessageParameterDataNodeList = nullptr;
    for (int i = 0; i < kNumArchivedMessages; ++i)
        gArchivedIncomingMessageParameterDataNodeList[i] = nullptr;
    IndexForget();
}

void DisposeDataList(DataNode** head)
{
    if (head == nullptr) return;
    DataNode* n = *head;
    *head = nullptr;
    while (n != nullptr) {
        DataNode* next = n->next;
        DisposeNode(n);
        n = next;
    }
    if (head == &gUserGlobalsDataNodeList) IndexForget();
}

void DisposeOutgoingMessageParameterList(int16_t which)
{
    DisposeDataList(OutgoingMessageParameterList(which));
}

void DisposeIncomingMessageParameterList(void)
{
    DisposeDataList(&gIncomingMessageParameterDataNodeList);
}

void DisposeDataLists(void)
{
    DisposeDataList(&gUserGlobalsDataNodeList);
    DisposeDataList(&gOutgoingStdBevaviorMessageParameterDataNodeList);
    DisposeDataList(&gOutgoingUserMessageParameterDataNodeList);
    DisposeDataList(&gIncomingMessageParameterDataNodeList);
    for (int i = 0; i < kNumArchivedMessages; ++i)
        DisposeDataList(&gArchivedIncomingMessageParameterDataNodeList[i]);
}

int32_t NumDataItemsInList(DataNode* list)
{
    int32_t count = 0;
    for (DataNode* n = list; n != nullptr; n = n->next) ++count;
    return count;
}

/* The shared routine of set and append. */
static int16_t SetOrAppendData(const char* name, bool locked, bool append, bool merge,
                               FHandle value, DataNode** head)
{
    if (name == nullptr || value == nullptr || head == nullptr) return kNoScriptErr;
    int16_t err = EnsureHandleIsNullTerminated(value);
    if (err != kNoErr) return err;

    DataNode* last = nullptr;
    DataNode* node = FindNode(name, *head, &last);
    if (node == nullptr) {
        node = static_cast<DataNode*>(HostNewPointer(int32_t(sizeof(DataNode))));
        if (node == nullptr) return kErrNoMemory;
        memset(node, 0, sizeof *node);
        BoundedCopy(node->name, name, int32_t(sizeof node->name));
        node->locked = locked ? 1 : 0;
        if (last == nullptr)
            *head = node;
        else
            last->next = node;
        if (head == &gUserGlobalsDataNodeList) IndexAppended(node);
    }

    if (!append && strcmpFHandles(node->data, value) == 0) return kNoErr;

    if (node->data == nullptr) {
        FHandle data = HostNewHandle(1);
        if (data == nullptr) return kErrNoMemory;
        {
            HandleLock lock(data);
            (*data)[0] = '\0';
        }
        node->data = data;
    }

    /* A node's own value appended to itself is copied first: the node's handle
     * moves while it grows. */
    FHandle source = value;
    OwnedHandle copy;
    if (source == node->data) {
        copy.reset(HostNewHandle(0));
        if (copy == nullptr) return kErrNoMemory;
        int32_t n = HostGetHandleSize(value);
        if (SetFHandleSize(copy.get(), n) != kNoErr) return kErrNoMemory;
        HandleLock lockValue(value);
        HandleLock lockCopy(copy.get());
        memcpy(*copy, *value, size_t(n));
        source = copy.get();
    }

    {
        HandleLock lock(source);
        if (append && merge)
            err = MergeHandleContents(node->data, *source);
        else if (append)
            err = CatHandleContents(node->data, *source);
        else
            err = SetHandleContentsAndIncludeTerminator(node->data, *source);
    }
    copy.reset();

    if (node->scriptEnabled && node->script[0] != '\0') {
        BoundedCopy(gNameOfGlobalThatTriggeredScript, node->name,
                    int32_t(sizeof gNameOfGlobalThatTriggeredScript));
        return AddScriptToDoScriptQueue(node->script);
    }
    return err;
}

int16_t SetDataInList(const char* name, bool locked, FHandle value, DataNode** head)
{
    return SetOrAppendData(name, locked, false, false, value, head);
}

int16_t AppendToDataInList(const char* name, bool locked, bool merge, FHandle value,
                           DataNode** head)
{
    return SetOrAppendData(name, locked, true, merge, value, head);
}

int16_t SetDataFromStr(const char* name, bool locked, const char* text, DataNode** head)
{
    OwnedHandle temp(HostNewHandle(0));
    if (temp == nullptr) return kErrNoMemory;
    int16_t err = SetHandleContentsAndIncludeTerminator(temp.get(), text);
    if (err == kNoErr) err = SetDataInList(name, locked, temp.get(), head);
    return err;
}

int16_t RemoveDataFromList(const char* name, DataNode** head)
{
    if (name == nullptr || head == nullptr) return kNoErr;
    bool every = strcmp(name, "*") == 0;
    int16_t err = kNoErr;
    bool removed = false;
    DataNode** link = head;
    while (*link != nullptr) {
        DataNode* n = *link;
        bool matches = every || strcmp(n->name, name) == 0;
        if (matches && n->locked && !every) {
            err = kLockedErr;
            break;
        }
        if (matches && !n->locked) {
            *link = n->next;
            DisposeNode(n);
            removed = true;
        } else {
            link = &n->next;
        }
    }
    if (removed && head == &gUserGlobalsDataNodeList) sGlobalsIndex.valid = false;
    return err;
}

FHandle GetTheDataHandleFromList_NotACopy(const char* name, DataNode* list)
{
    DataNode* n = FindNode(name, list, nullptr);
    return n != nullptr ? n->data : nullptr;
}

bool RenameDataInList(DataNode* list, const char* oldName, const char* newName)
{
    DataNode* n = FindNode(oldName, list, nullptr);
    if (n == nullptr || newName == nullptr) return false;
    BoundedCopy(n->name, newName, int32_t(sizeof n->name));
    if (list == gUserGlobalsDataNodeList) sGlobalsIndex.valid = false;
    return true;
}

int32_t GetDataFromListAsStr(const char* name, char* buffer, int32_t size, DataNode* list)
{
    return strcpyFHandleToCStr(buffer, size, GetTheDataHandleFromList_NotACopy(name, list));
}

bool GetDataFromListAsBoolean(const char* name, DataNode* list)
{
    char text[256];
    GetDataFromListAsStr(name, text, int32_t(sizeof text), list);
    return StringToBoolean(text);
}

OSType GetDataFromListAsOSType(const char* name, DataNode* list)
{
    char text[256];
    GetDataFromListAsStr(name, text, int32_t(sizeof text), list);
    return StringToOSType(text);
}

int16_t AttachScriptToDataInList(const char* name, const char* script, DataNode* list)
{
    DataNode* n = FindNode(name, list, nullptr);
    if (n == nullptr) return kErrNoSuchNode;
    BoundedCopy(n->script, script != nullptr ? script : "", int32_t(sizeof n->script));
    return kNoErr;
}

int16_t SetEnableOfDataScript(const char* name, bool enable, DataNode* list)
{
    DataNode* n = FindNode(name, list, nullptr);
    if (n == nullptr) return kErrNoSuchNode;
    if (n->script[0] == '\0') return kNoScriptErr;
    n->scriptEnabled = enable ? 1 : 0;
    return kNoErr;
}

/* Reads the first two words of options (spaces and tabs between words). */
static void ReadListingOptions(FHandle options, bool* sysEnv, bool* detail)
{
    *sysEnv = false;
    *detail = false;
    char text[256];
    strcpyFHandleToCStr(text, int32_t(sizeof text), options);
    char* p = text;
    for (int word = 0; word < 2; ++word) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') return;
        char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
        bool more = *p != '\0';
        *p = '\0';
        if (strcmp(start, "SYSENV") == 0) *sysEnv = true;
        if (strcmp(start, "DETAIL") == 0) *detail = true;
        if (!more) return;
        ++p;
    }
}

/* Appends text to line (of size bytes), cut at its end. */
static void LineAppend(char* line, size_t size, const char* text)
{
    size_t used = strlen(line);
    if (used + 1 >= size) return;
    BoundedCopy(line + used, text, int32_t(size - used));
}

/* The listing's line of node n into line (kListingLineBytes); returns its
 * length. */
enum { kListingLineBytes = 640 }; /* name 255 + script 255 + the rest */

static int32_t ListingLine(const DataNode* n, bool detail, char* line)
{
    char value[kListedValueChars + 4];
    int32_t length = strcpyFHandleToCStr(value, kListedValueChars + 1, n->data);
    if (length >= kListedValueChars) LineAppend(value, sizeof value, "...");

    line[0] = '\0';
    LineAppend(line, kListingLineBytes, "'");
    LineAppend(line, kListingLineBytes, n->name);
    LineAppend(line, kListingLineBytes, "'\t'");
    LineAppend(line, kListingLineBytes, value);
    LineAppend(line, kListingLineBytes, "'");
    if (detail) {
        LineAppend(line, kListingLineBytes, n->locked ? "\tSysEnv" : "\tUser");
        if (n->script[0] != '\0') {
            LineAppend(line, kListingLineBytes, "\t");
            LineAppend(line, kListingLineBytes, n->script);
            LineAppend(line, kListingLineBytes, n->scriptEnabled ? "\tEnabled" : "\tDisabled");
        }
    }
    LineAppend(line, kListingLineBytes, "\r");
    return int32_t(strlen(line));
}

/* The lines are measured first and the result sized once: a list of many
 * thousand globals is listed in one pass, not by growing the result line by
 * line. */
int16_t GetDataListInfo(FHandle options, FHandle result, DataNode* list)
{
    bool sysEnv = false, detail = false;
    ReadListingOptions(options, &sysEnv, &detail);
    char line[kListingLineBytes];
    int64_t total = 0;
    int32_t listed = 0;
    for (DataNode* n = list; n != nullptr; n = n->next) {
        if (n->locked && !sysEnv) continue;
        total += ListingLine(n, detail, line);
        ++listed;
    }
    if (listed == 0) return kNoErr;
    if (total > INT32_MAX) return kErrNoMemory;
    int16_t err = SetFHandleSize(result, int32_t(total));
    if (err != kNoErr) return err;
    HandleLock lock(result);
    char* out = *result;
    for (DataNode* n = list; n != nullptr; n = n->next) {
        if (n->locked && !sysEnv) continue;
        int32_t length = ListingLine(n, detail, line);
        memcpy(out, line, size_t(length));
        out += length;
    }
    return kNoErr;
}

/* ------------------------------------------------------------------------- */
/* Globals                                                                    */
/* ------------------------------------------------------------------------- */

int16_t SetGlobalInList(const char* name, bool locked, FHandle value)
{
    return SetDataInList(name, locked, value, &gUserGlobalsDataNodeList);
}

int16_t AppendToGlobalInList(const char* name, bool locked, bool merge, FHandle value)
{
    return AppendToDataInList(name, locked, merge, value, &gUserGlobalsDataNodeList);
}

int16_t SetGlobalFromStr(const char* name, bool locked, const char* text)
{
    return SetDataFromStr(name, locked, text, &gUserGlobalsDataNodeList);
}

int16_t RemoveGlobalFromList(const char* name)
{
    return RemoveDataFromList(name, &gUserGlobalsDataNodeList);
}

bool GetGlobalInListAsStr(const char* name, char* buffer, int32_t size)
{
    return GetDataFromListAsStr(name, buffer, size, gUserGlobalsDataNodeList) >= size;
}

bool GetGlobalInListAsBoolean(const char* name)
{
    return GetDataFromListAsBoolean(name, gUserGlobalsDataNodeList);
}

OSType GetGlobalInListAsOSType(const char* name)
{
    return GetDataFromListAsOSType(name, gUserGlobalsDataNodeList);
}

int16_t GetGlobalInListAsResultHandle(const char* name, FHandle result)
{
    return CopyFHandleToResultHandle(
        GetTheDataHandleFromList_NotACopy(name, gUserGlobalsDataNodeList), result);
}

int16_t GetGlobalListInfo(FHandle options, FHandle result)
{
    return GetDataListInfo(options, result, gUserGlobalsDataNodeList);
}

int16_t AttachScriptToGlobalInList(const char* name, const char* script)
{
    return AttachScriptToDataInList(name, script, gUserGlobalsDataNodeList);
}

int16_t SetEnableOfGlobalScript(const char* name, bool enable)
{
    return SetEnableOfDataScript(name, enable, gUserGlobalsDataNodeList);
}

/* ------------------------------------------------------------------------- */
/* Outgoing message parameters                                                */
/* ------------------------------------------------------------------------- */

DataNode** OutgoingMessageParameterList(int16_t which)
{
    if (which == kUserOutgoingList) return &gOutgoingUserMessageParameterDataNodeList;
    if (which == kStdBehaviorOutgoingList) return &gOutgoingStdBevaviorMessageParameterDataNodeList;
    return nullptr;
}

int16_t SetOutgoingMessageParameterInList(const char* name, FHandle value, int16_t which)
{
    DataNode** head = OutgoingMessageParameterList(which);
    if (head == nullptr) return kBadSelectorErr;
    return SetDataInList(name, false, value, head);
}

int16_t SetOutgoingMessageParameterFromStr(const char* name, const char* text, int16_t which)
{
    DataNode** head = OutgoingMessageParameterList(which);
    if (head == nullptr) return kBadSelectorErr;
    return SetDataFromStr(name, false, text, head);
}

int16_t AppendToOutgoingMessageParameterInList(const char* name, bool merge, FHandle value,
                                               int16_t which)
{
    DataNode** head = OutgoingMessageParameterList(which);
    if (head == nullptr) return kBadSelectorErr;
    return AppendToDataInList(name, false, merge, value, head);
}

int16_t RemoveOutgoingMessageParameterFromList(const char* name, int16_t which)
{
    DataNode** head = OutgoingMessageParameterList(which);
    if (head == nullptr) return kBadSelectorErr;
    return RemoveDataFromList(name, head);
}

int16_t GetOutgoingMessageParameterInListAsStr(const char* name, char* buffer, int32_t size,
                                               int16_t which)
{
    DataNode** head = OutgoingMessageParameterList(which);
    if (head == nullptr) {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return kBadSelectorErr;
    }
    return GetDataFromListAsStr(name, buffer, size, *head) >= size ? 1 : 0;
}

OSType GetOutgoingMessageParameterInListAsOSType(const char* name, int16_t which)
{
    DataNode** head = OutgoingMessageParameterList(which);
    if (head == nullptr) return StringToOSType("");
    return GetDataFromListAsOSType(name, *head);
}

FHandle GetTheOutgoingMessageParameterDataHandleFromList_NotACopy(const char* name,
                                                                  int16_t which)
{
    DataNode** head = OutgoingMessageParameterList(which);
    if (head == nullptr) return nullptr;
    return GetTheDataHandleFromList_NotACopy(name, *head);
}

void LockAllOutgoingMessageParameters(DataNode* list)
{
    for (DataNode* n = list; n != nullptr; n = n->next)
        if (n->data != nullptr) HostLockHandle(n->data);
}

void UnLockAllOutgoingMessageParameters(DataNode* list)
{
    for (DataNode* n = list; n != nullptr; n = n->next)
        if (n->data != nullptr) HostUnlockHandle(n->data);
}

/* ------------------------------------------------------------------------- */
/* Order of outgoing parameters                                               */
/* ------------------------------------------------------------------------- */

static int32_t ValueSize(const DataNode* n)
{
    return n->data != nullptr ? HostGetHandleSize(n->data) : 0;
}

bool NeedToSwitchNodes(DataNode* a, DataNode* b)
{
    static const char* const kFirst[] = {"MSSG", "SIGN", "PSIG", "XTRA"};
    for (const char* name : kFirst) {
        if (strcmp(a->name, name) == 0) return false;
        if (strcmp(b->name, name) == 0) return true;
    }
    return ValueSize(a) > ValueSize(b);
}

/* Merges two sorted chains; the right node goes first only when it must, so
 * equal nodes keep their order. */
static DataNode* MergeChains(DataNode* left, DataNode* right)
{
    DataNode* head = nullptr;
    DataNode** tail = &head;
    while (left != nullptr && right != nullptr) {
        DataNode** from = NeedToSwitchNodes(left, right) ? &right : &left;
        *tail = *from;
        tail = &(*from)->next;
        *from = (*from)->next;
    }
    *tail = left != nullptr ? left : right;
    return head;
}

/* Swaps everything but the links. */
static void SwapContents(DataNode* a, DataNode* b)
{
    DataNode* aNext = a->next;
    DataNode* bNext = b->next;
    DataNode t = *a;
    *a = *b;
    *b = t;
    a->next = aNext;
    b->next = bNext;
}

/* A stable merge sort of the chain by relinking: the result is the one that
 * repeated exchanges of neighbours by NeedToSwitchNodes give, in n log n
 * steps and without memory of its own. The caller's head node must stay
 * first, so its contents are exchanged with those of the node that sorted
 * first, and the two nodes exchange places in the chain. */
void SortOutgoingMessageParameters(DataNode* list)
{
    if (list == nullptr || list->next == nullptr) return;
    if (list == gUserGlobalsDataNodeList) sGlobalsIndex.valid = false; /* nodes move */

    /* Bottom-up: runs of width 1, 2, 4, ... merged pairwise. */
    DataNode* chain = list;
    for (int32_t width = 1;; width *= 2) {
        DataNode* rest = chain;
        DataNode* merged = nullptr;
        DataNode** tail = &merged;
        int32_t merges = 0;
        while (rest != nullptr) {
            DataNode* left = rest;
            DataNode* p = left;
            for (int32_t i = 1; i < width && p->next != nullptr; ++i) p = p->next;
            DataNode* right = p->next;
            p->next = nullptr;
            p = right;
            for (int32_t i = 1; i < width && p != nullptr && p->next != nullptr; ++i) p = p->next;
            if (p != nullptr) {
                rest = p->next;
                p->next = nullptr;
            } else {
                rest = nullptr;
            }
            *tail = MergeChains(left, right);
            while (*tail != nullptr) tail = &(*tail)->next;
            ++merges;
        }
        chain = merged;
        if (merges <= 1) break;
    }

    if (chain == list) return;
    /* chain: F ... P H Q ... with F first and H the caller's head node. */
    DataNode* first = chain;
    DataNode* beforeHead = chain;
    while (beforeHead->next != list) beforeHead = beforeHead->next;
    SwapContents(list, first);
    /* H now holds F's contents and goes first; F holds H's and takes H's place. */
    if (beforeHead == first) {
        /* F H Q  ->  H F Q */
        first->next = list->next;
        list->next = first;
    } else {
        /* F A ... P H Q  ->  H A ... P F Q */
        DataNode* afterFirst = first->next;
        first->next = list->next;
        beforeHead->next = first;
        list->next = afterFirst;
    }
}

/* ------------------------------------------------------------------------- */
/* The incoming message being read                                            */
/* ------------------------------------------------------------------------- */

int16_t GetIncomingMessageParameterInListAsResultHandle(const char* name, FHandle result)
{
    return CopyFHandleToResultHandle(
        GetTheDataHandleFromList_NotACopy(name, gIncomingMessageParameterDataNodeList), result);
}

FHandle GetTheIncomingMessageParameterDataHandleFromList_NotACopy(const char* name)
{
    return GetTheDataHandleFromList_NotACopy(name, gIncomingMessageParameterDataNodeList);
}

int16_t SetIncomingMessageParameterFromStr(const char* name, const char* text)
{
    return SetDataFromStr(name, false, text, &gIncomingMessageParameterDataNodeList);
}

bool GetIncomingMessageParameterInListAsStr(const char* name, char* buffer, int32_t size)
{
    return GetDataFromListAsStr(name, buffer, size, gIncomingMessageParameterDataNodeList) >= size;
}
