/*
 * frame_test.cpp: the entry's lifecycle, registration, string requests and
 * the dispatcher, through the real entry and the test host.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/dispatch.h"
#include "frame/plugin.h"
#include "test_host.h"

using qern::Utf8ToText;
using qern::test::TestHost;

namespace {

const std::string kUsage =
    "Usage: first parameter shoud be a function name. Second parameter should be a parameter "
    "string for the function.";
const std::string kNotSupported = "Function name does not match a supported function.";

std::u16string U16(const char* s)
{
    std::u16string out;
    while (*s)
        out.push_back(char16_t(*s++));
    return out;
}

} // namespace

TEST(Lifecycle, AcceptsInterfaceVersionsFrom50To255)
{
    struct Case { int16_t version; intptr_t expected; } cases[] = {
        {49, -1}, {50, 52}, {52, 52}, {255, 52}, {256, -1}, {-3, -1},
    };
    for (const auto& c : cases) {
        TestHost host(false);
        EXPECT_EQ(host.services.Initialise(c.version), c.expected) << "version " << c.version;
        bool registered = host.services.FunctionById(2) != nullptr;
        EXPECT_EQ(registered, c.expected == 52) << "version " << c.version;
        EXPECT_EQ(gPlugInInitialized, c.expected == 52);
    }
}

TEST(Lifecycle, RegistersBothFunctionsWithNamesPrototypesAndFlags)
{
    TestHost host;
    const auto* version = host.services.FunctionById(1);
    const auto* external = host.services.FunctionById(2);
    ASSERT_NE(version, nullptr);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(version->name, U"QERN_Version");
    EXPECT_EQ(version->prototype, U"QERN_Version( { anything } )");
    EXPECT_EQ(version->minArgs, 0);
    EXPECT_EQ(version->maxArgs, 1);
    EXPECT_EQ(version->flags, 0xFF01u);
    EXPECT_EQ(external->name, U"QERN_External");
    EXPECT_EQ(external->prototype, U"QERN_External( functionName ; parameter )");
    EXPECT_EQ(external->minArgs, 2);
    EXPECT_EQ(external->maxArgs, 2);
    EXPECT_EQ(external->flags, 0xFF01u);
}

TEST(Lifecycle, FailedRegistrationUnregistersAndReportsMinus2)
{
    for (int16_t failing : {int16_t(1), int16_t(2)}) {
        TestHost host(false);
        host.services.FailRegistrationOf(failing);
        EXPECT_EQ(host.services.Initialise(52), -2) << "failing " << failing;
        EXPECT_TRUE(host.services.Functions().empty()) << "failing " << failing;
        EXPECT_FALSE(gPlugInInitialized);
    }
}

TEST(Lifecycle, ShutdownUnregistersBothFunctions)
{
    TestHost host;
    host.services.Shutdown();
    EXPECT_TRUE(host.services.Functions().empty());
    EXPECT_FALSE(gPlugInInitialized);
    EXPECT_EQ(host.services.FirstViolation(), "");
}

TEST(Lifecycle, IdleOfEveryKindIsHarmlessBeforeAndAfterInitialise)
{
    TestHost host(false);
    host.services.Idle(0);
    EXPECT_EQ(host.services.FirstViolation(), "idle before initialise");
    EXPECT_FALSE(gPlugInInitialized);
    host.services.Initialise(52);
    for (uint8_t kind = 0; kind < 6; ++kind)
        host.services.Idle(kind);
    EXPECT_TRUE(gPlugInInitialized);
}

TEST(StringRequests, NamePreferencesAndOptions)
{
    TestHost host;
    EXPECT_EQ(host.services.GetString(128, 256), U16("QERN"));
    EXPECT_EQ(host.services.GetString(129, 256),
              U16("QERN plug-in for the VESKO emergency-planning database."));
    EXPECT_EQ(host.services.GetString(131, 256), U16("QERN1nnYYnn"));
}

TEST(StringRequests, OtherKindsLeaveTheBufferUntouched)
{
    TestHost host;
    for (uint8_t kind : {uint8_t(130), uint8_t(132), uint8_t(0)})
        EXPECT_EQ(host.services.GetString(kind, 8, u'*'), u"********") << int(kind);
}

TEST(StringRequests, ATextOfCapacityMinusOneUnitsOrMoreIsNotDelivered)
{
    TestHost host;
    /* "QERN" has 4 units: it needs a capacity of at least 6. */
    struct Case { intptr_t capacity; std::u16string expected; } cases[] = {
        {6, u"QERN"}, {5, u""}, {4, u""}, {1, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host.services.GetString(128, c.capacity, u'*'), c.expected)
            << "capacity " << c.capacity;
    /* No room at all: nothing is written. */
    EXPECT_EQ(host.services.GetString(128, 0, u'*'), u"");
}

