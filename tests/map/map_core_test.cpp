/*
 * map_core_test.cpp: qern-map's state without bus or HTTP: reading maps, the
 * messages and the state they leave, the answers it sends, the API requests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "mapcore.h"

using nlohmann::json;
using qmap::Effects;
using qmap::MapState;
using qmap::Message;

namespace {

const char kSchool[] = "1100011010100001";
const char kPlant[] = "2200011010100002";
const char kWell[] = "4400011010100005";

/* Three objects with IDs, one without. */
const char kTown[] = R"({"type":"FeatureCollection","name":"Town","features":[
 {"type":"Feature","properties":{"id":"1100011010100001","layer":"Schools","name":"School"},
  "geometry":{"type":"Polygon","coordinates":[[[10.0,50.0],[10.004,50.0],[10.004,50.004],[10.0,50.0]]]}},
 {"type":"Feature","properties":{"id":"2200011010100002","layer":"Industry","name":"Plant"},
  "geometry":{"type":"Polygon","coordinates":[[[10.01,50.002],[10.015,50.002],[10.015,50.007],[10.01,50.002]]]}},
 {"type":"Feature","properties":{"id":"4400011010100005","layer":"Water","name":"Well"},
  "geometry":{"type":"Point","coordinates":[10.016,50.012]}},
 {"type":"Feature","properties":{"layer":"Roads","name":"Track"},
  "geometry":{"type":"LineString","coordinates":[[9.99,49.99],[10.0,50.01]]}}]})";

MapState TownState()
{
    MapState s;
    qmap::MapData data;
    std::string error;
    std::vector<std::string> notes;
    EXPECT_TRUE(qmap::ParseMap(kTown, "Town.map", &data, &error, &notes)) << error;
    Effects ignored;
    qmap::PutMap(&s, true, std::move(data), "", {}, &ignored);
    return s;
}

/* A message from the pairs KEY=VALUE (values UTF-8, sent as Mac OS Roman). */
Message Msg(const std::string& type, std::vector<std::pair<std::string, std::string>> pairs = {})
{
    Message m;
    std::string t = type;
    t.resize(4, ' ');
    m.type = EV_Code(t.c_str());
    m.params.emplace_back(EV_Code("MSSG"), t);
    for (auto& [k, v] : pairs) {
        std::string key = k;
        key.resize(4, ' ');
        m.params.emplace_back(EV_Code(key.c_str()), peer::Utf8ToRoman(v));
    }
    return m;
}

std::string NoPosix(const std::string&)
{
    return std::string();
}

Effects Handle(MapState* s, const Message& m)
{
    return qmap::HandleMessage(s, m, NoPosix);
}

json State(const MapState& s)
{
    return json::parse(qmap::StateJson(s).dump());
}

std::string ValueOf(const qmap::Outgoing& out, const char* keyword)
{
    for (const peer::Pair& p : out.pairs)
        if (p.keyword == EV_Code(keyword))
            return p.value;
    return "(none)";
}

} // namespace

TEST(MapRead, KeepsIdsLayersAndBounds)
{
    qmap::MapData data;
    std::string error;
    std::vector<std::string> notes;
    ASSERT_TRUE(qmap::ParseMap(kTown, "Town.map", &data, &error, &notes)) << error;
    EXPECT_EQ(data.name, "Town");
    EXPECT_EQ(data.features, 4u);
    EXPECT_EQ(data.byId.size(), 3u);
    EXPECT_EQ(data.layers, (std::vector<std::string>{"Schools", "Industry", "Water"}));
    const qmap::Feature& plant = data.byId.at(kPlant);
    EXPECT_EQ(plant.layer, "Industry");
    EXPECT_DOUBLE_EQ(plant.bounds[0], 10.01);
    EXPECT_DOUBLE_EQ(plant.bounds[1], 50.002);
    EXPECT_DOUBLE_EQ(plant.bounds[2], 10.015);
    EXPECT_DOUBLE_EQ(plant.bounds[3], 50.007);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("1 feature has no \"id\""), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("feature 4"), std::string::npos) << notes[0];
}

