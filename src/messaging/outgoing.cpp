/*
 * outgoing.cpp: completing, ordering and sending outgoing messages, the
 * greeting, and the readers of received events' text parameters (see
 * outgoing.h).
 */
#include "messaging/outgoing.h"

#include <cstring>

#include "common/datalists.h"
#include "common/guards.h"
#include "common/handles.h"
#include "common/strings.h"
#include "core/errors.h"
#include "messaging/friends.h"

/* Keyword, type, pointer, length: 16 bytes with 32-bit pointers, 24 here.
 * The array is sized by the record, never by a fixed 16. */
static_assert(sizeof(AEdata) == 8 + sizeof(const char*) + 8, "AEdata layout");

namespace {

enum { kNoErr = 0, kParamErr = -50, kBadSelectorErr = -2 };
// Only a starting size. SetFHandleSize gives the block its exact size before any descriptor is
// written: six parameters at 24 bytes each make 144.
enum { kInitialDescriptorBytes = 100 };

// Stands in for the data of an empty value. myAESend leaves out descriptors whose data is null, so
// an empty parameter needs this non-null pointer, with length 0, to be sent at all.
const char kEmpty[] = "";

/* Locks the data of every parameter in list until the end of the scope. */
class ParametersLock {
public:
    explicit ParametersLock(DataNode* list) : list_(list)
    {
        LockAllOutgoingMessageParameters(list_);
    }
    ~ParametersLock() { UnLockAllOutgoingMessageParameters(list_); }
    ParametersLock(const ParametersLock&) = delete;
    ParametersLock& operator=(const ParametersLock&) = delete;

private:
    DataNode* list_;
};

bool ValidSelector(int16_t which)
{
    return which == kUserOutgoingList || which == kStdBehaviorOutgoingList;
}

/* Stores a four-character code as the text parameter name of list which. */
int16_t SetCodeParameter(const char* name, OSType code, int16_t which)
{
    // Four characters and the NUL.
    char text[5];
    OSTypeToString(code, text);
    return SetOutgoingMessageParameterFromStr(name, text, which);
}

/* The sender's signature, its process and an empty XTRA, when the list lacks
 * them. *stop is set when there is no sender at all (the list stays as it is). */
int16_t CompleteMessage(int16_t which, bool* noSender)
{
    *noSender = false;
    OSType sign = GetOutgoingMessageParameterInListAsOSType("SIGN", which);
    if (IsAllSpacesOSType(sign)) {
        sign = GetGlobalInListAsOSType("App Signature");
        if (IsAllSpacesOSType(sign)) {
            *noSender = true;
            return kBadSelectorErr;
        }
        int16_t err = SetCodeParameter("SIGN", sign, which);
        if (err != kNoErr)
            return err;
    }
    if (IsAllSpacesOSType(GetOutgoingMessageParameterInListAsOSType("PSIG", which))) {
        OSType psig = GetGlobalInListAsOSType("App PSIG");
        if (IsAllSpacesOSType(psig))
            psig = sign;
        int16_t err = SetCodeParameter("PSIG", psig, which);
        if (err != kNoErr)
            return err;
    }
    if (FHandleContentLength(
            GetTheOutgoingMessageParameterDataHandleFromList_NotACopy("XTRA", which)) == 0)
        return SetOutgoingMessageParameterFromStr("XTRA", kEmpty, which);
    return kNoErr;
}

/* One descriptor per node, in list order; value handles are locked. */
void FillDescriptors(DataNode* list, AEdata* out)
{
    int32_t i = 0;
    // The array is not bounds-checked here: out must have room for one descriptor per node, which
    // the caller ensures by sizing it from NumDataItemsInList on the same list.
    for (DataNode* node = list; node != nullptr; node = node->next, ++i) {
        AEdata& d = out[i];
        d.keyword = StringToOSType(node->name);
        d.type = kAETextType;
        int32_t size = node->data != nullptr ? HostGetHandleSize(node->data) : 0;
        if (size <= 0) {
            d.data = kEmpty;
            d.length = 0;
            continue;
        }
        d.data = *node->data;
        // One trailing NUL is left out of the count, if there is one. "HOLA" stored in 5 bytes
        // with its NUL gives 4, and stored in 4 bytes without one also gives 4.
        d.length = d.data[size - 1] == 0 ? size - 1 : size;
    }
}

/* Sets a parameter of list which to the value of a global (empty when absent). */
int16_t SetParameterFromGlobal(const char* name, const char* global, int16_t which)
{
    FHandle value = GetTheDataHandleFromList_NotACopy(global, gUserGlobalsDataNodeList);
    if (value == nullptr)
        return SetOutgoingMessageParameterFromStr(name, kEmpty, which);
    return SetOutgoingMessageParameterInList(name, value, which);
}

} // namespace