TEST(StringRequests, OptionsNeedTwelveUnits)
{
    TestHost host;
    EXPECT_EQ(host.services.GetString(131, 12, u'*'), U16("QERN1nnYYnn"));
    EXPECT_EQ(host.services.GetString(131, 11, u'*'), u"");
}

TEST(QernVersion, ReturnsString3WithOrWithoutItsArgument)
{
    TestHost host;
    EXPECT_EQ(host.Version(), "QERN plugin ver 8.0");
    std::u32string result;
    EXPECT_EQ(host.services.Call(1, {U"ignored"}, &result), 0);
    EXPECT_EQ(result, U"QERN plugin ver 8.0");
}

TEST(Dispatcher, WrongArgumentCountGivesTheUsageText)
{
    TestHost host;
    const int32_t handlesAtStart = host.LiveHandles(); /* the modules' own */
    for (size_t count : {size_t(0), size_t(1), size_t(3)}) {
        std::vector<std::u32string> args(count, U"KRT1SetNoUserInterface");
        std::u32string result;
        EXPECT_EQ(host.services.Call(2, args, &result), 0);
        EXPECT_EQ(qern::TextToUtf8(result), kUsage) << count << " arguments";
    }
    EXPECT_EQ(host.LiveHandles(), handlesAtStart);
}

TEST(Dispatcher, UnknownAndNearMissNamesAreNotSupported)
{
    TestHost host;
    for (const char* name : {"", "KRT1SetNoUserInterface ", " KRT1SetNoUserInterface",
                             "krt1setnouserinterface", "KRT1SetNoUserInterfac", "Nope"})
        EXPECT_EQ(host.Call(name, "true"), kNotSupported) << "'" << name << "'";
    EXPECT_EQ(host.Call(std::string("KRT1SetNoUserInterface\0", 23), "true"), kNotSupported);
}

TEST(Dispatcher, TableNamesAreUniqueAndAllFound)
{
    for (int32_t i = 0; i < QernOperationCount(); ++i) {
        const char* name = QernOperations()[i].name;
        EXPECT_EQ(FindQernHandler(name, int32_t(strlen(name))), QernOperations()[i].handler)
            << name;
        for (int32_t j = i + 1; j < QernOperationCount(); ++j)
            EXPECT_STRNE(name, QernOperations()[j].name);
    }
}

TEST(Dispatcher, HandlerWithNoResultGivesEmptyText)
{
    TestHost host;
    const int32_t handlesAtStart = host.LiveHandles(); /* the modules' own */
    EXPECT_EQ(host.Call("KRT1SetNoUserInterface", "false"), "");
    EXPECT_EQ(host.LiveHandles(), handlesAtStart);
}