TEST(MapRead, RefusesWhatIsNoMapWithAReason)
{
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "not JSON"},
        {"<html>not a map</html>", "not JSON"},
        {R"({"type":"FeatureCollection","features":[)", "not JSON"},
        {"[1,2]", "a list, not a FeatureCollection"},
        {R"({"type":"Feature","geometry":null,"properties":{}})", "its \"type\" is \"Feature\""},
        {R"({"features":[]})", "its \"type\" is missing"},
        {R"({"type":"FeatureCollection"})", "without \"features\""},
        {R"({"type":"FeatureCollection","features":{}})", "\"features\" is not a list"},
        {R"({"type":"FeatureCollection","features":[1]})", "feature 1 is not an object"},
        {R"({"type":"FeatureCollection","features":[{"type":"Feature"},[]]})",
         "feature 2 is not an object"},
        {R"({"type":"FeatureCollection","features":[{"type":"Point","coordinates":[1,2]}]})",
         "feature 1 is not a GeoJSON Feature"},
        {"{\"type\":\"FeatureCollection\",\"name\":\"\xff\",\"features\":[]}", "not JSON"},
    };
    for (const Case& c : cases) {
        qmap::MapData data;
        std::string error;
        std::vector<std::string> notes;
        EXPECT_FALSE(qmap::ParseMap(c.text, "bad.map", &data, &error, &notes)) << c.text;
        EXPECT_NE(error.find("bad.map is not a map"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

TEST(MapRead, NotesFeaturesThatCannotBeShown)
{
    const char text[] = R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{"id":"SHORT","layer":"A"},"geometry":null},
        {"type":"Feature","properties":{"id":"1100011010100001","layer":"A"},"geometry":null},
        {"type":"Feature","properties":{"id":"1100011010100001","layer":"B"},"geometry":null},
        {"type":"Feature","properties":{"id":"11000110\t0100001","layer":"A"},"geometry":null},
        {"type":"Feature","properties":{"id":7},"geometry":null}]})";
    qmap::MapData data;
    std::string error;
    std::vector<std::string> notes;
    ASSERT_TRUE(qmap::ParseMap(text, "/maps/x/Name.map", &data, &error, &notes)) << error;
    EXPECT_EQ(data.name, "Name"); /* no name: the file's */
    EXPECT_EQ(data.features, 5u);
    ASSERT_EQ(data.byId.size(), 1u);
    EXPECT_EQ(data.byId.at(kSchool).layer, "A"); /* the first with the id */
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NE(notes[0].find("1 feature has no \"id\""), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("2 features have ids that are not 16 characters"), std::string::npos)
        << notes[1];
    EXPECT_NE(notes[1].find("feature 1)"), std::string::npos) << notes[1];
    EXPECT_NE(notes[2].find("1 feature repeats an id"), std::string::npos) << notes[2];
}

TEST(MapRead, FileThatCannotBeReadKeepsTheMap)
{
    MapState s = TownState();
    uint64_t mapRevision = s.mapRevision;
    qmap::MapData data;
    std::string error;
    std::vector<std::string> notes;
    EXPECT_FALSE(qmap::ReadMapFile("/nonexistent/Name.map", &data, &error, &notes));
    EXPECT_NE(error.find("cannot open the map /nonexistent/Name.map"), std::string::npos) << error;
    EXPECT_FALSE(qmap::ReadMapFile("/", &data, &error, &notes));
    Effects effects;
    qmap::PutMap(&s, false, std::move(data), error, notes, &effects);
    ASSERT_NE(s.map, nullptr);
    EXPECT_EQ(s.map->name, "Town");
    EXPECT_EQ(s.mapRevision, mapRevision);
    EXPECT_EQ(s.notice, error);
    ASSERT_EQ(effects.lines.size(), 1u);
    EXPECT_NE(effects.lines[0].find("the map stays"), std::string::npos);
}

