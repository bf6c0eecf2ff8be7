// The networked session against the real dravel-server on loopback with real TLS: whole games
// (one app player and three server computers; two app players and two computers), and a card
// of the player's that the server did not take, brought back to the hand. The session's pauses
// run on the virtual clock; the server runs on its own time.

#include "online_test_support.h"

#include "engine/game_client.h"
#include "engine/game_settings.h"
#include "engine/network_session.h"

#include "dravel/protocol/messages.h"
#include "dravel/rules.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace dravel::test {
namespace {

using namespace protocol;

// One app player: a client, the messages it published (held until the test lets them through)
// and the session the table would show.
struct AppPlayer {
    GameClient client;
    std::vector<ServerMessage> inbox;
    std::unique_ptr<NetworkSession> session;
    bool hold = false; // keep messages in the inbox instead of handing them on
    std::optional<GameSummary> final;
    int roundsShown = 0;
    std::vector<CardId> returned;
    int refusedOrIgnored = 0;

    AppPlayer() {
        QObject::connect(&client, &GameClient::messageReceived, &client, [this](const ServerMessage& m) {
            inbox.push_back(m);
            if (const auto* room = m.get<RoomStateMsg>(); room && !session) {
                session = std::make_unique<NetworkSession>(client, room->yourSeat);
                QObject::connect(session.get(), &GameSession::roundEnded, session.get(), [this](const GameSummary&) {
                    ++roundsShown;
                    session->continueToNextRound();
                });
                QObject::connect(session.get(), &GameSession::gameOver, session.get(),
                                 [this](const GameSummary& s) { final = s; });
                QObject::connect(session.get(), &GameSession::cardReturned, session.get(),
                                 [this](CardId c) { returned.push_back(c); });
                session->tableReady();
            }
            flush();
        });
    }
    void flush() {
        if (hold || !session) return;
        for (const ServerMessage& m : std::exchange(inbox, {})) session->deliver(m);
    }
    // Plays the first legal card when the table lets the human play.
    void playIfAsked() {
        if (!session || session->inputLocked() || session->activeSeat() != 1) return;
        for (const GameCard& c : session->cards())
            if (c.player == 1 && session->isLegal(c.id())) {
                if (session->play(c.id()) != GameSession::PlayResult::played) ++refusedOrIgnored;
                return;
            }
    }
    int handSize() const {
        int n = 0;
        for (const GameCard& c : session->cards()) n += c.player == 1 ? 1 : 0;
        return n;
    }
};

class NetworkSessionTest : public OnlineClientTest {
protected:
    void SetUp() override {
        OnlineClientTest::SetUp();
        GameSettings::instance().setAnimationSpeed(AnimationSpeed::fast);
    }

    // Seats `players` in one room (the first creates it) and starts the game.
    void startRoom(ServerProcess& server, std::vector<std::unique_ptr<AppPlayer>>& players) {
        useTestServer(server.url());
        std::string code;
        for (std::size_t i = 0; i < players.size(); ++i) {
            AppPlayer& p = *players[i];
            p.client.open();
            ASSERT_TRUE(pumpUntil(clock.clock(), [&] { return p.client.status() == ConnStatus::connected; }));
            if (i == 0)
                p.client.send(CreateRoom{"Ann", AiDifficulty::normal});
            else
                p.client.send(JoinRoom{code, "Guest"});
            ASSERT_TRUE(pumpUntil(clock.clock(), [&] { return p.session != nullptr; }));
            if (i == 0) code = p.client.roomCode()->toStdString();
        }
        players[0]->client.send(StartGame{});
    }

