// Four scripted clients play whole games against the real server over wss, and one human plays
// with three computer players; every client's message stream is then replayed against the core
// rules from the revealed seeds.

#include "server_harness.h"

#include "deck_commitment.h"

#include "dravel/game_state.h"
#include "dravel/neural_ai.h"
#include "dravel/random.h"
#include "dravel/scoring.h"

#include <algorithm>
#include <set>

namespace dravel::server::testing {
namespace {

// Reduces cards from a message to number and type pairs, so that hands compare without regard to
// their order. Equal cards collapse into one entry.
std::set<std::pair<int, int>> cardSet(const std::vector<CardDto>& cards) {
    std::set<std::pair<int, int>> out;
    for (const CardDto& c : cards) out.insert({c.num, c.type});
    return out;
}

// Gives the same pair form as cardSet for the cards a computed deal assigns to one seat. Seats
// count from 1, as GameCard::player does.
std::set<std::pair<int, int>> seatCards(const std::array<GameCard, kDeckSize>& cards, int seat) {
    std::set<std::pair<int, int>> out;
    for (const GameCard& c : cards)
        if (c.player == seat) out.insert({c.num, c.type});
    return out;
}

// Counts the cards still in hand, in the layout of the messages' handCounts: index 0 is seat 1, so
// a card held by seat 3 adds to index 2.
std::vector<int> counts(const GameState& g) {
    std::vector<int> out(kSeats, 0);
    for (const GameCard& c : g.cards)
        if (c.inHand()) ++out[static_cast<std::size_t>(c.player - 1)];
    return out;
}

// Replays what one seated client received: the messages of each round in the order dealHand,
// (turnChanged, cardPlayed)..., trickResolved after every fourth card, roundEnded, and gameOver
// after round 14; every card legal by the core rule, every count and score as the core computes
// them, every commitment matching its revealed seed and salt, every dealt hand reproduced by
// the seed. Returns the number of rounds verified.
int verifyStream(const std::vector<ServerMessage>& log, int mySeat) {
    // Keeps pointers into log, which must stay unchanged during the replay. Tokens and room states
    // are left out, so the index below steps over game messages alone.
    std::vector<const ServerMessage*> game;
    for (const ServerMessage& m : log)
        if (m.is<DealHandMsg>() || m.is<TurnChangedMsg>() || m.is<CardPlayedMsg>() ||
            m.is<TrickResolvedMsg>() || m.is<RoundEndedMsg>() || m.is<GameOverMsg>())
            game.push_back(&m);

    std::vector<RoundResult> history;
    std::size_t i = 0;
    int rounds = 0;
    // An index past the end records a failure and gives back the last message, whose type then
    // fails the caller's check and ends the replay. With no game messages at all, the vector's own
    // at throws.
    const auto at = [&](std::size_t k) -> const ServerMessage& {
        EXPECT_LT(k, game.size()) << "stream ends early";
        return *game.at(std::min(k, game.size() - 1));
    };
    // Each pass consumes one round, from its dealHand through its roundEnded.
    while (i < game.size() && !game[i]->is<GameOverMsg>()) {
        const DealHandMsg* deal = at(i).get<DealHandMsg>();
        if (!deal) {
            ADD_FAILURE() << "expected dealHand, got " << at(i).wireType();
            return rounds;
        }
        ++i;
        // Find the round's end to learn the seed.
        std::size_t end = i;
        while (end < game.size() && !game[end]->is<RoundEndedMsg>()) ++end;
        const RoundEndedMsg* ended = at(end).get<RoundEndedMsg>();
        if (!ended) return rounds;
        EXPECT_EQ(ended->round, deal->round);
        // The commitment came with the deal and the seed only at the end, so a match shows that
        // the deck was fixed before the first card was played.
        EXPECT_EQ(dealCommitment(ended->seedReveal, ended->seedSalt), deal->deckCommitment);
        const auto seed = parseSeedHex(ended->seedReveal);
        if (!seed) {
            ADD_FAILURE() << "seed is not 16 hex digits";
            return rounds;
        }
        EXPECT_EQ(cardSet(deal->hand), seatCards(dealFromSeed(*seed), mySeat));

        // The documented deal: master order, Random(seed), dealCards, leader from dealHand.
        GameState g;
        g.round = deal->round;
        // A new GameState is built for each round, so earlier results have to be carried in for
        // the running totals to come out right.
        g.history = history;
        g.cards = fullDeck();
        // Each round reveals its own seed, so the generator starts afresh here instead of running
        // on from the last round.
        Random random(*seed);
        g.deal(random, deal->leader);
        EXPECT_EQ(deal->handCounts, counts(g));

        // A full trick takes 4 x 2 + 1 = 9 messages: four pairs of turnChanged and cardPlayed,
        // then trickResolved. Eight-card hands played to the end would make 8 x 9 = 72 messages.
        while (i < end) {
            const TurnChangedMsg* turn = at(i).get<TurnChangedMsg>();
            const CardPlayedMsg* played = at(i + 1).get<CardPlayedMsg>();
            if (!turn || !played) {
                ADD_FAILURE() << "expected turnChanged then cardPlayed in round " << g.round;
                return rounds;
            }
            // Compare the seat before calling play, which moves the replay on to the next player.
            EXPECT_EQ(turn->seat, g.player);
            EXPECT_EQ(played->seat, turn->seat);
            const PlayOutcome outcome = g.play(played->seat, played->card.num, played->card.type);
            EXPECT_EQ(outcome.error, PlayError::none) << "illegal " << played->card.toString();
            // Both sides count after the play, so the card just laid down is already gone from its
            // hand.
            EXPECT_EQ(played->handCounts, counts(g));
            i += 2;
            if (outcome.trickComplete) {
                const TrickResolvedMsg* trick = at(i).get<TrickResolvedMsg>();
                if (!trick) {
                    ADD_FAILURE() << "expected trickResolved";
                    return rounds;
                }
                EXPECT_EQ(trick->winner, outcome.winner);
                EXPECT_EQ(trick->roundScores,
                          std::vector<int>(g.roundScore.begin(), g.roundScore.end()));
                ++i;
            }
        }
        // The server's messages for the round are used up here, so the core rules must agree that
        // nothing is left to play.
        EXPECT_TRUE(g.roundOver()) << "round " << g.round << " ended early by the server";
        const RoundResult result = g.finishRound();
        EXPECT_EQ(ended->roundScores, result.scores);
        // Read after finishRound, because the server's gameScores include the round that has just
        // ended.
        const auto totals = g.totals();
        EXPECT_EQ(ended->gameScores, std::vector<int>(totals.begin(), totals.end()));
        history = g.history;
        i = end + 1;
        ++rounds;
    }
    EXPECT_EQ(rounds, kRounds);
    const GameOverMsg* over = at(i).get<GameOverMsg>();
    if (!over) {
        ADD_FAILURE() << "no gameOver";
        return rounds;
    }
    const std::vector<int> totals = historyTotals(history);
    EXPECT_EQ(over->gameScores, totals);
    // The winner is an index from 0 while the message carries a seat from 1, so index 2 must
    // appear as seat 3. Without a winner the message must hold no seat either.
    const auto winner = winnerIndexOf(totals);
    EXPECT_EQ(over->winnerSeat, winner ? std::optional<int>(*winner + 1) : std::nullopt);
    EXPECT_EQ(i + 1, game.size()) << "messages after gameOver";
    return rounds;
}

TEST_F(ServerTest, FourHumansPlayAWholeGameInOrderByTheRules) {
    startServer();
    auto clients = room(4);
    // Switched on for every client before the start is sent, so that whichever seat leads can
    // answer its first turn.
    for (TestClient* c : clients) c->autoplay(true);
    clients[0]->send(StartGame{});
    const bool done = pump([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](TestClient* c) { return c->player.gameOver; });
    });
    ASSERT_TRUE(done);
    // Four clients that fill the set {1, 2, 3, 4} cannot share a seat.
    std::set<int> seats;
    for (TestClient* c : clients) {
        SCOPED_TRACE("seat " + std::to_string(c->player.seat));
        seats.insert(c->player.seat);
        EXPECT_EQ(c->undecodable(), 0);
        // Seated first: the token, then the lobby state; the start is announced before the deal.
        ASSERT_GE(c->log().size(), 2u);
        EXPECT_TRUE(c->log()[0].is<SessionTokenMsg>());
        EXPECT_TRUE(c->log()[1].is<RoomStateMsg>());
        const auto firstDeal = std::find_if(c->log().begin(), c->log().end(),
                                            [](const ServerMessage& m) { return m.is<DealHandMsg>(); });
        // std::prev below needs a message in front of the first deal.
        ASSERT_NE(firstDeal, c->log().begin());
        ASSERT_TRUE(std::prev(firstDeal)->is<RoomStateMsg>());
        EXPECT_TRUE(std::prev(firstDeal)->get<RoomStateMsg>()->started);
        // Each client's log is replayed from its own seat, so together the four runs check all
        // four dealt hands.
        EXPECT_EQ(verifyStream(c->log(), c->player.seat), kRounds);
    }
    EXPECT_EQ(seats, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(ServerTest, OneHumanWithThreeComputerPlayersAtEachDifficulty) {
    startServer();
    // Every difficulty gets a new room on the same server.
    for (AiDifficulty d : {AiDifficulty::easy, AiDifficulty::hard, AiDifficulty::neural,
                           AiDifficulty::classicDos}) {
        SCOPED_TRACE(std::string(difficultyName(d)));
        TestClient& c = *room(1, d)[0];
        c.autoplay(true);
        c.send(StartGame{});
        // Skips the lobby states sent before the start. A state with an empty code also ends the
        // wait, and the seat count below then decides.
        const RoomStateMsg started = [&] {
            for (;;) {
                const RoomStateMsg r = c.next<RoomStateMsg>();
                if (r.started || r.code.empty()) return r;
            }
        }();
        ASSERT_EQ(started.seats.size(), 4u);
        for (const SeatDto& s : started.seats)
            if (s.seat != c.player.seat) {
                EXPECT_TRUE(s.isAi);
                EXPECT_EQ(s.name, "Computer " + std::to_string(s.seat));
            }
        ASSERT_TRUE(pump([&] { return c.player.gameOver; }));
        EXPECT_EQ(verifyStream(c.log(), c.player.seat), kRounds);
        // The finished room must still be found under its code.
        EXPECT_EQ(serverRoom(started.code)->phase(), Room::Phase::over);
    }
}

TEST_F(ServerTest, NeuralSeatsPlayTheLoadedModel) {
    NeuralAI model;
    ASSERT_TRUE(model.loadModel(DRAVEL_SOURCE_DIR "/assets/neural_model.json"));
    startServer();
    // The model is set before the room with neural seats is created. The replay then checks that
    // the game followed the rules, not which cards the model preferred.
    _server->setNeuralModel(&model);
    TestClient& c = *room(1, AiDifficulty::neural)[0];
    c.autoplay(true);
    c.send(StartGame{});
    ASSERT_TRUE(pump([&] { return c.player.gameOver; }));
    EXPECT_EQ(verifyStream(c.log(), c.player.seat), kRounds);
}

// Fixed inputs pin the exact text form and hash, so a change in either shows up here even if
// server and replay still agree with each other.
TEST(DeckCommitment, RevealedSeedReproducesTheDealAndTheCommitment) {
    const DealSecret secret = DealSecret::fromParts(0x0123456789abcdefULL, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(secret.seedHex, "0123456789abcdef");
    EXPECT_EQ(parseSeedHex(secret.seedHex), 0x0123456789abcdefULL);
    // SHA-256 of the ASCII text "0123456789abcdef:00112233445566778899aabbccddeeff".
    EXPECT_EQ(secret.commitment, "fa8d8b2ae66eb48f7e9478da7adb88a674d2deb88e8adbee5e45bd15c23bc82c");
    EXPECT_EQ(dealCommitment("0123456789abcdef", "00112233445566778899aabbccddeeff"), secret.commitment);
    // A seed that differs only in its last digit must give another commitment.
    EXPECT_NE(dealCommitment("0123456789abcdee", "00112233445566778899aabbccddeeff"), secret.commitment);

    const auto a = dealFromSeed(secret.seed);
    EXPECT_EQ(a, dealFromSeed(secret.seed));
    EXPECT_NE(a, dealFromSeed(secret.seed + 1));
    // Four seats with eight cards each account for 32 cards.
    for (int seat = 1; seat <= kSeats; ++seat) EXPECT_EQ(seatCards(a, seat).size(), 8u);

    // A generated secret differs from run to run, so only its form and its agreement with its own
    // commitment can be checked.
    const DealSecret fresh = DealSecret::generate();
    EXPECT_EQ(fresh.saltHex.size(), 32u);
    EXPECT_EQ(dealCommitment(fresh.seedHex, fresh.saltHex), fresh.commitment);
    // One text has the right length but ends in a letter that is no hex digit; the other has four
    // digits instead of sixteen.
    EXPECT_FALSE(parseSeedHex("0123456789abcdeg"));
    EXPECT_FALSE(parseSeedHex("0123"));
}

} // namespace
} // namespace dravel::server::testing
