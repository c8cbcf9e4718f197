/*
 * dropped_parameters.cpp: the keywords each message type keeps, and the note
 * about the others.
 */
#include "dropped_parameters.h"

#include <algorithm>
#include <set>

#include "host.h"
#include "platform/events.h"

namespace qern {

namespace {

struct TypeKeywords {
    const char* type;
    const char* keywords; /* four characters each */
};

/* Beyond "MSSG", "SIGN", "PSIG" and "XTRA", which every message keeps. */
const TypeKeywords kKept[] = {
    {"HOLA", "NAMEPATHVERSDOC HWND"},
    {"OKHI", "NAMEPATHVERSDOC HWND"},
    {"BYE ", ""},
    {"CPT!", "LAT LONG"},
    {"CTL!", "PATH"},
    {"INFO", "LST2"},
    {"MHIT", "YRPSITEMTEXT"},
    {"IMP!", "STAT"},
    {"NBH!", "OBJ2"},
    {"USR!", "NAMECODEPERMPATH"},
    {"OVL!", "ANSROVIDATBS"},
    {"OBID", "IDS LST2"},
    {"VEW!", "LLATLLNGHLATHLNG"},
    {"YROD", "NUM LST2TYPE"},
    {"VER!", "VNUM"},
};
/* Any other type. */
const char kOtherKept[] = "ACTNANSRATBSCAS CODEDOC HLATHLNGHWNDIDS ITEMLAT LLATLLNGLONGLSTALSTBLST2"
                          "NAMEQERNNUM OBJ2OVIDPATHPERMSTATTEXTTYPEVERSVNUMYRPS";

std::string Word(OSType code)
{
    std::string w(4, ' ');
    for (int i = 0; i < 4; ++i)
        w[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return w;
}

std::string Quoted(const std::string& keyword)
{
    return keyword.back() == ' ' ? "\"" + keyword + "\"" : keyword;
}

Host* sHost = nullptr;

void Observe(const EV_Event* ev, void*)
{
    if (EV_Class(ev) != EV_Code("QERN") || EV_ID(ev) != EV_Code("AEVT"))
        return;
    const void* data = nullptr;
    int32_t size = 0;
    OSType type = 0;
    std::string mssg;
    if (EV_GetParam(ev, EV_Code("MSSG"), &type, &data, &size) == 0 && data != nullptr)
        mssg.assign(static_cast<const char*>(data), size_t(std::min<int32_t>(size, 4)));
    mssg.resize(4, ' ');
    std::string sign;
    if (EV_GetParam(ev, EV_Code("SIGN"), &type, &data, &size) == 0 && data != nullptr)
        sign.assign(static_cast<const char*>(data), size_t(std::min<int32_t>(size, 4)));
    std::vector<std::string> kept = KeptKeywords(mssg);
    static std::set<std::string> noted;
    std::string dropped;
    int32_t count = EV_CountParams(ev);
    for (int32_t i = 1; i <= count; ++i) {
        OSType keyword = 0;
        if (EV_GetNthParam(ev, i, &keyword, &type, &data, &size) != 0)
            continue;
        std::string k = Word(keyword);
        if (std::find(kept.begin(), kept.end(), k) != kept.end())
            continue;
        if (noted.insert(sign + "|" + mssg + k).second)
            dropped += (dropped.empty() ? "" : ", ") + Quoted(k);
    }
    if (dropped.empty())
        return;
    std::string list;
    for (const std::string& k : kept)
        list += (list.empty() ? "" : ", ") + Quoted(k);
    sHost->ui.Log("qern-host: " + (sign.empty() ? "a peer" : sign) + " sent " + Quoted(mssg) + " with " + dropped +
                  ": the plug-in drops them (" + Quoted(mssg) + " keeps " + list + "; see messages.md)");
}

} // namespace

std::vector<std::string> KeptKeywords(const std::string& mssg)
{
    std::vector<std::string> kept = {"MSSG", "SIGN", "PSIG", "XTRA"};
    const char* more = kOtherKept;
    for (const TypeKeywords& t : kKept)
        if (mssg == t.type)
            more = t.keywords;
    for (const char* k = more; k[0] != 0; k += 4)
        kept.emplace_back(k, 4);
    return kept;
}

void WatchDroppedParameters(Host* host)
{
    sHost = host;
    EV_InstallObserver(host != nullptr ? Observe : nullptr, nullptr);
}

} // namespace qern
