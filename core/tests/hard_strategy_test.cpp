// Hard's card-counting terms, measured as what Hard adds to the Normal score of the same card in
// the same position, so each row checks the terms and nothing else.

#include "dravel/rules.h"
#include "dravel/strategies.h"
#include "test_position.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace dravel {
namespace {

using test::names;
using Position = test::SeatView;

// Hard's terms in a position: Hard's score minus Normal's score of the same card.
double hardTerms(const test::SeatView& p, const std::string& name) {
    const GameCard c = test::card(name, 1);
    EXPECT_TRUE(std::any_of(p.legal.begin(), p.legal.end(),
                            [&](const GameCard& l) { return l.sameCard(c); }))
        << name << " is not legal here";
    return evaluateCardHard(c, p.ctx) - evaluateCardNormal(c, p.ctx);
}

struct TermCase {
    const char* what;
    int round;
    const char* hand;
    const char* table;
    const char* played;
    int remaining;
    const char* card;
    double terms;
};

void PrintTo(const TermCase& c, std::ostream* os) { *os << c.what; }

class HardTerms : public testing::TestWithParam<TermCase> {};

TEST_P(HardTerms, AddsWhatTheCountingRulesSay) {
    const TermCase& c = GetParam();
    const Position p(c.round, c.hand, c.table, c.played, c.remaining);
    EXPECT_DOUBLE_EQ(hardTerms(p, c.card), c.terms) << c.what;
}

constexpr const char* kOtherSpades = "9S 10S JS QS KS AS";

INSTANTIATE_TEST_SUITE_P(
    Table, HardTerms,
    testing::Values(
        // Lead in a penalty deal of a suit nobody else holds: lead -30, master card -25.
        TermCase{"exhausted suit lead", 1, "7S 8S 9C JD", "", kOtherSpades, 4, "8S", -55},
        // The lone club: 2*7 unseen + 3 low cards, +15 for the last card of the suit.
        TermCase{"lone club lead, penalty", 1, "7S 8S 9C JD", "", kOtherSpades, 4, "9C", 32},
        TermCase{"lone card lead, penalty", 3, "7C 8S 9S 10S", "", "", 8, "7C", 17 + 15},
        // Bonus lead: no master, 1.5 * 7 unseen, -5 for the last card of the suit.
        TermCase{"lone card lead, bonus", 10, "7C 8S 9S 10S", "", "", 8, "7C", 10.5 - 5},
        // A follower that can follow never gets the last-card term; it ducks under the king.
        TermCase{"lone card, following", 3, "7C 8S 9S 10S", "KC", "", 8, "7C", 5},
        TermCase{"lone card, discarding", 3, "7C 8S 9S 10S", "KD", "", 8, "7C", 15},
        TermCase{"discarding from a long suit", 3, "7C 8S 9S 10S", "KD", "", 8, "8S", 0},
        // Middle position, penalty: 8 * 3 higher unseen / (2 * (3 - k)).
        TermCase{"middle, one on the table", 1, "JS 7S 8D", "10S", "", 8, "JS", 6},
        TermCase{"middle, two on the table", 1, "JS 7S 8D", "10S 8S", "", 8, "JS", 12},
        TermCase{"middle, ducking", 1, "JS 7S 8D", "10S", "", 8, "7S", 5},
        TermCase{"middle, nothing higher unseen", 1, "JS 7S 8D", "10S", "QS KS AS", 8, "JS", 0},
        // Middle position, bonus: +15 only for a certain winner.
        TermCase{"middle bonus, certain winner", 8, "AS 7S 8D", "10S", "", 8, "AS", 15},
        TermCase{"middle bonus, beatable", 8, "QS 7S 8D", "10S", "", 8, "QS", 0},
        TermCase{"last seat gets no middle term", 1, "JS 7S 8D", "10S 8S 9S", "", 8, "JS", 0},
        // Deal 12 leading the King of Hearts: lead 8 + 7.5, master +20, +50 with the ace gone...
        TermCase{"KH lead, ace played", 12, "KH 7H", "", "AH", 2, "KH", 15.5 + 20 + 50},
        // ... and -20 while the ace is still out.
        TermCase{"KH lead, ace unseen", 12, "KH 7H", "", "8H", 2, "KH", 7.5 - 20},
        TermCase{"heart lead without KH, bonus", 12, "7H 9H", "", "", 2, "7H", 9 + 20},
        TermCase{"KH deal after KH played", 12, "7H 9H", "", "KH", 2, "7H", 7.5},
        // Deal 5 with the King of Hearts on the table: -5 per rank point (and +5 for ducking).
        TermCase{"KH on the table, low heart", 5, "7H QH 8S", "9H KH", "", 7, "7H", 5 - 35},
        TermCase{"KH on the table, high heart", 5, "7H QH 8S", "9H KH", "", 7, "QH", 5 - 60},
        TermCase{"KH thrown when void, penalty", 5, "KH 7C 8C", "9D", "", 7, "KH", 100 + 15},
        // Last-two deals: R = 3 pushes high cards back, R <= 2 rewards a bonus leader.
        TermCase{"deal 13, R = 3, last seat", 13, "9S QS 8D", "7S 8S 10S", "", 3, "QS", -24},
        TermCase{"deal 13, R = 2, lead master", 13, "AS 7D", "", "", 2, "AS", 18.5 - 5 + 20 + 72},
        TermCase{"deal 13, R = 2, lead low", 13, "AS 7D", "", "", 2, "7D", 10.5 - 5 + 21},
        TermCase{"deal 13, R = 2, follower", 13, "AS 7D", "8D", "", 1, "7D", 0},
        TermCase{"deal 6, R = 2, lead", 6, "9S 7D", "", "", 2, "9S", 17 + 15 - 45 + 20},
        TermCase{"deal 6, R = 4, no endgame", 6, "9S 7D 8D 9D", "", "", 4, "9S", 17 + 15}),
    [](const testing::TestParamInfo<TermCase>& param) {
        std::string n = param.param.what;
        std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

TEST(HardMove, AvoidsLeadingASuitNobodyElseHolds) {
    const Position p(1, "7S 8S 9C JD", "", kOtherSpades, 4);
    const GameCard chosen = hardMove(p.ctx);
    EXPECT_EQ(names(std::span<const GameCard>(&chosen, 1)), "9C");
}

TEST(HardMove, FirstOfEqualScoresInHandOrder) {
    // Discarding two sevens that are each the last of their suit: equal scores.
    for (const char* hand : {"7C 7S", "7S 7C"}) {
        const Position p(1, hand, "8H", "", 8);
        const GameCard chosen = hardMove(p.ctx);
        EXPECT_TRUE(chosen.sameCard(p.hand.front())) << hand;
    }
}

TEST(HardMove, PrefersTheLowHeartUnderTheKingOfHearts) {
    const Position p(5, "7H QH 8S", "9H KH", "", 7);
    const GameCard chosen = hardMove(p.ctx);
    EXPECT_TRUE(chosen.sameCard(kLowestRank, kHearts));
}

} // namespace
} // namespace dravel
