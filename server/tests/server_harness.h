#pragma once
// The real server on loopback with real TLS: a certificate made with the openssl command for
// each test run, the server on a free port, and real QWebSocket clients that decode every frame
// with the client's own decoder. Time runs on a virtual clock that the tests move by hand; the
// harness only spins the event loop while sockets deliver, so no test sleeps.

#include "epoll_event_dispatcher.h"
#include "game_server.h"
#include "scripted_player.h"

#include "clock/clock.h"
#include "dravel/protocol/messages.h"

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
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::server::testing {

using namespace protocol;

inline QCoreApplication* ensureApp() {
    static int argc = 1;
    static char name[] = "server_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // The server runs on the epoll dispatcher in production, so the tests do too.
        installPreferredEventDispatcher();
        new QCoreApplication(argc, argv);
    }
    return QCoreApplication::instance();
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
inline bool pumpUntil(morvane::VirtualClock& clock, const std::function<bool()>& done) {
    QElapsedTimer wall;
    wall.start();
    while (!done()) {
        if (wall.elapsed() > 120000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.runDue();
    }
    return true;
}

class TestClient {
public:
    explicit TestClient(morvane::VirtualClock& clock) : _clock(clock) {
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
        if (on)
            if (const auto answer = player.pendingAnswer()) send(*answer);
    }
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
        if (_autoplay && answer) send(*answer);
    }

    morvane::VirtualClock& _clock;
    QWebSocket _socket;
    std::vector<ServerMessage> _log;
    std::size_t _cursor = 0;
    int _undecodable = 0;
    bool _closed = false;
    bool _autoplay = false;
};

class ServerTest : public ::testing::Test {
protected:
    static ServerOptions defaultOptions() {
        ServerOptions o;
        o.address = QStringLiteral("127.0.0.1");
        o.port = 0;
        o.certFile = TestCertificate::get().certFile;
        o.keyFile = TestCertificate::get().keyFile;
        o.thinkMs = 0;
        o.messagesPerSecond = 1000; // virtual time stands still while whole games run
        o.quiet = true;
        return o;
    }

    void SetUp() override {
        ensureApp();
        ASSERT_FALSE(TestCertificate::get().certificate.isNull()) << "openssl made no certificate";
    }

    void startServer(ServerOptions options = defaultOptions()) {
        _server = std::make_unique<GameServer>(std::move(options));
        QString error;
        ASSERT_TRUE(_server->listen(&error)) << error.toStdString();
    }

    TestClient& connect() {
        _clients.push_back(std::make_unique<TestClient>(_clock.clock()));
        EXPECT_TRUE(_clients.back()->open(_server->url()));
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

    bool pump(const std::function<bool()>& done) { return pumpUntil(_clock.clock(), done); }
    // Moves virtual time, letting the sockets deliver what that causes.
    void advance(qint64 ms) {
        _clock->advance(ms);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    // Lets in-flight frames arrive (loopback), without moving virtual time.
    void settle() { advance(0); }

    const Room* serverRoom(const std::string& code) const { return _server->findRoom(code); }

    morvane::ScopedVirtualClock _clock{1000};
    std::unique_ptr<GameServer> _server;
    std::vector<std::unique_ptr<TestClient>> _clients;

    void TearDown() override {
        _clients.clear();
        _server.reset();
        QCoreApplication::processEvents();
    }
};

} // namespace dravel::server::testing
