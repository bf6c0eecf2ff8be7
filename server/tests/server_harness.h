#pragma once
// The real server on loopback with real TLS: a certificate made with the openssl command for
// each test run, the server on a free port with its own threads, and real QWebSocket clients
// that decode every frame with the client's own decoder. Time runs on a virtual clock that the
// tests move by hand (its callbacks are handed to the server's threads as the real timers' would
// be); the harness only spins the event loop while sockets deliver, so no test sleeps.

#include "game_server.h"
#include "scripted_player.h"

#include "dravel/neural_ai.h"
#include "dravel/protocol/messages.h"

#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>
#include <QtWebSockets/QWebSocket>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dravel::server::testing {

using namespace protocol;

inline QCoreApplication* ensureApp() {
    static int argc = 1;
    static char name[] = "server_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return QCoreApplication::instance();
}

// The test's virtual time, shared by the test thread (which moves it) and the server's threads
// (which read it and arm timers on it). Time moves in steps from one due callback to the next;
// after each step `afterStep` lets the server run what the step handed it (which may arm further
// timers) before time moves on, so chains of timers run as they would in real time.
class SharedTime {
public:
    explicit SharedTime(std::int64_t startMs) : _now(startMs) {}
    std::int64_t nowMs() {
        std::lock_guard lock(_mutex);
        return _now;
    }
    std::uint64_t schedule(std::int64_t delayMs, std::function<void()> fn) {
        std::lock_guard lock(_mutex);
        const std::uint64_t id = _nextId++;
        const std::int64_t at = _now + std::max<std::int64_t>(0, delayMs);
        _pending.emplace(std::make_pair(at, id), std::move(fn));
        _dueOf.emplace(id, at);
        return id;
    }
    void cancel(std::uint64_t id) {
        std::lock_guard lock(_mutex);
        const auto it = _dueOf.find(id);
        if (it == _dueOf.end()) return;
        _pending.erase(std::make_pair(it->second, id));
        _dueOf.erase(it);
    }
    void advance(std::int64_t ms) {
        const std::int64_t target = nowMs() + std::max<std::int64_t>(0, ms);
        for (;;) {
            std::vector<std::function<void()>> due;
            {
                std::lock_guard lock(_mutex);
                if (_pending.empty() || _pending.begin()->first.first > target) break;
                _now = _pending.begin()->first.first;
                while (!_pending.empty() && _pending.begin()->first.first == _now) {
                    _dueOf.erase(_pending.begin()->first.second);
                    due.push_back(std::move(_pending.begin()->second));
                    _pending.erase(_pending.begin());
                }
            }
            for (auto& fn : due) fn();
            if (afterStep) afterStep();
        }
        std::lock_guard lock(_mutex);
        _now = target;
    }
    std::function<void()> afterStep;

private:
    std::mutex _mutex;
    std::int64_t _now;
    std::uint64_t _nextId = 1;
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> _pending;
    std::map<std::uint64_t, std::int64_t> _dueOf;
};

// One server thread's clock on the shared virtual time: due callbacks run on that thread. A
// clock that goes away takes its pending callbacks with it (the time may outlive a server that
// a test destroys and starts again).
class ShardVirtualClock final : public Clock {
public:
    ShardVirtualClock(SharedTime& time, boost::asio::io_context& context)
        : _time(time), _executor(context.get_executor()) {}
    ~ShardVirtualClock() override {
        std::lock_guard lock(*_pendingMutex);
        for (std::uint64_t id : *_pending) _time.cancel(id);
        _pending->clear();
    }
    std::int64_t nowMs() const override { return _time.nowMs(); }
    std::uint64_t schedule(std::int64_t delayMs, std::function<void()> fn) override {
        std::lock_guard lock(*_pendingMutex);
        auto id = std::make_shared<std::uint64_t>(0);
        *id = _time.schedule(delayMs, [executor = _executor, fn = std::move(fn), id, pending = _pending,
                                       mutex = _pendingMutex] {
            {
                std::lock_guard done(*mutex);
                pending->erase(*id);
            }
            boost::asio::post(executor, fn);
        });
        _pending->insert(*id);
        return *id;
    }
    void cancel(std::uint64_t id) override {
        {
            std::lock_guard lock(*_pendingMutex);
            _pending->erase(id);
        }
        _time.cancel(id);
    }

private:
    SharedTime& _time;
    boost::asio::io_context::executor_type _executor;
    std::shared_ptr<std::mutex> _pendingMutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::set<std::uint64_t>> _pending = std::make_shared<std::set<std::uint64_t>>();
};

// The shipped neural model, loaded once per test program.
inline const NeuralAI* shippedModel() {
    static NeuralAI* model = [] {
        auto* m = new NeuralAI;
        return m->loadModel(DRAVEL_SOURCE_DIR "/assets/neural_model.json") ? m : nullptr;
    }();
    return model;
}

