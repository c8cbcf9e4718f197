/*
 * mapcore.cpp: the map's state, the messages that change it and the API.
 */
#include "mapcore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unordered_set>

namespace qmap {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

/* ---- reading a map: a SAX walk that keeps only what the server needs ---- */

/* Where the walk is: one frame per open object or array. */
struct Frame {
    bool object = false;
    std::string key; /* the key whose value comes next (objects) */
    size_t index = 0; /* the elements seen so far (arrays) */
};

class MapReader : public nlohmann::json_sax<json> {
public:
    explicit MapReader(MapData* out) : out_(out) {}

    std::string error;
    size_t noId = 0, badId = 0, duplicate = 0;
    size_t firstNoId = 0, firstBadId = 0, firstDuplicate = 0;
    std::string type, name;
    bool haveFeatures = false;

    bool null() override { return Scalar(); }
    bool boolean(bool) override { return Scalar(); }
    bool number_integer(number_integer_t v) override { return Number(double(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Number(double(v)); }
    bool number_float(number_float_t v, const string_t&) override { return Number(double(v)); }
    bool binary(binary_t&) override { return Scalar(); }

    bool string(string_t& v) override
    {
        size_t d = stack_.size();
        if (d == 1 && stack_[0].key == "type")
            type = v;
        else if (d == 1 && stack_[0].key == "name")
            name = v;
        else if (d == 3 && InFeature() && stack_[2].key == "type")
            featureType_ = v;
        else if (d == 4 && InProperties()) {
            const std::string& k = stack_[3].key;
            if (k == "id")
                id_ = v, hasId_ = true;
            else if (k == "layer")
                layer_ = v;
            else if (k == "name")
                featureName_ = v;
        }
        return Scalar();
    }

    bool start_object(std::size_t) override
    {
        size_t d = stack_.size();
        if (d == 0) {
            /* the collection */
        } else if (d == 2 && InFeatures()) {
            StartFeature();
        } else if (d == 1 && stack_[0].key == "features") {
            error = "\"features\" is not a list";
            return false;
        }
        Open(true);
        return true;
    }

    bool end_object() override
    {
        Close();
        if (stack_.size() == 2 && InFeatures())
            return EndFeature();
        return Value();
    }

    bool start_array(std::size_t) override
    {
        size_t d = stack_.size();
        if (d == 0) {
            error = "a list, not a FeatureCollection";
            return false;
        }
        if (d == 1 && stack_[0].key == "features")
            haveFeatures = true;
        if (d == 2 && InFeatures()) {
            error = "feature " + std::to_string(out_->features + 1) + " is not an object";
            return false;
        }
        if (inGeometry_ > 0 && stack_.back().object && stack_.back().key == "coordinates")
            coordinatesAt_ = stack_.size() + 1;
        Open(false);
        return true;
    }

    bool end_array() override
    {
        Close();
        if (coordinatesAt_ > stack_.size())
            coordinatesAt_ = 0;
        return Value();
    }

    bool key(string_t& k) override
    {
        stack_.back().key = k;
        if (stack_.size() == 3 && InFeature() && k == "geometry")
            geometryKeyAt_ = 3;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override
    {
        std::string what = ex.what();
        size_t colon = what.rfind(": ");
        error = "not JSON at byte " + std::to_string(position) +
                (colon != std::string::npos ? what.substr(colon) : std::string());
        return false;
    }

    bool Finish()
    {
        if (!error.empty())
            return false;
        if (type != "FeatureCollection") {
            error = "not a GeoJSON FeatureCollection (its \"type\" is " +
                    (type.empty() ? std::string("missing") : "\"" + type + "\"") + ")";
            return false;
        }
        if (!haveFeatures) {
            error = "a FeatureCollection without \"features\"";
            return false;
        }
        return true;
    }

private:
    MapData* out_;
    std::vector<Frame> stack_;
    std::string featureType_, id_, layer_, featureName_;
    bool hasId_ = false;
    std::array<double, 4> bounds_{1, 1, -1, -1};
    size_t inGeometry_ = 0, geometryKeyAt_ = 0, coordinatesAt_ = 0;

    bool InFeatures() const { return stack_.size() >= 2 && stack_[0].key == "features"; }
    bool InFeature() const { return stack_.size() >= 3 && InFeatures() && stack_[2].object; }
    bool InProperties() const
    {
        return stack_.size() >= 4 && InFeature() && stack_[2].key == "properties" &&
               stack_[3].object;
    }

    void Open(bool object)
    {
        if (geometryKeyAt_ != 0 && stack_.size() == geometryKeyAt_ && stack_.back().key == "geometry")
            inGeometry_ = stack_.size() + 1;
        Frame f;
        f.object = object;
        stack_.push_back(std::move(f));
    }

    void Close()
    {
        stack_.pop_back();
        if (inGeometry_ > stack_.size())
            inGeometry_ = 0;
    }

    /* A value that is no object or list: never a feature. */
    bool Scalar()
    {
        if (stack_.size() == 2 && InFeatures()) {
            error = "feature " + std::to_string(out_->features + 1) + " is not an object";
            return false;
        }
        return Value();
    }

    /* A value ends: the array it is in counts one more element. */
    bool Value()
    {
        if (!stack_.empty() && !stack_.back().object)
            ++stack_.back().index;
        return true;
    }

    bool Number(double v)
    {
        if (coordinatesAt_ != 0 && stack_.size() >= coordinatesAt_ && !stack_.back().object &&
            std::isfinite(v)) {
            size_t i = stack_.back().index;
            if (i == 0) {
                pendingLng_ = v;
            } else if (i == 1) {
                /* a position [longitude, latitude, ...] */
                if (!hasPoint_)
                    bounds_ = {pendingLng_, v, pendingLng_, v};
                bounds_[0] = std::min(bounds_[0], pendingLng_);
                bounds_[1] = std::min(bounds_[1], v);
                bounds_[2] = std::max(bounds_[2], pendingLng_);
                bounds_[3] = std::max(bounds_[3], v);
                hasPoint_ = true;
            }
        }
        return Scalar();
    }
    double pendingLng_ = 0;
    bool hasPoint_ = false;

    void StartFeature()
    {
        featureType_.clear();
        id_.clear();
        layer_.clear();
        featureName_.clear();
        hasId_ = false;
        hasPoint_ = false;
        bounds_ = {1, 1, -1, -1};
    }

    bool EndFeature()
    {
        size_t n = ++out_->features;
        if (featureType_ != "Feature") {
            error = "feature " + std::to_string(n) + " is not a GeoJSON Feature";
            return false;
        }
        if (!hasId_) {
            if (noId++ == 0)
                firstNoId = n;
        } else if (id_.size() != kIdLength || id_.find_first_of("\t\r\n") != std::string::npos) {
            if (badId++ == 0)
                firstBadId = n;
        } else {
            Feature f;
            f.layer = layer_;
            f.name = featureName_;
            f.bounds = hasPoint_ ? bounds_ : std::array<double, 4>{1, 1, -1, -1};
            if (out_->byId.emplace(id_, std::move(f)).second) {
                if (std::find(out_->layers.begin(), out_->layers.end(), layer_) ==
                    out_->layers.end())
                    out_->layers.push_back(layer_);
            } else if (duplicate++ == 0) {
                firstDuplicate = n;
            }
        }
        return Value();
    }
};

std::string Count(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

/* A number of a message: the whole text, finite. */
bool ParseNumber(const std::string& text, double* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    double v = strtod(text.c_str(), &end);
    while (end != nullptr && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == text.c_str() || *end != 0 || errno != 0 || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

void Changed(MapState* state)
{
    ++state->revision;
}

void Line(Effects* effects, const std::string& text)
{
    effects->lines.push_back("qern-map: " + text);
}

/* The sender of a message: its SIGN, else its PSIG; blank when neither. */
OSType SenderOf(const Message& m)
{
    std::string s = m.Get("SIGN");
    std::string blank(4, ' ');
    if (s.empty() || s == blank)
        s = m.Get("PSIG");
    if (s.empty())
        s = blank;
    s.resize(4, ' ');
    return EV_Code(s.c_str());
}

std::string ShortText(const std::string& s)
{
    return s.size() <= 60 ? s : s.substr(0, 57) + "...";
}

void FitView(MapState* state, const std::vector<std::string>& ids)
{
    std::array<double, 4> b{1, 1, -1, -1};
    for (const std::string& id : ids) {
        const Feature& f = state->map->byId.at(id);
        if (f.bounds[0] > f.bounds[2])
            continue;
        bool first = b[0] > b[2];
        for (int i = 0; i < 2; ++i)
            b[size_t(i)] = first ? f.bounds[size_t(i)] : std::min(b[size_t(i)], f.bounds[size_t(i)]);
        for (int i = 2; i < 4; ++i)
            b[size_t(i)] = first ? f.bounds[size_t(i)] : std::max(b[size_t(i)], f.bounds[size_t(i)]);
    }
    if (b[0] <= b[2])
        state->view = std::array<double, 4>{b[1], b[0], b[3], b[2]};
}

void Show(MapState* state, const Message& m, Effects* effects)
{
    std::string list = peer::RomanToUtf8(m.Get("LST2"));
    std::string options = peer::RomanToUtf8(m.Get("OPTN"));
    std::vector<std::string> shown, missing;
    std::unordered_set<std::string> seen;
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        std::string id = line.substr(0, line.find('\t'));
        if (!seen.insert(id).second)
            continue;
        bool onMap = state->map != nullptr && state->map->byId.count(id) != 0;
        (onMap ? shown : missing).push_back(std::move(id));
    }
    if (!missing.empty())
        Line(effects, "SHOW: " + Count(missing.size(), "object is", "objects are") +
                          " not on the map (the first: " + ShortText(missing[0]) + ")");
    if (options.find("ZOOM YES") != std::string::npos)
        FitView(state, shown);
    if (options.find("SELECT") != std::string::npos)
        state->selected = shown;
    state->shown = std::move(shown);
    state->missing = std::move(missing);
    Changed(state);
}

void View(MapState* state, const Message& m, Effects* effects)
{
    static const char* const keys[4] = {"LLAT", "LLNG", "HLAT", "HLNG"};
    std::array<double, 4> v{};
    for (size_t i = 0; i < 4; ++i) {
        std::string text = m.Get(keys[i]);
        if (!ParseNumber(text, &v[i])) {
            Line(effects, std::string("VIEW: ") + keys[i] + " is not a number: \"" +
                              ShortText(peer::RomanToUtf8(text)) + "\"; the view stays");
            return;
        }
    }
    if (std::fabs(v[0]) > 90 || std::fabs(v[2]) > 90 || std::fabs(v[1]) > 180 ||
        std::fabs(v[3]) > 180) {
        Line(effects, "VIEW: latitudes lie in -90..90 and longitudes in -180..180; the view stays");
        return;
    }
    state->view = std::array<double, 4>{std::min(v[0], v[2]), std::min(v[1], v[3]),
                                        std::max(v[0], v[2]), std::max(v[1], v[3])};
    Changed(state);
}

void SetMenu(MapState* state, const Message& m)
{
    Menu menu;
    menu.title = peer::RomanToUtf8(m.Get("NAME"));
    std::string items = peer::RomanToUtf8(m.Get("ITMS"));
    size_t at = 0;
    while (at < items.size()) {
        size_t end = items.find(';', at);
        if (end == std::string::npos)
            end = items.size();
        menu.items.push_back(items.substr(at, end - at));
        at = end + 1;
    }
    state->menu = std::move(menu);
    Changed(state);
}

void AnswerMyod(const MapState& state, const Message& m, Effects* effects)
{
    OSType to = SenderOf(m);
    if (to == peer::kBlank) {
        Line(effects, "a MYOD without SIGN or PSIG is not answered");
        return;
    }
    std::string list;
    for (const std::string& id : state.selected) {
        const Feature& f = state.map->byId.at(id);
        list += id + "\t" + f.layer + "\t" + state.map->name + "\r";
    }
    std::string self = peer::CodeText(state.signature);
    Outgoing yrod;
    yrod.to = to;
    yrod.pairs = {{EV_Code("MSSG"), "YROD"},
                  {EV_Code("NUM "), std::to_string(state.selected.size())},
                  {EV_Code("XTRA"), m.Get("XTRA")},
                  {EV_Code("TYPE"), m.Get("OPTN")},
                  {EV_Code("LST2"), peer::Utf8ToRoman(list)},
                  {EV_Code("SIGN"), self},
                  {EV_Code("PSIG"), self}};
    effects->sends.push_back(std::move(yrod));
}

void SetZone(MapState* state, const Message& m, Effects* effects)
{
    std::string text = peer::RomanToUtf8(m.Get("GEOJ"));
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        state->zone = json();
        Changed(state);
        return;
    }
    json zone = json::parse(text, nullptr, false);
    std::string type = zone.is_object() && zone.contains("type") && zone["type"].is_string()
                           ? zone["type"].get<std::string>()
                           : std::string();
    if (zone.is_discarded() || (type != "Feature" && type != "FeatureCollection")) {
        std::string why = zone.is_discarded() ? "not JSON" : "not a GeoJSON Feature or FeatureCollection";
        Line(effects, "ZONE: GEOJ is " + why + "; the zone stays");
        state->notice = "The threat zone received is " + why + ".";
        Changed(state);
        return;
    }
    state->zone = std::move(zone);
    Changed(state);
}

json ParseBody(const std::string& body, Reply* reply)
{
    json v = json::parse(body, nullptr, false);
    if (v.is_discarded()) {
        reply->status = 400;
        reply->body = ordered_json{{"error", "the body is not JSON"}}.dump();
    } else if (!v.is_object()) {
        reply->status = 400;
        reply->body = ordered_json{{"error", "the body is not a JSON object"}}.dump();
        v = json(json::value_t::discarded);
    }
    return v;
}

Reply Refuse(int status, const std::string& reason)
{
    Reply r;
    r.status = status;
    r.body = ordered_json{{"error", reason}}.dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

Reply Done(const MapState& state)
{
    Reply r;
    r.body = StateJson(state).dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

} // namespace

bool ParseMap(std::string text, const std::string& label, MapData* out, std::string* error,
              std::vector<std::string>* notes)
{
    MapData data;
    MapReader reader(&data);
    bool ok = json::sax_parse(text, &reader, json::input_format_t::json, true, true);
    if (!ok || !reader.Finish()) {
        *error = label + " is not a map: " +
                 (reader.error.empty() ? std::string("not JSON") : reader.error);
        return false;
    }
    data.name = reader.name;
    if (data.name.empty()) {
        std::string base = label.substr(label.find_last_of('/') + 1);
        data.name = base.substr(0, base.rfind('.'));
    }
    if (reader.noId != 0)
        notes->push_back(label + ": " + Count(reader.noId, "feature has", "features have") +
                         " no \"id\" and cannot be shown or selected (the first: feature " +
                         std::to_string(reader.firstNoId) + ")");
    if (reader.badId != 0)
        notes->push_back(label + ": " + Count(reader.badId, "feature has an id", "features have ids") +
                         " that are not 16 characters and cannot be shown or selected (the "
                         "first: feature " + std::to_string(reader.firstBadId) + ")");
    if (reader.duplicate != 0)
        notes->push_back(label + ": " + Count(reader.duplicate, "feature repeats", "features repeat") +
                         " an id used before; the first with the id is used (the first: feature " +
                         std::to_string(reader.firstDuplicate) + ")");
    data.text = std::make_shared<const std::string>(std::move(text));
    *out = std::move(data);
    return true;
}

bool ReadMapFile(const std::string& path, MapData* out, std::string* error,
                 std::vector<std::string>* notes)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *error = "cannot open the map " + path + ": " + strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = "cannot read the map " + path + " (not a file)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open the map " + path + ": " + strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxMapBytes) {
        *error = "the map " + path + " is larger than 1 GiB";
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::string text(size_t(size), '\0');
    if (!in.read(text.data(), size)) {
        *error = "cannot read the map " + path;
        return false;
    }
    if (!ParseMap(std::move(text), path, out, error, notes))
        return false;
    out->path = path;
    return true;
}

std::string Message::Get(const char* keyword) const
{
    OSType k = EV_Code(keyword);
    for (const auto& p : params)
        if (p.first == k)
            return p.second;
    return std::string();
}

Message MessageFromEvent(const EV_Event* ev)
{
    Message m;
    m.type = peer::MessageOf(ev);
    for (peer::Param& p : peer::ParamsOf(ev))
        m.params.emplace_back(p.keyword, std::move(p.bytes));
    return m;
}

std::string MapFileOf(const Message& message, const ClassicToPosix& toPosix, Effects* effects)
{
    std::string folder = message.Get("PATH");
    if (folder.empty()) {
        Line(effects, "MAP: no PATH; the map stays");
        return std::string();
    }
    std::string classic = folder + (folder.back() == ':' ? "" : ":") + "Name.map";
    std::string posix = toPosix(classic);
    if (posix.empty())
        Line(effects, "MAP: the folder \"" + ShortText(peer::RomanToUtf8(folder)) +
                          "\" is on no volume known here (QERN_VOLUMES); the map stays");
    return posix;
}

void PutMap(MapState* state, bool ok, MapData&& data, const std::string& error,
            const std::vector<std::string>& notes, Effects* effects)
{
    for (const std::string& note : notes)
        Line(effects, note);
    if (!ok) {
        Line(effects, error + "; the map stays");
        state->notice = error;
        Changed(state);
        return;
    }
    state->map = std::make_shared<const MapData>(std::move(data));
    state->shown.clear();
    state->missing.clear();
    state->selected.clear();
    state->notice = notes.empty() ? std::string() : notes.front();
    ++state->mapRevision;
    Changed(state);
}

Effects HandleMessage(MapState* state, const Message& m, const ClassicToPosix& toPosix)
{
    Effects effects;
    switch (m.type) {
    case EV_Code("HOLA"):
    case EV_Code("OKHI"): {
        OSType from = SenderOf(m);
        if (from != peer::kBlank) {
            state->database = peer::CodeUtf8(from);
            Changed(state);
        }
        break;
    }
    case EV_Code("BYE "):
        state->database.reset();
        Changed(state);
        break;
    case EV_Code("MAP "): {
        std::string path = MapFileOf(m, toPosix, &effects);
        if (path.empty())
            break;
        MapData data;
        std::string error;
        std::vector<std::string> notes;
        bool ok = ReadMapFile(path, &data, &error, &notes);
        PutMap(state, ok, std::move(data), error, notes, &effects);
        break;
    }
    case EV_Code("VIEW"):
        View(state, m, &effects);
        break;
    case EV_Code("SHOW"):
        Show(state, m, &effects);
        break;
    case EV_Code("MENU"):
        SetMenu(state, m);
        break;
    case EV_Code("ALRT"):
        state->alerts.push_back(peer::RomanToUtf8(m.Get("TEXT")));
        Changed(state);
        break;
    case EV_Code("MYOD"):
        AnswerMyod(*state, m, &effects);
        break;
    case EV_Code("ZONE"):
        SetZone(state, m, &effects);
        break;
    case EV_Code("FRWD"):
        ++state->frontRevision;
        Changed(state);
        break;
    default:
        break; /* logged, nothing more */
    }
    return effects;
}

nlohmann::ordered_json StateJson(const MapState& s)
{
    ordered_json out;
    out["signature"] = peer::CodeUtf8(s.signature);
    if (s.map != nullptr)
        out["map"] = ordered_json{{"name", s.map->name}, {"features", s.map->features}};
    else
        out["map"] = nullptr;
    if (s.view)
        out["view"] = *s.view;
    else
        out["view"] = nullptr;
    out["shown"] = s.shown;
    out["missing"] = s.missing;
    out["selected"] = s.selected;
    if (s.menu)
        out["menu"] = ordered_json{{"title", s.menu->title}, {"items", s.menu->items}};
    else
        out["menu"] = nullptr;
    out["alerts"] = s.alerts;
    out["zone"] = s.zone;
    if (s.database)
        out["database"] = *s.database;
    else
        out["database"] = nullptr;
    return out;
}

std::string PageEventJson(const MapState& s)
{
    ordered_json out;
    out["revision"] = s.revision;
    out["mapRevision"] = s.mapRevision;
    out["frontRevision"] = s.frontRevision;
    out["notice"] = s.notice;
    out["state"] = StateJson(s);
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

Reply ApiSelect(MapState* state, const std::string& body)
{
    Reply r;
    json v = ParseBody(body, &r);
    if (v.is_discarded())
        return r;
    if (!v.contains("ids") || !v["ids"].is_array())
        return Refuse(400, "\"ids\" must be a list of object IDs");
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    for (const json& id : v["ids"]) {
        if (!id.is_string())
            return Refuse(400, "\"ids\" holds something that is not text");
        std::string text = id.get<std::string>();
        if (state->map == nullptr || state->map->byId.count(text) == 0)
            return Refuse(400, "not on the map: " + ShortText(text));
        if (seen.insert(text).second)
            ids.push_back(std::move(text));
    }
    state->selected = std::move(ids);
    Changed(state);
    return Done(*state);
}

Reply ApiMenu(MapState* state, const std::string& body)
{
    Reply r;
    json v = ParseBody(body, &r);
    if (v.is_discarded())
        return r;
    if (!v.contains("item") || !v["item"].is_number_integer())
        return Refuse(400, "\"item\" must be a whole number, the menu item counted from 1");
    if (!state->menu)
        return Refuse(409, "the database has set no sharing menu");
    if (!state->database)
        return Refuse(409, "no database has greeted the map");
    int64_t item = v["item"].get<int64_t>();
    if (item < 1 || item > int64_t(state->menu->items.size()))
        return Refuse(400, "the menu has items 1 to " + std::to_string(state->menu->items.size()));
    std::string self = peer::CodeText(state->signature);
    Outgoing hit;
    hit.to = peer::CodeOf(*state->database);
    hit.pairs = {{EV_Code("MSSG"), "MHIT"},
                 {EV_Code("ITEM"), std::to_string(item)},
                 {EV_Code("SIGN"), self},
                 {EV_Code("PSIG"), self}};
    r.effects.sends.push_back(std::move(hit));
    r.body = StateJson(*state).dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

Reply ApiCloseAlert(MapState* state, const std::string& body)
{
    Reply r;
    /* An empty body closes the oldest; {"text": T} closes it only when it is
     * T, so that two pages closing at once do not close two alerts. */
    if (body.find_first_not_of(" \t\r\n") != std::string::npos) {
        json v = ParseBody(body, &r);
        if (v.is_discarded())
            return r;
        if (v.contains("text")) {
            if (!v["text"].is_string())
                return Refuse(400, "\"text\" must be text");
            if (state->alerts.empty() || state->alerts.front() != v["text"].get<std::string>())
                return Refuse(409, "that alert is not the oldest open one");
        }
    }
    if (state->alerts.empty())
        return Refuse(409, "no alert is open");
    state->alerts.pop_front();
    Changed(state);
    return Done(*state);
}

bool MapPathOfBody(const std::string& body, std::string* path, Reply* refusal)
{
    json v = ParseBody(body, refusal);
    if (v.is_discarded())
        return false;
    if (!v.contains("path") || !v["path"].is_string() || v["path"].get<std::string>().empty()) {
        *refusal = Refuse(400, "\"path\" must name a map file");
        return false;
    }
    *path = v["path"].get<std::string>();
    return true;
}

} // namespace qmap
