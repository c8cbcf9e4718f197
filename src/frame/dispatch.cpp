/*
 * dispatch.cpp: QERN_External(functionName; parameter). The parameter becomes
 * a text handle, the handler whose name equals the function name runs, and its
 * result text goes back to the host as the calculation's value.
 */
#include "frame/dispatch.h"

#include <cstdlib>
#include <cstring>

#include "common/dialogs.h"
#include "common/guards.h"
#include "core/errors.h"
#include "core/hostcalls.h"
#include "frame/families.h"

static const char kUsageText[] =
    "Usage: first parameter shoud be a function name. Second parameter should be a parameter "
    "string for the function.";
static const char kNotSupportedText[] = "Function name does not match a supported function.";
static const char kParameterTooLongText[] =
    "The parameter is longer than 6,399,999 characters; the function did not run.";

/* The longest operation name has fewer characters than this. */
enum { kMaxNameChars = 96 };

/* Texts shorter than this pass through a copy on the stack. */
enum { kStackCopyBytes = 1024 };

/*
 * A handle's block moves only while the host runs: in a size change, or in
 * any other service that may make room. Bytes the host itself writes or reads
 * through *h are held under a lock for the span of that service; bytes copied
 * between one service and the next, with no host code in between, are not,
 * since nothing can move them there.
 */

/*
 * Copies the host text into h as Mac OS Roman bytes and terminates it. A text
 * of 0 characters, or of more than kMaxParameterChars, leaves h holding one
 * NUL. Returns -108 when the handle cannot hold the text.
 */
int16_t MyCopyParameterString(FHandle h, const FMX_Text* text)
{
    uint32_t n = FMX_TextGetSize(text);
    if (n >= 1 && n <= uint32_t(kMaxParameterChars)) {
        /* A parameter that does not fit is reported, not handed on empty. */
        int16_t err = SetFHandleSize(h, int32_t(n) + 1);
        if (err != 0)
            return err;
        {
            HandleLock lock(h);
            FMX_TextGetBytes(text, *h, n + 1, 0, n, kFMX_EncodingMacRoman);
            (*h)[n] = 0; /* the host writes the characters only */
        }
        /* n + 1 bytes ending in NUL, n >= 1: terminated, as
         * EnsureHandleIsNullTerminated would find it. */
        return 0;
    }
    return EnsureHandleIsNullTerminated(h);
}

/* The parameter's handle, made at the size of the text of paramChars
 * characters and its NUL; one NUL for an empty or over-long text (as
 * MyCopyParameterString leaves it). A short text is read onto the stack
 * first and copied into the new handle with no service in between; a long
 * one is read straight into the handle, under a lock. Null when the host
 * has no room. */
static FHandle NewParameterHandle(const FMX_Text* text, uint32_t paramChars)
{
    bool copied = paramChars >= 1 && paramChars <= uint32_t(kMaxParameterChars);
    uint32_t n = copied ? paramChars : 0;
    if (n < kStackCopyBytes) {
        char small[kStackCopyBytes];
        if (copied)
            FMX_TextGetBytes(text, small, n + 1, 0, n, kFMX_EncodingMacRoman);
        small[n] = 0; /* the host writes the characters only */
        FHandle h = HostNewHandle(int32_t(n) + 1);
        if (h != nullptr)
            memcpy(*h, small, size_t(n) + 1);
        return h;
    }
    FHandle h = HostNewHandle(int32_t(n) + 1);
    if (h == nullptr)
        return nullptr;
    HandleLock lock(h);
    FMX_TextGetBytes(text, *h, n + 1, 0, n, kFMX_EncodingMacRoman);
    (*h)[n] = 0;
    return h;
}

/* Hands the result's text, up to its first NUL, to the host. A short result
 * goes through a copy on the stack, terminated there; a long one written
 * without its NUL gets one, and when the handle cannot grow for it, the text
 * goes through a copy instead, so that a call whose work is done never ends
 * in a memory alert for its result's last byte. False only when no copy can
 * be made either. */
static bool AssignResult(FHandle h, FMX_Text* text)
{
    int32_t size = HostGetHandleSize(h);
    if (size == 0)
        return true; /* a new text is empty already */
    char small[kStackCopyBytes];
    if (size < kStackCopyBytes) {
        memcpy(small, *h, size_t(size));
        small[size] = 0;
        FMX_TextAssign(text, small, kFMX_EncodingNative);
        return true;
    }
    if ((*h)[size - 1] == 0 || EnsureHandleIsNullTerminated(h) == 0) {
        HandleLock lock(h);
        FMX_TextAssign(text, *h, kFMX_EncodingNative);
        return true;
    }
    char* copy = static_cast<char*>(malloc(size_t(size) + 1));
    if (copy == nullptr)
        return false;
    memcpy(copy, *h, size_t(size)); /* malloc is not the host's: nothing moved */
    copy[size] = 0;
    FMX_TextAssign(text, copy, kFMX_EncodingNative);
    free(copy);
    return true;
}

/* Runs the handler of name on a new parameter and result handle; leaves the
 * result's text in resultText. Each host value is asked for once. */
static void RunOperation(int32_t funcId, const FMX_Text* name, const FMX_Text* param,
                         FMX_Text* resultText)
{
    uint32_t paramChars = FMX_TextGetSize(param);
    FHandle paramH = NewParameterHandle(param, paramChars);
    FHandle resultH = HostNewHandle(0);
    /* Without both handles no handler can run: the user learns that memory
     * ran out and the result stays empty. */
    if (paramH == nullptr || resultH == nullptr) {
        if (paramH != nullptr)
            HostDisposeHandle(paramH);
        if (resultH != nullptr)
            HostDisposeHandle(resultH);
        ReportErrorToUser(funcId, kErrNoMemory);
        return;
    }

    /* Zeroed: a character the host leaves unwritten can never match a name. */
    char nameBytes[kMaxNameChars] = {};
    uint32_t nameChars = FMX_TextGetSize(name);
    QernHandler handler = nullptr;
    if (nameChars < kMaxNameChars) {
        FMX_TextGetBytes(name, nameBytes, nameChars, 0, nameChars, kFMX_EncodingNative);
        handler = FindQernHandler(nameBytes, int32_t(nameChars));
    }
    if (handler != nullptr && paramChars > uint32_t(kMaxParameterChars))
        /* Handed on empty, it would run on a parameter nobody gave: the call
         * is refused instead, and says so. */
        ReportErrorAndMsgToUser(funcId, 1, kParameterTooLongText);
    else if (handler != nullptr)
        handler(funcId, paramH, resultH);
    else if (SetResultsHandle(resultH, kNotSupportedText) != 0)
        ReportErrorToUser(funcId, kErrNoMemory);

    if (!AssignResult(resultH, resultText))
        /* Not even a copy of the result could be made: rather than hand back
         * a cut or unterminated text, the user is told that memory ran out. */
        ReportErrorToUser(funcId, kErrNoMemory);
    HostDisposeHandle(paramH);
    HostDisposeHandle(resultH);
}

FMX_Err QERN_External(int16_t funcId, const FMX_ExprEnv* /*env*/, const FMX_DataVect* args,
                      FMX_Data* result)
{
    FMX_Text* resultText = FMX_TextNew();
    if (FMX_DataVectSize(args) != 2)
        FMX_TextAssign(resultText, kUsageText, kFMX_EncodingNative);
    else
        RunOperation(funcId, FMX_DataVectAtAsText(args, 0), FMX_DataVectAtAsText(args, 1),
                     resultText);
    FMX_Err err = FMX_DataSetAsText(result, resultText);
    FMX_TextDispose(resultText);
    return err;
}