/* The parameter as the handler receives it, for a host text of these characters. */
static std::string CopiedParameter(TestHost& host, const std::u32string& chars, int16_t* code)
{
    const FMX_HostServices* t = host.services.table();
    FMX_Text* text = t->textNew(t->ctx);
    std::vector<uint16_t> units(chars.begin(), chars.end());
    t->textAssignUnicode(t->ctx, text, units.data(), uint32_t(units.size()));
    FHandle h = HostNewHandle(0);
    *code = MyCopyParameterString(h, text);
    std::string bytes(*h, size_t(HostGetHandleSize(h)));
    HostDisposeHandle(h);
    t->textDispose(t->ctx, text);
    return bytes;
}

TEST(Dispatcher, ParameterArrivesAsTerminatedMacRoman)
{
    TestHost host;
    int16_t code = 1;
    EXPECT_EQ(CopiedParameter(host, U"abc", &code), std::string("abc\0", 4));
    EXPECT_EQ(code, 0);
    /* é is 0x8E, ü 0x9F; a character Mac OS Roman cannot hold becomes '?'. */
    EXPECT_EQ(CopiedParameter(host, U"\u00e9\u00fc\u4e2d", &code), std::string("\x8e\x9f?\0", 4));
    EXPECT_EQ(CopiedParameter(host, U"", &code), std::string("\0", 1));
}

TEST(Dispatcher, AParameterOf6400000CharactersIsRefusedAndNoHandlerRuns)
{
    TestHost host;
    const int32_t handlesAtStart = host.LiveHandles(); /* the modules' own */
    const std::string alert =
        "An error occurred in the plug-in function QERN_External.\r\rError: 1\r"
        "The parameter is longer than 6,399,999 characters; the function did not run.\r";
    struct Case {
        const char* label;
        size_t chars;
        bool runs;
    } cases[] = {
        {"6,399,999 characters", size_t(kMaxParameterChars), true},
        {"6,400,000 characters", size_t(kMaxParameterChars) + 1, false},
    };
    for (const Case& c : cases) {
        /* KRT1TabChar answers a tab whatever its parameter: it ran or it did not. */
        std::string result = host.Call("KRT1TabChar", std::string(c.chars, 'x'));
        EXPECT_EQ(result, c.runs ? "\t" : "") << c.label;
        std::vector<std::string> alerts = host.TakeAlerts();
        if (c.runs) {
            EXPECT_TRUE(alerts.empty()) << c.label;
        } else {
            ASSERT_EQ(alerts.size(), 1u) << c.label;
            EXPECT_EQ(alerts[0], alert) << c.label;
        }
        EXPECT_EQ(host.LiveHandles(), handlesAtStart) << c.label;
    }
    EXPECT_EQ(host.Call("Nope", std::string(size_t(kMaxParameterChars) + 1, 'x')),
              "Function name does not match a supported function.");
}

TEST(Dispatcher, ParametersOf6400000CharactersOrMoreAreNotCopied)
{
    TestHost host;
    int16_t code = 1;
    std::u32string longest(kMaxParameterChars, U'x');
    std::string copied = CopiedParameter(host, longest, &code);
    EXPECT_EQ(copied.size(), size_t(kMaxParameterChars) + 1);
    EXPECT_EQ(copied.back(), 0);
    EXPECT_EQ(copied.find('\0'), size_t(kMaxParameterChars));
    longest.push_back(U'x');
    EXPECT_EQ(CopiedParameter(host, longest, &code), std::string("\0", 1));
}

TEST(Dispatcher, EveryAllocationOfACallFailingIsReportedAndLeaksNothing)
{
    TestHost host;
    const int32_t handlesAtStart = host.LiveHandles(); /* the modules' own */
    const std::string memoryAlert =
        "An error occurred in the plug-in function QERN_External.\r\r"
        "Not enough memory to complete this operation.\r\r";
    for (int64_t n = 1;; ++n) {
        host.services.FailAllocation(n);
        std::string result = host.Call("KRT1SetNoUserInterface", "false");
        bool failed = host.services.AllocationFailed();
        host.services.FailAllocation(0);
        EXPECT_EQ(host.LiveHandles(), handlesAtStart) << "allocation " << n;
        if (!failed)
            break;
        EXPECT_EQ(result, "") << "allocation " << n;
        auto alerts = host.TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "allocation " << n;
        EXPECT_EQ(alerts[0], memoryAlert);
        ASSERT_LT(n, 20) << "the call never completed";
    }
    EXPECT_TRUE(host.TakeAlerts().empty());
}