/* The messages and the state each leaves, one field at a time. */
TEST(MapMessages, StateLeftByEachMessage)
{
    struct Case {
        const char* what;
        std::vector<Message> messages;
        const char* field;
        json expected;
    } cases[] = {
        {"HOLA greets", {Msg("HOLA", {{"SIGN", "QHST"}, {"PSIG", "QHST"}})}, "database", "QHST"},
        {"OKHI greets", {Msg("OKHI", {{"SIGN", "QHST"}})}, "database", "QHST"},
        {"a blank SIGN falls back on PSIG", {Msg("HOLA", {{"SIGN", "    "}, {"PSIG", "VSKO"}})},
         "database", "VSKO"},
        {"the last greeter counts",
         {Msg("HOLA", {{"SIGN", "QHST"}}), Msg("OKHI", {{"SIGN", "VSKO"}})}, "database", "VSKO"},
        {"BYE marks the database gone", {Msg("HOLA", {{"SIGN", "QHST"}}), Msg("BYE ")},
         "database", nullptr},
        {"VIEW", {Msg("VIEW", {{"LLAT", "50"}, {"LLNG", "10"}, {"HLAT", "50.5"}, {"HLNG", "10.5"}})},
         "view", json::array({50, 10, 50.5, 10.5})},
        {"VIEW edges given the other way round",
         {Msg("VIEW", {{"LLAT", "50.5"}, {"LLNG", "10.5"}, {"HLAT", "50"}, {"HLNG", "10"}})},
         "view", json::array({50, 10, 50.5, 10.5})},
        {"VIEW with a word keeps the view",
         {Msg("VIEW", {{"LLAT", "50"}, {"LLNG", "10"}, {"HLAT", "north"}, {"HLNG", "10.5"}})},
         "view", nullptr},
        {"VIEW out of range keeps the view",
         {Msg("VIEW", {{"LLAT", "50"}, {"LLNG", "10"}, {"HLAT", "95"}, {"HLNG", "10.5"}})},
         "view", nullptr},
        {"VIEW missing an edge keeps the view",
         {Msg("VIEW", {{"LLAT", "50"}, {"LLNG", "10"}, {"HLAT", "51"}})}, "view", nullptr},
        {"SHOW draws what is on the map",
         {Msg("SHOW", {{"OPTN", "DRAW YES"},
                       {"LST2", "2200011010100002\tIndustry\tTown\r4400011010100005\tWater\tTown\r"}})},
         "shown", json::array({kPlant, kWell})},
        {"SHOW lists the rest as missing",
         {Msg("SHOW", {{"OPTN", "DRAW YES"},
                       {"LST2", "2200011010100002\tIndustry\tTown\r9900011010100009\tX\tTown\rjunk\r"}})},
         "missing", json::array({"9900011010100009", "junk"})},
        {"SHOW takes LF and CR LF lines and each ID once",
         {Msg("SHOW", {{"LST2", "2200011010100002\tI\tT\r\n4400011010100005\tW\tT\n2200011010100002\tI\tT"}})},
         "shown", json::array({kPlant, kWell})},
        {"SHOW without SELECT leaves the selection",
         {Msg("SHOW", {{"OPTN", "DRAW YES"}, {"LST2", "2200011010100002\tI\tT\r"}})}, "selected",
         json::array()},
        {"SHOW with SELECT selects them",
         {Msg("SHOW", {{"OPTN", "DRAW YESZOOM YESSELECT"}, {"LST2", "2200011010100002\tI\tT\r"}})},
         "selected", json::array({kPlant})},
        {"SHOW with ZOOM YES fits the view to them",
         {Msg("SHOW", {{"OPTN", "DRAW YESZOOM YES"},
                       {"LST2", "1100011010100001\tS\tT\r4400011010100005\tW\tT\r"}})},
         "view", json::array({50.0, 10.0, 50.012, 10.016})},
        {"SHOW with ZOOM NO keeps the view",
         {Msg("SHOW", {{"OPTN", "DRAW YESZOOM NO"}, {"LST2", "1100011010100001\tS\tT\r"}})},
         "view", nullptr},
        {"an empty SHOW clears what was shown",
         {Msg("SHOW", {{"LST2", "1100011010100001\tS\tT\r"}}), Msg("SHOW", {{"LST2", ""}})},
         "shown", json::array()},
        {"MENU", {Msg("MENU", {{"NAME", "Share"}, {"ITMS", "Get info;Link;Unlink"}})}, "menu",
         json{{"title", "Share"}, {"items", {"Get info", "Link", "Unlink"}}}},
        {"MENU keeps empty items in their places",
         {Msg("MENU", {{"NAME", "Share"}, {"ITMS", "Get info;;Link;"}})}, "menu",
         json{{"title", "Share"}, {"items", {"Get info", "", "Link"}}}},
        {"a later MENU replaces the menu",
         {Msg("MENU", {{"NAME", "A"}, {"ITMS", "x"}}), Msg("MENU", {{"NAME", "B"}, {"ITMS", "y;z"}})},
         "menu", json{{"title", "B"}, {"items", {"y", "z"}}}},
        {"ALRT queues in order",
         {Msg("ALRT", {{"TEXT", "first"}}), Msg("ALRT", {{"TEXT", "Sélection vide"}})}, "alerts",
         json::array({"first", "Sélection vide"})},
        {"ZONE draws a Feature",
         {Msg("ZONE", {{"GEOJ", R"({"type":"Feature","properties":{},"geometry":null})"}})},
         "zone", json{{"type", "Feature"}, {"properties", json::object()}, {"geometry", nullptr}}},
        {"ZONE that is not JSON keeps the zone",
         {Msg("ZONE", {{"GEOJ", R"({"type":"Feature","properties":{},"geometry":null})"}}),
          Msg("ZONE", {{"GEOJ", "{\"type\":"}})},
         "zone", json{{"type", "Feature"}, {"properties", json::object()}, {"geometry", nullptr}}},
        {"ZONE that is JSON but no Feature is refused",
         {Msg("ZONE", {{"GEOJ", R"({"type":"Point","coordinates":[1,2]})"}})}, "zone", nullptr},
        {"an empty ZONE clears it",
         {Msg("ZONE", {{"GEOJ", R"({"type":"FeatureCollection","features":[]})"}}),
          Msg("ZONE", {{"GEOJ", ""}})},
         "zone", nullptr},
        {"an unknown message changes nothing", {Msg("INFO", {{"TEXT", "x"}})}, "database", nullptr},
    };
    for (const Case& c : cases) {
        MapState s = TownState();
        for (const Message& m : c.messages)
            Handle(&s, m);
        EXPECT_EQ(State(s)[c.field], c.expected) << c.what;
    }
}

