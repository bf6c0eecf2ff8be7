/*
 * Runs the game server on a set of shards, each one an io_context with its own thread, clock and
 * sessions. The first shard accepts connections and spreads them over the shards; a frame goes
 * through handleFrame() to dispatch(), which posts the work to the shard that owns the room. Rooms
 * live in one map behind _roomsMutex, while sessions are handled on their own shard, so answers
 * are posted back. With Redis, a room belongs to the node that holds its lease, and players on
 * other nodes reach it through NodeBus messages. Shutdown goes from drain() through
 * closeEveryone() to stop().
 */
#include "game_server.h"

#include "node_bus.h"
#include "redis_room_store.h"
#include "remote_peer.h"
#include "secure_random.h"

#include "dravel/random.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <openssl/ssl.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <future>
#include <set>

namespace dravel::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using namespace protocol;

namespace {

// Malformed frames and rate-limit hits add to the same counter, so any mix of five closes the
// connection.
constexpr int kAbuseLimit = 5;
constexpr int kRoomCodeLength = 5;
constexpr int kPingSlices = 30; // each connection is pinged on one tick in this many
constexpr std::uint16_t kPolicyClose = 1008;
constexpr std::uint16_t kGoingAway = 1001;
// Error code for a neural room on a server that has no model (shown as a generic failure).
constexpr std::string_view kNeuralUnavailable = "neural_unavailable";
// A seat request forwarded to another node that has not answered within this is refused (or
// within two lease periods, when that is shorter: the node may have died).
constexpr std::int64_t kForwardTimeoutMs = 5000;
// Quick-match rooms open to newcomers, from every node: code -> "<node> <difficulty> <offer>".
constexpr const char* kQuickListKey = "dravel:quick";

// Set once by each shard's thread. Other threads, such as the workers and the lease keeper, keep
// the default 0, so currentShard() tells the truth only on a shard's thread.
thread_local std::size_t t_shard = 0;

// Spaces and tabs are dropped everywhere, not just at the ends: "ab 3c" becomes "AB3C". Only ASCII
// letters are raised, without regard to the locale.
std::string upperTrimmed(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return out;
}

// One code point from UTF-8 (already validated by the JSON parser).
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many continuation bytes follow, and the mask keeps its payload bits:
    // 0x1F for one, 0x0F for two, 0x07 for three. The length check in the loop keeps a cut-off
    // sequence from reading past the end.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
    ++i;
    while (extra-- > 0 && i < s.size()) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// Refuses control characters, zero-width and direction marks, the embedding, override and isolate
// controls, and the byte order mark. They are invisible, and some of them would reorder the text
// shown around a name.
bool unwanted(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

std::string timestamp() {
    using namespace std::chrono;
    // Both the seconds and the milliseconds come from this single reading, so they cannot belong
    // to different moments.
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000));
    return buf;
}

// /healthz and /metrics: one request per connection, plain HTTP, for the operator's network.
class StatusRequest : public std::enable_shared_from_this<StatusRequest> {
public:
    // The server is held by reference and must outlive the request. The request itself lives
    // through the shared pointer that each pending handler holds, and goes, closing its socket,
    // when the last handler is done.
    StatusRequest(tcp::socket socket, GameServer& server) : _stream(std::move(socket)), _server(server) {}

    void start() {
        // The five seconds run from here and are not renewed for the answer, so a slow peer cannot
        // hold the socket longer by reading slowly.
        _stream.expires_after(std::chrono::seconds(5));
        _parser.body_limit(1024);
        _parser.header_limit(8192);
        http::async_read(_stream, _buffer, _parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (!ec) self->respond();
        });
    }

private:
    void respond() {
        const auto& req = _parser.get();
        _response.version(req.version());
        _response.keep_alive(false);
        _response.set(http::field::server, "dravel-server");
        const std::string target(req.target());
        if (req.method() != http::verb::get) {
            _response.result(http::status::method_not_allowed);
            _response.body() = "GET only\n";
        } else if (target == "/healthz") {
            const bool draining = _server.draining();
            // A draining server answers 503, so that a balancer that polls this path stops sending
            // it new players.
            _response.result(draining ? http::status::service_unavailable : http::status::ok);
            _response.body() = draining ? "draining\n" : "ok\n";
        } else if (target == "/metrics") {
            _response.result(http::status::ok);
            _response.set(http::field::content_type, "text/plain; version=0.0.4");
            _response.body() = _server.metrics().render(_server.roomCount(), _server.draining());
        } else {
            _response.result(http::status::not_found);
            _response.body() = "not found\n";
        }
        // Sets the Content-Length from the body, so it has to follow the last change to the body.
        _response.prepare_payload();
        // The response is a member because the write only refers to it and finishes after this
        // call has returned.
        http::async_write(_stream, _response, [self = shared_from_this()](beast::error_code, std::size_t) {
            beast::error_code ec;
            self->_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        });
    }

    beast::tcp_stream _stream;
    GameServer& _server;
    beast::flat_buffer _buffer;
    http::request_parser<http::empty_body> _parser;
    http::response<http::string_body> _response;
};

} // namespace