TEST(Lifecycle, RegistrationAndShutdownTalkToTheHostInOrder)
{
    using Log = std::vector<std::string>;
    {
        TestHost host;
        EXPECT_EQ(host.services.RegistrationLog(), (Log{"register QERN 1", "register QERN 2"}));
        host.services.Shutdown();
        EXPECT_EQ(host.services.RegistrationLog(),
                  (Log{"register QERN 1", "register QERN 2", "unregister QERN 2",
                       "unregister QERN 1"}));
    }
    {
        TestHost host(false);
        host.services.FailRegistrationOf(2);
        host.services.Initialise(52);
        EXPECT_EQ(host.services.RegistrationLog(),
                  (Log{"register QERN 1", "register QERN 2 refused", "unregister QERN 1"}));
    }
    {
        TestHost host(false);
        host.services.FailRegistrationOf(1);
        host.services.Initialise(52);
        EXPECT_EQ(host.services.RegistrationLog(), (Log{"register QERN 1 refused"}));
    }
    {
        TestHost host(false);
        host.services.Initialise(49);
        EXPECT_TRUE(host.services.RegistrationLog().empty());
    }
}

TEST(Lifecycle, ShutdownWithoutInitialiseIsHarmless)
{
    TestHost host(false);
    host.services.Shutdown();
    EXPECT_FALSE(gPlugInInitialized);
    EXPECT_EQ(host.services.RegistrationLog(),
              (std::vector<std::string>{"unregister QERN 2 refused", "unregister QERN 1 refused"}));
    /* And the plug-in can still be initialised afterwards. */
    EXPECT_EQ(host.services.Initialise(52), 52);
    EXPECT_EQ(host.Version(), "QERN plugin ver 8.0");
}

