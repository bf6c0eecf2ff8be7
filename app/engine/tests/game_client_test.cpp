// The game client against the real dravel-server on loopback with real TLS: connecting and its
// failures, the reconnect back-off and Rejoin, the session kept across runs, abort, finishSession
// and the frames the client drops.

#include "online_test_support.h"

#include "engine/game_client.h"
#include "engine/game_settings.h"
#include "engine/online_session.h"
#include "engine/storage.h"

#include "dravel/protocol/messages.h"
#include "scripted_player.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtNetwork/QSslKey>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>

#include <cstdio>
#include <memory>
#include <vector>

namespace dravel::test {
namespace {

using namespace protocol;

// What a client published, in order.
struct Recorder {
    explicit Recorder(GameClient& client) {
        QObject::connect(&client, &GameClient::messageReceived, &client,
                         [this](const ServerMessage& m) { messages.push_back(m); });
        QObject::connect(&client, &GameClient::statusChanged, &client,
                         [this](ConnStatus s) { statuses.push_back(s); });
        QObject::connect(&client, &GameClient::openFinished, &client,
                         [this](bool ok) { opens.push_back(ok); });
    }
    template <typename T> int count() const {
        int n = 0;
        for (const auto& m : messages) n += m.is<T>() ? 1 : 0;
        return n;
    }
    template <typename T> const T* last() const {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (const T* m = it->get<T>()) return m;
        return nullptr;
    }
    std::vector<ServerMessage> messages;
    std::vector<ConnStatus> statuses;
    std::vector<bool> opens;
};

class GameClientTest : public SharedServerTest<OnlineClientTest> {
protected:
    // A client seated as host of a fresh room.
    void seat(GameClient& client, Recorder& seen) {
        client.open();
        ASSERT_TRUE(pump([&] { return client.status() == ConnStatus::connected; }));
        client.send(CreateRoom{"Ann", AiDifficulty::easy});
        ASSERT_TRUE(pump([&] { return seen.count<RoomStateMsg>() == 1 && client.hasSession(); }));
    }
};

TEST_F(GameClientTest, SendBeforeOpenDoesNothingAndAFailedFirstOpenDoesNotRetry) {
    GameClient client;
    Recorder seen(client);
    client.send(StartGame{}); // no connection: nothing happens
    relay->cut();
    client.open();
    ASSERT_TRUE(pump([&] { return !seen.opens.empty(); }));
    EXPECT_EQ(seen.opens, std::vector<bool>{false});
    EXPECT_EQ(client.status(), ConnStatus::disconnected);
    EXPECT_EQ(client.lastFailure(), ConnFailure::unreachable);
    EXPECT_FALSE(client.failureDetail().isEmpty());
    EXPECT_FALSE(client.reconnectPending()); // no session, no retry
    EXPECT_EQ(seen.statuses, (std::vector{ConnStatus::connecting, ConnStatus::disconnected}));
}

TEST_F(GameClientTest, RefusesWhatItCannotVerifyAndSaysWhy) {
    struct Case {
        const char* name;
        QString url;
        QString caFile;
        ConnFailure failure;
    };
    const QString missing = dir.filePath(QStringLiteral("no-such-ca.pem"));
    const Case cases[] = {
        {"certificate from a CA nobody trusts", relay->url().toString(), TestPki::get().otherCaFile, ConnFailure::certificate},
        {"system CAs only", relay->url().toString(), QString(), ConnFailure::certificate},
        {"CA file that is not there", relay->url().toString(), missing, ConnFailure::caFile},
        {"plain http address", QStringLiteral("http://127.0.0.1:%1/").arg(relay->port()), QString(), ConnFailure::badAddress},
        {"plain ws address", QStringLiteral("ws://127.0.0.1:%1/").arg(relay->port()), QString(), ConnFailure::badAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameSettings::instance().setServerUrl(c.url);
        GameSettings::instance().setServerCaFile(c.caFile);
        GameClient client;
        Recorder seen(client);
        client.open();
        ASSERT_TRUE(pump([&] { return !seen.opens.empty(); }));
        EXPECT_EQ(seen.opens.back(), false);
        EXPECT_EQ(client.status(), ConnStatus::disconnected);
        EXPECT_EQ(client.lastFailure(), c.failure);
        EXPECT_FALSE(client.failureDetail().isEmpty());
        EXPECT_FALSE(client.reconnectPending());
    }
}

TEST_F(GameClientTest, ReconnectsWithGrowingWaitsAndRejoinsItsSeat) {
    GameClient client;
    Recorder seen(client);
    seat(client, seen);
    const std::string code = seen.last<RoomStateMsg>()->code;
    const int mySeat = seen.last<RoomStateMsg>()->yourSeat;

    relay->cut();
    ASSERT_TRUE(pump([&] { return client.status() == ConnStatus::reconnecting; }));
    EXPECT_TRUE(std::find(seen.statuses.begin(), seen.statuses.end(), ConnStatus::disconnected) != seen.statuses.end());
    // Each attempt fails (the network is gone); the waits before them grow and then stay.
    for (const qint64 wait : {500, 1000, 2000, 4000, 8000, 10000, 10000}) {
        SCOPED_TRACE(wait);
        const int attempts = client.reconnectAttempts();
        clock->advance(wait - 1);
        settle(clock.clock());
        EXPECT_EQ(client.reconnectAttempts(), attempts) << "retried early";
        clock->advance(1);
        ASSERT_TRUE(pump([&] { return client.reconnectAttempts() == attempts + 1; }));
        EXPECT_EQ(client.status(), ConnStatus::reconnecting);
    }

    // The network returns: the next attempt opens, sends Rejoin and the seat is back.
    ASSERT_TRUE(relay->restore());
    const std::size_t before = seen.messages.size();
    clock->advance(10000);
    ASSERT_TRUE(pump([&] { return seen.messages.size() > before && seen.last<RoomStateMsg>(); }));
    ASSERT_TRUE(pump([&] { return seen.count<RoomStateMsg>() >= 2; }));
    EXPECT_EQ(client.status(), ConnStatus::connected);
    EXPECT_EQ(client.reconnectAttempts(), 0);
    EXPECT_EQ(seen.last<RoomStateMsg>()->code, code);
    EXPECT_EQ(seen.last<RoomStateMsg>()->yourSeat, mySeat);
    EXPECT_EQ(seen.count<ErrorMsg>(), 0);

    // A later drop starts again at the shortest wait.
    relay->cut();
    ASSERT_TRUE(pump([&] { return client.reconnectPending(); }));
    relay->restore();
    clock->advance(499);
    settle(clock.clock());
    EXPECT_NE(client.status(), ConnStatus::connected);
    clock->advance(1);
    ASSERT_TRUE(pump([&] { return client.status() == ConnStatus::connected; }));
    client.abort();
}

TEST_F(GameClientTest, AbortStopsEverythingAndFinishSessionStopsRejoining) {
    {
        // Abort with a reconnect pending: idle, and no attempt ever follows.
        GameClient client;
        Recorder seen(client);
        seat(client, seen);
        relay->cut();
        ASSERT_TRUE(pump([&] { return client.reconnectPending(); }));
        relay->restore();
        client.abort();
        EXPECT_EQ(client.status(), ConnStatus::idle);
        EXPECT_FALSE(client.hasSession());
        EXPECT_FALSE(OnlineSessionStore::load().has_value());
        const int accepted = relay->accepted();
        clock->advance(60000);
        settle(clock.clock());
        EXPECT_EQ(relay->accepted(), accepted);
        EXPECT_EQ(client.status(), ConnStatus::idle);
    }
    {
        // Abort while the connection is still opening: it is closed once it opens, still idle.
        GameClient client;
        Recorder seen(client);
        client.open();
        client.abort();
        settle(clock.clock(), 100);
        EXPECT_EQ(client.status(), ConnStatus::idle);
        EXPECT_TRUE(seen.opens.empty());
        // And the client can be used again.
        client.open();
        ASSERT_TRUE(pump([&] { return client.status() == ConnStatus::connected; }));
        client.abort();
    }
    {
        // After finishSession a drop leaves the client disconnected.
        GameClient client;
        Recorder seen(client);
        seat(client, seen);
        client.finishSession();
        EXPECT_FALSE(OnlineSessionStore::load().has_value());
        relay->cut();
        ASSERT_TRUE(pump([&] { return client.status() == ConnStatus::disconnected; }));
        clock->advance(20000);
        settle(clock.clock());
        EXPECT_EQ(client.status(), ConnStatus::disconnected);
        EXPECT_FALSE(client.reconnectPending());
    }
}

TEST_F(GameClientTest, AnAppReopenedMidGameTakesItsSeatBack) {
    std::string code;
    {
        GameClient first;
        Recorder seen(first);
        seat(first, seen);
        code = seen.last<RoomStateMsg>()->code;
        first.send(StartGame{});
        ASSERT_TRUE(pump([&] { return seen.count<DealHandMsg>() == 1; }));
        // The app goes away without leaving (closed, or killed).
        first.dispose();
    }
    const auto kept = OnlineSessionStore::load();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->roomCode.toStdString(), code);
    EXPECT_EQ(QFile::permissions(OnlineSessionStore::fileName()) & 0x0077, 0)
        << "the token file is the user's alone";
    // The token is not in the preferences file.
    QFile prefs(Storage::fileName());
    if (prefs.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(prefs.readAll().contains(kept->token.toUtf8()));
    }

    GameClient next;
    Recorder seen(next);
    next.resumeSession(*kept);
    next.open();
    ASSERT_TRUE(pump([&] { return seen.count<DealHandMsg>() >= 1; }));
    const auto* room = seen.last<RoomStateMsg>();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->code, code);
    EXPECT_TRUE(room->started);
    EXPECT_EQ(next.status(), ConnStatus::connected);
    next.abort();
}

// Two players in one room with two computer seats; each drops in the middle of a trick - one on
// its own turn, one on the other's - and comes back with the same hand and the same trick.
TEST_F(GameClientTest, ADropMidTrickRejoinsWithTheSameTrickOnTheTable) {
    struct Player {
        std::unique_ptr<TcpRelay> relay;
        std::unique_ptr<GameClient> client;
        std::unique_ptr<Recorder> seen;
        loadgen::ScriptedPlayer script;
        std::size_t fed = 0;
        void feed() { // the script follows every message published so far
            for (; fed < seen->messages.size(); ++fed) script.onMessage(seen->messages[fed]);
        }
    };
    // Computers think for 600 ms here: the server stands in for a player who is away on their
    // turn after that long, and the rejoin must come first.
    ServerProcess thinking;
    ASSERT_TRUE(thinking.start(0, {QStringLiteral("--think-ms"), QStringLiteral("600")})) << thinking.output().toStdString();
    Player ann, bob;
    for (Player* p : {&ann, &bob}) {
        p->relay = std::make_unique<TcpRelay>(thinking.port());
        ASSERT_TRUE(p->relay->listen());
        p->client = std::make_unique<GameClient>();
        p->seen = std::make_unique<Recorder>(*p->client);
    }
    GameSettings::instance().setServerUrl(ann.relay->url().toString());
    seat(*ann.client, *ann.seen);
    GameSettings::instance().setServerUrl(bob.relay->url().toString());
    bob.client->open();
    ASSERT_TRUE(pump([&] { return bob.client->status() == ConnStatus::connected; }));
    bob.client->send(JoinRoom{ann.seen->last<RoomStateMsg>()->code, "Bob"});
    ASSERT_TRUE(pump([&] { return bob.client->hasSession(); }));
    ann.client->send(StartGame{});

    // Play on until it is Ann's turn with at least one card of the trick on the table.
    const auto playUntilAnnsTurnMidTrick = [&] {
        return pump([&] {
            ann.feed();
            bob.feed();
            for (Player* p : {&ann, &bob})
                if (p->script.myTurn() && !(p == &ann && !p->script.table.empty()))
                    if (const auto c = p->script.choose()) {
                        p->client->send(PlayCard{c->num, c->type});
                        p->script.turn = 0;
                    }
            return ann.script.myTurn() && !ann.script.table.empty();
        });
    };

    for (Player* dropping : {&ann, &bob}) {
        SCOPED_TRACE(dropping == &ann ? "on its own turn" : "on another's turn");
        ASSERT_TRUE(playUntilAnnsTurnMidTrick());
        bob.feed();
        const auto hand = dropping->script.hand;
        const auto trick = dropping->script.table;
        const int round = dropping->script.round;
        const int deals = dropping->seen->count<DealHandMsg>();

        dropping->relay->cut();
        ASSERT_TRUE(pump([&] { return dropping->client->reconnectPending(); }));
        ASSERT_TRUE(dropping->relay->restore());
        // The network is back: the first retry comes 500 ms after the drop.
        clock->advance(GameClient::kFirstRetryMs);
        QElapsedTimer wall;
        wall.start();
        ASSERT_TRUE(pump([&] { return dropping->seen->count<DealHandMsg>() > deals; }));
        std::printf("rejoin: seat back and the table restored %lld ms after the network returned "
                    "(%lld ms retry wait + %lld ms on the wire)\n",
                    static_cast<long long>(GameClient::kFirstRetryMs + wall.elapsed()),
                    static_cast<long long>(GameClient::kFirstRetryMs), static_cast<long long>(wall.elapsed()));
        const auto* deal = dropping->seen->last<DealHandMsg>();
        EXPECT_EQ(deal->round, round);
        ASSERT_EQ(deal->hand.size(), hand.size());
        for (std::size_t i = 0; i < hand.size(); ++i)
            EXPECT_TRUE(hand[i].sameCard(deal->hand[i].num, deal->hand[i].type));
        ASSERT_EQ(deal->table.size(), trick.size());
        for (std::size_t i = 0; i < trick.size(); ++i)
            EXPECT_TRUE(trick[i].sameCard(deal->table[i].card.num, deal->table[i].card.type));
        EXPECT_EQ(dropping->client->status(), ConnStatus::connected);

        // Ann's turn is still hers and play goes on.
        ASSERT_TRUE(pump([&] {
            ann.feed();
            return ann.script.myTurn();
        }));
        const auto c = ann.script.choose();
        ann.client->send(PlayCard{c->num, c->type});
        ann.script.turn = 0;
        const int played = ann.seen->count<CardPlayedMsg>();
        ASSERT_TRUE(pump([&] { return ann.seen->count<CardPlayedMsg>() > played; }));
        EXPECT_EQ(ann.seen->count<ErrorMsg>(), 0);
    }
    ann.client->abort();
    bob.client->abort();
}

// A WebSocket peer of our own that sends what the real server never would.
TEST_F(GameClientTest, DropsBinaryAndMalformedFramesAndDeliversTheNext) {
    QWebSocketServer peer(QStringLiteral("odd peer"), QWebSocketServer::SecureMode);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile certFile(TestPki::get().certFile), keyFile(TestPki::get().keyFile);
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    tls.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // the peer asks no client certificate
    peer.setSslConfiguration(tls);
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    QObject::connect(&peer, &QWebSocketServer::newConnection, &peer, [&peer] {
        QWebSocket* s = peer.nextPendingConnection();
        s->setParent(&peer); // pending connections handed out are the caller's to free
        s->sendBinaryMessage(QByteArray(R"({"v":1,"type":"pong"})"));
        s->sendTextMessage(QStringLiteral(R"({"v":1,"type":"ping"})"));
        s->sendTextMessage(QStringLiteral(R"({"v":2,"type":"pong"})"));
        s->sendTextMessage(QStringLiteral("not json"));
        s->sendTextMessage(QStringLiteral(R"({"v":1,"type":"turnChanged","seat":2,"deadlineMs":0})"));
    });
    GameSettings::instance().setServerUrl(QStringLiteral("wss://localhost:%1/").arg(peer.serverPort()));
    GameClient client;
    Recorder seen(client);
    client.open();
    ASSERT_TRUE(pump([&] { return !seen.messages.empty(); }));
    settle(clock.clock());
    ASSERT_EQ(seen.messages.size(), 1u);
    ASSERT_TRUE(seen.messages[0].is<TurnChangedMsg>());
    EXPECT_EQ(seen.messages[0].get<TurnChangedMsg>()->seat, 2);
    EXPECT_EQ(client.droppedFrames(), 3);
    client.abort();
}

} // namespace
} // namespace dravel::test