int16_t SendMessageFromOutgoingMessageParameters(OSType signature, int16_t which)
{
    OwnedHandle descriptors(HostNewHandle(kInitialDescriptorBytes));
    if (descriptors == nullptr)
        return kErrNoMemory;
    if (!ValidSelector(which))
        return kBadSelectorErr;
    int16_t err = kNoErr;
    if (IsAllSpacesOSType(GetOutgoingMessageParameterInListAsOSType("MSSG", which))) {
        err = kNoMSSGErr;
    } else {
        bool noSender = false;
        err = CompleteMessage(which, &noSender);
        if (err != kNoErr)
            return err; /* not built: the composed message stays for another try */
        DataNode* list = *OutgoingMessageParameterList(which);
        SortOutgoingMessageParameters(list);
        int32_t count = NumDataItemsInList(list);
        int64_t bytes = int64_t(count) * int64_t(sizeof(AEdata));
        if (bytes > INT32_MAX)
            err = kErrNoMemory;
        else
            err = SetFHandleSize(descriptors.get(), int32_t(bytes));
        if (err != kNoErr)
            return err;
        ParametersLock lockParameters(list);
        HandleLock lockDescriptors(descriptors.get());
        AEdata* array = reinterpret_cast<AEdata*>(*descriptors);
        FillDescriptors(list, array);
        err = myAESend(array, count, signature);
    }
    DisposeOutgoingMessageParameterList(which);
    return err;
}

int16_t SendMessageToApp(OSType signature, int16_t which)
{
    return SendMessageFromOutgoingMessageParameters(signature, which);
}

int16_t myAESend(const AEdata* params, int32_t count, OSType signature)
{
    bool launched = false;
    int16_t err = MakeSureAppIsRunning(signature, &launched);
    if (err != kNoErr)
        return err;
    EV_Event* event = nullptr;
    err = EV_Create(kQERNEventClass, kQERNEventID, signature, &event);
    // A failed EV_Create skips the loop and the first failed EV_PutParam ends it, so a partly
    // built event is never sent. It is still disposed of below.
    for (int32_t i = 0; err == kNoErr && i < count; ++i)
        if (params[i].data != nullptr)
            err = EV_PutParam(event, params[i].keyword, params[i].type, params[i].data,
                              params[i].length);
    if (err == kNoErr)
        err = EV_Send(event, kEV_NoReply);
    EV_Dispose(event);
    return err;
}

int16_t SetDocVersPathOutgoingMessageParameters(int16_t which)
{
    FHandle vers = GetTheDataHandleFromList_NotACopy("VERS", gUserGlobalsDataNodeList);
    // The length is tested first, so the first byte is read only when there is content. A value
    // that starts with a NUL counts as empty.
    int16_t err = FHandleContentLength(vers) > 0 && **vers != 0
                      ? SetOutgoingMessageParameterInList("VERS", vers, which)
                      : SetOutgoingMessageParameterFromStr("VERS", "2", which);
    if (err == kNoErr)
        err = SetParameterFromGlobal("PATH", "App Path", which);
    // Without a document no "DOC " is added, whereas PATH goes out empty when its global is
    // absent.
    FHandle doc = GetTheDataHandleFromList_NotACopy("App DOC", gUserGlobalsDataNodeList);
    if (err == kNoErr && FHandleContentLength(doc) > 0 && **doc != 0)
        err = SetOutgoingMessageParameterInList("DOC ", doc, which);
    return err;
}

