// Rooms kept outside the process: the snapshot a room writes and the checks it is read back
// with, the --redis address, and a real redis-server under a server that is destroyed mid-game
// and started again, with the human rejoining and finishing the game.

#include "server_harness.h"

#include "redis_fixture.h"

#include "deck_commitment.h"
#include "redis_address.h"
#include "redis_room_store.h"
#include "room_snapshot.h"
#include "secure_random.h"

#include "dravel/random.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace dravel::server::testing {
namespace {

// A room of two humans and two computer players, six cards into round 1.
RoomSnapshot midGameSnapshot() {
    GameState g;
    Random random(42);
    g.deal(random, 2);
    for (int i = 0; i < 6; ++i) g.play(g.player, g.legalCards(g.player).front().id());
    RoomSnapshot s;
    s.code = "ABC23";
    s.kind = RoomKind::byCode;
    s.difficulty = AiDifficulty::hard;
    s.phase = RoomPhase::playing;
    s.creator = "127.0.0.1";
    s.host = 1;
    s.seats = {{SeatOccupant::human, "Ann", sessionTokenDigest("token-a"), false},
               {SeatOccupant::computer, "", "", false},
               {SeatOccupant::computer, "", "", false},
               {SeatOccupant::human, "Bo", sessionTokenDigest("token-b"), false}};
    s.setGame(g);
    const DealSecret secret = DealSecret::fromParts(42, std::string(32, 'a'));
    s.seedHex = secret.seedHex;
    s.saltHex = secret.saltHex;
    return s;
}

TEST(RoomSnapshot, ReadsBackTheGameItWasWrittenFrom) {
    const RoomSnapshot original = midGameSnapshot();
    const RoomSnapshot back = RoomSnapshot::decode(original.encode());
    EXPECT_EQ(back.encode(), original.encode());
    const GameState a = original.game(), b = back.game();
    EXPECT_EQ(b.player, a.player);
    EXPECT_EQ(b.trick, 2);
    EXPECT_EQ(b.table().size(), 2u);
    EXPECT_EQ(b.played.size(), 4u);
    EXPECT_TRUE(b.inconsistency().empty()) << b.inconsistency();
    for (std::size_t i = 0; i < a.cards.size(); ++i) {
        EXPECT_EQ(b.cards[i].player, a.cards[i].player);
        EXPECT_EQ(b.cards[i].order, a.cards[i].order);
    }
    // Only digests of the tokens are written.
    EXPECT_EQ(original.encode().find("token-a"), std::string::npos);
}

TEST(RoomSnapshot, RefusesWhatPlayCannotHaveLeft) {
    const nlohmann::json good = nlohmann::json::parse(midGameSnapshot().encode());
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"another version", [](nlohmann::json& j) { j["version"] = 2; }, "version"},
        {"a code that is not one", [](nlohmann::json& j) { j["code"] = "AB:*"; }, "room code"},
        {"an unknown phase", [](nlohmann::json& j) { j["phase"] = "sleeping"; }, "phase"},
        {"three seats", [](nlohmann::json& j) { j["seats"].erase(3); }, "seats"},
        {"a human without a token digest", [](nlohmann::json& j) { j["seats"][0]["tokenDigest"] = ""; }, "token"},
        {"no human at all",
         [](nlohmann::json& j) {
             for (auto& s : j["seats"]) s["occupant"] = "computer";
         },
         "no human"},
        {"a card twice", [](nlohmann::json& j) { j["cards"][0] = j["cards"][1]; }, "twice"},
        {"a seed that is not hex", [](nlohmann::json& j) { j["seedHex"] = "not-hex"; }, "seed"},
        {"the wrong seat to move", [](nlohmann::json& j) { j["player"] = j["player"].get<int>() % 4 + 1; }, "to move"},
        {"a host out of range", [](nlohmann::json& j) { j["host"] = 5; }, "host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json j = good;
        c.change(j);
        try {
            RoomSnapshot::decode(j.dump());
            ADD_FAILURE() << "accepted";
        } catch (const RoomSnapshotError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(RoomSnapshot::decode("{"), RoomSnapshotError);
    EXPECT_THROW(RoomSnapshot::decode("[]"), RoomSnapshotError);
}

TEST(RedisAddress, ReadsTheUrlAndNeverRepeatsThePassword) {
    const RedisAddress plain = RedisAddress::parse("redis://cache.internal");
    EXPECT_EQ(plain.host, "cache.internal");
    EXPECT_EQ(plain.port, 6379);
    EXPECT_EQ(plain.database, 0);

    const RedisAddress full = RedisAddress::parse("redis://game:s%40cret@10.0.0.5:6380/2");
    EXPECT_EQ(full.user, "game");
    EXPECT_EQ(full.password, "s@cret");
    EXPECT_EQ(full.host, "10.0.0.5");
    EXPECT_EQ(full.port, 6380);
    EXPECT_EQ(full.database, 2);
    EXPECT_EQ(full.redacted(), "redis://game:***@10.0.0.5:6380/2");
    EXPECT_EQ(RedisAddress::parse("redis://:pw@[::1]:7000").redacted(), "redis://:***@[::1]:7000");

    for (const char* bad : {"http://host", "rediss://u:hunter2@host", "redis://", "redis://u:hunter2@host:99999",
                            "redis://u:hunter2@host:6379/x", "redis://u:hunter2%zz@host", "redis://ho st:1"}) {
        SCOPED_TRACE(bad);
        try {
            RedisAddress::parse(bad);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
        }
    }
    // The option is checked when the command line is read.
    const auto parsed = parseServerOptions({"dravel-server", "--insecure-loopback", "--redis", "redis://u:hunter2@h:0"});
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed).find("hunter2"), std::string::npos);
}

class RedisRoomsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        std::string error;
        ASSERT_TRUE(_redis.start(&error)) << error;
    }
    ServerOptions redisOptions() const {
        ServerOptions o = defaultOptions();
        o.redisUrl = _redis.url();
        o.nodeId = "node-a"; // a restarted node takes its own rooms back at once
        return o;
    }
    RedisProcess _redis;
};

std::set<std::pair<int, int>> cardSet(const std::vector<GameCard>& cards) {
    std::set<std::pair<int, int>> out;
    for (const GameCard& c : cards) out.insert({c.num, c.type});
    return out;
}

TEST_F(RedisRoomsTest, AServerStoppedMidTrickIsFollowedByOneThatFinishesTheGame) {
    startServer(redisOptions());
    TestClient& first = *room(1, AiDifficulty::normal)[0];
    // Into round 8 (tricks: it cannot end early), with a trick under way: the human stops
    // answering at its turn there, with cards on the table and in its hand, and the computer
    // players wait for it.
    first.autoplayUntil([&] {
        const auto& p = first.player;
        return p.round == 8 && p.myTurn() && !p.table.empty() && p.hand.size() >= 3;
    });
    first.send(StartGame{});
    ASSERT_TRUE(pump([&] { return !first.autoplaying(); }));
    settle();
    const std::string code = first.player.code;
    const std::string token = first.player.token;

    // Only the token's digest is kept.
    const auto stored = _redis.get(RedisRoomStore::keyOf(code));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->find(token), std::string::npos);
    EXPECT_NE(stored->find(sessionTokenDigest(token)), std::string::npos);

    // The server goes away without closing its rooms, as a killed process would; a room Redis
    // holds that cannot be read is reported and left alone.
    _server.reset();
    _redis.set(RedisRoomStore::keyOf("BROKN"), "{\"version\":1");
    startServer(redisOptions());
    EXPECT_EQ(_server->roomCount(), 1);
    EXPECT_TRUE(_redis.get(RedisRoomStore::keyOf("BROKN")).has_value());

    TestClient& second = connect();
    second.send(Rejoin{code, token});
    const RoomStateMsg state = second.next<RoomStateMsg>();
    EXPECT_EQ(state.code, code);
    EXPECT_EQ(state.yourSeat, first.player.seat);
    const DealHandMsg deal = second.next<DealHandMsg>();
    // Nothing lost and nothing replayed: the hand and the trick as the first connection left them.
    EXPECT_EQ(deal.round, 8);
    std::vector<GameCard> hand, table;
    for (const CardDto& c : deal.hand) hand.push_back(GameCard{c.num, c.type, 0, 0, 0});
    for (const PlayedCardDto& p : deal.table) table.push_back(GameCard{p.card.num, p.card.type, 0, 0, 0});
    EXPECT_EQ(cardSet(hand), cardSet(first.player.hand));
    EXPECT_EQ(cardSet(table), cardSet(first.player.table));

    second.player.token = token;
    second.autoplay(true);
    ASSERT_TRUE(pump([&] { return second.player.gameOver; }));

    // Every round ended once, in order, across both connections, with totals that add up.
    const std::vector<RoundEndedMsg> ends = roundEnds({&first, &second});
    ASSERT_NO_FATAL_FAILURE(expectWholeGame(ends, second.next<GameOverMsg>()));
    // Round 8's deal was the one committed to before the restart.
    const auto committed = [&] {
        for (const ServerMessage& m : first.log())
            if (const auto* d = m.get<DealHandMsg>(); d && d->round == 8) return d->deckCommitment;
        return std::string();
    }();
    EXPECT_EQ(deal.deckCommitment, committed);
    EXPECT_EQ(dealCommitment(ends[7].seedReveal, ends[7].seedSalt), committed);

    // A finished room leaves the store once it closes.
    advance(ServerOptions{}.finishedLingerMs);
    EXPECT_FALSE(_redis.get(RedisRoomStore::keyOf(code)).has_value());
}

