/*
 * main.cpp: qern-map, the map application as a person uses it: a peer on the
 * bus (as qern-peer), a server on the loopback address and one page that
 * draws the map, what the database shows, the threat zone, the selection and
 * the database's sharing menu, and sends the user's picks back.
 *
 * Threads: the main thread owns the bus (the toolbox's adapter is used from
 * one thread); the HTTP server runs its own pool. Both work on one state
 * under one lock. A request that sends (a menu pick) hands its event to the
 * bus thread through a queue and an eventfd and waits for the outcome.
 */
#include <httplib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "mapcore.h"
#include "peerlib.h"
#include "platform/bus.h"

using namespace peer;

namespace {

const char kProgram[] = "qern-map";
constexpr int kDefaultPort = 8750;
/* Open pages at once (each holds one event stream), and the server's threads:
 * enough for every stream and the requests of the pages beside them. */
constexpr int kMaxStreams = 256;
constexpr size_t kServerThreads = 300;
/* A stream with nothing new still writes now and then, so a page that went
 * away is noticed and its thread freed. */
constexpr auto kStreamPing = std::chrono::seconds(2);
constexpr size_t kMaxBodyBytes = 16u * 1024 * 1024;
const char kCookie[] = "qern_map_token";

const char kUsage[] =
    "Usage: qern-map [--signature SIGN] [--port N] [--map FILE] [--log FILE] [--greet SIGN]\n"
    "                [--token TOKEN] [--bus ADDRESS] [--no-answer]\n";

const char kHelp[] =
    "The map application of the QERN plug-in as a web page: it owns the bus name of\n"
    "SIGN (the map application KRT1 by default), serves one page on 127.0.0.1 that\n"
    "draws the map, the objects the database shows, the threat zone, the selection and\n"
    "the database's sharing menu, and sends the user's picks back to the database.\n"
    "\n"
    "At start it prints one line on standard error with the page's address:\n"
    "  qern-map: http://127.0.0.1:PORT/?token=TOKEN\n"
    "Open it in a browser; only requests carrying the token are served. Like qern-peer,\n"
    "it prints every event it receives as one line of JSON on standard output, answers\n"
    "HOLA with OKHI, and ends on a `quit` line, SIGTERM or SIGINT, and quietly when its\n"
    "bus goes away.\n"
    "\n"
    "A map is a GeoJSON FeatureCollection (WGS 84) whose features carry the properties\n"
    "id (the object's 16-character ID), layer and name. The database opens one with a\n"
    "MAP message (the file Name.map in the folder it names).\n"
    "\n"
    "Options:\n"
    "  --signature SIGN   the signature to own (default: the setting QERN_SIGNATURE, else\n"
    "                     KRT1)\n"
    "  --port N           the port on 127.0.0.1 (default 8750; 0 takes a free one)\n"
    "  --map FILE         opens the map FILE at start\n"
    "  --log FILE         also append the JSON lines to FILE (default: the setting\n"
    "                     QERN_PEER_LOG)\n"
    "  --greet SIGN       sends a HOLA to SIGN at start, as a map started by hand greets\n"
    "                     the database it works with (qern-host's signature is QHST)\n"
    "  --token TOKEN      the page's secret (default: the setting QERN_MAP_TOKEN, else a\n"
    "                     fresh random one)\n"
    "  --bus ADDRESS      the D-Bus address to use (default: DBUS_SESSION_BUS_ADDRESS)\n"
    "  --no-answer        do not answer HOLA\n"
    "  -h, --help         prints this text and exits\n"
    "  -V, --version      prints the version and exits\n"
    "\n"
    "The page's acts are open to scripts as JSON over HTTP (with the token as\n"
    "`Authorization: Bearer TOKEN`): GET /api/state; POST /api/select {\"ids\":[...]},\n"
    "/api/menu {\"item\":N}, /api/alerts/close, /api/map {\"path\":\"/file\"}.\n"
    "\n"
    "Exit status: 0 when it ends well, 1 when the bus, the port or the log cannot be\n"
    "used, 2 for a usage error.\n"
    "\n"
    "Example:\n"
    "  qern-map --map examples/maps/town/Name.map --greet QHST\n";

/* ---- what the threads share ---- */

struct SendJob {
    qmap::Outgoing event;
    std::promise<int16_t> done;
};

struct Shared {
    std::mutex mu;
    std::condition_variable changed;
    qmap::MapState state;
    bool stopping = false;
    int streams = 0;
    /* The page event of the current revision, made once for every stream. */
    uint64_t eventRevision = ~uint64_t(0);
    std::shared_ptr<const std::string> event;