    // Runs the table's time and the players' choices until `done`.
    bool run(std::vector<std::unique_ptr<AppPlayer>>& players, const std::function<bool()>& done) {
        return pumpUntil(clock.clock(), [&] {
            for (auto& p : players) p->playIfAsked();
            if (done()) return true;
            if (clock->pendingCount() > 0) clock->advanceToNext();
            return false;
        }, 240000);
    }
};

TEST_F(NetworkSessionTest, WholeGamesWithOneAndWithTwoAppPlayers) {
    for (const int humans : {1, 2}) {
        SCOPED_TRACE(humans);
        ServerProcess server;
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        std::vector<std::unique_ptr<AppPlayer>> players;
        for (int i = 0; i < humans; ++i) players.push_back(std::make_unique<AppPlayer>());
        startRoom(server, players);
        ASSERT_TRUE(run(players, [&] {
            return std::all_of(players.begin(), players.end(), [](const auto& p) { return p->final.has_value(); });
        }));
        for (const auto& p : players) {
            EXPECT_EQ(p->roundsShown, 13) << "round statistics after rounds 1..13, none after 14";
            EXPECT_EQ(p->session->results().size(), 14u);
            EXPECT_EQ(p->refusedOrIgnored, 0);
            EXPECT_TRUE(p->final->isFinal);
            // The totals are the sums of the rounds, seat by seat, in table order.
            for (int seat = 0; seat < kSeats; ++seat) {
                int sum = 0;
                for (const RoundResult& r : p->session->results()) sum += r.scores[seat];
                EXPECT_EQ(p->final->totals[seat], sum) << "seat " << seat + 1;
            }
        }
        if (humans == 2) {
            // The same game from two chairs: the guest's table is the host's turned by one seat.
            const auto& host = players[0]->final->totals;
            const auto& guest = players[1]->final->totals;
            for (int s = 1; s <= kSeats; ++s)
                EXPECT_EQ(host[players[0]->session->tableSeat(s) - 1], guest[players[1]->session->tableSeat(s) - 1]);
        }
    }
}

// The server's computer seats think for a second here, so when the stale card reaches the server
// the turn is still with the seat after the human's: the human is picked while not last in the
// trick (a last card could hand the lead straight back, and the stale card would be taken) and
// while two cards are legal (the stale card must differ from the one the server played).
TEST_F(NetworkSessionTest, ACardTheServerDidNotTakeGoesBackToTheHand) {
    // A short deadline: the server plays for the human while the table still thinks it may.
    ServerProcess server;
    ASSERT_TRUE(server.start(0, {QStringLiteral("--turn-deadline-ms"), QStringLiteral("300"),
                                 QStringLiteral("--think-ms"), QStringLiteral("1000")}))
        << server.output().toStdString();
    std::vector<std::unique_ptr<AppPlayer>> players;
    players.push_back(std::make_unique<AppPlayer>());
    AppPlayer& ann = *players[0];
    startRoom(server, players);
    // Up to a turn of the human's that is not the trick's last card, with the table showing it.
    ASSERT_TRUE(pumpUntil(clock.clock(), [&] {
        if (!ann.session->inputLocked() && ann.session->activeSeat() == 1) {
            const auto& cards = ann.session->cards();
            const auto legal = std::count_if(cards.begin(), cards.end(), [&](const GameCard& c) {
                return c.player == 1 && ann.session->isLegal(c.id());
            });
            if (std::count_if(cards.begin(), cards.end(), [](const GameCard& c) { return c.player == kOnTable; }) < 3 &&
                legal >= 2)
                return true;
            ann.playIfAsked();
        }
        if (clock->pendingCount() > 0) clock->advanceToNext();
        return false;
    }));
    // The table lags: the server's stand-in card arrives before anything is shown.
    ann.hold = true;
    const int mySeat = ann.session->mySeat();
    ASSERT_TRUE(pumpUntil(clock.clock(), [&] {
        return std::any_of(ann.inbox.begin(), ann.inbox.end(),
                           [&](const ServerMessage& m) { return m.is<CardPlayedMsg>() && m.get<CardPlayedMsg>()->seat == mySeat; });
    }));
    const int before = ann.handSize();
    CardId standIn;
    for (const ServerMessage& m : ann.inbox)
        if (const auto* played = m.get<CardPlayedMsg>(); played && played->seat == mySeat)
            standIn = CardId{played->card.num, played->card.type};
    // Another legal card than the server's: the same one would simply be the card it played.
    std::optional<CardId> mine;
    for (const GameCard& c : ann.session->cards())
        if (c.player == 1 && ann.session->isLegal(c.id()) && !c.sameCard(standIn)) mine = c.id();
    ASSERT_TRUE(mine);
    ASSERT_EQ(ann.session->play(*mine), GameSession::PlayResult::played);
    EXPECT_EQ(ann.handSize(), before - 1) << "the card flies at once";
    ASSERT_TRUE(pumpUntil(clock.clock(), [&] {
        return std::any_of(ann.inbox.begin(), ann.inbox.end(), [](const ServerMessage& m) { return m.is<ErrorMsg>(); });
    }));
    // Now the table catches up: the server's card goes to the table and ours comes back.
    ann.hold = false;
    ann.flush();
    ASSERT_TRUE(pumpUntil(clock.clock(), [&] {
        if (!ann.returned.empty()) return true;
        if (clock->pendingCount() > 0) clock->advanceToNext();
        return false;
    }));
    EXPECT_EQ(ann.returned.front(), *mine);
    EXPECT_EQ(ann.handSize(), before - 1) << "one card left the hand: the server's";
    bool back = false;
    for (const GameCard& c : ann.session->cards())
        if (c.sameCard(*mine)) back = c.player == 1;
    EXPECT_TRUE(back);
    EXPECT_FALSE(ann.session->pendingCard().has_value());
    ann.client.abort();
}

} // namespace
} // namespace dravel::test
