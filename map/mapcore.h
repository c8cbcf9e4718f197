/*
 * mapcore.h: what qern-map knows and does, without the bus or HTTP: the map
 * (read from a GeoJSON file), the view, the shown, missing and selected
 * objects, the database's sharing menu, the open alerts, the threat zone and
 * the database that greeted it; the messages that change them and the API
 * requests of the page. Plain functions over a state; the caller holds its
 * lock and carries out what they ask to send.
 *
 * Texts in the state are UTF-8; messages carry Mac OS Roman.
 */
#ifndef QERN_MAP_MAPCORE_H
#define QERN_MAP_MAPCORE_H

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "peerlib.h"

namespace qmap {

/* The length of an object's ID. */
constexpr size_t kIdLength = 16;
/* The largest map file read. */
constexpr int64_t kMaxMapBytes = int64_t(1) << 30;

struct Feature {
    std::string layer, name;
    /* West, south, east, north; empty (west > east) for a feature without points. */
    std::array<double, 4> bounds{1, 1, -1, -1};
};

struct MapData {
    std::string name;
    std::string path; /* the file it came from */
    std::shared_ptr<const std::string> text; /* the GeoJSON as read, for the page */
    size_t features = 0;                      /* all of them, with an ID or not */
    std::unordered_map<std::string, Feature> byId;
    std::vector<std::string> layers; /* in the order they first appear */
};

/* Reads a map from its GeoJSON text. label names it in lines (the file).
 * False with a one-line reason when it is no map; notes get a line for each
 * kind of feature that cannot be shown or selected (no id, an id that is not
 * 16 characters, an id used before). */
bool ParseMap(std::string text, const std::string& label, MapData* out, std::string* error,
              std::vector<std::string>* notes);
bool ReadMapFile(const std::string& path, MapData* out, std::string* error,
                 std::vector<std::string>* notes);

struct Menu {
    std::string title;
    std::vector<std::string> items;
};

struct MapState {
    OSType signature = EV_Code("KRT1");
    std::shared_ptr<const MapData> map;
    std::optional<std::array<double, 4>> view; /* llat, llng, hlat, hlng */
    std::vector<std::string> shown, missing, selected;
    std::optional<Menu> menu;
    std::deque<std::string> alerts;
    nlohmann::json zone; /* null when there is none */
    std::optional<std::string> database;
    /* What the pages follow: every change moves revision; a new map moves
     * mapRevision, FRWD moves frontRevision; notice is the last refusal. */
    uint64_t revision = 0, mapRevision = 0, frontRevision = 0;
    std::string notice;
};

/* A message received: its type and its parameters (Mac OS Roman). */
struct Message {
    OSType type = 0;
    std::vector<std::pair<OSType, std::string>> params;
    std::string Get(const char* keyword) const; /* "" when missing */
};
Message MessageFromEvent(const EV_Event* ev);

/* What to send on the bus: an event of pairs to a signature. */
struct Outgoing {
    OSType to = 0;
    std::vector<peer::Pair> pairs;
};

/* What a message or request did: events to send, lines for standard error. */
struct Effects {
    std::vector<Outgoing> sends;
    std::vector<std::string> lines;
};

/* Where a MAP message's PATH (a classic folder path, Mac OS Roman) is. */
using ClassicToPosix = std::function<std::string(const std::string& classic)>;

/* The file a MAP message names: Name.map in its PATH's folder; "" with a
 * line in effects when it has none. */
std::string MapFileOf(const Message& message, const ClassicToPosix& toPosix, Effects* effects);
/* Puts a map read (or refused) in place: the view, shown and selection
 * start afresh; a refusal keeps the previous map and becomes the notice. */
void PutMap(MapState* state, bool ok, MapData&& data, const std::string& error,
            const std::vector<std::string>& notes, Effects* effects);

/* Acts on a message (a MAP message reads its file here). */
Effects HandleMessage(MapState* state, const Message& message, const ClassicToPosix& toPosix);

/* The answer to a request of the page or of a script. */
struct Reply {
    int status = 200;
    std::string body; /* JSON */
    Effects effects;
};

nlohmann::ordered_json StateJson(const MapState& state);
/* What an open page receives on each change: the state with the revisions. */
std::string PageEventJson(const MapState& state);

Reply ApiSelect(MapState* state, const std::string& body);
Reply ApiMenu(MapState* state, const std::string& body);
Reply ApiCloseAlert(MapState* state, const std::string& body);
/* POST /api/map: the file is read by the caller with ReadMapFile (outside its
 * lock); this takes the path out of the body. */
bool MapPathOfBody(const std::string& body, std::string* path, Reply* refusal);

} // namespace qmap

#endif