// A self-signed EC certificate for localhost / 127.0.0.1, made once per test program.
struct TestCertificate {
    QTemporaryDir dir;
    QString certFile;
    QString keyFile;
    QSslCertificate certificate;

    static TestCertificate& get() {
        static TestCertificate* instance = [] {
            auto* c = new TestCertificate;
            c->certFile = c->dir.filePath(QStringLiteral("cert.pem"));
            c->keyFile = c->dir.filePath(QStringLiteral("key.pem"));
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                           QStringLiteral("-keyout"), c->keyFile, QStringLiteral("-out"), c->certFile,
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                           QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
            openssl.waitForFinished(60000);
            const auto certs = QSslCertificate::fromPath(c->certFile);
            if (!certs.isEmpty()) c->certificate = certs.first();
            return c;
        }();
        return *instance;
    }
};

// Spins the event loop and runs what the virtual clock has due, until `done` or two minutes of wall
// time (a hung test fails instead of hanging).
inline bool pumpUntil(SharedTime& clock, const std::function<bool()>& done) {
    QElapsedTimer wall;
    wall.start();
    while (!done()) {
        if (wall.elapsed() > 120000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.advance(0);
    }
    return true;
}

class TestClient {
public:
    explicit TestClient(SharedTime& clock) : _clock(clock) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates({TestCertificate::get().certificate});
        _socket.setSslConfiguration(config);
        QObject::connect(&_socket, &QWebSocket::textMessageReceived, &_socket,
                         [this](const QString& text) { onText(text); });
        QObject::connect(&_socket, &QWebSocket::disconnected, &_socket, [this] { _closed = true; });
    }

    bool open(const QUrl& url) {
        _closed = false;
        _socket.open(url);
        return pumpUntil(_clock, [&] {
            return _socket.state() == QAbstractSocket::ConnectedState || _closed;
        }) && !_closed;
    }

    void send(const ClientMessage& m) { sendRaw(QString::fromStdString(m.encode())); }
    void sendRaw(const QString& text) { _socket.sendTextMessage(text); }
    void sendBinary(const QByteArray& data) { _socket.sendBinaryMessage(data); }
    void drop() { _socket.abort(); }
    bool closed() const { return _closed; }
    QWebSocket& socket() { return _socket; }

    // Every decoded message received so far, in order.
    const std::vector<ServerMessage>& log() const { return _log; }
    int undecodable() const { return _undecodable; }

    // The next not yet taken message of type T (waiting for it); fails the test on time-out.
    template <typename T> T next() {
        std::optional<T> found;
        pumpUntil(_clock, [&] {
            for (; _cursor < _log.size(); ++_cursor)
                if (const T* m = _log[_cursor].get<T>()) {
                    found = *m;
                    ++_cursor;
                    return true;
                }
            return false;
        });
        EXPECT_TRUE(found.has_value()) << "no " << T::wireType << " arrived";
        return found.value_or(T{});
    }
    // The next error; its code is what tests check.
    ErrorMsg nextError() { return next<ErrorMsg>(); }
    // Skips everything received so far.
    void skipAll() { _cursor = _log.size(); }
    // True when no message of type T is among those not yet taken.
    template <typename T> bool noneFurther() const {
        for (std::size_t i = _cursor; i < _log.size(); ++i)
            if (_log[i].is<T>()) return false;
        return true;
    }

    // When set, every message goes through the scripted player and its answer is sent.
    void autoplay(bool on) {
        _autoplay = on;
        if (!on) _stopAutoplay = nullptr;
        if (on)
            if (const auto answer = player.pendingAnswer()) send(*answer);
    }
    // Autoplay that stops for good at the first message after which `stop` holds, leaving that
    // message unanswered: the game waits there for this player. A test reaches a chosen moment
    // this way however the frames happen to be batched when it looks.
    void autoplayUntil(std::function<bool()> stop) {
        _stopAutoplay = std::move(stop);
        autoplay(true);
    }
    bool autoplaying() const { return _autoplay; }
    loadgen::ScriptedPlayer player;

private:
    void onText(const QString& text) {
        try {
            _log.push_back(ServerMessage::decode(text.toStdString()));
        } catch (const ProtocolException&) {
            ++_undecodable;
            return;
        }
        const auto answer = player.onMessage(_log.back());
        if (_autoplay && _stopAutoplay && _stopAutoplay()) autoplay(false);
        if (_autoplay && answer) send(*answer);
    }

    SharedTime& _clock;
    QWebSocket _socket;
    std::vector<ServerMessage> _log;
    std::size_t _cursor = 0;
    int _undecodable = 0;
    bool _closed = false;
    bool _autoplay = false;
    std::function<bool()> _stopAutoplay;
};

