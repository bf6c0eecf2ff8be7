// The chaos run's referee: a whole game as seat 1 receives it passes, and each kind of fault a
// server could make in it (a card twice, a wrong winner, points, totals, the seed, an early or
// late end) is caught and named.

#include "game_referee.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace dravel::loadgen {
namespace {

using namespace protocol;

// Sixteen zero-padded digits and the terminator fill the 17 bytes exactly. Round 1's seed,
// 0x5eed0000 + 7919, becomes "000000005eed1eef". The same text goes into the commitment's hash and
// into seedReveal, so a change of padding or case has to reach both.
std::string hex16(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// A whole game played with the first legal card, in the messages the server sends seat 1.
std::vector<ServerMessage> fixtureGame() {
    // Plays with the real GameState and writes down each step as a message. Per round that is one
    // deal, then four card messages and one trick result for each trick, then the round's end; a
    // single gameOver closes the list. Several cases below count positions in this order, so an
    // added or moved message shifts what they spoil.
    std::vector<ServerMessage> out;
    GameState g;
    std::array<int, kSeats> totals{};
    int leader = 3;
    for (int round = 1; round <= kRounds; ++round) {
        // The seed depends on the round alone, so each call gives the same game and a case always
        // spoils the same message.
        const std::uint64_t seed = 0x5eed0000ULL + static_cast<std::uint64_t>(round) * 7919;
        const std::string seedHex = hex16(seed), salt(32, 'c');
        g.round = round;
        g.cards = GameReferee::dealOf(seed);
        g.resetRound(leader);
        std::vector<CardDto> hand;
        for (const GameCard& c : g.hand(1)) hand.push_back({c.num, c.type});
        out.push_back(DealHandMsg{.round = round, .hand = hand, .leader = leader, .handCounts = {8, 8, 8, 8},
                                  .deckCommitment = GameReferee::sha256Hex(seedHex + ":" + salt), .table = {}});
        // The witness sees only counts of the other hands. A count drops before its message is
        // built, so the first play of a round already shows 7 for the seat that played.
        std::vector<int> counts(kSeats, 8);
        while (!g.roundOver()) {
            const int seat = g.player;
            const GameCard card = g.legalCards(seat).front();
            const PlayOutcome o = g.play(seat, card.num, card.type);
            --counts[static_cast<std::size_t>(seat - 1)];
            out.push_back(CardPlayedMsg{.seat = seat, .card = {card.num, card.type}, .handCounts = counts});
            if (o.trickComplete)
                out.push_back(TrickResolvedMsg{.winner = o.winner, .roundScores = {g.roundScore.begin(), g.roundScore.end()}});
        }
        // The totals take in the round before its message is built, so gameScores includes the
        // round that has just ended.
        for (int s = 0; s < kSeats; ++s) totals[static_cast<std::size_t>(s)] += g.roundScore[static_cast<std::size_t>(s)];
        out.push_back(RoundEndedMsg{.round = round, .roundScores = {g.roundScore.begin(), g.roundScore.end()},
                                    .gameScores = {totals.begin(), totals.end()}, .seedReveal = seedHex, .seedSalt = salt});
        // The lead moves one seat on each round: 3, 4, 1, 2 and then 3 again.
        leader = leader % kSeats + 1;
    }
    // The winner comes as an index from 0 and is sent as a seat from 1; an empty result is sent as
    // no winner seat.
    const auto winner = winnerIndexOf(std::span<const int>(totals));
    out.push_back(GameOverMsg{.gameScores = {totals.begin(), totals.end()},
                              .winnerSeat = winner ? std::optional<int>(*winner + 1) : std::nullopt});
    return out;
}

// Finds message number n, from 0, among those of type T that `pick` accepts. The order of the
// tests matters: n counts down only for a message that has passed the other two. The const_cast
// lets a case write into the list, whose elements are not const themselves. The result is null
// when there are too few matches, and the pointer holds only until messages are erased.
template <typename T> T* nth(std::vector<ServerMessage>& game, int n, const std::function<bool(const T&)>& pick = {}) {
    for (auto& m : game)
        if (const T* t = m.get<T>(); t && (!pick || pick(*t)) && n-- == 0) return const_cast<T*>(t);
    return nullptr;
}
// `pick` sees only messages of type T and has no default here, so the caller must give one.
template <typename T> void erase(std::vector<ServerMessage>& game, const std::function<bool(const T&)>& pick) {
    std::erase_if(game, [&](const ServerMessage& m) { return m.get<T>() && pick(*m.get<T>()); });
}

// Feeds in the whole list without stopping at a fault, so the tests look at what the referee
// reports after the last message.
GameReferee judge(const std::vector<ServerMessage>& game) {
    GameReferee referee(1);
    for (const auto& m : game) referee.onMessage(m);
    return referee;
}

TEST(GameReferee, AWholeGamePlayedByTheRulesPasses) {
    const GameReferee referee = judge(fixtureGame());
    EXPECT_TRUE(referee.finished()) << referee.fault();
    EXPECT_EQ(referee.roundsChecked(), kRounds);
}

// Each case spoils one thing in a good game and names a piece of the text the referee must answer
// with, so it fails too if the game is refused for some other reason.
TEST(GameReferee, EachFaultIsCaughtAndNamed) {
    struct Case {
        const char* name;
        std::function<void(std::vector<ServerMessage>&)> spoil;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"a card played twice",
         [](auto& g) {
             // Index 1 among this seat's own plays is its second card of round 1, which now
             // repeats its first.
             const CardPlayedMsg first = *nth<CardPlayedMsg>(g, 0);
             nth<CardPlayedMsg>(g, 1, [&](const CardPlayedMsg& p) { return p.seat == first.seat; })->card = first.card;
         },
         "refused by the rules"},
        {"a card out of turn",
         [](auto& g) {
             // Seats and cards change places but the counts do not. The first message's counts are
             // then rebuilt for the seat that now plays first, while the second message already
             // shows 7 for both seats. Only the order of play is left wrong.
             auto* a = nth<CardPlayedMsg>(g, 0);
             auto* b = nth<CardPlayedMsg>(g, 1);
             std::swap(a->seat, b->seat);
             std::swap(a->card, b->card);
             a->handCounts = {8, 8, 8, 8};
             a->handCounts[static_cast<std::size_t>(a->seat - 1)] = 7;
         },
         "refused by the rules"},
        {"the witness dealt another hand",
         [](auto& g) {
             // Index 2 is the deal of round 3. One card keeps its number and moves to the next
             // type, 4 going round to 1; the commitment stays as it was, so the cards alone
             // disagree with the seed.
             auto* d = nth<DealHandMsg>(g, 2);
             d->hand[0] = d->hand[0].type == 4 ? CardDto{d->hand[0].num, 1} : CardDto{d->hand[0].num, d->hand[0].type + 1};
         },
         "seed does not give"},
        {"a trick to the wrong seat",
         [](auto& g) { auto* t = nth<TrickResolvedMsg>(g, 3); t->winner = t->winner % kSeats + 1; },
         "went to seat"},
        {"running points off", [](auto& g) { nth<TrickResolvedMsg>(g, 5)->roundScores[2] += 1; }, "points after trick"},
        {"round points off", [](auto& g) { nth<RoundEndedMsg>(g, 0)->roundScores[0] -= 4; }, "round points"},
        {"a game total off", [](auto& g) { nth<RoundEndedMsg>(g, 3)->gameScores[1] += 1; }, "game scores"},
        {"a seed that is not the committed one", [](auto& g) { nth<RoundEndedMsg>(g, 6)->seedSalt[0] = 'd'; }, "commitment"},
        {"a round ended before it was decided",
         [](auto& g) {
             // Round 1 counts every trick: take its last one away.
             std::size_t end = 0;
             while (!g[end].template is<RoundEndedMsg>()) ++end;
             // Five messages make up one trick: four cards and its result. With eight tricks the
             // round's end is at index 41, and 36 to 40 are removed.
             g.erase(g.begin() + static_cast<std::ptrdiff_t>(end) - 5, g.begin() + static_cast<std::ptrdiff_t>(end));
         },
         "before it was decided"},
        {"a deal missing", [](auto& g) { erase<DealHandMsg>(g, [](const DealHandMsg& d) { return d.round == 4; }); }, "outside a round"},
        {"the game over after 13 rounds",
         [](auto& g) {
             std::size_t from = 0;
             while (!(g[from].template is<DealHandMsg>() && g[from].template get<DealHandMsg>()->round == kRounds)) ++from;
             // Removes everything from the last deal on but keeps the final message, so gameOver
             // follows directly on the end of round 13.
             g.erase(g.begin() + static_cast<std::ptrdiff_t>(from), g.end() - 1);
         },
         "gameOver after 13 rounds"},
        {"the wrong winner",
         [](auto& g) {
             auto* o = nth<GameOverMsg>(g, 0);
             // Names the next seat, 4 going round to 1, or seat 1 where the game had no winner, so
             // the value differs from the right one either way.
             o->winnerSeat = o->winnerSeat ? std::optional<int>(*o->winnerSeat % kSeats + 1) : std::optional<int>(1);
         },
         "winner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh game for each case, because spoil changes the list in place.
        auto game = fixtureGame();
        c.spoil(game);
        const GameReferee referee = judge(game);
        EXPECT_FALSE(referee.finished());
        EXPECT_NE(referee.fault().find(c.fault), std::string::npos) << referee.fault();
    }
}

} // namespace
} // namespace dravel::loadgen
