/*
 * dialogs.cpp: error reporting, the general dialog over the ui seam, the
 * host's front document window and the do-script event.
 */
#include "common/dialogs.h"

#include <cstring>

#include "common/strings.h"
#include "core/callblock.h"
#include "core/errors.h"
#include "platform/events.h"
#include "platform/resources.h"

// Turns error codes and messages into alerts, maps dialog buttons to a cancel item, finds the
// host's front document window and sends the do-script event. The report functions funnel into
// ReportErrorAndMsgToUser, which builds up to three lines for DoAlertMessage, which joins them
// into one text for VariableDlg. This flag is shared state: KRT1SetNoUserInterface writes it and
// DoAlertMessage tests it, so a direct call to VariableDlg still shows its dialog.
unsigned char gNoUserInterface = 0;

void DialogsResetForTests(void)
{
    gNoUserInterface = 0;
}

enum { kLineBytes = 256, kAlertBytes = 2048 };
enum { kWindowKindHostFloating = 20000, kWindowKindDocument = 9 };
enum { kNameStringList = 144 };

static const char kMemoryFullText[] = "Not enough memory to complete this operation.";
static const char kErrorInFunctionText[] = "An error occurred in the plug-in function ";

/* Appends src to the terminated text in dst (capacity bytes), cutting it to fit. */
static void AppendBounded(char* dst, int32_t capacity, const char* src)
{
    if (src == nullptr)
        return;
    size_t used = strlen(dst);
    // The subtraction is unsigned, so dst must already hold terminated text shorter than capacity;
    // one byte stays reserved for the terminator.
    size_t room = size_t(capacity) - 1 - used;
    size_t n = strlen(src);
    if (n > room)
        n = room;
    memcpy(dst + used, src, n);
    dst[used + n] = 0;
}

void my_getindstring(char* s, int16_t listID, int16_t index)
{
    RES_GetIndString(GetPluginBundle(), listID, index, s);
}

void my_numtostring(int32_t n, char* s)
{
    mylong2str(n, s);
}

void ReportErrorToUser(int32_t funcId, int16_t err)
{
    ReportErrorAndMsgToUser(funcId, err, "");
}

// Function -1 and error 0 both skip their lines, so msg becomes the first line of the alert.
void ReportErrorMsgToUser(const char* msg)
{
    ReportErrorAndMsgToUser(-1, 0, msg);
}

void ReportErrorAndMsgToUser(int32_t funcId, int16_t err, const char* msg)
{
    char lines[3][kLineBytes];
    memset(lines, 0, sizeof lines);
    int32_t next = 0;
    if (funcId >= 0) {
        char name[kLineBytes] = "";
        if (funcId < 32767)
            my_getindstring(name, kNameStringList, int16_t(funcId + 1));
        AppendBounded(lines[next], kLineBytes, kErrorInFunctionText);
        AppendBounded(lines[next], kLineBytes, name);
        AppendBounded(lines[next], kLineBytes, ".");
        ++next;
    }
    if (err == kErrNoMemory) {
        AppendBounded(lines[next++], kLineBytes, kMemoryFullText);
    } else if (err != 0) {
        char number[12];
        mylong2str(err, number);
        AppendBounded(lines[next], kLineBytes, "Error: ");
        AppendBounded(lines[next], kLineBytes, number);
        ++next;
    }
    if (msg != nullptr)
        AppendBounded(lines[next++], kLineBytes, msg);
    DoAlertMessage(lines[0], lines[1], lines[2], nullptr);
}

// The first text is set off by a blank line and the others end in one return each. A null text
// adds nothing, while an empty one still adds its returns.
void DoAlertMessage(const char* s1, const char* s2, const char* s3, const char* s4)
{
    if (gNoUserInterface)
        return;
    char text[kAlertBytes] = "";
    if (s1 != nullptr) {
        AppendBounded(text, kAlertBytes, s1);
        AppendBounded(text, kAlertBytes, "\r\r");
    }
    const char* rest[3] = {s2, s3, s4};
    for (const char* s : rest)
        if (s != nullptr) {
            AppendBounded(text, kAlertBytes, s);
            AppendBounded(text, kAlertBytes, "\r");
        }
    VariableDlg('M', text, "OK", "", "");
}