TEST(MapMessages, RefusalsSayWhyOnOneLine)
{
    struct Case {
        Message message;
        const char* line;
    } cases[] = {
        {Msg("VIEW", {{"LLAT", "x"}}), "VIEW: LLAT is not a number"},
        {Msg("SHOW", {{"LST2", "9900011010100009\tX\tT\r"}}), "SHOW: 1 object is not on the map"},
        {Msg("ZONE", {{"GEOJ", "nope"}}), "ZONE: GEOJ is not JSON; the zone stays"},
        {Msg("MAP ", {{"PATH", "Nowhere:maps:"}}), "is on no volume known here"},
        {Msg("MAP ", {}), "MAP: no PATH"},
        {Msg("MYOD", {{"XTRA", "GETINFO"}}), "a MYOD without SIGN or PSIG is not answered"},
    };
    for (const Case& c : cases) {
        MapState s = TownState();
        Effects e = Handle(&s, c.message);
        ASSERT_EQ(e.lines.size(), 1u) << c.line;
        EXPECT_NE(e.lines[0].find(c.line), std::string::npos) << e.lines[0];
        EXPECT_EQ(e.lines[0].rfind("qern-map: ", 0), 0u);
        EXPECT_TRUE(e.sends.empty());
    }
}

TEST(MapMessages, MyodIsAnsweredWithTheSelection)
{
    MapState s = TownState();
    Handle(&s, Msg("SHOW", {{"OPTN", "SELECT"},
                            {"LST2", "1100011010100001\tS\tT\r4400011010100005\tW\tT\r"}}));
    Effects e = Handle(&s, Msg("MYOD", {{"XTRA", "GETINFO"}, {"OPTN", "SELECTED"}, {"SIGN", "QHST"},
                                        {"PSIG", "QHST"}}));
    ASSERT_EQ(e.sends.size(), 1u);
    const qmap::Outgoing& yrod = e.sends[0];
    EXPECT_EQ(yrod.to, EV_Code("QHST"));
    EXPECT_EQ(ValueOf(yrod, "MSSG"), "YROD");
    EXPECT_EQ(ValueOf(yrod, "NUM "), "2");
    EXPECT_EQ(ValueOf(yrod, "XTRA"), "GETINFO");
    EXPECT_EQ(ValueOf(yrod, "TYPE"), "SELECTED");
    EXPECT_EQ(ValueOf(yrod, "LST2"),
              std::string(kSchool) + "\tSchools\tTown\r" + kWell + "\tWater\tTown\r");
    EXPECT_EQ(ValueOf(yrod, "SIGN"), "KRT1");
    EXPECT_EQ(ValueOf(yrod, "PSIG"), "KRT1");

    /* Nothing selected: NUM 0 and an empty list, to the PSIG when SIGN is blank. */
    Handle(&s, Msg("SHOW", {{"OPTN", "SELECT"}, {"LST2", ""}}));
    e = Handle(&s, Msg("MYOD", {{"XTRA", "LINK"}, {"OPTN", "SELECTED"}, {"PSIG", "VSKO"}}));
    ASSERT_EQ(e.sends.size(), 1u);
    EXPECT_EQ(e.sends[0].to, EV_Code("VSKO"));
    EXPECT_EQ(ValueOf(e.sends[0], "NUM "), "0");
    EXPECT_EQ(ValueOf(e.sends[0], "LST2"), "");
}

