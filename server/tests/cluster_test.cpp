// Rooms shared by several nodes on one real redis-server: players on different nodes in one
// room, quick match across nodes, a room whose node died taken over from its last step, a node
// whose lease another node took, and a drained node handing its rooms over at once.

#include "server_harness.h"

#include "redis_fixture.h"

#include "redis_room_store.h"

namespace dravel::server::testing {
namespace {

class ClusterTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        std::string error;
        ASSERT_TRUE(_redis.start(&error)) << error;
        _time.afterStep = [this] {
            for (auto& node : _nodes)
                if (node && !node->draining()) node->sync();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        };
    }
    void TearDown() override {
        _time.afterStep = nullptr;
        _clients.clear();
        _nodes.clear();
        ServerTest::TearDown();
    }

    GameServer& startNode(const std::string& name) {
        ServerOptions o = defaultOptions();
        o.redisUrl = _redis.url();
        o.nodeId = name;
        o.leaseMs = 2000;
        auto node = std::make_unique<GameServer>(o, [this](boost::asio::io_context& context) {
            return std::make_unique<ShardVirtualClock>(_time, context);
        });
        node->setNeuralModel(shippedModel());
        std::string error;
        EXPECT_TRUE(node->listen(&error)) << error;
        _nodes.push_back(std::move(node));
        return *_nodes.back();
    }
    TestClient& connectTo(const GameServer& node) {
        _clients.push_back(std::make_unique<TestClient>(_time));
        EXPECT_TRUE(_clients.back()->open(QUrl(QString::fromStdString(node.url()))));
        return *_clients.back();
    }
    // A player's connection comes back on `node` and takes its seat again.
    TestClient& rejoinOn(const GameServer& node, const TestClient& before) {
        TestClient& c = connectTo(node);
        c.send(Rejoin{before.player.code, before.player.token});
        c.player.token = before.player.token;
        return c;
    }
    // Lets in-flight frames arrive, on every node.
    void settle() {
        for (int i = 0; i < 10; ++i) {
            for (auto& node : _nodes)
                if (node) node->sync();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            _time.advance(0);
        }
    }
    // A private room opened from `node`: its host's connection and its code.
    struct OpenedRoom {
        TestClient& host;
        std::string code;
    };
    OpenedRoom openRoom(const GameServer& node) {
        TestClient& host = connectTo(node);
        host.send(CreateRoom{"Host", AiDifficulty::normal});
        return {host, host.next<RoomStateMsg>().code};
    }
    // A guest seated in the room through `node`.
    TestClient& joinOn(const GameServer& node, const std::string& code) {
        TestClient& guest = connectTo(node);
        guest.send(JoinRoom{code, "Guest"});
        EXPECT_EQ(guest.next<RoomStateMsg>().code, code);
        return guest;
    }
    std::unique_ptr<GameServer>& nodeNamed(const std::string& name) {
        for (auto& node : _nodes)
            if (node && node->nodeId() == name) return node;
        throw std::logic_error("no node " + name);
    }

    RedisProcess _redis;
    std::vector<std::unique_ptr<GameServer>> _nodes;
};

TEST_F(ClusterTest, PlayersOnTwoNodesPlayOneRoomToTheEnd) {
    GameServer& a = startNode("node-a");
    GameServer& b = startNode("node-b");
    auto [host, code] = openRoom(a);

    TestClient& guest = joinOn(b, code);
    EXPECT_EQ(guest.player.seat, 2);
    EXPECT_EQ(a.roomCount(), 1);
    EXPECT_EQ(b.roomCount(), 0); // the room stays on its owner

    host.autoplay(true);
    guest.autoplay(true);
    host.send(StartGame{});
    ASSERT_TRUE(pump([&] { return host.player.gameOver && guest.player.gameOver; }));
    const GameOverMsg over = host.next<GameOverMsg>();
    EXPECT_EQ(guest.next<GameOverMsg>().gameScores, over.gameScores);
    expectWholeGame(roundEnds({&guest}), over);

    // A code nobody uses is refused through the other node as on one.
    TestClient& stranger = connectTo(b);
    stranger.send(JoinRoom{"ZZZZZ", "Stranger"});
    EXPECT_EQ(stranger.nextError().code, errors::roomNotFound);
}

TEST_F(ClusterTest, QuickMatchPairsPlayersOnDifferentNodes) {
    GameServer& a = startNode("node-a");
    GameServer& b = startNode("node-b");
    TestClient& first = connectTo(a);
    first.send(QuickMatch{"First", AiDifficulty::normal});
    const std::string code = first.next<RoomStateMsg>().code;
    // The listing is written behind the room's back; wait until the other node can see it.
    ASSERT_TRUE(pump([&] { return _redis.hget("dravel:quick", code).has_value(); }));

    TestClient& second = connectTo(b);
    second.send(QuickMatch{"Second", AiDifficulty::normal});
    EXPECT_EQ(second.next<RoomStateMsg>().code, code);
    // Another difficulty is another room, on the player's own node.
    TestClient& third = connectTo(b);
    third.send(QuickMatch{"Third", AiDifficulty::hard});
    EXPECT_NE(third.next<RoomStateMsg>().code, code);
    EXPECT_EQ(b.roomCount(), 1);
}

