/*
 * Checks the point rules for single tricks, for whole rounds dealt from the full deck, and for the
 * totals and winner of a game. One test moves cards between hand, table and taken through their
 * player field to see when a round may stop early. In these cases rounds 1 to 7 cost points and 8
 * to 14 give them.
 */
#include "dravel/rules.h"
#include "dravel/scoring.h"
#include "test_cards.h"

#include <gtest/gtest.h>

using namespace dravel;
using test::trick;

struct PointsCase {
    int round;
    const char* trick;
    // Tricks still to come after this one: 0 marks the eighth trick, 1 the seventh.
    int remainingTricks;
    int points;
};

class TrickPoints : public ::testing::TestWithParam<PointsCase> {};

TEST_P(TrickPoints, MatchesThePointsTable) {
    const PointsCase& c = GetParam();
    EXPECT_EQ(trickPoints(c.round, trick(c.trick), c.remainingTricks), c.points);
}

// Round 2 has three hearts at 2 each, hence -6; round 3 counts kings and jacks alike, so JS and KH
// cost 4. Round 6 costs nothing with 2 tricks left and 8 with 1 left. Rounds 0 and 15 are out of
// range and score 0.
INSTANTIATE_TEST_SUITE_P(
    Scoring, TrickPoints,
    ::testing::Values(PointsCase{1, "7S 8S 9S 10S", 5, -2}, PointsCase{8, "7S 8S 9S 10S", 5, 2},
                      PointsCase{2, "7H KH 9S 10H", 5, -6}, PointsCase{9, "7H KH 9S 10H", 5, 6},
                      PointsCase{3, "JS KH QS 10H", 5, -4}, PointsCase{10, "JS KH QS JH", 5, 6},
                      PointsCase{4, "QS QH 9S 10H", 5, -8}, PointsCase{11, "QS 8H 9S 10H", 5, 4},
                      PointsCase{5, "QS KH 9S 10H", 5, -16}, PointsCase{12, "QS 8H 9S KD", 5, 0},
                      PointsCase{6, "7S 8S 9S 10S", 2, 0}, PointsCase{6, "7S 8S 9S 10S", 1, -8},
                      PointsCase{13, "7S 8S 9S 10S", 0, 8},
                      // Round 7: trick, hearts, boys and queens at once, not a last trick.
                      PointsCase{7, "QH KS 7H 8C", 3, -12},
                      // Round 7, eighth trick with the King of Hearts: 2 + 2 + 2 + 16 + 8.
                      PointsCase{7, "KH 7S 8S 9S", 0, -30},
                      PointsCase{14, "KH 7S 8S 9S", 0, 30}, PointsCase{0, "KH QS JS 9S", 0, 0},
                      PointsCase{15, "KH QS JS 9S", 0, 0}));

// Plays the 32 cards as eight tricks of four; `winnerOf(trick)` takes each.
static std::array<int, kSeats> playRound(int round, int (*winnerOf)(int)) {
    std::array<int, kSeats> scores{};
    auto deck = fullDeck();
    for (int t = 0; t < 8; ++t) {
        CardList table;
        for (int i = 0; i < 4; ++i) table.push_back(deck[t * 4 + i]);
        // Trick numbers and seats both start at 1, hence the shifts; 7 - t reaches 0 on the last
        // trick.
        scores[winnerOf(t + 1) - 1] += trickPoints(round, table, 7 - t);
    }
    return scores;
}

TEST(Scoring, WholeRoundsHandOutTheirFullPoints) {
    // 96 is six parts of 16: eight tricks, eight hearts and eight boys at 2, four queens at 4, the
    // King of Hearts, and the last two tricks at 8.
    EXPECT_EQ(playRound(14, [](int) { return 2; }), (std::array<int, 4>{0, 96, 0, 0}));
    EXPECT_EQ(playRound(7, [](int) { return 1; }), (std::array<int, 4>{-96, 0, 0, 0}));
    // Seat 3 takes the seventh trick and seat 1 the eighth, so each gets 8.
    EXPECT_EQ(playRound(13, [](int t) { return t == 7 ? 3 : 1; }), (std::array<int, 4>{8, 0, 8, 0}));
    for (int r = 1; r <= 14; ++r) {
        const auto s = playRound(r, [](int t) { return (t - 1) % 4 + 1; });
        const int sum = s[0] + s[1] + s[2] + s[3];
        const int full = (r == 7 || r == 14) ? 96 : 16;
        EXPECT_EQ(sum, isPenaltyRound(r) ? -full : full) << "round " << r;
    }
}

TEST(Scoring, DecidedRoundsEndOnlyBetweenTricks) {
    auto deck = fullDeck();
    for (auto& c : deck) c.player = 1;
    auto setPlayer = [&](int num, int type, int player) {
        for (auto& c : deck)
            if (c.sameCard(num, type)) c.player = player;
    };
    // Round 5: decided once the King of Hearts is taken.
    EXPECT_FALSE(isRoundDecided(5, deck));
    // Number 13 of type 4 is the King of Hearts.
    setPlayer(13, 4, kOnTable);
    EXPECT_FALSE(isRoundDecided(5, deck)); // never in the middle of a trick
    setPlayer(13, 4, kTaken);
    EXPECT_TRUE(isRoundDecided(5, deck));
    EXPECT_TRUE(isRoundOver(12, deck));
    EXPECT_FALSE(isRoundOver(7, deck)); // 7 always plays out

    // Round 3: one boy left in a hand keeps it going.
    for (auto& c : deck)
        if (c.isBoy()) c.player = kTaken;
    // The Jack of Clubs goes back to seat 3's hand after every boy was marked taken.
    setPlayer(11, 2, 3);
    EXPECT_FALSE(isRoundDecided(3, deck));
    EXPECT_FALSE(isRoundDecided(10, deck));
    setPlayer(11, 2, kTaken);
    EXPECT_TRUE(isRoundDecided(10, deck));
    for (int r : {1, 6, 7, 8, 13, 14}) EXPECT_FALSE(isRoundDecided(r, deck)) << r;

    for (auto& c : deck) c.player = kTaken;
    EXPECT_TRUE(isRoundOver(1, deck)); // every card taken
}

TEST(Scoring, SummaryTotalsAndWinner) {
    const std::vector<RoundResult> history = {{1, {-2, -4, -6, -4}}, {8, {12, 34, 36, -60}},
                                              {2, {0, 0}}};
    const GameSummary s = GameSummary::build(history, true);
    // Seat 2 has -4 + 34 and seat 3 has -6 + 36, so both reach 30 and there is no single winner.
    EXPECT_EQ(s.totals, (std::vector<int>{10, 30, 30, -64}));
    EXPECT_FALSE(s.winnerIndex()); // shared top
    EXPECT_EQ(winnerIndexOf(std::vector<int>{10, 30, 20, -60}), 1);
    EXPECT_FALSE(winnerIndexOf(std::vector<int>{}));
    EXPECT_EQ(s.rounds.size(), 3u);
    EXPECT_TRUE(s.isFinal);
}