TEST_F(RedisRoomsTest, NobodyHearsOfAStepBeforeItIsStored) {
    startServer(redisOptions());
    TestClient& player = *room(1, AiDifficulty::easy)[0];
    player.autoplayUntil([&] { return player.player.myTurn(); });
    player.send(StartGame{});
    ASSERT_TRUE(pump([&] { return !player.autoplaying(); }));
    settle();
    const auto answer = player.player.pendingAnswer();
    ASSERT_TRUE(answer.has_value());
    const PlayCard card = *answer->get<PlayCard>();

    // Redis holds the write of this card for a while; the announcement must wait for it.
    _redis.pauseWrites(300);
    player.skipAll();
    player.send(*answer);
    const CardPlayedMsg played = player.next<CardPlayedMsg>();
    ASSERT_EQ(played.seat, player.player.seat);
    const auto stored = _redis.get(RedisRoomStore::keyOf(player.player.code));
    ASSERT_TRUE(stored.has_value());
    const GameState game = RoomSnapshot::decode(*stored).game();
    for (const GameCard& c : game.hand(played.seat))
        EXPECT_FALSE(c.num == card.cardNum && c.type == card.cardType) << "announced before it was stored";
}

TEST_F(RedisRoomsTest, ADrainedServerLeavesItsRoomsToTheNext) {
    startServer(redisOptions());
    TestClient& host = *room(1)[0];
    const std::string code = host.player.code;
    _server->drain();
    ASSERT_TRUE(pump([&] { return host.closed(); }));
    _server.reset();
    ASSERT_TRUE(_redis.get(RedisRoomStore::keyOf(code)).has_value());

    startServer(redisOptions());
    TestClient& back = connect();
    back.send(Rejoin{code, host.player.token});
    const RoomStateMsg lobby = back.next<RoomStateMsg>();
    EXPECT_EQ(lobby.code, code);
    EXPECT_FALSE(lobby.started);
    back.autoplay(true);
    back.send(StartGame{});
    ASSERT_TRUE(pump([&] { return back.player.gameOver; }));
}

} // namespace
} // namespace dravel::server::testing
