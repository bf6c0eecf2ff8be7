/*
 * Checks which card the easy and normal strategies choose, the score normal gives a card, and the
 * helpers that count unseen cards and value a table. Position turns short card names into a hand,
 * a trick and the legal cards, and packs them into the MoveContext the strategies take. Easy also
 * needs a Random, whose draw settles whether it moves at random or by rule. Where normal picks a
 * card here, it is the one with the highest score, and the first in hand on a tie.
 */
#include "dravel/random.h"
#include "dravel/rules.h"
#include "dravel/strategies.h"
#include "test_cards.h"

#include <gtest/gtest.h>

using namespace dravel;
using test::card;
using test::cards;
using test::names;

namespace {

// A seat's view of a position: its hand, the trick so far, and how many tricks remain.
struct Position {
    CardList hand;
    CardList table;
    CardList legal;
    CardList played;
    MoveContext ctx;

    Position(const std::string& handNames, const std::string& trickNames, int round,
             int remainingTricks = 8, const std::string& playedNames = "") {
        hand = cards(handNames);
        // Owners start at seat 2, so a trick of three cards belongs to seats 2, 3 and 4 and leaves
        // seat 1 to play last.
        table = test::trick(trickNames, 2);
        played = cards(playedNames, kTaken);
        // Needs hand and table filled first: the legal cards depend on the suit led, and an empty
        // table means seat 1 leads.
        legal = DravelRules::legalCards(hand, round, DravelRules::ledSuit(table));
        ctx.hand = hand;
        ctx.table = table;
        ctx.legal = legal;
        ctx.played = played;
        ctx.round = round;
        ctx.seat = 1;
        ctx.remainingTricks = remainingTricks;
    }
};

// A generator whose next coin lands at or above 0.3, so Easy takes its rule-based branch.
Random ruleBranchRandom() {
    for (std::uint64_t seed = 0;; ++seed) {
        Random probe(seed);
        // The probe has already spent its first draw, so a fresh generator with the same seed is
        // returned to give that draw again.
        if (probe.nextDouble() >= 0.3) return Random(seed);
    }
}

} // namespace

TEST(Easy, NeverLeadsAHeartWhereTheRuleForbidsIt) {
    // 8C is the only card that is not a heart, so each of the 200 picks has to be it, whichever
    // branch easy takes.
    Position p("7H 9H 8C AH", "", 2);
    Random random(1);
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(easyMove(p.ctx, random).isHeart());
    EXPECT_FALSE(normalMove(p.ctx).isHeart());
}

struct EasyCase {
    int round;
    const char* hand;
    const char* trick;
    const char* expected;
};

class EasyRuleBranch : public ::testing::TestWithParam<EasyCase> {};

TEST_P(EasyRuleBranch, PicksByRank) {
    const EasyCase& c = GetParam();
    Position p(c.hand, c.trick, c.round);
    Random random = ruleBranchRandom();
    EXPECT_EQ(names(CardList{easyMove(p.ctx, random)}), c.expected);
}

// In the round 8 follow, AD is the highest card but spades were led, so only 7S and 9S are legal
// and 9S is expected, although it loses to 10S.
INSTANTIATE_TEST_SUITE_P(
    Strategies, EasyRuleBranch,
    ::testing::Values(EasyCase{1, "7S AD", "9C", "AD"},       // penalty discard: highest
                      EasyCase{1, "9S 7S AS", "", "7S"},      // penalty lead: lowest
                      EasyCase{1, "8D 8S 9C", "", "8D"},      // equal ranks: first in hand
                      EasyCase{8, "AD AS 9C", "", "AD"},      // bonus lead: highest, first
                      EasyCase{8, "7S 9S AD", "10S", "9S"},   // bonus follow: highest
                      EasyCase{8, "7S AD 7C", "9H", "7S"}));  // bonus discard: lowest, first

TEST(Easy, RandomBranchStillPlaysLegalCards) {
    Position p("7S 9S AD", "10S", 3);
    Random random(5);
    // Holding spades, the seat must follow 10S, so AD may not turn up in any of the 300 moves.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(easyMove(p.ctx, random).type, kSpades);
}

TEST(Normal, LastSeatDucksUnderTheKingOfHearts) {
    // Deal 1, hearts led, the King of Hearts winning; the table penalty value is just the trick.
    Position p("8H AH", "9H KH 7H", 1);
    EXPECT_DOUBLE_EQ(evaluateCardNormal(card("8H"), p.ctx), 12);
    // Winning with the ace costs twice the table value of 2, plus its rank 14: -18. Ducking with
    // 8H scores 12, so 8H is played.
    EXPECT_DOUBLE_EQ(evaluateCardNormal(card("AH"), p.ctx), -2 * (0 + 2) - 14);
    EXPECT_EQ(names(CardList{normalMove(p.ctx)}), "8H");
}

TEST(Normal, BonusDiscardKeepsCardsThatScore) {
    Position p("8H 7S", "9C", 9);
    // Hearts score in round 9, so throwing 8H away rates far below the plain 7S.
    EXPECT_DOUBLE_EQ(evaluateCardNormal(card("8H"), p.ctx), -25);
    EXPECT_DOUBLE_EQ(evaluateCardNormal(card("7S"), p.ctx), 3);
    EXPECT_EQ(names(CardList{normalMove(p.ctx)}), "7S");
}