TEST(MapMessages, MapMessageOpensNameMapInItsFolder)
{
    char dir[] = "/tmp/qern-map-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/Name.map";
    {
        std::ofstream out(file);
        out << R"({"type":"FeatureCollection","name":"Other","features":[]})";
    }
    std::vector<std::string> asked;
    auto toPosix = [&](const std::string& classic) {
        asked.push_back(classic);
        return file;
    };
    MapState s = TownState();
    Handle(&s, Msg("SHOW", {{"OPTN", "SELECT"}, {"LST2", "1100011010100001\tS\tT\r"}}));
    qmap::HandleMessage(&s, Msg("MAP ", {{"PATH", "Disk:maps:town"}, {"OPTN", "x"}}), toPosix);
    qmap::HandleMessage(&s, Msg("MAP ", {{"PATH", "Disk:maps:town:"}}), toPosix);
    EXPECT_EQ(asked, (std::vector<std::string>{"Disk:maps:town:Name.map", "Disk:maps:town:Name.map"}));
    json st = State(s);
    EXPECT_EQ(st["map"], (json{{"name", "Other"}, {"features", 0}}));
    EXPECT_EQ(st["shown"], json::array()); /* a new map starts afresh */
    EXPECT_EQ(st["selected"], json::array());

    /* A folder without a map keeps the one open. */
    unlink(file.c_str());
    Effects e = qmap::HandleMessage(&s, Msg("MAP ", {{"PATH", "Disk:maps:town:"}}), toPosix);
    EXPECT_EQ(State(s)["map"]["name"], "Other");
    ASSERT_FALSE(e.lines.empty());
    EXPECT_NE(e.lines.back().find("cannot open the map"), std::string::npos) << e.lines.back();
    rmdir(dir);
}

