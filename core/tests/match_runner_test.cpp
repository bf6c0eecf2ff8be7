/*
 * Plays whole seeded matches between computer players and checks the bookkeeping through an
 * observer. For each round RoundChecker resets its tallies at the deal, adds up points trick by
 * trick, and compares them with the reported result at the end. The number of rounds and the list
 * of leaders build up over a match, so every match needs a fresh checker.
 */
#include "dravel/match_runner.h"
#include "dravel/rules.h"

#include <gtest/gtest.h>

using namespace dravel;

namespace {

// Checks each round as it is played: legality comes from playMatch itself (it throws on an
// illegal choice); here the trick count and the points handed out.
class RoundChecker final : public MatchObserver {
public:
    void onDeal(int round, int leader, const std::array<CardList, kSeats>& hands) override {
        _round = round;
        _tricks = 0;
        _points = 0;
        _leaders.push_back(leader);
        for (const CardList& h : hands) EXPECT_EQ(h.size(), 8u);
    }
    void onTrick(int, int trick, int, const std::array<int, kSeats>& points) override {
        _tricks = trick;
        for (int p : points) _points += p;
    }
    void onRound(const RoundResult& r) override {
        EXPECT_EQ(r.round, _round);
        // Rounds 7 and 14 hand out 96 points, the others 16; penalty rounds count them as
        // negative.
        const int full = (r.round == 7 || r.round == 14) ? 96 : 16;
        EXPECT_EQ(_points, isPenaltyRound(r.round) ? -full : full) << "round " << r.round;
        int sum = 0;
        for (int s : r.scores) sum += s;
        EXPECT_EQ(sum, _points);
        // Folds 14 rounds onto seven kinds: 8 becomes 1, 13 becomes 6, 14 becomes 7. Kinds 1, 6
        // and 7 must run all eight tricks; for the rest the count is left unchecked.
        const int kind = (r.round - 1) % 7 + 1;
        if (kind == 1 || kind >= 6) {
            EXPECT_EQ(_tricks, 8) << "round " << r.round;
        }
        ++rounds;
    }
    int rounds = 0;
    std::vector<int> _leaders;

private:
    int _round = 0, _tricks = 0, _points = 0;
};

} // namespace

TEST(MatchRunner, SeededGamesAreWholeAndBalanced) {
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        MatchConfig config;
        config.seats = {AiDifficulty::easy, AiDifficulty::normal, AiDifficulty::hard,
                        static_cast<AiDifficulty>(seed % 3)};
        config.seed = seed;
        RoundChecker checker;
        const MatchResult result = playMatch(config, &checker);
        EXPECT_EQ(checker.rounds, 14);
        ASSERT_EQ(result.rounds.size(), 14u);
        // Full points come to 12 * 16 + 2 * 96 = 384, so a zero total needs 192 on the penalty
        // side and 192 on the bonus side.
        EXPECT_EQ(result.totals[0] + result.totals[1] + result.totals[2] + result.totals[3], 0);
    }
}

TEST(MatchRunner, SameSeedSameGameAndRotation) {
    MatchConfig config;
    config.seats = {AiDifficulty::easy, AiDifficulty::easy, AiDifficulty::normal,
                    AiDifficulty::hard};
    config.seed = 1234;
    // With rotation on, the leader moves one seat per round and wraps: 3 gives 4, and 4 % 4 + 1
    // gives 1.
    config.rotateFirst = true;
    RoundChecker a, b;
    const MatchResult first = playMatch(config, &a);
    const MatchResult second = playMatch(config, &b);
    EXPECT_EQ(first.rounds, second.rounds);
    EXPECT_EQ(a._leaders, b._leaders);
    for (std::size_t i = 1; i < a._leaders.size(); ++i)
        EXPECT_EQ(a._leaders[i], a._leaders[i - 1] % 4 + 1);
}