// The rounds a player saw end, over all of its connections in turn.
inline std::vector<RoundEndedMsg> roundEnds(std::initializer_list<const TestClient*> connections) {
    std::vector<RoundEndedMsg> out;
    for (const TestClient* c : connections)
        for (const ServerMessage& m : c->log())
            if (const auto* e = m.get<RoundEndedMsg>()) out.push_back(*e);
    return out;
}

// Every round ended once, in order, with running totals that add up to the game's.
inline void expectWholeGame(const std::vector<RoundEndedMsg>& ends, const GameOverMsg& over) {
    ASSERT_EQ(ends.size(), static_cast<std::size_t>(kRounds));
    std::vector<int> totals(kSeats, 0);
    for (std::size_t r = 0; r < ends.size(); ++r) {
        EXPECT_EQ(ends[r].round, static_cast<int>(r) + 1);
        for (int s = 0; s < kSeats; ++s) totals[s] += ends[r].roundScores[s];
        EXPECT_EQ(ends[r].gameScores, totals);
    }
    EXPECT_EQ(over.gameScores, totals);
}

class ServerTest : public ::testing::Test {
protected:
    static ServerOptions defaultOptions() {
        ServerOptions o;
        o.address = "127.0.0.1";
        o.port = 0;
        o.threads = 2; // rooms and connections on different threads, as in production
        o.certFile = TestCertificate::get().certFile.toStdString();
        o.keyFile = TestCertificate::get().keyFile.toStdString();
        o.thinkMs = 0;
        // Virtual time stands still while whole games run and clients connect.
        o.messagesPerSecond = 1000;
        o.connectionsPerSecondPerAddress = 0;
        o.failedJoinsPerMinute = 0;
        o.maxRoomsPerAddress = 0;
        o.limitLoopback = true; // the test clients are all on 127.0.0.1
        o.quiet = true;
        return o;
    }

    void SetUp() override {
        ensureApp();
        ASSERT_FALSE(TestCertificate::get().certificate.isNull()) << "openssl made no certificate";
    }

    void startServer(ServerOptions options = defaultOptions(), const NeuralAI* model = shippedModel()) {
        _time.afterStep = [this] {
            if (_server && !_server->draining()) _server->sync();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        };
        _server = std::make_unique<GameServer>(std::move(options), [this](boost::asio::io_context& context) {
            return std::make_unique<ShardVirtualClock>(_time, context);
        });
        _server->setNeuralModel(model);
        std::string error;
        ASSERT_TRUE(_server->listen(&error)) << error;
    }

    QUrl serverUrl() const { return QUrl(QString::fromStdString(_server->url())); }

    TestClient& connect() {
        _clients.push_back(std::make_unique<TestClient>(_time));
        EXPECT_TRUE(_clients.back()->open(serverUrl()));
        return *_clients.back();
    }

    // A private room with `humans` seated clients (the first one is the host).
    std::vector<TestClient*> room(int humans, AiDifficulty difficulty = AiDifficulty::normal) {
        std::vector<TestClient*> out;
        TestClient& host = connect();
        host.send(CreateRoom{"Host", difficulty});
        const std::string code = host.next<RoomStateMsg>().code;
        out.push_back(&host);
        for (int i = 1; i < humans; ++i) {
            TestClient& c = connect();
            c.send(JoinRoom{code, "Guest " + std::to_string(i)});
            c.next<RoomStateMsg>();
            out.push_back(&c);
        }
        return out;
    }

    bool pump(const std::function<bool()>& done) { return pumpUntil(_time, done); }
    // Moves virtual time, letting the server's threads and the sockets deliver what that causes.
    void advance(qint64 ms) {
        _time.advance(ms);
        for (int i = 0; i < 10; ++i) {
            _server->sync();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            _time.advance(0);
        }
    }
    // Lets in-flight frames arrive (loopback), without moving virtual time.
    void settle() { advance(0); }

    // What a room holds right now, copied on its thread; null when there is no such room.
    struct RoomView {
        Room::Phase phase_;
        bool hasOpenSeat_;
        GameState game_;
        Room::Phase phase() const { return phase_; }
        bool hasOpenSeat() const { return hasOpenSeat_; }
        const GameState& game() const { return game_; }
    };
    std::unique_ptr<RoomView> serverRoom(const std::string& code) {
        std::unique_ptr<RoomView> view;
        _server->inspectRoom(code, [&](const Room* r) {
            if (r) view.reset(new RoomView{r->phase(), r->hasOpenSeat(), r->game()});
        });
        return view;
    }

    SharedTime _time{1000};
    std::unique_ptr<GameServer> _server;
    std::vector<std::unique_ptr<TestClient>> _clients;

    void TearDown() override {
        _time.afterStep = nullptr;
        _clients.clear();
        _server.reset();
        QCoreApplication::processEvents();
    }
};

} // namespace dravel::server::testing