TEST(MapMessages, ShowOfManyLinesIsTakenWhole)
{
    MapState s = TownState();
    std::string list;
    for (int i = 0; i < 100000; ++i) {
        char id[17];
        snprintf(id, sizeof id, "%016d", i);
        list += std::string(id) + "\tX\tTown\r";
    }
    list += std::string(kPlant) + "\tIndustry\tTown\r";
    Effects e = Handle(&s, Msg("SHOW", {{"LST2", list}}));
    EXPECT_EQ(s.shown, (std::vector<std::string>{kPlant}));
    EXPECT_EQ(s.missing.size(), 100000u);
    ASSERT_EQ(e.lines.size(), 1u);
    EXPECT_NE(e.lines[0].find("100000 objects are not on the map"), std::string::npos);
}

TEST(MapApi, RequestsAndTheStateTheyLeave)
{
    struct Case {
        const char* what;
        bool greeted, menu;
        qmap::Reply (*call)(MapState*, const std::string&);
        const char* body;
        int status;
        const char* field;
        json expected; /* the field afterwards */
    };
    const Case cases[] = {
        {"select", false, false, qmap::ApiSelect, R"({"ids":["1100011010100001","4400011010100005"]})",
         200, "selected", json::array({kSchool, kWell})},
        {"select nothing", false, false, qmap::ApiSelect, R"({"ids":[]})", 200, "selected",
         json::array()},
        {"select the same twice", false, false, qmap::ApiSelect,
         R"({"ids":["1100011010100001","1100011010100001"]})", 200, "selected", json::array({kSchool})},
        {"select an ID not on the map", false, false, qmap::ApiSelect,
         R"({"ids":["1100011010100001","9900011010100009"]})", 400, "selected", json::array()},
        {"select without ids", false, false, qmap::ApiSelect, R"({"id":"x"})", 400, "selected",
         json::array()},
        {"select numbers", false, false, qmap::ApiSelect, R"({"ids":[1]})", 400, "selected",
         json::array()},
        {"select with bad JSON", false, false, qmap::ApiSelect, R"({"ids":[)", 400, "selected",
         json::array()},
        {"select with a list body", false, false, qmap::ApiSelect, R"(["x"])", 400, "selected",
         json::array()},
        {"menu pick", true, true, qmap::ApiMenu, R"({"item":2})", 200, "menu",
         json{{"title", "Share"}, {"items", {"Get info", "Link"}}}},
        {"menu pick without a menu", true, false, qmap::ApiMenu, R"({"item":1})", 409, "menu", nullptr},
        {"menu pick without a database", false, true, qmap::ApiMenu, R"({"item":1})", 409,
         "database", nullptr},
        {"menu item 0", true, true, qmap::ApiMenu, R"({"item":0})", 400, "database", "QHST"},
        {"menu item past the end", true, true, qmap::ApiMenu, R"({"item":3})", 400, "database", "QHST"},
        {"menu item as text", true, true, qmap::ApiMenu, R"({"item":"1"})", 400, "database", "QHST"},
        {"menu item 1.5", true, true, qmap::ApiMenu, R"({"item":1.5})", 400, "database", "QHST"},
        {"close the oldest alert", false, false, qmap::ApiCloseAlert, "", 200, "alerts",
         json::array({"second"})},
        {"close the oldest alert by its text", false, false, qmap::ApiCloseAlert,
         R"({"text":"first"})", 200, "alerts", json::array({"second"})},
        {"close an alert that is not the oldest", false, false, qmap::ApiCloseAlert,
         R"({"text":"second"})", 409, "alerts", json::array({"first", "second"})},
        {"close with bad JSON", false, false, qmap::ApiCloseAlert, "{", 400, "alerts",
         json::array({"first", "second"})},
    };
    for (const Case& c : cases) {
        MapState s = TownState();
        if (c.greeted)
            Handle(&s, Msg("HOLA", {{"SIGN", "QHST"}}));
        if (c.menu)
            Handle(&s, Msg("MENU", {{"NAME", "Share"}, {"ITMS", "Get info;Link"}}));
        Handle(&s, Msg("ALRT", {{"TEXT", "first"}}));
        Handle(&s, Msg("ALRT", {{"TEXT", "second"}}));
        uint64_t revision = s.revision;
        qmap::Reply r = c.call(&s, c.body);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        json body = json::parse(r.body, nullptr, false);
        ASSERT_FALSE(body.is_discarded()) << c.what << ": " << r.body;
        if (c.status != 200) {
            EXPECT_TRUE(body.contains("error")) << c.what;
            EXPECT_EQ(s.revision, revision) << c.what << ": a refusal changes nothing";
        }
        EXPECT_EQ(State(s)[c.field], c.expected) << c.what;
    }
}