TEST_F(ClusterTest, ARoomWhoseNodeDiedIsTakenOverFromItsLastStep) {
    startNode("node-a");
    GameServer& b = startNode("node-b");
    auto [host, code] = openRoom(*nodeNamed("node-a"));
    TestClient& guest = joinOn(b, code);
    // From round 3 on, the host to play into a trick under way: there its node dies.
    host.autoplayUntil([&] { return host.player.round >= 3 && host.player.myTurn() && !host.player.table.empty(); });
    guest.autoplay(true);
    host.send(StartGame{});
    ASSERT_TRUE(pump([&] { return !host.autoplaying(); }));
    settle();
    const auto handBefore = host.player.hand.size();
    const int roundBefore = host.player.round;

    nodeNamed("node-a").reset(); // no drain, no word to Redis: as a killed process
    ASSERT_TRUE(pump([&] { return host.closed(); }));
    // Node b sees the lease run out and sends its player away. The host's rejoin there takes the
    // room over from its last step, and the guest comes back there too.
    ASSERT_TRUE(pump([&] { return guest.closed(); }));
    TestClient& hostBack = rejoinOn(b, host);
    EXPECT_EQ(hostBack.next<RoomStateMsg>().code, code);
    EXPECT_EQ(b.roomCount(), 1);
    const DealHandMsg deal = hostBack.next<DealHandMsg>();
    EXPECT_EQ(deal.round, roundBefore);
    EXPECT_EQ(deal.hand.size(), handBefore); // its turn waited for it
    TestClient& guestBack = rejoinOn(b, guest);
    EXPECT_EQ(guestBack.next<RoomStateMsg>().code, code);

    guestBack.autoplay(true);
    hostBack.autoplay(true);
    ASSERT_TRUE(pump([&] { return hostBack.player.gameOver && guestBack.player.gameOver; }));
    const GameOverMsg over = hostBack.next<GameOverMsg>();
    EXPECT_EQ(guestBack.next<GameOverMsg>().gameScores, over.gameScores);
    expectWholeGame(roundEnds({&host, &hostBack}), over);
    expectWholeGame(roundEnds({&guest, &guestBack}), over);
}

TEST_F(ClusterTest, ANodeWhoseLeaseWasTakenStopsTheRoomAndSendsItsPlayersAway) {
    GameServer& a = startNode("node-a");
    auto [host, code] = openRoom(a);
    const auto lobby = _redis.get(RedisRoomStore::keyOf(code));
    ASSERT_TRUE(lobby.has_value());

    // Another node took the room (node a stalled past its lease): a's next step is not written.
    _redis.set(RedisRoomStore::leaseKeyOf(code), "node-z 0000000000000001");
    host.send(StartGame{});
    ASSERT_TRUE(pump([&] { return host.closed(); }));
    EXPECT_EQ(_redis.get(RedisRoomStore::keyOf(code)), lobby);
    EXPECT_EQ(_redis.get(RedisRoomStore::leaseKeyOf(code)), "node-z 0000000000000001");
    ASSERT_TRUE(pump([&] { return a.roomCount() == 0; }));
}

TEST_F(ClusterTest, ASeatRequestToANodeThatDoesNotAnswerIsNotLeftHanging) {
    GameServer& a = startNode("node-a");
    GameServer& b = startNode("node-b");
    auto [host, code] = openRoom(a);
    // The room's lease names a node that is gone without a word (its lease not yet run out).
    _redis.set(RedisRoomStore::leaseKeyOf(code), "node-z 0000000000000001");

    // A join is refused after two lease periods and may be tried again; a rejoin is sent away,
    // so that the client reconnects and rejoins as when its own node goes.
    TestClient& joiner = connectTo(b);
    joiner.send(JoinRoom{code, "Joiner"});
    TestClient& rejoiner = connectTo(b);
    rejoiner.send(Rejoin{code, host.player.token});
    settle();
    for (int step = 0; step < 6 && !rejoiner.closed(); ++step) {
        _time.advance(1000);
        settle();
    }
    EXPECT_EQ(joiner.nextError().code, errors::serverBusy);
    EXPECT_TRUE(rejoiner.closed());
    joiner.send(JoinRoom{code, "Joiner"}); // not refused as already seated or pending
    settle();
    for (int step = 0; step < 6; ++step) {
        _time.advance(1000);
        settle();
    }
    EXPECT_EQ(joiner.nextError().code, errors::serverBusy);
}

TEST_F(ClusterTest, ADrainedNodeHandsItsRoomsOverAtOnce) {
    GameServer& a = startNode("node-a");
    GameServer& b = startNode("node-b");
    auto [host, code] = openRoom(a);
    TestClient& guest = joinOn(b, code);

    a.drain();
    ASSERT_TRUE(pump([&] { return host.closed() && guest.closed(); }));
    EXPECT_FALSE(_redis.get(RedisRoomStore::leaseKeyOf(code)).has_value());
    ASSERT_TRUE(_redis.get(RedisRoomStore::keyOf(code)).has_value());

    TestClient& guestBack = rejoinOn(b, guest);
    EXPECT_EQ(guestBack.next<RoomStateMsg>().code, code);
    EXPECT_EQ(b.roomCount(), 1);
}

} // namespace
} // namespace dravel::server::testing