/* Whole-text comparison after upper-casing with accents folded. */
static bool ButtonIs(const char* button, const char* word)
{
    if (button == nullptr)
        return false;
    char upper[kLineBytes];
    BoundedCopy(upper, button, kLineBytes);
    StrToUpper(upper);
    return strcmp(upper, word) == 0;
}

// The word order outranks the button order: "No", "Cancel" gives 2, because every button is tried
// for CANCEL before any is tried for NO. Without a match, a non-empty second button is taken, else
// the first, so a lone "OK" also cancels.
int16_t GetCancelButtonItemNum(const char* button1, const char* button2, const char* button3)
{
    const char* buttons[3] = {button1, button2, button3};
    static const char* const kCancelWords[3] = {"CANCEL", "NO", "BACK"};
    for (const char* word : kCancelWords)
        for (int16_t i = 0; i < 3; ++i)
            if (ButtonIs(buttons[i], word))
                return int16_t(i + 1);
    if (button2 != nullptr && button2[0] != 0)
        return 2;
    return 1;
}

int16_t VariableDlg(char kind, const char* message, const char* button1, const char* button2,
                    const char* button3)
{
    UI_DialogSpec dlg;
    dlg.kind = kind;
    // A kind without a case, such as the 'M' of plain alerts, keeps -1 and so gets neither icon
    // nor beep.
    dlg.iconID = -1;
    dlg.kindWord = nullptr;
    switch (kind) {
    case 'C': case 'c': dlg.iconID = 2; dlg.kindWord = "Caution"; break;
    case 'N': case 'n': dlg.iconID = 1; dlg.kindWord = "Note"; break;
    case 'S': case 's': dlg.iconID = 0; dlg.kindWord = "Stop"; break;
    case 'W': case 'w': dlg.iconID = 2; dlg.kindWord = "Warning"; break;
    default: break;
    }
    dlg.message = message != nullptr ? message : "";
    /* Without a title the first button keeps the template's, which is empty. */
    dlg.buttons[0] = button1 != nullptr ? button1 : "";
    dlg.buttons[1] = button2;
    dlg.buttons[2] = button3;
    dlg.defaultButton = 1;
    dlg.cancelButton = GetCancelButtonItemNum(button1, button2, button3);
    if (dlg.iconID >= 0)
        UI_Beep(5);
    int16_t hit = UI_Dialog(&dlg);
    // Callers get 1 to 3 for a button, or -1 for any other outcome.
    if (hit < 1 || hit > 3)
        return -1;
    return hit;
}

UI_WindowRef GetFrontFilemakerFileWindow(UI_WindowInfo* info)
{
    int32_t count = UI_WindowCount();
    for (int32_t i = 0; i < count; ++i) {
        UI_WindowInfo w;
        if (!UI_WindowAt(i, &w))
            break;
        if (w.kind == kWindowKindHostFloating)
            continue;
        if (w.kind == kWindowKindDocument && w.title[0] == 0)
            continue;
        // Written only on a match, so the caller's info stays untouched when 0 is returned.
        if (info != nullptr)
            *info = w;
        return w.ref;
    }
    return 0;
}

void GetFrontFileMakerFileWindowTitle(char* dst, int32_t size)
{
    if (dst == nullptr || size < 1)
        return;
    UI_WindowInfo w;
    // Without a window w was never filled, so its title is emptied before the copy.
    if (GetFrontFilemakerFileWindow(&w) == 0)
        w.title[0] = 0;
    BoundedCopy(dst, w.title, size);
}

// Each step runs only if the one before gave 0, and the first error is returned after the event is
// disposed of. No reply is requested, so the result covers building and sending the event.
int16_t SendDoScript(const char* scriptName, OSType signature)
{
    static const OSType kClassMisc = 0x6D697363; /* 'misc' */
    static const OSType kIDDoScript = 0x646F7363; /* 'dosc' */
    static const int32_t kSendMode = kEV_NoReply | kEV_CanInteract | kEV_CanSwitchLayer;
    if (scriptName == nullptr)
        return -50;
    EV_Event* ev = nullptr;
    int16_t err = EV_Create(kClassMisc, kIDDoScript, signature, &ev);
    if (err == 0)
        err = EV_PutParam(ev, kEV_DirectObject, kEV_TypeText, scriptName,
                          int32_t(strlen(scriptName)));
    if (err == 0)
        err = EV_Send(ev, kSendMode);
    EV_Dispose(ev);
    return err;
}