TEST(MapApi, MenuPickSendsMhitToTheDatabase)
{
    MapState s = TownState();
    Handle(&s, Msg("OKHI", {{"SIGN", "QHST"}}));
    Handle(&s, Msg("MENU", {{"NAME", "Share"}, {"ITMS", "Get info;Link"}}));
    qmap::Reply r = qmap::ApiMenu(&s, R"({"item":2})");
    ASSERT_EQ(r.effects.sends.size(), 1u);
    const qmap::Outgoing& hit = r.effects.sends[0];
    EXPECT_EQ(hit.to, EV_Code("QHST"));
    EXPECT_EQ(ValueOf(hit, "MSSG"), "MHIT");
    EXPECT_EQ(ValueOf(hit, "ITEM"), "2");
    EXPECT_EQ(ValueOf(hit, "SIGN"), "KRT1");
    EXPECT_EQ(ValueOf(hit, "PSIG"), "KRT1");
    /* After the database's BYE nobody is there to tell. */
    Handle(&s, Msg("BYE "));
    EXPECT_EQ(qmap::ApiMenu(&s, R"({"item":1})").status, 409);
}

TEST(MapApi, NoAlertToCloseAndMapBodies)
{
    MapState s;
    EXPECT_EQ(qmap::ApiCloseAlert(&s, "").status, 409);
    EXPECT_EQ(qmap::ApiSelect(&s, R"({"ids":["1100011010100001"]})").status, 400); /* no map */
    std::string path;
    qmap::Reply refusal;
    EXPECT_TRUE(qmap::MapPathOfBody(R"({"path":"/maps/Name.map"})", &path, &refusal));
    EXPECT_EQ(path, "/maps/Name.map");
    for (const char* bad : {"", "nope", R"({"path":""})", R"({"path":3})", R"({"file":"/x"})"}) {
        EXPECT_FALSE(qmap::MapPathOfBody(bad, &path, &refusal)) << bad;
        EXPECT_EQ(refusal.status, 400) << bad;
    }
}

TEST(MapState, JsonHasTheContractsShape)
{
    MapState s;
    EXPECT_EQ(qmap::StateJson(s).dump(),
              R"({"signature":"KRT1","map":null,"view":null,"shown":[],"missing":[],"selected":[],)"
              R"("menu":null,"alerts":[],"zone":null,"database":null})");
    /* Page events carry the revisions the page follows. */
    s = TownState();
    Handle(&s, Msg("FRWD", {{"WHO ", "QHST"}}));
    json ev = json::parse(qmap::PageEventJson(s));
    EXPECT_EQ(ev["frontRevision"], 1);
    EXPECT_EQ(ev["mapRevision"], 1);
    EXPECT_EQ(ev["state"]["map"]["features"], 4);
}
