/*
 * Checks the card rules on hands written as short text: which cards may be played, why a card is
 * refused, who wins a trick, how many tricks remain and how a deal is spread over the seats. The
 * legal-card table and the refusal table look at the same rule from two sides, so a change to that
 * rule usually touches both. The deal and random tests use fixed seeds, which makes their results
 * repeatable.
 */
#include "dravel/random.h"
#include "dravel/rules.h"
#include "test_cards.h"

#include <gtest/gtest.h>

using namespace dravel;
using test::cards;
using test::names;

// A ledSuit of 0 means the seat is leading. The expected cards are compared as text, so their
// order counts as well.
struct LegalCase {
    int round;
    const char* hand;
    int ledSuit;
    const char* legal;
};

class PassingCards : public ::testing::TestWithParam<LegalCase> {};

TEST_P(PassingCards, MatchesTheRule) {
    const LegalCase& c = GetParam();
    EXPECT_EQ(names(DravelRules::legalCards(cards(c.hand), c.round, c.ledSuit)), c.legal);
}

// In rounds 2, 5 and 14 a heart may not be led while another suit is held: "7H 8C AH" leaves 8C,
// but "7H 9H AH" stays whole, since otherwise no card could be played.
INSTANTIATE_TEST_SUITE_P(
    Rules, PassingCards,
    ::testing::Values(
        // Leading in a heart round: only the number of suits counts.
        LegalCase{2, "7H 9H AH", 0, "7H 9H AH"},
        LegalCase{2, "7H 8C AH", 0, "8C"},
        LegalCase{14, "KH 8C 9D", 0, "8C 9D"},
        // Rounds without the lead restriction may lead a heart.
        LegalCase{1, "7H 8C", 0, "7H 8C"}, LegalCase{3, "7H 8C", 0, "7H 8C"},
        LegalCase{4, "7H 8C", 0, "7H 8C"}, LegalCase{6, "7H 8C", 0, "7H 8C"},
        LegalCase{8, "7H 8C", 0, "7H 8C"}, LegalCase{10, "7H 8C", 0, "7H 8C"},
        LegalCase{11, "7H 8C", 0, "7H 8C"}, LegalCase{13, "7H 8C", 0, "7H 8C"},
        // Following suit keeps hand order.
        LegalCase{1, "AS 8C 7S", kSpades, "AS 7S"},
        // Round 5 and 12: a void seat must throw the King of Hearts.
        LegalCase{5, "7C KH 9D", kSpades, "KH"},
        LegalCase{5, "7C KH 9S", kSpades, "9S"},
        LegalCase{12, "KH 7H 8C", kHearts, "KH 7H"},
        LegalCase{5, "7C 8H 9D", kSpades, "7C 8H 9D"},
        LegalCase{5, "KH 8C", 0, "8C"},
        // Other rounds: a void seat plays anything.
        LegalCase{7, "7C KH 9D", kSpades, "7C KH 9D"},
        LegalCase{1, "", 0, ""}));