namespace {

/* A bundle of its own in a fresh folder, with this string table. */
class OwnBundle {
public:
    explicit OwnBundle(const std::string& strings)
    {
        char tmpl[] = "/tmp/qern-bundle-XXXXXX";
        const char* made = mkdtemp(tmpl);
        EXPECT_NE(made, nullptr);
        path_ = made != nullptr ? made : "/nonexistent";
        std::filesystem::create_directories(path_ + "/Resources");
        if (!strings.empty()) {
            FILE* f = fopen((path_ + "/Resources/Localizable.strings").c_str(), "wb");
            EXPECT_NE(f, nullptr);
            if (f != nullptr) {
                fwrite(strings.data(), 1, strings.size(), f);
                fclose(f);
            }
        }
    }
    ~OwnBundle()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string kPlainStrings = "String1 = QERN\nString2 = Prefs\nString3 = QERN plugin ver 8.0\n"
                                  "String101 = QERN_Version( { anything } )\n"
                                  "String102 = QERN_External( functionName ; parameter )\n";

} // namespace

TEST(Registration, APrototypeWithoutParenthesisIsTheWholeName)
{
    OwnBundle bundle("String1 = QERN\nString3 = v\nString101 = QERN_Version\n"
                     "String102 = QERN_External(a;b(c))\n");
    TestHost host(false);
    host.services.SetBundle(bundle.path());
    ASSERT_EQ(host.services.Initialise(52), 52);
    EXPECT_EQ(host.services.FunctionById(1)->name, U"QERN_Version");
    EXPECT_EQ(host.services.FunctionById(1)->prototype, U"QERN_Version");
    /* Cut at the first "(" only. */
    EXPECT_EQ(host.services.FunctionById(2)->name, U"QERN_External");
    EXPECT_EQ(host.services.FunctionById(2)->prototype, U"QERN_External(a;b(c))");
}

TEST(Registration, PrototypesOf1022UnitsOrMoreAreNotDelivered)
{
    /* The 1024-unit buffer takes at most 1021 units and the terminator. */
    for (size_t units : {size_t(1021), size_t(1022)}) {
        std::string prototype = "QERN_External(" + std::string(units - 15, 'p') + ")";
        ASSERT_EQ(prototype.size(), units);
        OwnBundle bundle("String101 = QERN_Version()\nString102 = " + prototype + "\n");
        TestHost host(false);
        host.services.SetBundle(bundle.path());
        intptr_t result = host.services.Initialise(52);
        if (units == 1021) {
            EXPECT_EQ(result, 52);
            ASSERT_NE(host.services.FunctionById(2), nullptr);
            EXPECT_EQ(qern::TextToUtf8(host.services.FunctionById(2)->prototype), prototype);
        } else {
            /* An empty name is one the host refuses: function 1 goes again. */
            EXPECT_EQ(result, -2);
            EXPECT_TRUE(host.services.Functions().empty());
        }
    }
}

TEST(Registration, MissingStringTableRegistersNothing)
{
    for (const char* where : {"", "/nonexistent/qern"}) {
        TestHost host(false);
        host.services.SetBundle(where);
        EXPECT_EQ(host.services.Initialise(52), -2) << "'" << where << "'";
        EXPECT_TRUE(host.services.Functions().empty());
        EXPECT_EQ(host.services.GetString(128, 64, u'*'), u"");
        EXPECT_EQ(host.services.GetString(131, 64, u'*'), U16("QERN1nnYYnn"));
    }
}

TEST(QernVersion, AVersionTextOf255UnitsOrMoreGivesEmptyText)
{
    struct Case { size_t units; bool delivered; } cases[] = {{254, true}, {255, false}, {600, false}};
    for (const auto& c : cases) {
        std::string text(c.units, 'v');
        OwnBundle bundle("String3 = " + text + "\n" + kPlainStrings); /* the first key counts */
        TestHost host(false);
        host.services.SetBundle(bundle.path());
        ASSERT_EQ(host.services.Initialise(52), 52);
        EXPECT_EQ(host.Version(), c.delivered ? text : "") << c.units << " units";
    }
}

TEST(StringRequests, UnitsAreUtf16UnitsNotCharacters)
{
    /* U+1F600 takes two units: "QERN" and it make 6, which need a capacity of 8. */
    OwnBundle bundle("String1 = QERN\xF0\x9F\x98\x80\nString2 = \xC3\xA9t\xC3\xA9\n");
    TestHost host(false);
    host.services.SetBundle(bundle.path());
    EXPECT_EQ(host.services.GetString(128, 7, u'*'), u"");
    EXPECT_EQ(host.services.GetString(128, 8, u'*'), u"QERN\U0001F600");
    EXPECT_EQ(host.services.GetString(129, 5, u'*'), u"\u00e9t\u00e9");
    EXPECT_EQ(host.services.GetString(129, 4, u'*'), u"");
}

TEST(StringRequests, KeysAreMatchedWhole)
{
    OwnBundle bundle("# String1 = commented out\nString10 = ten\n  String1   =   one  \n"
                     "String1 = second one\nString2=\n");
    TestHost host(false);
    host.services.SetBundle(bundle.path());
    EXPECT_EQ(host.services.GetString(128, 64, u'*'), u"one");
    EXPECT_EQ(host.services.GetString(129, 64, u'*'), u"");
}

/* The documented order of comparison; the table holds the names whose
 * handlers exist, in this order. */
static const char* const kDocumentedOrder[] = {
        "KRT1Version",
        "KRT1TabChar",
        "KRT1ReturnChar",
        "KRT1DoubleQuoteChar",
        "KRT1Ascii2Char",
        "KRT1CallScript",
        "KRT1ShowMessage",
        "KRT1ResolveRelativePath",
        "KRT1FileExists",
        "KRT1CopyFile",
        "KRT1DeleteFile",
        "KRT1ZipFiles",
        "KRT1UnzipFiles",
        "KRT1UnzipFilesBatchMode",
        "KRT1AskUserForFileNameToRead",
        "KRT1AskUserForFileNameToWrite",
        "KRT1SetKnownFriend",
        "KRT1SetHandledMessages",
        "KRT1SetMessageHandlingScriptTo",
        "KRT1SetScriptMenuName",
        "KRT1SetSIGNPSIG",
        "KRT1SetStartupDocument",
        "KRT1InitIAC",
        "KRT1SetGlobal",
        "KRT1AppendToGlobal",
        "KRT1UnsetGlobal",
        "KRT1GetGlobal",
        "KRT1GetGlobalList",
        "KRT1AttachScriptToGlobal",
        "KRT1EnableGlobalScript",
        "KRT1DisableGlobalScript",
        "KRT1ClearOutgoingMessage",
        "KRT1SendMessageTo",
        "KRT1SetParameter",
        "KRT1AppendToParameter",
        "KRT1ClearIncomingMessage",
        "KRT1GetNextMessage",
        "KRT1GetParameter",
        "KRT1GetParameterLST2",
        "KRT1GetParameterLST2Line",
        "KRT1GetParameterLatLong",
        "KRT1IsAppRunning",
        "KRT1GoToApp",
        "KRT1ShowOnMap",
        "KRT1ProcessLST2ParameterForKartovo",
        "KRT1SetKartovoSharingMenu",
        "KRT1SetKartovoSharingMenuActions",
        "KRT1SetKartovoNoneSelectedGetInfoAlert",
        "KRT1SetKartovoNoneSelectedUnlinkAlert",
        "KRT1SetKartovoNoneSelectedLinkAlert",
        "KRT1SetKartovoMoreThanOneSelectedLinkAlert",
        "KRT1SetKartovoMapInfo",
        "KRT1SetKartovoFirstView",
        "KRT1RenameIncomingLSTAtoLST2",
        "KRT1CopyIncomingLST2ToOutgoingLST2",
        "KRT1SetNuvolSharingMenu",
        "KRT1SetNuvolSharingMenuActions",
        "KRT1SetNuvolNoneSelectedGetInfoAlert",
        "KRT1GetBrindleSubmitYearsFromIDs",
        "KRT1ChangeBrindleSubmitIDsInFile",
        "KRT1GetCharsFromFile",
        "KRT1GetListOfFilesInFolder",
        "KRT1GetNthLine",
        "KRT1FileSystemRepresentationFromClassicPath",
        "KRT1WaitOneSecond",
        "KRT1GetNameOfGlobalThatTriggeredScript",
        "KRT1BringMeForward",
        "KRT1WriteTextToFile",
        "KRT1SetNoUserInterface",
        "KRT1SuppressExtendedAscii",
        "KRT1FieldContentsToMerText",
        "KRT1CloseIAC",
        "VSKOVersion",
        "VSKOCalculatePlumeDistance",
        "VSKOGetPlumePoints",
        "VSKONewID",
        "VSKO_SetDovaLookupInfo",
        "VSKO_GetDovaLookupInfo",
        "VSKO_SetDovaLinkInfo",
        "VSKO_GetDovaLinkInfo",
        "VSKO_InitFoundSet",
        "VSKO_SetNextFoundID",
        "VSKO_GetFoundID",
        "VSKO_GetNumFoundIDs",
        "VSKO_RemoveDuplicateFoundIDs",
        "VSKO_DisposeFoundSet",
        "VSKO_TransferFoundSetToBooleanSet",
        "VSKO_MakeFoundSetFromBooleanSets",
        "VSKO_DisposeBooleanSets",
        "VSKO_TransferFoundSetToSavedSet",
        "VSKO_TransferSavedSetToFoundSet",
        "VSKO_CopySavedSetToFoundSet",
        "VSKO_DisposeSavedSet",
        "VSKO_UserIsAllowedToEdit",
        "VSKO_SetUserIsAllowedToEdit",
        "VSKO_GetReactivityCodes",
        "VSKO_ReactivityCodesToText",
        "MENU_Version",
        "MENU_ResetMenuItems",
        "MENU_GetInterceptedMenuItemString",
        "MENU_SetMenuHandlingScript",
        "MENU_WatchForDoubleClick",
        "MENU_GetDoubleClickString",
        "MENU_SetWindowTitleOfWindowRequestingModalDialogEnforcement",
        "MENU_DisableMouseWheel",
        "ZEB_Version",
        "ZEB_ShowOnMapInit",
        "ZEB_ShownOnMapAppendID",
        "ZEB_ShowOnMapGetLST2",
        "ZEB_GetInfoInit",
        "ZEB_GetInfoGetID",
        "ZEB_GetInfoDispose",
        "ZEB_FindIDsInit",
        "ZEB_FindIDsAppendID",
        "ZEB_FindIDsGetNumIDs",
        "ZEB_FindIDsGetID",
        "ZEB_FindIDsDispose",
        "ZEB_SetLayerName",
};

TEST(DispatchTable, FollowsTheDocumentedOrder)
{
    constexpr size_t kDocumented = sizeof kDocumentedOrder / sizeof kDocumentedOrder[0];
    ASSERT_EQ(kDocumented, 118u);
    size_t next = 0;
    for (int32_t i = 0; i < QernOperationCount(); ++i) {
        const char* name = QernOperations()[i].name;
        size_t at = next;
        while (at < kDocumented && strcmp(kDocumentedOrder[at], name) != 0)
            ++at;
        ASSERT_LT(at, kDocumented) << name << " (entry " << i + 1
                                   << ") is unknown, repeated or out of order";
        EXPECT_NE(QernOperations()[i].handler, nullptr) << name;
        next = at + 1;
    }
}

/* The answer of comparing whole names in table order. */
static QernHandler LinearLookup(const std::string& name)
{
    for (int32_t i = 0; i < QernOperationCount(); ++i)
        if (name == QernOperations()[i].name)
            return QernOperations()[i].handler;
    return nullptr;
}

TEST(DispatchTable, IndexGivesTheAnswersOfAWholeNameComparison)
{
    std::vector<std::string> probes = {"", "K", "KRT1", "VSKO", "VSKO_", "ZEB_", "MENU_", "\xFF",
                                       std::string(200, 'K')};
    for (int32_t i = 0; i < QernOperationCount(); ++i) {
        std::string name = QernOperations()[i].name;
        probes.push_back(name);
        probes.push_back(name.substr(0, name.size() - 1));
        probes.push_back(name + "x");
        probes.push_back(name + " ");
        probes.push_back(" " + name);
        probes.push_back(name + '\0');
        std::string lower = name;
        for (char& ch : lower)
            ch = char(tolower(static_cast<unsigned char>(ch)));
        probes.push_back(lower);
        std::string high = name;
        high[high.size() / 2] = char(0x80 | high[high.size() / 2]);
        probes.push_back(high);
    }
    for (const std::string& probe : probes) {
        QernHandler expected = LinearLookup(probe);
        EXPECT_EQ(FindQernHandler(probe.data(), int32_t(probe.size())), expected)
            << "'" << probe << "'";
        /* And through the host: only a table name reaches a handler. */
        if (expected == nullptr && probe.size() < 120) {
            TestHost host;
            EXPECT_EQ(host.Call(probe, "x"), kNotSupported) << "'" << probe << "'";
        }
    }
    EXPECT_EQ(FindQernHandler(nullptr, 0), nullptr);
    EXPECT_EQ(FindQernHandler("KRT1TabChar", -1), nullptr);
}
