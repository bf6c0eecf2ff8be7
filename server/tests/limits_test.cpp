// What one peer may take from the server: connections, handshakes, guesses at room codes, rooms,
// and the operator's side (health, metrics, draining). Real server, real TLS, virtual time.

#include "server_harness.h"

#include "address_limits.h"

#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpSocket>

namespace dravel::server::testing {
namespace {

TEST(AddressLimits, CapsConnectionsNewConnectionsAndFailedJoinsPerAddress) {
    ServerOptions o;
    o.maxConnections = 100;
    o.maxConnectionsPerAddress = 3;
    o.connectionsPerSecondPerAddress = 2; // bursts of 4
    o.failedJoinsPerMinute = 6;
    o.limitLoopback = true;
    AddressLimits limits(o);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(limits.admit("a", 0, 0));
    EXPECT_EQ(limits.admit("a", 0, 0), Rejection::addressFull);
    EXPECT_FALSE(limits.admit("b", 0, 0)) << "another address is not affected";
    limits.release("a", 0);
    EXPECT_FALSE(limits.admit("a", 0, 0)); // the burst's fourth
    limits.release("a", 0);
    EXPECT_EQ(limits.admit("a", 0, 0), Rejection::addressRate);
    EXPECT_FALSE(limits.admit("a", 500, 0)) << "one new connection per half second comes back";
    EXPECT_EQ(limits.admit("c", 500, 100), Rejection::serverFull);

    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(limits.mayTryJoin("a", 1000));
        limits.joinFailed("a", 1000);
    }
    EXPECT_FALSE(limits.mayTryJoin("a", 1000));
    EXPECT_TRUE(limits.mayTryJoin("b", 1000));
    EXPECT_TRUE(limits.mayTryJoin("a", 11000)) << "one failed join per ten seconds comes back";

    for (int i = 0; i < 3; ++i) limits.release("a", 11000);
    limits.release("b", 11000);
    limits.sweep(11000 + 120000);
    EXPECT_EQ(limits.trackedAddresses(), 0u) << "idle addresses are forgotten";

    o.limitLoopback = false; // by default a local proxy or test is not limited per address
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(limits.admit("127.0.0.1", 0, 0));
    EXPECT_EQ(limits.admit("10.0.0.1", 0, 0), std::nullopt);
}

class LimitsTest : public ServerTest {};

TEST_F(LimitsTest, SilentAndFailedHandshakesGiveTheirSlotsBack) {
    ServerOptions o = defaultOptions();
    o.maxConnectionsPerAddress = 3;
    o.handshakeTimeoutMs = 5000;
    startServer(o);
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(_server->port()));
    }
    ASSERT_TRUE(pump([&] { return _server->connectionCount() == 3; }));
    // Every slot of this address is taken by a handshake that does not happen.
    _clients.push_back(std::make_unique<TestClient>(_time));
    TestClient& refused = *_clients.back();
    refused.open(serverUrl());
    ASSERT_TRUE(pump([&] { return refused.closed(); }));

    silent[0]->write(QByteArray(600, 'x')); // not TLS: the handshake fails at once
    ASSERT_TRUE(pump([&] { return _server->connectionCount() == 2; }));
    advance(4999);
    EXPECT_EQ(_server->connectionCount(), 2);
    advance(1);
    ASSERT_TRUE(pump([&] { return _server->connectionCount() == 0; }));
    EXPECT_GE(_server->metrics().rejected(Rejection::handshakeFailed), 3u);

    TestClient& player = connect();
    player.send(CreateRoom{"Player", AiDifficulty::easy});
    EXPECT_EQ(player.next<RoomStateMsg>().yourSeat, 1);
}