// Following suit is judged before the King of Hearts rule. In round 12, AS KH 8C on a spade lead
// refuses KH for followSuit, although a seat without spades would have to throw it.
TEST(Rules, RefusalSaysWhichPartOfTheRuleRefusedTheCard) {
    const struct {
        int round;
        const char* hand;
        int ledSuit;
        const char* card;
        Refusal why;
    } cases[] = {
        {2, "7H 8C", 0, "7H", Refusal::heartLead},
        {2, "7H 8C", 0, "8C", Refusal::none},
        {1, "AS 8C", kSpades, "8C", Refusal::followSuit},
        {12, "AS KH 8C", kSpades, "KH", Refusal::followSuit}, // holding the suit comes first
        {5, "KH 8C", kSpades, "8C", Refusal::kingOfHearts},
        {5, "KH 8C", kSpades, "KH", Refusal::none},
        {7, "KH 8C", kSpades, "8C", Refusal::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DravelRules::refusal(cards(c.hand), c.round, c.ledSuit, test::card(c.card)), c.why)
            << c.round << " " << c.hand << " " << c.card;
}

TEST(Rules, SuitCountAndKingOfHearts) {
    EXPECT_EQ(DravelRules::suitCount(cards("")), 0);
    EXPECT_EQ(DravelRules::suitCount(cards("7H 8H AS")), 2);
    EXPECT_TRUE(DravelRules::hasKingOfHearts(cards("7S KH")));
    EXPECT_FALSE(DravelRules::hasKingOfHearts(cards("KS QH")));
}

// Eight cards in hands make 8 / 4 = 2 tricks; counting the four on the table would give 3. With
// three left in hands the division gives 0, where adding the table cards would wrongly give 1 or
// more.
TEST(Rules, RemainingTricksCountsOnlyCardsInHands) {
    auto deck = fullDeck();
    for (auto& c : deck) c.player = kTaken;
    for (int i = 0; i < 8; ++i) deck[i].player = i % 4 + 1;
    for (int i = 8; i < 12; ++i) deck[i].player = kOnTable;
    EXPECT_EQ(DravelRules::remainingTricks(deck), 2);
    for (int i = 3; i < 8; ++i) deck[i].player = kTaken;
    EXPECT_EQ(DravelRules::remainingTricks(deck), 0); // 3 in hands, 1 on the table
}

// Seat 2 leads, so the cards belong to seats 2, 3, 4 and 1. Both aces rank above the 8 but are not
// clubs, so seat 4 wins.
TEST(Rules, TrickWinnerIsHighestOfTheLedSuit) {
    // Led 7C, then AS, 8C, AH: the 8 of clubs wins.
    const CardList t = test::trick("7C AS 8C AH", 2);
    EXPECT_EQ(DravelRules::ledSuit(t), kClubs);
    EXPECT_EQ(DravelRules::trickWinner(t), 4);
    EXPECT_EQ(DravelRules::currentWinnerNum(t), 8);
    // Unsorted input gives the same answer: the led card is the one with order 1.
    CardList reversed;
    // Testing before the decrement lets the unsigned index reach 0 without wrapping round inside
    // the loop.
    for (std::size_t i = t.size(); i-- > 0;) reversed.push_back(t[i]);
    EXPECT_EQ(DravelRules::trickWinner(reversed), 4);
    EXPECT_EQ(DravelRules::tableCards(reversed)[0], t[0]);
    // With no cards the winner is 0, which is no seat.
    EXPECT_EQ(DravelRules::trickWinner(CardList{}), 0);
}

TEST(Rules, DealGivesEightCardsPerSeatInRuns) {
    auto deck = fullDeck();
    // A value other than the default shows whether dealing touches order.
    for (auto& c : deck) c.order = 3;
    Random random(42);
    dealCards(deck, random);
    for (int i = 0; i < kDeckSize; ++i) {
        EXPECT_EQ(deck[i].player, i / 8 + 1);
        EXPECT_EQ(deck[i].owner, i / 8 + 1);
        EXPECT_EQ(deck[i].order, 3); // left as it was
    }
    // The same seed must put the same card at each position, not just give equal hands.
    auto again = fullDeck();
    Random same(42);
    dealCards(again, same);
    for (int i = 0; i < kDeckSize; ++i) EXPECT_TRUE(deck[i].sameCard(again[i]));
}

// Rounds run from 1 to 14; 0 and 15 test the values just outside.
TEST(Rules, RoundKeysAreEmptyOutsideTheGame) {
    EXPECT_EQ(roundTitleKey(1), "gameNoTricks");
    EXPECT_EQ(roundRuleKey(14), "ruleEverything");
    EXPECT_EQ(roundTitleKey(0), "");
    EXPECT_EQ(roundRuleKey(15), "");
}

TEST(Random, IsUniformEnoughAndReproducible) {
    Random r(7);
    int counts[4] = {};
    // Each result is used as an index, so nextInt(4) must stay within 0 to 3. The expected count
    // is 40000 / 4 = 10000, with a standard deviation of about 87, so a margin of 400 is wide.
    for (int i = 0; i < 40000; ++i) ++counts[r.nextInt(4)];
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
    Random a(99), b(99);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.nextU64(), b.nextU64());
    for (int i = 0; i < 1000; ++i) {
        const double d = r.nextDouble();
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
}