TEST(Normal, EqualScoresGoToTheFirstInHand) {
    // Penalty discards of equal dump value: both 9s score 45.
    Position p("9D 9S", "7C", 1);
    EXPECT_EQ(names(CardList{normalMove(p.ctx)}), "9D");
    Position q("9S 9D", "7C", 1);
    EXPECT_EQ(names(CardList{normalMove(q.ctx)}), "9S");
}

struct NormalCase {
    const char* what;
    int round;
    // The order of names matters, since equal scores go to the card that comes first.
    const char* hand;
    const char* trick;
    int remaining;
    const char* card;
    // Written as a sum in the cases below, so that each term of the score can be seen.
    double score;
};

class NormalEvaluation : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalEvaluation, Scores) {
    const NormalCase& c = GetParam();
    Position p(c.hand, c.trick, c.round, c.remaining);
    EXPECT_DOUBLE_EQ(evaluateCardNormal(card(c.card), p.ctx), c.score) << c.what;
}

// Leading 9S from two spades gives -18, twice its rank, and -6, which is 3 for each spade; with a
// single spade that second term is -3. In round 6 the rank is added once while 8 tricks remain,
// but taken off three times with 2 remaining. The bonus rounds turn the signs: AS led from two
// spades gives 28 + 3.
INSTANTIATE_TEST_SUITE_P(
    Strategies, NormalEvaluation,
    ::testing::Values(
        NormalCase{"penalty lead counts suit length", 1, "9S 7S 8D", "", 8, "9S", -18 - 6},
        NormalCase{"penalty heart lead in a hearts deal", 2, "9H 7H 8D", "", 8, "9H", -18 - 6 - 20},
        NormalCase{"penalty follow over the winner", 1, "JS 7S", "9S", 8, "JS", -22},
        NormalCase{"penalty follow under the winner", 1, "8S 7S", "9S", 8, "8S", 8},
        NormalCase{"penalty discard", 4, "QD 7D", "9S", 8, "QD", 5 * (12 + 15)},
        NormalCase{"last-two deal, not endgame, leading adds n", 6, "9S 8D", "", 8, "9S",
                   -18 - 3 + 9},
        NormalCase{"last-two deal, endgame", 6, "9S 8D", "", 2, "9S", -18 - 3 - 27},
        NormalCase{"bonus lead", 8, "AS 7S 8D", "", 8, "AS", 28 + 3},
        NormalCase{"bonus heart lead in a hearts deal", 9, "AH", "", 8, "AH", 28 + 1.5 + 10},
        NormalCase{"bonus last seat winning", 11, "AS 7S", "QS 8S 9S", 8, "AS", 3 * 4 - 7},
        NormalCase{"bonus middle winning", 10, "AS", "KS", 8, "AS", 14 + 2},
        NormalCase{"bonus middle losing", 10, "7S", "KS", 8, "7S", -7},
        NormalCase{"bonus last-two, leading, not endgame", 13, "9S", "", 8, "9S",
                   18 + 1.5 - 13.5},
        NormalCase{"bonus last-two endgame", 13, "9S", "8S", 1, "9S", 9 + 0 + 27}));

TEST(CardTracking, UnseenCardsAndHighestUnseen) {
    const CardList hand = cards("AS 7H");
    const CardList table = test::trick("KS");
    const CardList played = cards("QS JS", kTaken);
    const UnseenCards unseen = unseenCards(hand, table, played);
    // Two cards in hand, one on the table and two played make the five that are known.
    EXPECT_EQ(unseen.size, 32 - 5);
    EXPECT_EQ(unseen.ids[0].num, 7);
    EXPECT_EQ(unseen.ids[0].type, kSpades);
    // Spades from the jack up are all known, which leaves 10 as the highest; a suit with nothing
    // unseen gives 0.
    EXPECT_EQ(highestUnseenInSuit(kSpades, unseen), 10);
    EXPECT_EQ(highestUnseenInSuit(kHearts, unseen), 14);
    const UnseenCards none = unseenCards(cards("7S 8S 9S 10S JS QS KS AS"), {}, {});
    EXPECT_EQ(highestUnseenInSuit(kSpades, none), 0);
}

TEST(CardTracking, TableValues) {
    const CardList t = test::trick("KH QS JS 9H");
    // The trick itself is 2, KH counts as heart, boy and King of Hearts (2 + 2 + 16), QS adds 4,
    // and JS and 9H add 2 each: 30. Penalty values are positive too.
    EXPECT_DOUBLE_EQ(tableBonusValue(t, 14), 2 + 2 + 16 + 4 + 2 + 2 + 2);
    EXPECT_DOUBLE_EQ(tablePenaltyValue(t, 7), 2 + 2 + 16 + 4 + 2 + 2 + 2);
    EXPECT_DOUBLE_EQ(tablePenaltyValue(t, 5), 16);
    EXPECT_DOUBLE_EQ(tableBonusValue(t, 5), 0);
    // The trick's own 2 points count even before a card is on the table.
    EXPECT_DOUBLE_EQ(tableBonusValue({}, 8), 2);
    EXPECT_DOUBLE_EQ(cardBonusValue(card("KH"), 14), 5 + 5 + 50);
    EXPECT_DOUBLE_EQ(cardPenaltyDumpValue(card("QH"), 7), 12 + 10 + 15);
}
