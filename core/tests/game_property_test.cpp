// Random whole games at every strength, checked after every card against the rules written out
// independently here: each card held exactly once, every trick won and scored as the rules say,
// a round ending exactly when it is played out or decided, each round handing out its fixed
// amount and a game's totals summing to zero (-192 in the penalty rounds, +192 in the bonus ones).

#include "dravel/dravel_ai.h"
#include "dravel/game_state.h"
#include "dravel/neural_ai.h"
#include "dravel/random.h"
#include "dravel/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

namespace dravel {
namespace {

bool isBoyRank(int num) { return num == kJack || num == kKing; }

// The trick's points for its winner, from the cards alone. `lastTwo`: one of the round's last
// two tricks.
int trickPoints(int round, const CardList& trick, bool lastTwo) {
    const auto count = [&](auto pred) {
        return static_cast<int>(std::count_if(trick.begin(), trick.end(), pred));
    };
    const int hearts = count([](const GameCard& c) { return c.type == kHearts; });
    const int boys = count([](const GameCard& c) { return isBoyRank(c.num); });
    const int queens = count([](const GameCard& c) { return c.num == kQueen; });
    const int kingOfHearts = count([](const GameCard& c) { return c.isKingOfHearts(); });
    const int parts[6] = {2, 2 * hearts, 2 * boys, 4 * queens, 16 * kingOfHearts, lastTwo ? 8 : 0};
    const int sign = round <= 7 ? -1 : 1;
    if (round == 7 || round == 14) return sign * std::accumulate(parts, parts + 6, 0);
    return sign * parts[(round - 1) % 7];
}

// Whether the round's kind of card is gone from every hand (rounds that may end early).
bool decided(int round, const std::array<GameCard, kDeckSize>& cards) {
    const int kind = round <= 7 ? round : round - 7;
    if (kind < 2 || kind > 5) return false;
    return std::none_of(cards.begin(), cards.end(), [&](const GameCard& c) {
        if (!c.inHand()) return false;
        switch (kind) {
        case 2: return c.type == kHearts;
        case 3: return isBoyRank(c.num);
        case 4: return c.num == kQueen;
        default: return c.isKingOfHearts();
        }
    });
}

int roundTotal(int round) {
    if (round == 7) return -96;
    if (round == 14) return 96;
    return round <= 7 ? -16 : 16;
}

void expectEachCardOnce(const GameState& game, const std::string& where) {
    std::array<int, kDeckSize> seen{};
    for (const GameCard& c : game.cards) {
        ASSERT_TRUE(c.num >= kLowestRank && c.num <= kAce && c.type >= kSpades && c.type <= kHearts)
            << where;
        ASSERT_TRUE(c.inHand() || c.player == kOnTable || c.player == kTaken) << where;
        ++seen[static_cast<std::size_t>((c.type - 1) * 8 + c.num - kLowestRank)];
    }
    for (int n : seen) ASSERT_EQ(n, 1) << where;
}

// Plays one game with every seat at `difficulty`, checking everything after each card.
void playCheckedGame(AiDifficulty difficulty, std::uint64_t seed, const NeuralAI* neural) {
    Random random(seed);
    GameState game;
    game.deal(random, 1 + static_cast<int>(seed % kSeats));
    std::array<int, kSeats> totals{};
    while (true) {
        const int round = game.round;
        int tricksTaken = 0;
        while (!game.roundOver()) {
            const int seat = game.player;
            const std::string where = "seed " + std::to_string(seed) + " round " +
                                      std::to_string(round) + " seat " + std::to_string(seat);
            const CardList before = game.table();
            const auto card = chooseMove(requestFor(game, seat, difficulty, neural), random);
            ASSERT_TRUE(card.has_value()) << where;
            const auto scoreBefore = game.roundScore;
            const PlayOutcome outcome = game.play(seat, card->num, card->type);
            ASSERT_EQ(outcome.error, PlayError::none) << where;
            expectEachCardOnce(game, where);
            if (!outcome.trickComplete) {
                ASSERT_EQ(game.table().size(), before.size() + 1) << where;
                ASSERT_EQ(game.player, seat % kSeats + 1) << where;
                continue;
            }
            ++tricksTaken;
            CardList trick = before;
            GameCard last = *card;
            last.owner = seat;
            trick.push_back(last);
            ASSERT_EQ(trick.size(), 4u) << where;
            GameCard best = trick.front();
            for (const GameCard& c : trick)
                if (c.type == best.type && c.num > best.num) best = c;
            ASSERT_EQ(outcome.winner, best.owner) << where;
            const bool lastTwo = DravelRules::remainingTricks(game.cards) <= 1;
            ASSERT_EQ(outcome.points, trickPoints(round, trick, lastTwo)) << where;
            for (int s = 1; s <= kSeats; ++s)
                ASSERT_EQ(game.roundScore[s - 1] - scoreBefore[s - 1],
                          s == best.owner ? outcome.points : 0) << where;
            ASSERT_EQ(game.player, best.owner) << where; // the winner leads
            const bool allTaken = tricksTaken == kHandSize;
            ASSERT_EQ(game.roundOver(), allTaken || decided(round, game.cards)) << where;
        }
        const RoundResult result = game.finishRound();
        EXPECT_EQ(result.round, round);
        EXPECT_EQ(std::accumulate(result.scores.begin(), result.scores.end(), 0), roundTotal(round))
            << "seed " << seed << " round " << round;
        for (int s = 0; s < kSeats; ++s) totals[s] += result.scores[s];
        if (game.gameOver()) break;
        game.startNextRound(random, game.nextLeader(seed % 2 == 0, random));
    }
    EXPECT_EQ(game.history.size(), static_cast<std::size_t>(kRounds));
    EXPECT_EQ(std::accumulate(totals.begin(), totals.end(), 0), 0) << "seed " << seed;
    EXPECT_EQ(game.totals(), totals);
}

TEST(GameProperty, RandomGamesAtEveryStrengthFollowTheRules) {
    NeuralAI neural;
    ASSERT_TRUE(neural.loadModel(DRAVEL_SOURCE_DIR "/assets/neural_model.json"));
    const struct {
        AiDifficulty difficulty;
        int games;
    } strengths[] = {{AiDifficulty::easy, 100},  {AiDifficulty::normal, 100},
                     {AiDifficulty::hard, 50},   {AiDifficulty::neural, 50},
                     {AiDifficulty::classicDos, 4}};
    for (const auto& s : strengths)
        for (int g = 0; g < s.games; ++g) {
            SCOPED_TRACE(std::string(difficultyName(s.difficulty)));
            playCheckedGame(s.difficulty, Random::derive(19, static_cast<std::uint64_t>(g)), &neural);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

} // namespace
} // namespace dravel