void SendStdGreetingTo(OSType signature, const char* greeting)
{
    // Parameters left on list 2 by an earlier message would otherwise travel with the greeting.
    DisposeOutgoingMessageParameterList(kStdBehaviorOutgoingList);
    int16_t err = SetOutgoingMessageParameterFromStr("MSSG", greeting, kStdBehaviorOutgoingList);
    if (err == kNoErr)
        err = SetParameterFromGlobal("NAME", "App Name", kStdBehaviorOutgoingList);
    if (err == kNoErr)
        err = SetDocVersPathOutgoingMessageParameters(kStdBehaviorOutgoingList);
    if (err == kNoErr)
        err = SendMessageToApp(signature, kStdBehaviorOutgoingList);
    // Needed because a send that could not be built, for example for want of a sender, returns
    // with its list still filled.
    if (err != kNoErr)
        DisposeOutgoingMessageParameterList(kStdBehaviorOutgoingList);
}

/* ---- reading received events ---- */

int16_t myAEGetParamPtr(const EV_Event* event, OSType keyword, OSType desiredType,
                        OSType* actualType, void* buffer, int32_t size, int32_t* actualSize)
{
    OSType type = 0;
    const void* data = nullptr;
    int32_t length = 0;
    // Both outputs are cleared first, so a missing parameter or one of the wrong type leaves them
    // at 0.
    if (actualSize != nullptr)
        *actualSize = 0;
    if (actualType != nullptr)
        *actualType = 0;
    // Whatever error the lookup gives is reported as -1701.
    int16_t err = EV_GetParam(event, keyword, &type, &data, &length);
    if (err != kNoErr)
        return kAEParamNotFoundErr;
    /* Text is text only: the bus converts nothing. */
    if (desiredType != kAEWildType && desiredType != type)
        return kAECoercionFailErr;
    if (actualType != nullptr)
        *actualType = type;
    if (actualSize != nullptr)
        *actualSize = length;
    // A null buffer turns the call into a query for the length. A short buffer is no error here:
    // 12 bytes read into room for 5 copy 5 and report 12, and the caller has to compare.
    if (buffer != nullptr && size > 0 && length > 0)
        memcpy(buffer, data, size_t(length < size ? length : size));
    return kNoErr;
}

int16_t MyAEGetStrParam(const EV_Event* event, OSType keyword, char* buffer, int32_t size)
{
    if (buffer == nullptr || size < 0)
        return kParamErr;
    buffer[0] = 0;
    OSType type = 0;
    int32_t length = 0;
    int16_t err = myAEGetParamPtr(event, keyword, kAETextType, &type, buffer, size, &length);
    if (err != kNoErr)
        return err;
    // With size 5, a text of 5 characters fits and its NUL goes to buffer[5]; one of 6 gives -1.
    // The first bytes have been copied by then, so the buffer is emptied again.
    if (length > size) {
        buffer[0] = 0;
        return -1;
    }
    buffer[length] = 0;
    return kNoErr;
}

char* AllocateAndGetAEStrParam(const EV_Event* event, OSType keyword)
{
    OSType type = 0;
    int32_t length = 0;
    if (myAEGetParamPtr(event, keyword, kAETextType, &type, nullptr, 0, &length) != kNoErr ||
        length <= 0 || length == INT32_MAX)
        return nullptr;
    OwnedPointer<char> text(static_cast<char*>(HostNewPointer(length + 1)));
    if (text == nullptr)
        return nullptr;
    if (myAEGetParamPtr(event, keyword, kAETextType, &type, text.get(), length, &length) != kNoErr)
        return nullptr;
    text.get()[length] = 0;
    return text.release();
}