// The limit of 24 counts code points, not bytes, so a name in Cyrillic may take 48 bytes. Unwanted
// characters and leading spaces are skipped without being counted. Trailing spaces go at the end,
// after counting, so a cut after a space can leave fewer than 24. The result may be empty.
std::string cleanDisplayName(std::string_view name) {
    constexpr int kMaxChars = 24;
    std::string out;
    int chars = 0;
    std::size_t i = 0;
    while (i < name.size() && chars < kMaxChars) {
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(name, i);
        if (unwanted(cp)) continue;
        if (chars == 0 && cp == U' ') continue;
        // Copies the original bytes of the code point, so nothing has to be encoded again.
        out.append(name.substr(start, i - start));
        ++chars;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// ---- Life cycle -------------------------------------------------------------------------------

GameServer::GameServer(ServerOptions options, ClockFactory clocks)
    : _options(std::move(options)), _limits(_options) {
    // Without a factory the shards run on real time; a test can pass its own clocks here.
    if (!clocks)
        clocks = [](net::io_context& context) { return std::make_unique<AsioClock>(context); };
    // hardware_concurrency() may return 0 when the number is not known, and at least one shard
    // must exist because the code below and listen() use the first one.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t count = _options.threads > 0 ? static_cast<std::size_t>(_options.threads) : cores;
    for (std::size_t i = 0; i < count; ++i) {
        auto shard = std::make_unique<Shard>();
        shard->index = i;
        shard->clock = clocks(shard->context);
        shard->pingTimer.attach(*shard->clock);
        _shards.push_back(std::move(shard));
    }
    // These three timers belong to the first shard's clock, so the code that starts them while the
    // server runs does so on that shard.
    Clock& first = *_shards.front()->clock;
    _acceptRetry.attach(first);
    _sweepTimer.attach(first);
    _drainTimer.attach(first);
}

GameServer::~GameServer() {
    // The shard threads have to be joined before anything is taken apart: from here on no handler
    // runs, and the maps can be read without being raced by the shards.
    stop();
    wait();
    _workers.join();
    // The lease keeper and the bus hand work to the shards: they go first.
    {
        std::lock_guard lock(_leaseMutex);
        // The flag is set under the mutex so that the keeper cannot check it and then miss the
        // wake-up that follows.
        _leaseStop = true;
    }
    _leaseWake.notify_all();
    if (_leaseThread.joinable()) _leaseThread.join();
    _bus.reset();
    _remotePeers.clear();
    // The store writes what is still queued; what it says back goes to shards that have stopped.
    _redisStore = nullptr;
    _store.reset();
    // Rooms hold their peers and seated sessions their room: the links are cut both ways so
    // that both go, and before the shards whose clocks they use.
    for (auto& shard : _shards)
        for (auto& [id, weak] : shard->sessions)
            if (const auto session = weak.lock()) session->room.reset();
    for (auto& [code, entry] : _rooms) {
        if (entry.room) entry.room->releasePeers();
        entry.room.reset();
    }
    _rooms.clear();
    for (auto& shard : _shards) {
        shard->sessions.clear();
        shard->pingTimer.stop();
    }
    _acceptRetry.stop();
    _sweepTimer.stop();
    _drainTimer.stop();
    _acceptor.reset();
    _metricsAcceptor.reset();
    // The clocks were made from the contexts and the timers run on the clocks, hence the order:
    // timers, clocks, contexts.
    for (auto& shard : _shards) shard->clock.reset();
    // Then the contexts' pending handlers, with the rooms and sessions they still hold, while
    // every context is still there (a room on one shard holds peers of the others), and last
    // the contexts themselves.
    for (auto& shard : _shards) shard->context.destroyPendingHandlers();
    _shards.clear();
}

std::size_t GameServer::currentShard() { return t_shard; }

void GameServer::postToShard(std::size_t shard, std::function<void()> fn) {
    // post() never runs the function inside this call, even on the target's own thread. Callers
    // may therefore post while they hold a mutex that the function will take.
    net::post(_shards[shard]->context, std::move(fn));
}

// Builds a whole new context and reports a failure through the error pointer, which must not be
// null. It leaves _tls alone, so a failed reload changes nothing.
std::shared_ptr<net::ssl::context> GameServer::loadTls(std::string* error) const {
    auto ctx = std::make_shared<net::ssl::context>(net::ssl::context::tls_server);
    ctx->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                     net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                     net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
    // Idle connections give their record buffers back: most of a connection's life is waiting.
    SSL_CTX_set_mode(ctx->native_handle(), SSL_MODE_RELEASE_BUFFERS);
    beast::error_code ec;
    ctx->use_certificate_chain_file(_options.certFile, ec);
    if (ec) {
        *error = "no usable PEM certificate in " + _options.certFile + ": " + ec.message();
        return nullptr;
    }
    ctx->use_private_key_file(_options.keyFile, net::ssl::context::pem, ec);
    // A key can load well and still belong to another certificate; this check finds that now
    // instead of at the first handshake.
    if (ec || SSL_CTX_check_private_key(ctx->native_handle()) != 1) {
        *error = "no unencrypted PEM key matching the certificate in " + _options.keyFile;
        return nullptr;
    }
    return ctx;
}

// Hands out a shared pointer, so a context that reloadCertificate() has replaced stays alive for
// as long as someone still holds it.
std::shared_ptr<net::ssl::context> GameServer::tls() const {
    std::lock_guard lock(_tlsMutex);
    return _tls;
}

bool GameServer::reloadCertificate(std::string* error) {
    if (_options.insecureLoopback) {
        *error = "plain ws has no certificate";
        return false;
    }
    // The files are read before the lock is taken, so new connections do not wait on the disk. On
    // failure the current certificate stays in use.
    auto fresh = loadTls(error);
    if (!fresh) return false;
    std::lock_guard lock(_tlsMutex);
    _tls = std::move(fresh);
    return true;
}

// The order matters: the port is bound first because a default node name contains it, the store
// restores its rooms next, and the threads start last. Nothing runs on a shard until then, so the
// set-up needs no coordination with handlers.
bool GameServer::listen(std::string* error) {
    if (!_options.insecureLoopback) {
        _tls = loadTls(error);
        if (!_tls) return false;
    }
    beast::error_code ec;
    const auto address = net::ip::make_address(_options.address, ec);
    if (ec) {
        *error = "not an IP address: " + _options.address;
        return false;
    }
    if (_options.insecureLoopback && !address.is_loopback()) {
        *error = "plain ws is only served on a loopback address";
        return false;
    }
    Shard& first = *_shards.front();
    // The steps share one error code and each runs only if the ones before it succeeded, so the
    // message names the first failure.
    const auto open = [&](std::unique_ptr<tcp::acceptor>& acceptor, const tcp::endpoint& endpoint) {
        acceptor = std::make_unique<tcp::acceptor>(first.context);
        acceptor->open(endpoint.protocol(), ec);
        if (!ec) acceptor->set_option(net::socket_base::reuse_address(true), ec);
        // Every message is small and answers one the peer waits on: Nagle's algorithm would hold
        // it back. Linux hands the listening socket's TCP_NODELAY on to accepted sockets.
        if (!ec) acceptor->set_option(tcp::no_delay(true), ec);
        if (!ec) acceptor->bind(endpoint, ec);
        if (!ec) acceptor->listen(net::socket_base::max_listen_connections, ec);
        if (ec) {
            *error = "cannot listen on " + endpoint.address().to_string() + ":" +
                     std::to_string(endpoint.port()) + ": " + ec.message();
            return false;
        }
        return true;
    };
    if (!open(_acceptor, tcp::endpoint(address, static_cast<unsigned short>(_options.port))))
        return false;
    // Read back from the socket, because a configured port of 0 lets the system choose one.
    _port = _acceptor->local_endpoint().port();
    // A negative metrics port switches the status listener off, while 0 lets the system pick.
    if (_options.metricsPort >= 0) {
        const auto metricsAddress = net::ip::make_address(_options.metricsAddress, ec);
        if (ec || !open(_metricsAcceptor,
                        tcp::endpoint(metricsAddress, static_cast<unsigned short>(_options.metricsPort))))
            return false;
        _metricsPort = _metricsAcceptor->local_endpoint().port();
    }

    if (!openStore(error)) return false;

    // Without a guard, run() would return as soon as a shard had nothing to do, and its thread
    // would end.
    for (auto& shard : _shards) _work.push_back(net::make_work_guard(shard->context));
    for (auto& shardPtr : _shards) {
        Shard* shard = shardPtr.get();
        _threads.emplace_back([shard] {
            t_shard = shard->index;
            shard->context.run();
        });
        postToShard(shard->index, [this, shard] { pingTick(*shard); });
    }
    // Posted so that the accept loop and the first sweep start on the first shard's thread, where
    // their timers belong.
    postToShard(0, [this] {
        accept();
        if (_metricsAcceptor) acceptMetrics();
        sweep();
    });
    return true;
}

// Without a Redis address the rooms live only in this process and no bus or lease thread is made,
// which is why other methods test _bus and _redisStore before using them.
bool GameServer::openStore(std::string* error) {
    if (_options.redisUrl.empty()) {
        _store = std::make_unique<InProcessRoomStore>();
        return true;
    }
    _nodeId = _options.nodeId;
    if (_nodeId.empty()) {
        char host[256] = {};
        // One byte fewer than the buffer is offered, so a host name that is cut off still ends in
        // the zero from the initialisation.
        if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::snprintf(host, sizeof host, "node");
        for (char* c = host; *c; ++c)
            if (!(std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '_' || *c == '-')) *c = '_';
        // Adding the port keeps two servers on one host apart. A name such as "my host" on port
        // 7000 becomes "my_host:7000"; a space would break the quick-match list, whose entries are
        // split at the first space.
        _nodeId = std::string(host) + ":" + std::to_string(_port);
    }
    std::string where;
    std::vector<RoomSnapshot> snapshots;
    try {
        const RedisAddress address = RedisAddress::parse(_options.redisUrl);
        where = address.redacted();
        auto store = std::make_unique<RedisRoomStore>(address, _nodeId, _options.leaseMs);
        // Keeps the concrete type for the lease calls, while _store owns the object behind the
        // general interface.
        _redisStore = store.get();
        _store = std::move(store);
        // A room that cannot be read is logged and left out, so one bad record does not keep the
        // server from starting.
        snapshots = _store->load([this](const std::string& code, const std::string& why) {
            logAlways("room " + code + " in Redis cannot be read and is left there: " + why);
        });
        _bus = std::make_unique<NodeBus>(
            address, _nodeId, [this](NodeMessage m) { onNodeMessage(std::move(m)); },
            [this](const std::string& line) { logAlways(line); });
    } catch (const std::exception& e) {
        *error = std::string("--redis: ") + e.what();
        return false;
    }
    _leaseThread = std::thread([this] { keepLeases(); });
    logAlways("rooms kept in Redis at " + where + " as node " + _nodeId + "; " + std::to_string(snapshots.size()) +
              " room(s) restored");
    // Made here, before the threads run: a player who rejoins at once finds the room.
    for (const RoomSnapshot& snapshot : snapshots) {
        const std::size_t shard = _nextRoomShard++ % _shards.size();
        auto room = std::make_shared<Room>(*this, *_shards[shard]->clock, snapshot);
        {
            std::lock_guard lock(_roomsMutex);
            RoomEntry entry;
            entry.room = room;
            entry.shard = shard;
            entry.creator = snapshot.creator;
            entry.kind = snapshot.kind;
            entry.difficulty = snapshot.difficulty;
            _rooms.emplace(snapshot.code, std::move(entry));
            // Restored rooms count against their creator's address too, so the per-address limit
            // survives a restart.
            ++_roomsByAddress[snapshot.creator];
        }
        // The threads do not run yet; the handler waits in the context and is among the first
        // things the shard does.
        postToShard(shard, [room] { room->resume(); });
    }
    return true;
}

void GameServer::sweep() {
    _limits.sweep(nowMs());
    // Starts itself again each minute, so addresses that have gone quiet do not pile up.
    _sweepTimer.start(60000, [this] { sweep(); });
}

std::string GameServer::url() const {
    std::string host = _options.address;
    if (host == "0.0.0.0") host = "127.0.0.1";
    if (host == "::") host = "::1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return std::string(_options.insecureLoopback ? "ws" : "wss") + "://" + host + ":" +
           std::to_string(_port);
}

void GameServer::stop() {
    // Only the first call acts; stop() can be reached from several threads, by the last closing
    // session, the drain timer or the destructor.
    if (_stopped.exchange(true)) return;
    for (auto& guard : _work) guard.reset();
    for (auto& shard : _shards) shard->context.stop();
}

// Joins the shard threads, so it must not be called from one of them.
void GameServer::wait() {
    for (std::thread& t : _threads)
        if (t.joinable()) t.join();
}

void GameServer::sync() {
    // Twice: work handed from one thread to another during the first pass runs in the second.
    for (int pass = 0; pass < 2; ++pass)
        for (auto& shard : _shards) {
            // A stopped context would never run the promise below, and each wait would last its
            // full ten seconds.
            if (_stopped) return;
            // Shared with the handler, because the wait may give up first and the handler still
            // needs the promise when it runs later.
            auto done = std::make_shared<std::promise<void>>();
            postToShard(shard->index, [done] { done->set_value(); });
            done->get_future().wait_for(std::chrono::seconds(10));
        }
}

int GameServer::roomCount() const {
    std::lock_guard lock(_roomsMutex);
    return static_cast<int>(_rooms.size());
}

// Runs the function on the room's own thread and blocks until it is done, so it must not be called
// from that shard's thread, which would wait for itself. The function gets null when the code is
// unknown or its room has not been made yet.
void GameServer::inspectRoom(const std::string& code, const std::function<void(const Room*)>& fn) {
    std::size_t shard = 0;
    {
        std::lock_guard lock(_roomsMutex);
        const auto it = _rooms.find(code);
        if (it == _rooms.end() || !it->second.room) {
            fn(nullptr);
            return;
        }
        shard = it->second.shard;
    }
    std::promise<void> done;
    postToShard(shard, [&] {
        std::shared_ptr<Room> room;
        {
            std::lock_guard lock(_roomsMutex);
            // Looked up again, because the room may have closed between the first look and this
            // handler.
            const auto it = _rooms.find(code);
            if (it != _rooms.end()) room = it->second.room;
        }
        fn(room.get());
        done.set_value();
    });
    done.get_future().wait();
}

void GameServer::log(const std::string& line) {
    if (!_options.quiet) logAlways(line);
}

void GameServer::logAlways(const std::string& line) {
    // One lock around writing and flushing keeps lines from different threads whole.
    std::lock_guard lock(_logMutex);
    std::fprintf(stdout, "%s %s\n", timestamp().c_str(), line.c_str());
    std::fflush(stdout);
}

// ---- Draining ---------------------------------------------------------------------------------

void GameServer::drain() {
    // Everything starts on the first shard, which owns the acceptor and the drain timer. A second
    // call finds the flag set and does nothing.
    postToShard(0, [this] {
        if (_draining.exchange(true)) return;
        logAlways("draining: no new connections; rooms close after the trick on the table");
        beast::error_code ec;
        if (_acceptor) _acceptor->close(ec);
        // The rooms are collected under the lock and told after it is released; the shared
        // pointers keep them alive until their shards get to them.
        std::vector<std::pair<std::shared_ptr<Room>, std::size_t>> rooms;
        {
            std::lock_guard lock(_roomsMutex);
            for (auto& [code, entry] : _rooms)
                if (entry.room) rooms.emplace_back(entry.room, entry.shard);
        }
        for (auto& [room, shard] : rooms) postToShard(shard, [room] { room->drain(); });
        // With no room left to finish a trick, nothing would call closeEveryone() through
        // roomFinished(), so it is called here.
        if (rooms.empty()) closeEveryone();
        _drainTimer.start(_options.drainTimeoutMs, [this] { closeEveryone(); });
    });
}

// Reached when the last room ends, when there was none, or when the drain timeout passes; the flag
// lets only the first one through. The server then stops at the last sessionClosed(), or after
// twice the handshake timeout.
void GameServer::closeEveryone() {
    if (_closingAll.exchange(true)) return;
    logAlways("closing every connection (going away)");
    for (auto& shardPtr : _shards) {
        Shard* shard = shardPtr.get();
        postToShard(shard->index, [this, shard] {
            // Strong pointers are gathered first, because a closing session may erase itself from
            // the map that is being walked.
            std::vector<std::shared_ptr<Session>> open;
            for (auto& [id, weak] : shard->sessions)
                if (auto s = weak.lock()) open.push_back(std::move(s));
            for (auto& s : open) s->close(kGoingAway, "server shutting down");
        });
    }
    // With no connection open there is no sessionClosed() to come that would stop the server.
    if (connectionCount() == 0) stop();
    // Peers that never answer the closing handshake are cut off by then.
    postToShard(0, [this] {
        _drainTimer.start(2LL * _options.handshakeTimeoutMs, [this] { stop(); });
    });
}

// ---- Connections ------------------------------------------------------------------------------

void GameServer::accept() {
    // Sockets are dealt out in turn: with four shards the fifth connection goes to the first one
    // again. The socket belongs to the target's context, while this handler keeps running on the
    // acceptor's shard.
    Shard& target = *_shards[_nextShard++ % _shards.size()];
    _acceptor->async_accept(target.context, [this, &target](beast::error_code ec, tcp::socket socket) {
        // drain() closes the acceptor, which completes the pending accept; returning here ends the
        // loop.
        if (!_acceptor->is_open()) return;
        if (ec) {
            // Out of descriptors, for one: wait a little instead of spinning.
            logAlways("accept failed: " + ec.message());
            _acceptRetry.start(100, [this] { accept(); });
            return;
        }
        admit(target, std::move(socket));
        accept();
    });
}

// Checks the limits, then makes the session. An admission that _limits counted must be matched by
// one release(), which sessionClosed() does along with taking the connection count back.
void GameServer::admit(Shard& shard, tcp::socket socket) {
    beast::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    // The peer has already gone; nothing was counted, so the socket is simply dropped.
    if (ec) return;
    std::string address = endpoint.address().to_string();
    if (const auto refused = _limits.admit(address, nowMs(), _metrics.connections.load())) {
        _metrics.reject(*refused);
        socket.close(ec); // before any TLS work: a refusal costs next to nothing
        return;
    }
    // The unread-output limit counts what waits in our queue; keep the kernel's share small.
    socket.set_option(net::socket_base::send_buffer_size(64 * 1024), ec);
    // Counted before the session starts, so that its closing cannot take the number down first,
    // and so that the next admit() already sees it.
    _metrics.connections.fetch_add(1);
    _metrics.connectionsAccepted.fetch_add(1, std::memory_order_relaxed);
    auto session = makeSession(*this, shard, _nextSessionId++, std::move(address), std::move(socket), tls());
    postToShard(shard.index, [session] { session->start(); });
}

void GameServer::sessionOpened(Session& session) {
    // The map holds weak pointers and so does not keep a session alive; whoever walks it has to
    // lock each entry and skip the empty ones.
    session.shard().sessions.emplace(session.id(), session.weak_from_this());
    log("connection " + std::to_string(session.id()) + " opened from " + session.address());
}

void GameServer::sessionClosed(Session& session) {
    session.shard().sessions.erase(session.id());
    // Moving the room out clears the session's link, so the room is told once. The peer pointer
    // keeps the session alive until the room's shard has handled the message.
    if (auto room = std::move(session.room)) {
        PeerPtr peer = session.shared_from_this();
        postToShard(session.roomShard, [room, peer] { room->disconnected(peer); });
    }
    if (!session.remoteOwner.empty()) {
        // The room is on another node, which learns of the loss only through this message.
        NodeMessage gone;
        gone.kind = "gone";
        forward(session, session.remoteOwner, std::move(gone));
    }
    _limits.release(session.address(), nowMs());
    log("connection " + std::to_string(session.id()) + " closed");
    // fetch_sub returns the value before the change, so 1 means this was the last connection.
    if (_metrics.connections.fetch_sub(1) == 1 && _closingAll.load()) stop();
}

void GameServer::acceptMetrics() {
    _metricsAcceptor->async_accept(_shards.front()->context, [this](beast::error_code ec, tcp::socket socket) {
        if (!_metricsAcceptor->is_open()) return;
        // Status requests skip the limits and are not counted as connections, so the metrics stay
        // reachable on a full server, and an open one does not delay the shutdown.
        if (!ec) std::make_shared<StatusRequest>(std::move(socket), *this)->start();
        acceptMetrics();
    });
}

void GameServer::pingTick(Shard& shard) {
    // A peer that vanished without closing would keep its seat "connected" for as long as TCP
    // takes to notice; one that answers neither frames nor pings for two intervals is dropped,
    // so the table is told and the seat's turns go to a computer player at once. Each tick takes
    // one slice of the connections, so thousands of pings never go out at once.
    const std::int64_t now = shard.clock->nowMs();
    const std::uint64_t slice = shard.pingTick++ % kPingSlices;
    // Two lease periods count only when they are shorter: a lease of 1500 ms gives 3000, one of
    // 15000 stays at 5000.
    const std::int64_t forwardTimeoutMs = std::min<std::int64_t>(kForwardTimeoutMs, 2LL * _options.leaseMs);
    std::vector<std::shared_ptr<Session>> due, unanswered;
    for (auto& [id, weak] : shard.sessions) {
        auto s = weak.lock();
        if (!s) continue;
        // Zero means that no request is on its way. This test must come before the next one, which
        // may move the pointer away.
        if (s->forwardedAtMs != 0 && now - s->forwardedAtMs > forwardTimeoutMs) unanswered.push_back(s);
        // A connection with id 65 falls in slice 5 and is looked at on ticks 5, 35, 65 and so on.
        // Connections without a seat are left to their idle timer.
        if (id % kPingSlices == slice && s->seated() && s->isOpen()) due.push_back(std::move(s));
    }
    // The node a seat request went to died before it answered. A rejoin is sent away, as when a
    // node goes: its client reconnects and rejoins, by then where the room was taken over.
    for (auto& s : unanswered) {
        s->forwardedAtMs = 0;
        s->seatRequestPending = false;
        if (s->forwardedRejoin) s->close(kGoingAway, "the room's node did not answer");
        else s->sendError(errors::serverBusy, "The room did not answer; try again");
    }
    for (auto& s : due) {
        // Any frame renews lastHeardMs, so a busy client is kept even if its answers to pings are
        // late.
        if (now - s->lastHeardMs > 2LL * _options.pingIntervalMs) {
            log("connection " + std::to_string(s->id()) + " stopped answering; dropped");
            s->close(kPolicyClose, "no answer to pings");
        } else {
            s->ping();
        }
    }
    // With an interval of 30000 ms a tick comes each 1000 ms, and the 30 slices cover all
    // connections once per interval. The lower bound keeps a tiny interval from giving a delay of
    // 0.
    shard.pingTimer.start(std::max(1, _options.pingIntervalMs / kPingSlices), [this, &shard] { pingTick(shard); });
}

// ---- Frames -----------------------------------------------------------------------------------

bool GameServer::takeAllowance(Session& s) {
    const std::int64_t now = s.shard().clock->nowMs();
    const double rate = _options.messagesPerSecond;
    s.allowance = std::min(rate * 3.0, s.allowance + static_cast<double>(now - s.allowanceAtMs) * rate / 1000.0);
    s.allowanceAtMs = now;
    if (s.allowance < 1.0) return false;
    s.allowance -= 1.0;
    return true;
}

void GameServer::rejectFrame(Session& s, std::string message) {
    _metrics.reject(Rejection::badFrame);
    s.sendError(errors::badRequest, std::move(message));
    if (++s.abuse >= kAbuseLimit) s.close(kPolicyClose, "too many bad frames");
}

// The order of the checks is the order of their cost: the allowance comes first, so a flood is
// turned away before any decoding. A rate-limited or malformed frame does not restart the idle
// timer, but it does count as a sign of life.
void GameServer::handleFrame(Session& s, std::string text, bool binary) {
    // Taken before any work, so the latency that cardPlayed() records includes decoding and the
    // wait for the room's thread.
    const auto received = std::chrono::steady_clock::now();
    _metrics.messagesIn.fetch_add(1, std::memory_order_relaxed);
    s.lastHeardMs = s.shard().clock->nowMs();
    if (!takeAllowance(s)) {
        _metrics.reject(Rejection::rateLimited);
        s.sendError(errors::rateLimited, "Too many messages; slow down");
        if (++s.abuse >= kAbuseLimit) s.close(kPolicyClose, "rate limit");
        return;
    }
    if (binary) {
        rejectFrame(s, "binary frames are not part of the protocol");
        return;
    }
    std::optional<ClientMessage> message;
    try {
        message.emplace(ClientMessage::decode(text));
    } catch (const ProtocolException& e) {
        rejectFrame(s, e.message());
        return;
    }
    if (!s.seated()) s.armIdleTimer(); // restart the idle clock
    try {
        // Errors from a handler are logged and the connection stays open; only a decoding error
        // counts towards the abuse limit.
        dispatch(s, *message, received);
    } catch (const std::exception& e) {
        log("Failed to handle " + std::string(message->wireType()) + " from connection " +
            std::to_string(s.id()) + ": " + e.what());
    }
}

// ---- Messages ---------------------------------------------------------------------------------

void GameServer::dispatch(Session& s, const ClientMessage& message,
                          std::chrono::steady_clock::time_point received) {
    // A pending request counts as a seat. The answer comes from another thread or node, and a
    // second request in the meantime could seat one connection in two rooms.
    const auto alreadySeated = [&] {
        if (!s.seated() && !s.seatRequestPending) return false;
        s.sendError(errors::alreadyInRoom, "Leave your room first");
        return true;
    };
    const PeerPtr peer = s.shared_from_this();
    if (const auto* m = message.get<CreateRoom>()) {
        if (!alreadySeated()) createRoom(s, Room::Kind::byCode, m->aiDifficulty, cleanDisplayName(m->name));
    } else if (const auto* j = message.get<JoinRoom>()) {
        if (!alreadySeated()) joinByCode(s, upperTrimmed(j->code), cleanDisplayName(j->name));
    } else if (const auto* q = message.get<QuickMatch>()) {
        if (!alreadySeated() && !neuralRefused(s, q->aiDifficulty))
            quickMatch(s, q->aiDifficulty, cleanDisplayName(q->name), 0);
    } else if (const auto* rj = message.get<Rejoin>()) {
        // The code is normalised as for a join, but the token is passed on exactly as received.
        if (!alreadySeated()) rejoin(s, upperTrimmed(rj->code), rj->token);
    } else if (message.is<LeaveRoom>()) {
        // Let go at once, so the next request on this connection is not refused as seated.
        if (auto room = std::move(s.room)) {
            postToShard(s.roomShard, [room, peer] { room->leave(peer); });
            s.armIdleTimer();
        } else if (!s.remoteOwner.empty()) {
            NodeMessage leave;
            leave.kind = "leave";
            // The owner is cleared in the same step as it is used, so later messages are no longer
            // forwarded to that node.
            forward(s, std::exchange(s.remoteOwner, {}), std::move(leave));
            s.remoteCode.clear();
            s.armIdleTimer();
        }
    } else if (!s.seated()) {
        // From here on the message needs a seat; what follows depends on whether the room is on
        // another node or on this one.
        s.sendError(errors::notInRoom, "You are not in a room");
    } else if (!s.remoteOwner.empty()) {
        NodeMessage out;
        if (message.is<StartGame>()) {
            out.kind = "start";
        } else if (const auto* p = message.get<PlayCard>()) {
            // The two numbers carry the card's number and type, in the order in which
            // fromPlayerNode() hands them to playCard().
            out.kind = "play";
            out.number = p->cardNum;
            out.number2 = p->cardType;
        } else if (message.is<ReadyForNextRound>()) {
            out.kind = "ready";
        } else {
            return;
        }
        forward(s, s.remoteOwner, std::move(out));
    } else if (!s.room) {
        s.sendError(errors::notInRoom, "You are not in a room");
    } else {
        // The posted work holds its own pointers to the room and the peer, so either may be let go
        // here before it runs.
        auto room = s.room;
        if (message.is<StartGame>()) {
            postToShard(s.roomShard, [room, peer] { room->startGame(peer); });
        } else if (const auto* p = message.get<PlayCard>()) {
            const int num = p->cardNum, type = p->cardType;
            postToShard(s.roomShard, [room, peer, num, type, received] { room->playCard(peer, num, type, received); });
        } else if (message.is<ReadyForNextRound>()) {
            postToShard(s.roomShard, [room, peer] { room->readyForNextRound(peer); });
        }
    }
}

bool GameServer::neuralRefused(Session& s, AiDifficulty difficulty) {
    // Only the neural difficulty needs the model; the other levels always pass.
    if (difficulty != AiDifficulty::neural || _neural) return false;
    logAlways("refused a neural room: this server has no neural model (see --model)");
    s.sendError(kNeuralUnavailable, "This server has no neural model");
    return true;
}

// The caller must hold _roomsMutex until it has entered the code, or another thread could draw the
// same one. Only this node's rooms are compared; the lease settles clashes between nodes.
std::string GameServer::freshCodeLocked() {
    for (;;) {
        std::string code = newRoomCode(kRoomCodeLength);
        if (!_rooms.contains(code)) return code;
    }
}

// Reserves the code with an entry that has no room yet, then makes the room on its shard. Until
// the room is filled in, other lookups treat the code as not found, quickMatch() passes over it,
// and the entry already counts towards the limits.
void GameServer::createRoom(Session& s, Room::Kind kind, AiDifficulty difficulty, std::string name) {
    // Checked here as well, because a private room comes straight to this method.
    if (neuralRefused(s, difficulty)) return;
    if (_draining) {
        s.sendError(errors::serverBusy, "The server is shutting down; try again");
        return;
    }
    std::string code;
    std::size_t shard = 0;
    {
        std::lock_guard lock(_roomsMutex);
        if (static_cast<int>(_rooms.size()) >= _options.maxRooms) {
            _metrics.reject(Rejection::serverBusy);
            s.sendError(errors::serverBusy, "The server is full; try again later");
            return;
        }
        if (_options.maxRoomsPerAddress > 0 && !_limits.exempt(s.address()) &&
            _roomsByAddress[s.address()] >= _options.maxRoomsPerAddress) {
            _metrics.reject(Rejection::roomsPerAddress);
            s.sendError(errors::rateLimited, "Too many open rooms from your address");
            return;
        }
        // With Redis a new code is taken with its lease, so two nodes never open the same room.
        bool taken = false;
        for (int attempt = 0; attempt < 10 && !taken; ++attempt) {
            code = freshCodeLocked();
            try {
                // False means that another node holds this code, so a new one is drawn, up to ten
                // times. An exception ends the attempts at once.
                taken = !_redisStore || _redisStore->takeLease(code);
            } catch (const std::exception& e) {
                logAlways(std::string("Failed to open a room in Redis: ") + e.what());
                break;
            }
        }
        if (!taken) {
            s.sendError(errors::serverBusy, "The server cannot open a room right now; try again");
            return;
        }
        shard = _nextRoomShard++ % _shards.size();
        RoomEntry entry;
        entry.shard = shard;
        entry.creator = s.address();
        entry.kind = kind;
        entry.difficulty = difficulty;
        _rooms.emplace(code, std::move(entry));
        ++_roomsByAddress[s.address()];
    }
    log("room " + code + " opened (" + (kind == Room::Kind::quickMatch ? "quick match" : "private") +
        ", " + std::string(difficultyName(difficulty)) + ")");
    s.seatRequestPending = true;
    const PeerPtr peer = s.shared_from_this();
    const std::string creator = s.address();
    // The room is made on its own thread: its timers belong to that thread's clock.
    postToShard(shard, [this, shard, code, kind, difficulty, creator, peer, name = std::move(name)]() mutable {
        auto room = std::make_shared<Room>(*this, *_shards[shard]->clock, code, kind, difficulty, creator);
        {
            std::lock_guard lock(_roomsMutex);
            _rooms[code].room = room;
        }
        // The creator joins as the room's first player, after the room is in the map, so what the
        // join sets off can already find the entry.
        room->join(peer, std::move(name));
        if (kind == Room::Kind::quickMatch && !room->finished() && room->phase() == Room::Phase::lobby)
            room->armQuickStart(_options.quickMatchWaitMs);
    });
}

// Looks for a seat in this order: an open seat here, an open seat on another node, a computer's
// seat here, a computer's seat elsewhere, and last a new room. The attempt number rises each time
// a chosen room turned out to be taken; after three such tries (0, 1 and 2) the player gets a new
// room, which ends the search.
void GameServer::quickMatch(Session& s, AiDifficulty difficulty, std::string name, int attempt) {
    std::shared_ptr<Room> target;
    std::size_t shard = 0;
    Offer offer = Offer::none;
    if (attempt < 3 && !_draining) {
        std::lock_guard lock(_roomsMutex);
        for (auto& [code, entry] : _rooms) {
            if (!entry.room || entry.kind != Room::Kind::quickMatch || entry.difficulty != difficulty)
                continue;
            // The first computer's seat is remembered while the search goes on for an open seat,
            // which replaces it.
            if (entry.offer == Offer::openSeat || (entry.offer == Offer::computerSeat && !target)) {
                target = entry.room;
                shard = entry.shard;
                offer = entry.offer;
                if (entry.offer == Offer::openSeat) break;
            }
        }
    }
    // Another node's open seat comes before a computer's seat here, and a computer's seat there
    // before a new room: players on different nodes meet as they would on one.
    if (_bus && attempt < 3 && !_draining && offer != Offer::openSeat) {
        for (const Offer wanted : {Offer::openSeat, Offer::computerSeat}) {
            // A computer's seat on this node is as good as one elsewhere and needs no forwarding.
            if (wanted == Offer::computerSeat && target) break;
            const auto [code, owner] = remoteQuickOffer(difficulty, wanted);
            if (code.empty()) continue;
            NodeMessage m;
            m.kind = "quick";
            m.code = code;
            m.text = name;
            m.extra = std::string(difficultyName(difficulty));
            // The attempt travels with the request, so that a "retry" answer goes on counting
            // instead of starting again.
            m.number = attempt;
            forwardSeatRequest(s, owner, std::move(m));
            return;
        }
    }
    if (!target) {
        createRoom(s, Room::Kind::quickMatch, difficulty, std::move(name));
        return;
    }
    s.seatRequestPending = true;
    const PeerPtr peer = s.shared_from_this();
    postToShard(shard, [this, target, peer, difficulty, attempt, name = std::move(name)]() mutable {
        // An empty result from join() means seated. The name is passed as a copy here because the
        // retry below still needs it.
        if (target->join(peer, name).empty()) return;
        // Taken in the meantime: look again from the connection's thread.
        std::static_pointer_cast<Session>(peer)->post([this, difficulty, attempt, name = std::move(name)](Session& session) mutable {
            session.seatRequestPending = false;
            quickMatch(session, difficulty, std::move(name), attempt + 1);
        });
    });
}

// Returns the room when it is on this node. Otherwise it returns nothing and has already dealt
// with the request: the player was refused, or the request went to the owning node, which answers
// later. The caller then just returns.
std::optional<std::pair<std::shared_ptr<Room>, std::size_t>> GameServer::roomForSeatRequest(
    Session& s, const std::string& code, std::string notFoundMessage, NodeMessage request) {
    // A stranger learns the same about a code that is not in use and a room that is full, and
    // may guess only so often.
    if (!_limits.mayTryJoin(s.address(), nowMs())) {
        _metrics.reject(Rejection::failedJoins);
        s.sendError(errors::rateLimited, "Too many attempts; wait a minute");
        return std::nullopt;
    }
    RoomPlace place;
    try {
        place = locate(code);
    } catch (const std::exception& e) {
        logAlways(std::string("Failed to find room ") + code + " in Redis: " + e.what());
        s.sendError(errors::serverBusy, "The room cannot be reached right now; try again");
        return std::nullopt;
    }
    if (place.room) return std::make_pair(place.room, place.shard);
    if (!place.owner.empty()) {
        request.code = code;
        forwardSeatRequest(s, place.owner, std::move(request));
        return std::nullopt;
    }
    // The refusal counts as a failed join, which is what uses up the allowance checked at the top.
    refuseSeat(s.shared_from_this(), errors::roomNotFound, std::move(notFoundMessage), true);
    return std::nullopt;
}

void GameServer::joinByCode(Session& s, std::string code, std::string name) {
    NodeMessage request;
    request.kind = "join";
    request.text = name;
    const auto found = roomForSeatRequest(s, code, "No open room with that code", std::move(request));
    // Nothing to do: the answer has been sent or will come from the other node.
    if (!found) return;
    s.seatRequestPending = true;
    postToShard(found->second, [this, room = found->first, peer = s.shared_from_this(), name = std::move(name)]() mutable {
        if (!room->join(peer, std::move(name)).empty())
            refuseSeat(peer, errors::roomNotFound, "No open room with that code", true);
    });
}

void GameServer::rejoin(Session& s, std::string code, std::string token) {
    NodeMessage request;
    request.kind = "rejoin";
    request.text = token;
    const auto found = roomForSeatRequest(s, code, "Room not found", std::move(request));
    if (!found) return;
    s.seatRequestPending = true;
    postToShard(found->second, [this, room = found->first, peer = s.shared_from_this(), token = std::move(token)] {
        // A wrong token costs a failed join as well, so tokens can be tried only as often as
        // codes.
        if (!room->rejoin(peer, token)) {
            log("connection " + std::to_string(peer->id()) + ": rejoin refused");
            refuseSeat(peer, errors::invalidToken, "Could not rejoin", true);
        }
    });
}

// Called from a room's thread, so the session's fields are changed in a function posted to the
// session. The peer must be a Session of this node; a peer from another node is refused by the
// "refuse" message in fromPlayerNode().
void GameServer::refuseSeat(const PeerPtr& peer, std::string_view code, std::string message, bool failedJoin) {
    std::static_pointer_cast<Session>(peer)->post(
        [this, code = std::string(code), message = std::move(message), failedJoin](Session& s) mutable {
            s.seatRequestPending = false;
            if (failedJoin) _limits.joinFailed(s.address(), nowMs());
            s.sendError(code, std::move(message));
        });
}

// ---- RoomHost ---------------------------------------------------------------------------------

void GameServer::startComputerMove(std::shared_ptr<Room> room, std::uint64_t token, ComputerMove move) {
    // Read before posting, because the worker threads have no shard of their own and would report
    // 0.
    const std::size_t shard = currentShard();
    net::post(_workers, [this, room = std::move(room), token, move = std::move(move), shard]() mutable {
        // Choosing can take a while and runs on the worker pool, so the shard goes on serving its
        // other rooms. The token goes back with the card, so that the room can tell which request
        // the answer belongs to.
        const std::optional<GameCard> card = move.choose();
        postToShard(shard, [room, token, seat = move.seat, card] { room->computerMoveReady(token, seat, card); });
    });
}

// Returns false when nothing is stored, so the room need not wait. True means that stepWritten()
// will follow on the room's thread, after a failed write as well, so a store that is down does not
// stop the game. After a lost lease it does not follow.
bool GameServer::roomChanged(Room& room) {
    if (!_store->keepsRooms()) return false;
    // The answer comes on the store's thread; the room hears it on its own.
    _store->save(room.snapshot(), [this, room = room.shared_from_this(), shard = currentShard()](
                                      StoreOutcome outcome, const std::string& error) {
        postToShard(shard, [this, room, outcome, error] {
            switch (outcome) {
            case StoreOutcome::written: break;
            case StoreOutcome::leaseLost:
                // Another node owns the room now: this copy stops, and what it held back is
                // never sent. Its players rejoin where the room is.
                logAlways("room " + room->code() + " is no longer ours: " + error);
                abandonRoom(room->code());
                return;
            case StoreOutcome::failed: storeFailed("Failed to store a room step: " + error); break;
            }
            room->stepWritten();
        });
    });
    return true;
}

void GameServer::storeFailed(const std::string& line) {
    _metrics.storeFailures.fetch_add(1, std::memory_order_relaxed);
    logAlways(line);
}

// Removes the stored copy, the address count and the map entry. When the last room goes during a
// drain, the connections are closed next.
void GameServer::roomFinished(Room& room) {
    // A room closed for the shutdown stays in the store, for the server that comes next, and
    // its lease is given up so that the next node need not wait for it to run out.
    if (_store->keepsRooms()) {
        if (!room.draining())
            _store->remove(room.code(), [this](StoreOutcome outcome, const std::string& error) {
                if (outcome == StoreOutcome::failed) storeFailed("Failed to remove a closed room from the store: " + error);
            });
        else if (_redisStore)
            _redisStore->releaseAfterWrites(room.code());
    }
    bool last = false;
    {
        std::lock_guard lock(_roomsMutex);
        const auto it = _rooms.find(room.code());
        if (it == _rooms.end()) return;
        // The count goes down and is erased at zero, so the map does not keep an entry for each
        // address that ever opened a room.
        if (const auto n = _roomsByAddress.find(it->second.creator); n != _roomsByAddress.end() && --n->second <= 0)
            _roomsByAddress.erase(n);
        // The room is still running this call: the last reference goes once it has returned.
        postToShard(it->second.shard, [keep = std::move(it->second.room)] {});
        _rooms.erase(it);
        last = _rooms.empty();
    }
    log("room " + room.code() + " closed");
    if (last && _draining) postToShard(0, [this] { closeEveryone(); });
}

// Notes the offer for searches on this node and, for quick-match rooms, lists it in Redis for the
// others. A room that offers nothing is taken off the list.
void GameServer::quickMatchOffer(Room& room, Offer offer) {
    {
        std::lock_guard lock(_roomsMutex);
        if (const auto it = _rooms.find(room.code()); it != _rooms.end()) it->second.offer = offer;
    }
    if (!_bus || room.kind() != Room::Kind::quickMatch) return;
    if (offer == Offer::none)
        _bus->send({"HDEL", kQuickListKey, room.code()});
    else
        _bus->send({"HSET", kQuickListKey, room.code(),
                    _nodeId + " " + std::string(difficultyName(room.difficulty())) + " " +
                        (offer == Offer::openSeat ? "open" : "computer")});
}

void GameServer::cardPlayed(std::chrono::steady_clock::duration latency) {
    _metrics.cardLatency.record(latency);
}

// ---- Rooms across nodes -----------------------------------------------------------------------

GameServer::RoomPlace GameServer::locate(const std::string& code) {
    {
        std::lock_guard lock(_roomsMutex);
        if (const auto it = _rooms.find(code); it != _rooms.end())
            return it->second.room ? RoomPlace{it->second.room, it->second.shard, {}} : RoomPlace{};
    }
    if (!_redisStore || code.empty()) return {};
    // One code is asked for, so the list has one answer; an empty name means that nobody holds the
    // lease.
    const std::string holder = _redisStore->leaseHolders({code}).front();
    if (!holder.empty() && holder != _nodeId) return {nullptr, 0, holder};
    // Nobody owns it (its node stopped renewing), or this node did before a restart: it is
    // taken over from its last step, if it was kept.
    if (!takeOver(code)) return {};
    // The lock was not held during the takeover, so the room is looked up again instead of being
    // assumed to be there.
    std::lock_guard lock(_roomsMutex);
    if (const auto it = _rooms.find(code); it != _rooms.end() && it->second.room)
        return {it->second.room, it->second.shard, {}};
    return {};
}

// The lease is taken before the snapshot is read, so no other node can start the same room in
// between. False means that another node was faster or that there is no readable snapshot.
bool GameServer::takeOver(const std::string& code) {
    std::string holder;
    if (!_redisStore->takeLease(code, &holder)) return false;
    std::optional<RoomSnapshot> snapshot;
    try {
        snapshot = _redisStore->read(code);
    } catch (const RoomSnapshotError& e) {
        logAlways("room " + code + " in Redis cannot be read and is left there: " + e.what());
    }
    if (!snapshot) {
        // Without a room to run, keeping the lease would only block the code for other nodes.
        _redisStore->releaseLease(code);
        return false;
    }
    std::shared_ptr<Room> room;
    std::size_t shard = 0;
    {
        std::lock_guard lock(_roomsMutex);
        if (_rooms.contains(code)) return true; // another thread of this node was first
        shard = _nextRoomShard++ % _shards.size();
        room = std::make_shared<Room>(*this, *_shards[shard]->clock, *snapshot);
        RoomEntry entry;
        entry.room = room;
        entry.shard = shard;
        entry.creator = snapshot->creator;
        entry.kind = snapshot->kind;
        entry.difficulty = snapshot->difficulty;
        _rooms.emplace(code, std::move(entry));
        ++_roomsByAddress[snapshot->creator];
    }
    logAlways("room " + code + " taken over from its last step");
    // Posted after the entry is in the map, so the room starts its play on its own shard, and
    // calls back into a server that knows it.
    postToShard(shard, [room] { room->resume(); });
    return true;
}

// Stamps the message with this node, the connection and its shard. The other side copies them into
// its reply, and onNodeMessage() finds the session by them.
void GameServer::forward(Session& s, const std::string& owner, NodeMessage m) {
    if (!_bus) return;
    m.from = _nodeId;
    m.conn = s.id();
    m.shard = s.shard().index;
    _bus->publish(owner, m);
}

void GameServer::forwardSeatRequest(Session& s, const std::string& owner, NodeMessage m) {
    s.seatRequestPending = true;
    // Starts the timeout that pingTick() watches. The mark also lets deliveries through before the
    // seat is confirmed.
    s.forwardedAtMs = s.shard().clock->nowMs();
    // Decides what a timeout does: a rejoin closes the connection, any other request just gets an
    // error.
    s.forwardedRejoin = m.kind == "rejoin";
    forward(s, owner, std::move(m));
}

void GameServer::sendToNode(const RemotePeer& peer, NodeMessage m) {
    if (!_bus) return;
    m.from = _nodeId;
    m.conn = peer.conn();
    m.shard = peer.shard();
    _bus->publish(peer.node(), m);
}

// Turns a request around: it goes to the node that sent it, with that node's connection and shard
// numbers, which mean nothing on this one.
void GameServer::replyToNode(const NodeMessage& request, NodeMessage reply) {
    if (!_bus) return;
    reply.from = _nodeId;
    reply.conn = request.conn;
    reply.shard = request.shard;
    _bus->publish(request.from, reply);
}

void GameServer::forgetRemotePeer(const RemotePeer& peer) {
    std::lock_guard lock(_remoteMutex);
    const auto it = _remotePeers.find({peer.node(), peer.conn()});
    // The pointer is compared as well as the key. The same connection may have made a new peer in
    // the meantime, and that one must stay.
    if (it != _remotePeers.end() && it->second.get() == &peer) _remotePeers.erase(it);
}

// One connection of another node has one peer here, found by node name and connection number and
// made on first use. Its own id comes from the counter that numbers the sessions, so the two kinds
// do not clash.
std::shared_ptr<RemotePeer> GameServer::remotePeer(const NodeMessage& m) {
    std::lock_guard lock(_remoteMutex);
    auto& slot = _remotePeers[{m.from, m.conn}];
    if (!slot) slot = std::make_shared<RemotePeer>(*this, _nextSessionId++, m.from, m.shard, m.conn);
    return slot;
}

void GameServer::onNodeMessage(NodeMessage m) {
    if (_stopped) return;
    // Kinds that go from a room's node to its players; any other kind comes from a player's node
    // and goes to a room here.
    static const std::set<std::string, std::less<>> toPlayers = {"deliver", "seat", "refuse", "retry", "close"};
    if (!toPlayers.contains(m.kind)) {
        fromPlayerNode(std::move(m));
        return;
    }
    // The number comes from the other node, which echoes what it was given; one from before a
    // restart with fewer shards would reach past the end.
    if (m.shard >= _shards.size()) return;
    postToShard(m.shard, [this, m = std::move(m)] {
        Shard& shard = *_shards[m.shard];
        // The lookup runs on the session's own shard, where the map may be read. The connection
        // may have closed since, and the message is then dropped.
        const auto it = shard.sessions.find(m.conn);
        if (it == shard.sessions.end()) return;
        if (const auto session = it->second.lock()) fromOwner(*session, m);
    });
}

void GameServer::fromOwner(Session& s, const NodeMessage& m) {
    if (m.kind == "deliver") {
        // Accepted from the node that holds the seat, or while a request is on its way, since the
        // room's first messages can arrive before the "seat" message. Text from a room already
        // left is dropped.
        if (s.remoteOwner == m.from || s.forwardedAtMs != 0)
            s.deliver(std::make_shared<const std::string>(m.text));
    } else if (m.kind == "seat") {
        // A positive number is the seat taken; zero means the seat was given up. The second case
        // is checked against the owner and the code, so a late message about an old room does not
        // clear a newer seat.
        if (m.number > 0) {
            s.remoteOwner = m.from;
            s.remoteCode = m.code;
            s.seatRequestPending = false;
            s.forwardedAtMs = 0;
        } else if (s.remoteOwner == m.from && s.remoteCode == m.code) {
            s.remoteOwner.clear();
            s.remoteCode.clear();
        }
        s.armIdleTimer();
    } else if (m.kind == "refuse") {
        s.seatRequestPending = false;
        s.forwardedAtMs = 0;
        // The failed join is counted on the player's node, since only this one knows the address.
        if (m.number != 0) _limits.joinFailed(s.address(), nowMs());
        s.sendError(m.extra, m.text);
    } else if (m.kind == "retry") {
        s.seatRequestPending = false;
        s.forwardedAtMs = 0;
        // The message is the original request sent back: the extra field holds the difficulty, the
        // text the name and the number the attempt.
        quickMatch(s, difficultyFromName(m.extra).value_or(AiDifficulty::normal), m.text, m.number + 1);
    } else if (m.kind == "close") {
        if (s.remoteOwner == m.from || s.forwardedAtMs != 0) s.close(kGoingAway, m.text);
    }
}

// Handles both kinds of request from another node. A seat request finds the room by its code and
// makes a peer; the other messages need a peer that exists already and go to the room it sits in.
void GameServer::fromPlayerNode(NodeMessage m) {
    const bool seatRequest = m.kind == "join" || m.kind == "rejoin" || m.kind == "quick";
    if (seatRequest) {
        std::shared_ptr<Room> room;
        std::size_t shard = 0;
        {
            std::lock_guard lock(_roomsMutex);
            if (const auto it = _rooms.find(m.code); it != _rooms.end() && it->second.room) {
                room = it->second.room;
                shard = it->second.shard;
            }
        }
        const auto refuse = [this](const NodeMessage& request) {
            NodeMessage reply;
            if (request.kind == "quick") {
                // A quick match sends the whole request back, so the player's node can go on
                // searching without having stored the name or the difficulty.
                reply = request;
                reply.kind = "retry";
            } else {
                reply.kind = "refuse";
                reply.extra = request.kind == "join" ? errors::roomNotFound : errors::invalidToken;
                reply.text = request.kind == "join" ? "No open room with that code" : "Could not rejoin";
                // Marks the refusal as a failed join for the limits.
                reply.number = 1;
            }
            replyToNode(request, std::move(reply));
        };
        if (!room) {
            refuse(m);
            return;
        }
        const auto peer = remotePeer(m);
        // The message is moved into the handler, so the shard was looked up before and the handler
        // uses its own copy for the refusal.
        postToShard(shard, [this, room, peer, m = std::move(m), refuse] {
            const bool seated = m.kind == "rejoin" ? room->rejoin(peer, m.text) : room->join(peer, m.text).empty();
            if (seated) return;
            // The peer was made for this request; without a seat nothing would remove it from the
            // map later.
            forgetRemotePeer(*peer);
            refuse(m);
        });
        return;
    }
    // Leaving and closing let go of the peer at once: a seat request that follows on the same
    // connection makes a new one.
    const bool last = m.kind == "leave" || m.kind == "gone";
    std::shared_ptr<RemotePeer> peer;
    {
        std::lock_guard lock(_remoteMutex);
        const auto it = _remotePeers.find({m.from, m.conn});
        if (it == _remotePeers.end()) return;
        peer = it->second;
        // Only the map's reference goes; the local pointer keeps the peer for the message posted
        // below.
        if (last) _remotePeers.erase(it);
    }
    const auto [room, shard] = peer->room();
    if (!room) return;
    const auto received = std::chrono::steady_clock::now();
    // One handler serves the five kinds; an unknown kind does nothing.
    postToShard(shard, [room, peer, m = std::move(m), received] {
        if (m.kind == "start") room->startGame(peer);
        else if (m.kind == "play") room->playCard(peer, m.number, m.number2, received);
        else if (m.kind == "ready") room->readyForNextRound(peer);
        else if (m.kind == "leave") room->leave(peer);
        else if (m.kind == "gone") room->disconnected(peer);
    });
}

// Returns a code and its node, or two empty texts when nothing suits or Redis fails, so that a
// quick match goes on with the rooms it has here.
std::pair<std::string, std::string> GameServer::remoteQuickOffer(AiDifficulty difficulty, Offer offer) {
    const std::string wanted = std::string(difficultyName(difficulty)) + " " +
                               (offer == Offer::openSeat ? "open" : "computer");
    std::vector<std::pair<std::string, std::string>> listed; // code, node
    try {
        for (const auto& [code, value] : _redisStore->hashEntries(kQuickListKey)) {
            const auto space = value.find(' ');
            if (space == std::string::npos || value.substr(space + 1) != wanted) continue;
            const std::string node = value.substr(0, space);
            if (node != _nodeId) listed.emplace_back(code, node);
        }
        if (listed.empty()) return {};
        // Only a room whose node still holds its lease: a dead node's listings are dropped.
        std::vector<std::string> codes;
        for (const auto& l : listed) codes.push_back(l.first);
        const std::vector<std::string> holders = _redisStore->leaseHolders(codes);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (holders[i] == listed[i].second) return listed[i];
            // Only a listing without any lease holder is removed. If another node holds the lease
            // now, the entry stays, since that node may have listed the room itself.
            if (holders[i].empty()) _bus->send({"HDEL", kQuickListKey, listed[i].first});
        }
    } catch (const std::exception& e) {
        logAlways(std::string("Failed to read the quick-match rooms of other nodes: ") + e.what());
    }
    return {};
}

// The body of the lease thread. It only talks to Redis and posts to the shards, so a slow answer
// from Redis holds up no game. With a lease of 15000 ms it renews each 5000 ms and checks
// forwarded rooms each 15000 ms; a failed renewal leaves two more tries before the lease runs out.
void GameServer::keepLeases() {
    // Renewed three times per lease; the rooms this node forwards to are checked once per lease.
    const auto period = std::chrono::milliseconds(std::max(100, _options.leaseMs / 3));
    for (int tick = 1;; ++tick) {
        {
            std::unique_lock lock(_leaseMutex);
            // Serves as the sleep and as the way out: it returns true as soon as the destructor
            // sets the flag.
            if (_leaseWake.wait_for(lock, period, [this] { return _leaseStop; })) return;
        }
        try {
            for (const std::string& code : _redisStore->renewLeases()) {
                logAlways("room " + code + ": its lease passed to another node");
                std::size_t shard = 0;
                {
                    std::lock_guard lock(_roomsMutex);
                    const auto it = _rooms.find(code);
                    if (it == _rooms.end()) continue;
                    shard = it->second.shard;
                }
                postToShard(shard, [this, code] { abandonRoom(code); });
            }
        } catch (const std::exception& e) {
            logAlways(std::string("Failed to renew the room leases: ") + e.what());
        }
        if (tick % 3 == 0)
            for (auto& shard : _shards) postToShard(shard->index, [this, s = shard.get()] { checkForwardedRooms(*s); });
    }
}

// Runs on the shard, whose sessions it walks. The two lists grow together, and the holders are
// read by the same index, so their order must not change in between.
void GameServer::checkForwardedRooms(Shard& shard) {
    std::vector<std::shared_ptr<Session>> forwarding;
    std::vector<std::string> codes;
    for (auto& [id, weak] : shard.sessions)
        if (auto s = weak.lock(); s && !s->remoteOwner.empty()) {
            // The code is copied before the session pointer is moved away in the next step.
            codes.push_back(s->remoteCode);
            forwarding.push_back(std::move(s));
        }
    if (codes.empty()) return;
    std::vector<std::string> holders;
    try {
        holders = _redisStore->leaseHolders(codes);
    } catch (const std::exception& e) {
        logAlways(std::string("Failed to check the rooms of other nodes: ") + e.what());
        // An error says nothing about the other nodes, so nobody is sent away; the next check
        // tries again.
        return;
    }
    // The owner stopped renewing (it died) or the room moved: its players here are sent away to
    // reconnect and rejoin, and the first rejoin takes the room over from its last step.
    for (std::size_t i = 0; i < forwarding.size(); ++i)
        if (holders[i] != forwarding[i]->remoteOwner) {
            log("room " + codes[i] + ": its node " + forwarding[i]->remoteOwner + " is gone");
            forwarding[i]->close(kGoingAway, "the room's node is gone");
        }
}

// Stops this node's copy of a room that another node now owns. It does not touch the stored room,
// which belongs to the new owner.
void GameServer::abandonRoom(const std::string& code) {
    std::shared_ptr<Room> room;
    {
        std::lock_guard lock(_roomsMutex);
        const auto it = _rooms.find(code);
        if (it == _rooms.end() || !it->second.room) return;
        room = it->second.room;
    }
    // Players here are sent away; those on other nodes are told by their peers' seat changes.
    for (const PeerPtr& peer : room->abandon())
        if (const auto session = std::dynamic_pointer_cast<Session>(peer))
            session->post([](Session& s) { s.close(kGoingAway, "the room moved to another node"); });
}

} // namespace dravel::server