    std::mutex jobsMu;
    std::vector<std::shared_ptr<SendJob>> jobs;
    bool busClosed = false; /* the loop has ended: sends fail at once */
    int wakeFd = -1;
};

Shared sShared;
Identity sSelf;
LineLog sLog;
bool sAnswer = true;

std::shared_ptr<const std::string> CurrentEvent(Shared& sh) /* sh.mu held */
{
    if (sh.eventRevision != sh.state.revision || sh.event == nullptr) {
        sh.event = std::make_shared<const std::string>(qmap::PageEventJson(sh.state));
        sh.eventRevision = sh.state.revision;
    }
    return sh.event;
}

void PrintLines(const qmap::Effects& effects)
{
    for (const std::string& line : effects.lines)
        fprintf(stderr, "%s\n", line.c_str());
}

/* On the bus thread. */
void SendNow(const qmap::Outgoing& out, int16_t* result)
{
    int16_t err = SendPairs(out.to, out.pairs);
    if (err != 0)
        fprintf(stderr, "%s\n", SendErrorText(kProgram, out.to, err).c_str());
    if (result != nullptr)
        *result = err;
}

/* From any thread: the bus thread sends it; the outcome comes back. */
std::future<int16_t> SendFromServer(qmap::Outgoing event)
{
    auto job = std::make_shared<SendJob>();
    job->event = std::move(event);
    std::future<int16_t> outcome = job->done.get_future();
    {
        std::lock_guard<std::mutex> lock(sShared.jobsMu);
        if (sShared.busClosed) {
            job->done.set_value(-609);
            return outcome;
        }
        sShared.jobs.push_back(job);
    }
    uint64_t one = 1;
    if (write(sShared.wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        fprintf(stderr, "qern-map: cannot wake the bus thread: %s\n", strerror(errno));
    return outcome;
}

void RunSendJobs()
{
    uint64_t count = 0;
    if (read(sShared.wakeFd, &count, sizeof count) < 0 && errno != EAGAIN)
        return;
    std::vector<std::shared_ptr<SendJob>> jobs;
    {
        std::lock_guard<std::mutex> lock(sShared.jobsMu);
        jobs.swap(sShared.jobs);
    }
    for (auto& job : jobs) {
        int16_t err = 0;
        SendNow(job->event, &err);
        job->done.set_value(err);
    }
}

std::string ClassicToPosix(const std::string& classic)
{
    return PosixPathOf(classic);
}

/* Reads a map outside the lock (it may be large), then puts it in place. */
void OpenMap(const std::string& path)
{
    qmap::MapData data;
    std::string error;
    std::vector<std::string> notes;
    bool ok = qmap::ReadMapFile(path, &data, &error, &notes);
    qmap::Effects effects;
    {
        std::lock_guard<std::mutex> lock(sShared.mu);
        qmap::PutMap(&sShared.state, ok, std::move(data), error, notes, &effects);
    }
    sShared.changed.notify_all();
    PrintLines(effects);
    if (ok)
        fprintf(stderr, "qern-map: opened the map %s\n", path.c_str());
}

int16_t OnEvent(const EV_Event* ev, void*)
{
    sLog.Write(EventJson(ev));
    qmap::Message message = qmap::MessageFromEvent(ev);
    if (message.type == 0)
        return 0;
    if (sAnswer && message.type == EV_Code("HOLA"))
        AnswerHola(kProgram, sSelf, ev);
    qmap::Effects effects;
    if (message.type == EV_Code("MAP ")) {
        std::string path = qmap::MapFileOf(message, ClassicToPosix, &effects);
        PrintLines(effects);
        if (!path.empty())
            OpenMap(path);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(sShared.mu);
        effects = qmap::HandleMessage(&sShared.state, message, ClassicToPosix);
    }
    sShared.changed.notify_all();
    PrintLines(effects);
    for (const qmap::Outgoing& out : effects.sends)
        SendNow(out, nullptr);
    return 0;
}

/* ---- HTTP ---- */

struct StaticFile {
    std::string content, type;
};

std::map<std::string, StaticFile> sFiles; /* by request path; read at start */

bool ReadWhole(const std::string& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

/* The page's data: beside the program in the build tree (share/qern/map),
 * or under the prefix it is installed in (../share/qern/map). */
std::string FindDataDir(const std::string& exe)
{
    std::string dir = exe.substr(0, exe.find_last_of('/'));
    for (const std::string& candidate : {dir + "/share/qern/map", dir + "/../share/qern/map"}) {
        if (access((candidate + "/index.html").c_str(), R_OK) == 0)
            return candidate;
    }
    return std::string();
}

bool LoadStaticFiles(const std::string& dataDir)
{
    struct Entry {
        const char* url;
        const char* file;
        const char* type;
    };
    static const Entry entries[] = {
        {"/", "index.html", "text/html; charset=utf-8"},
        {"/app.js", "app.js", "text/javascript; charset=utf-8"},
        {"/style.css", "style.css", "text/css; charset=utf-8"},
        {"/leaflet/leaflet.js", "leaflet/leaflet.js", "text/javascript; charset=utf-8"},
        {"/leaflet/leaflet.css", "leaflet/leaflet.css", "text/css; charset=utf-8"},
        {"/leaflet/images/layers.png", "leaflet/images/layers.png", "image/png"},
        {"/leaflet/images/layers-2x.png", "leaflet/images/layers-2x.png", "image/png"},
        {"/leaflet/images/marker-icon.png", "leaflet/images/marker-icon.png", "image/png"},
        {"/leaflet/images/marker-icon-2x.png", "leaflet/images/marker-icon-2x.png", "image/png"},
        {"/leaflet/images/marker-shadow.png", "leaflet/images/marker-shadow.png", "image/png"},
    };
    for (const Entry& e : entries) {
        StaticFile f;
        f.type = e.type;
        if (!ReadWhole(dataDir + "/" + e.file, &f.content)) {
            fprintf(stderr, "qern-map: the page's file %s/%s is missing\n", dataDir.c_str(), e.file);
            return false;
        }
        sFiles[e.url] = std::move(f);
    }
    sFiles["/index.html"] = sFiles["/"];
    return true;
}

bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string CookieValue(const std::string& header, const std::string& name)
{
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string::npos)
            end = header.size();
        std::string part = header.substr(at, end - at);
        size_t start = part.find_first_not_of(' ');
        if (start != std::string::npos && part.compare(start, name.size() + 1, name + "=") == 0)
            return part.substr(start + name.size() + 1);
        at = end + 1;
    }
    return std::string();
}

struct Guard {
    std::string token;
    int port = 0;

    bool HostAllowed(const std::string& host) const
    {
        std::string p = ":" + std::to_string(port);
        return host == "127.0.0.1" + p || host == "localhost" + p;
    }
    bool OriginAllowed(const std::string& origin) const
    {
        std::string p = ":" + std::to_string(port);
        return origin.empty() || origin == "http://127.0.0.1" + p || origin == "http://localhost" + p;
    }
    bool TokenGiven(const httplib::Request& req) const
    {
        if (req.has_param("token") && SameText(req.get_param_value("token"), token))
            return true;
        std::string auth = req.get_header_value("Authorization");
        if (auth.rfind("Bearer ", 0) == 0 && SameText(auth.substr(7), token))
            return true;
        std::string cookie = CookieValue(req.get_header_value("Cookie"), kCookie);
        return !cookie.empty() && SameText(cookie, token);
    }
};

void JsonReply(httplib::Response& res, int status, const std::string& body)
{
    res.status = status;
    res.set_content(body, "application/json; charset=utf-8");
}

void RefuseReply(httplib::Response& res, int status, const std::string& reason)
{
    JsonReply(res, status,
              nlohmann::json{{"error", reason}}.dump(-1, ' ', false,
                                                     nlohmann::json::error_handler_t::replace));
}

/* Runs an API handler on the state, then what it asks to send. */
void ApiCall(httplib::Response& res, qmap::Reply (*handler)(qmap::MapState*, const std::string&),
             const std::string& body)
{
    qmap::Reply reply;
    {
        std::lock_guard<std::mutex> lock(sShared.mu);
        reply = handler(&sShared.state, body);
    }
    sShared.changed.notify_all();
    PrintLines(reply.effects);
    for (qmap::Outgoing& out : reply.effects.sends) {
        OSType to = out.to;
        std::future<int16_t> outcome = SendFromServer(std::move(out));
        if (outcome.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            RefuseReply(res, 504, "the bus did not take the message in time");
            return;
        }
        int16_t err = outcome.get();
        if (err != 0) {
            std::string text = SendErrorText(kProgram, to, err);
            RefuseReply(res, 502, text.substr(strlen(kProgram) + 2));
            return;
        }
    }
    JsonReply(res, reply.status, reply.body);
}

void StreamEvents(httplib::Response& res)
{
    {
        std::lock_guard<std::mutex> lock(sShared.mu);
        if (sShared.streams >= kMaxStreams) {
            res.status = 503;
            res.set_content("too many open pages\n", "text/plain");
            fprintf(stderr, "qern-map: a page is refused: %d pages are open already\n", kMaxStreams);
            return;
        }
        ++sShared.streams;
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Accel-Buffering", "no");
    auto last = std::make_shared<uint64_t>(~uint64_t(0));
    res.set_chunked_content_provider(
        "text/event-stream",
        [last](size_t, httplib::DataSink& sink) {
            std::shared_ptr<const std::string> event;
            uint64_t revision = 0;
            {
                std::unique_lock<std::mutex> lock(sShared.mu);
                sShared.changed.wait_for(lock, kStreamPing, [&] {
                    return sShared.stopping || sShared.state.revision != *last;
                });
                if (sShared.stopping)
                    return false;
                revision = sShared.state.revision;
                if (revision != *last)
                    event = CurrentEvent(sShared);
            }
            std::string chunk = event != nullptr ? "event: state\ndata: " + *event + "\n\n"
                                                 : std::string(": ping\n\n");
            if (!sink.write(chunk.data(), chunk.size()))
                return false; /* the page went away */
            *last = revision;
            return true;
        },
        [](bool) {
            std::lock_guard<std::mutex> lock(sShared.mu);
            --sShared.streams;
        });
}

void SetUpRoutes(httplib::Server& server, const Guard& guard)
{
    server.set_pre_routing_handler([&guard](const httplib::Request& req, httplib::Response& res) {
        if (!guard.HostAllowed(req.get_header_value("Host"))) {
            RefuseReply(res, 403, "this server answers only at 127.0.0.1 and localhost");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method != "GET" && req.method != "HEAD" &&
            !guard.OriginAllowed(req.get_header_value("Origin"))) {
            RefuseReply(res, 403, "a request from another site");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!guard.TokenGiven(req)) {
            RefuseReply(res, 403, "the token is missing or wrong: open the address qern-map printed");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Get("/api/state", [](const httplib::Request&, httplib::Response& res) {
        std::string body;
        {
            std::lock_guard<std::mutex> lock(sShared.mu);
            body = qmap::StateJson(sShared.state)
                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        JsonReply(res, 200, body);
    });
    server.Get("/api/map", [](const httplib::Request&, httplib::Response& res) {
        std::shared_ptr<const std::string> text;
        {
            std::lock_guard<std::mutex> lock(sShared.mu);
            if (sShared.state.map != nullptr)
                text = sShared.state.map->text;
        }
        if (text == nullptr) {
            RefuseReply(res, 404, "no map is open");
            return;
        }
        res.set_content_provider(
            text->size(), "application/geo+json",
            [text](size_t offset, size_t length, httplib::DataSink& sink) {
                return sink.write(text->data() + offset, std::min(length, text->size() - offset));
            });
    });
    server.Get("/api/events",
               [](const httplib::Request&, httplib::Response& res) { StreamEvents(res); });
    server.Post("/api/select", [](const httplib::Request& req, httplib::Response& res) {
        ApiCall(res, qmap::ApiSelect, req.body);
    });
    server.Post("/api/menu", [](const httplib::Request& req, httplib::Response& res) {
        ApiCall(res, qmap::ApiMenu, req.body);
    });
    server.Post("/api/alerts/close", [](const httplib::Request& req, httplib::Response& res) {
        ApiCall(res, qmap::ApiCloseAlert, req.body);
    });
    server.Post("/api/map", [](const httplib::Request& req, httplib::Response& res) {
        std::string path;
        qmap::Reply refusal;
        if (!qmap::MapPathOfBody(req.body, &path, &refusal)) {
            JsonReply(res, refusal.status, refusal.body);
            return;
        }
        qmap::MapData data;
        std::string error;
        std::vector<std::string> notes;
        bool ok = qmap::ReadMapFile(path, &data, &error, &notes);
        qmap::Effects effects;
        std::string body;
        {
            std::lock_guard<std::mutex> lock(sShared.mu);
            qmap::PutMap(&sShared.state, ok, std::move(data), error, notes, &effects);
            body = qmap::StateJson(sShared.state)
                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        sShared.changed.notify_all();
        PrintLines(effects);
        if (!ok)
            RefuseReply(res, 400, error);
        else
            JsonReply(res, 200, body);
    });
    /* The page's own files, by exact path (after the API's routes): nothing a
     * request names reaches the file system. */
    server.Get(R"(/[A-Za-z0-9_./-]*)", [&guard](const httplib::Request& req, httplib::Response& res) {
        auto it = sFiles.find(req.path);
        if (it == sFiles.end()) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        if (req.path == "/" || req.path == "/index.html")
            res.set_header("Set-Cookie", std::string(kCookie) + "=" + guard.token +
                                             "; Path=/; HttpOnly; SameSite=Strict");
        res.set_header("Cache-Control", "no-cache");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(it->second.content, it->second.type.c_str());
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            std::string reason = res.status == 413   ? "the body is too large"
                                 : res.status == 404 ? "not found"
                                                     : "the request cannot be served";
            RefuseReply(res, res.status, reason);
        }
    });
}

std::string FreshToken()
{
    std::random_device random;
    std::string token;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        token.push_back(digits[random() % 16]);
    return token;
}

bool TokenIsPlain(const std::string& token)
{
    if (token.empty() || token.size() > 256)
        return false;
    for (char c : token)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != '~')
            return false;
    return true;
}

void GreetDatabase(OSType to)
{
    std::string self = CodeText(sSelf.signature);
    qmap::Outgoing hola;
    hola.to = to;
    hola.pairs = {{EV_Code("MSSG"), "HOLA"}, {EV_Code("SIGN"), self}, {EV_Code("PSIG"), self},
                  {EV_Code("NAME"), sSelf.name}, {EV_Code("PATH"), sSelf.path},
                  {EV_Code("VERS"), "2"}};
    SendNow(hola, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    CommonOptions options;
    options.program = kProgram;
    options.usage = kUsage;
    options.help = kHelp;
    std::string mapPath, greet, token, portText;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        int taken = TakeCommonOption(argc, argv, &i, &options);
        if (taken == 2)
            return kExitOk;
        if (taken == 1)
            continue;
        if ((a == "--port" || a == "--map" || a == "--greet" || a == "--token") &&
                   i + 1 < argc) {
            std::string v = argv[++i];
            (a == "--port" ? portText : a == "--map" ? mapPath : a == "--greet" ? greet : token) = v;
        } else {
            bool valueMissing = taken < 0 || a == "--port" || a == "--map" || a == "--greet" ||
                                a == "--token";
            fprintf(stderr, "qern-map: %s %s\n%s",
                    valueMissing ? "a value is missing after" : "unknown argument", a.c_str(),
                    kUsage);
            return kExitUsage;
        }
    }
    int port = kDefaultPort;
    if (!portText.empty()) {
        char* end = nullptr;
        long p = strtol(portText.c_str(), &end, 10);
        if (end == portText.c_str() || *end != 0 || p < 0 || p > 65535) {
            fprintf(stderr, "qern-map: --port takes a port number 0 to 65535, not %s\n%s",
                    portText.c_str(), kUsage);
            return kExitUsage;
        }
        port = int(p);
    }
    if (token.empty() && getenv("QERN_MAP_TOKEN") != nullptr)
        token = getenv("QERN_MAP_TOKEN");
    if (token.empty())
        token = FreshToken();
    if (!TokenIsPlain(token)) {
        fprintf(stderr, "qern-map: a token is 1 to 256 letters, digits and - _ . ~\n");
        return kExitUsage;
    }
    std::string signature = options.signature;
    if (signature.empty() && getenv("QERN_SIGNATURE") != nullptr)
        signature = getenv("QERN_SIGNATURE");
    if (signature.empty())
        signature = "KRT1";
    sSelf.signature = CodeOf(signature);
    sSelf.name = CodeText(sSelf.signature);
    sAnswer = options.answer;
    if (!OpenPeerLog(options, &sLog))
        return kExitFailure;
    std::string exe = OwnExecutable(argv[0]);
    sSelf.path = ClassicPathOf(exe);
    std::string dataDir = FindDataDir(exe);
    if (dataDir.empty()) {
        fprintf(stderr, "qern-map: the page's files are not beside the program (share/qern/map)\n");
        return kExitFailure;
    }
    if (!LoadStaticFiles(dataDir))
        return kExitFailure;
    std::string address = BusAddress(kProgram, options.bus);
    if (address.empty())
        return kExitFailure;

    sShared.state.signature = sSelf.signature;
    sShared.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (sShared.wakeFd < 0) {
        fprintf(stderr, "qern-map: %s\n", strerror(errno));
        return kExitFailure;
    }
    EV_InstallHandler(kEV_WildCard, kEV_WildCard, OnEvent, nullptr);
    std::string shown = ShownCode(sSelf.signature);
    if (BUS_Open(sSelf.signature, address.c_str()) < 0) {
        fprintf(stderr, "qern-map: %s cannot run: %s\n", shown.c_str(), BUS_ErrorText());
        return kExitFailure;
    }

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    server.set_keep_alive_timeout(2);
    server.set_read_timeout(10);
    server.set_write_timeout(5);
    server.set_payload_max_length(kMaxBodyBytes);
    Guard guard;
    guard.token = token;
    SetUpRoutes(server, guard);
    int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                          : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) {
        fprintf(stderr, "qern-map: cannot listen on 127.0.0.1:%d (%s)\n", port,
                port == 0 ? "no free port" : "the port is taken or not allowed");
        BUS_Close();
        return kExitFailure;
    }
    guard.port = bound;
    std::thread http([&server] { server.listen_after_bind(); });
    fprintf(stderr, "qern-map: http://127.0.0.1:%d/?token=%s\n", bound, token.c_str());
    fflush(stderr);

    if (!mapPath.empty())
        OpenMap(mapPath);
    if (!greet.empty())
        GreetDatabase(CodeOf(greet));

    PeerLoop loop;
    loop.program = kProgram;
    loop.signature = sSelf.signature;
    loop.wakeFd = sShared.wakeFd;
    loop.onWake = RunSendJobs;
    int status = RunPeerLoop(loop);

    /* Requests still waiting for the bus learn that it is gone. */
    {
        std::lock_guard<std::mutex> lock(sShared.jobsMu);
        sShared.busClosed = true;
        for (auto& job : sShared.jobs)
            job->done.set_value(-609);
        sShared.jobs.clear();
    }
    {
        std::lock_guard<std::mutex> lock(sShared.mu);
        sShared.stopping = true;
    }
    sShared.changed.notify_all();
    server.stop();
    http.join();
    close(sShared.wakeFd);
    return status;
}