// A client that sends and never reads: over TLS what it leaves unread piles up in the server's
// queue (the kernel's buffers hold a little), and past the cap the server lets it go instead of
// keeping megabytes for it. The client is a bare TLS socket speaking WebSocket by hand, because a
// WebSocket library always reads.
TEST_F(LimitsTest, AClientThatNeverReadsIsDroppedOverTls) {
    ServerOptions o = defaultOptions();
    o.maxUnreadBytes = 64 * 1024;
    o.messagesPerSecond = 10000; // the answers, not the rate limit, are what this is about
    startServer(o);

    QSslSocket socket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({TestCertificate::get().certificate});
    socket.setSslConfiguration(config);
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    socket.connectToHostEncrypted(QStringLiteral("localhost"), static_cast<quint16>(_server->port()));
    ASSERT_TRUE(pump([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; }));
    ASSERT_TRUE(socket.isEncrypted());
    socket.write("GET / HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray response;
    ASSERT_TRUE(pump([&] {
        response += socket.readAll();
        return response.contains("\r\n\r\n");
    }));
    ASSERT_TRUE(response.startsWith("HTTP/1.1 101")) << response.toStdString();
    socket.setReadBufferSize(1); // from here on the client reads nothing

    // Each "startGame" outside a room is answered with an error frame; a masked client frame with
    // a zero mask carries its text as it is.
    const QByteArray text = QByteArray::fromStdString(ClientMessage(StartGame{}).encode());
    ASSERT_LT(text.size(), 126);
    QByteArray frame;
    frame.append(char(0x81)).append(char(0x80 | text.size())).append(4, '\0').append(text);
    const std::size_t before = _server->metrics().rejected(Rejection::slowReader);
    int sent = 0;
    ASSERT_TRUE(pump([&] {
        if (sent < 25000 && socket.bytesToWrite() < 64 * 1024) {
            for (int i = 0; i < 500; ++i) socket.write(frame);
            sent += 500;
        }
        return _server->metrics().rejected(Rejection::slowReader) > before;
    })) << "sent " << sent << " requests";
    ASSERT_TRUE(pump([&] { return _server->connectionCount() == 0; }));

    TestClient& player = connect(); // the server goes on for everyone else
    player.send(CreateRoom{"Player", AiDifficulty::easy});
    EXPECT_EQ(player.next<RoomStateMsg>().yourSeat, 1);
}

TEST_F(LimitsTest, GuessingRoomCodesIsLimitedPerAddress) {
    ServerOptions o = defaultOptions();
    o.failedJoinsPerMinute = 3;
    startServer(o);
    TestClient& guesser = connect();
    for (int i = 0; i < 3; ++i) {
        guesser.send(JoinRoom{"ZZZZ" + std::to_string(i), "Guess"});
        EXPECT_EQ(guesser.nextError().code, "room_not_found");
    }
    guesser.send(JoinRoom{"ZZZZZ", "Guess"});
    EXPECT_EQ(guesser.nextError().code, "rate_limited");
    TestClient& other = connect(); // the same address: reconnecting does not help
    other.send(Rejoin{"ZZZZZ", "token"});
    EXPECT_EQ(other.nextError().code, "rate_limited");
    advance(20000); // one attempt per twenty seconds comes back
    guesser.send(JoinRoom{"ZZZZZ", "Guess"});
    EXPECT_EQ(guesser.nextError().code, "room_not_found");
}

TEST_F(LimitsTest, RoomsPerAddressAreCappedAndLobbiesExpire) {
    ServerOptions o = defaultOptions();
    o.maxRoomsPerAddress = 2;
    o.lobbyExpiryMs = 600000;
    o.idleUnseatedMs = 3600000;
    startServer(o);
    std::vector<TestClient*> hosts;
    for (int i = 0; i < 2; ++i) {
        hosts.push_back(&connect());
        hosts.back()->send(CreateRoom{"Host", AiDifficulty::easy});
        hosts.back()->next<RoomStateMsg>();
    }
    TestClient& third = connect();
    third.send(CreateRoom{"Host", AiDifficulty::easy});
    EXPECT_EQ(third.nextError().code, "rate_limited");
    third.send(QuickMatch{"Host", AiDifficulty::easy});
    EXPECT_EQ(third.nextError().code, "rate_limited");

    advance(599999);
    EXPECT_EQ(_server->roomCount(), 2);
    advance(1);
    for (TestClient* h : hosts) EXPECT_EQ(h->nextError().code, "room_not_found");
    EXPECT_EQ(_server->roomCount(), 0);
    third.send(CreateRoom{"Host", AiDifficulty::easy});
    EXPECT_EQ(third.next<RoomStateMsg>().yourSeat, 1);
}

TEST_F(LimitsTest, NeuralRoomsAreRefusedLoudlyWithoutAModel) {
    startServer(defaultOptions(), nullptr);
    TestClient& c = connect();
    c.send(CreateRoom{"Host", AiDifficulty::neural});
    EXPECT_EQ(c.nextError().code, "neural_unavailable");
    c.send(QuickMatch{"Host", AiDifficulty::neural});
    EXPECT_EQ(c.nextError().code, "neural_unavailable");
    c.send(CreateRoom{"Host", AiDifficulty::hard});
    EXPECT_EQ(c.next<RoomStateMsg>().yourSeat, 1);
}

// One plain HTTP GET against the status port; the whole reply.
QByteArray httpGet(SharedTime& time, int port, const char* path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    socket.write(QByteArray("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    pumpUntil(time, [&] {
        reply += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return reply + socket.readAll();
}

TEST_F(LimitsTest, HealthMetricsAndADrainThatTellsClientsToGoAway) {
    ServerOptions o = defaultOptions();
    o.metricsPort = 0;
    startServer(o);
    auto clients = room(1);
    EXPECT_TRUE(httpGet(_time, _server->metricsPort(), "/healthz").startsWith("HTTP/1.1 200"));
    const QByteArray metrics = httpGet(_time, _server->metricsPort(), "/metrics");
    EXPECT_TRUE(metrics.contains("\ndravel_rooms 1\n")) << metrics.toStdString();
    EXPECT_TRUE(metrics.contains("dravel_rejections_total{reason=\"handshake_failed\"}"));
    EXPECT_TRUE(metrics.contains("dravel_card_latency_seconds_bucket"));
    EXPECT_TRUE(httpGet(_time, _server->metricsPort(), "/nothing").startsWith("HTTP/1.1 404"));

    _server->drain();
    ASSERT_TRUE(pump([&] { return clients[0]->closed(); }));
    EXPECT_EQ(clients[0]->socket().closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    _server->wait(); // the server stops by itself once everyone is gone
    EXPECT_EQ(_server->roomCount(), 0);
}

} // namespace
} // namespace dravel::server::testing
