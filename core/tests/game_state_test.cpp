#include "dravel/game_state.h"
#include "dravel/random.h"
#include "test_cards.h"

#include <gtest/gtest.h>

using namespace dravel;

namespace {
// A deal with known hands: seat s holds cards 8(s-1)..8s-1 of the list below.
GameState knownDeal(int round, int leader) {
    GameState g;
    const char* hands[4] = {"7S 8S 9S 10S 7H 8H 9H 10H", "JS QS KS AS JH QH KH AH",
                            "7C 8C 9C 10C 7D 8D 9D 10D", "JC QC KC AC JD QD KD AD"};
    int i = 0;
    for (int s = 1; s <= 4; ++s)
        for (const GameCard& c : test::cards(hands[s - 1], s)) g.cards[i++] = c;
    g.round = round;
    g.resetRound(leader);
    return g;
}
} // namespace

TEST(GameState, RefusesOutOfTurnMissingAndIllegalCards) {
    GameState g = knownDeal(1, 1);
    EXPECT_EQ(g.play(2, 11, kSpades).error, PlayError::notYourTurn);
    EXPECT_EQ(g.play(1, 11, kSpades).error, PlayError::notInHand);
    EXPECT_EQ(g.play(1, 20, kSpades).error, PlayError::notInHand);
    EXPECT_EQ(g.play(1, 7, kSpades).error, PlayError::none);
    EXPECT_EQ(g.play(2, 11, kHearts).error, PlayError::illegalCard); // must follow spades
    EXPECT_EQ(g.player, 2);
}

TEST(GameState, TrickIsScoredTakenAndWinnerLeads) {
    GameState g = knownDeal(2, 1);
    EXPECT_EQ(g.play(1, 7, kSpades).error, PlayError::none);
    EXPECT_EQ(g.play(2, 14, kSpades).error, PlayError::none);
    EXPECT_EQ(g.play(3, 7, kDiamonds).error, PlayError::none);
    const PlayOutcome last = g.play(4, 11, kDiamonds);
    ASSERT_TRUE(last.trickComplete);
    EXPECT_EQ(last.winner, 2);
    EXPECT_EQ(last.points, 0); // no heart in it
    EXPECT_EQ(g.player, 2);
    EXPECT_EQ(g.trick, 2);
    EXPECT_EQ(g.played.size(), 4u);
    EXPECT_TRUE(g.table().empty());
    // Round 2: seat 2 holds hearts and spades, so it may not lead a heart.
    EXPECT_EQ(g.play(2, 14, kHearts).error, PlayError::illegalCard);
}

TEST(GameState, DecidedRoundRefusesFurtherPlay) {
    GameState g = knownDeal(5, 2); // seat 2 leads; the King of Hearts is in seat 2's hand
    // Seat 2 must not lead hearts while holding spades; lead spades until void.
    for (int num : {11, 12, 13, 14}) {
        ASSERT_EQ(g.play(2, num, kSpades).error, PlayError::none);
        const int seat1 = num - 4; // 7..10 of spades
        ASSERT_EQ(g.play(3, num - 4, kClubs).error, PlayError::none);
        ASSERT_EQ(g.play(4, num, kClubs).error, PlayError::none);
        ASSERT_EQ(g.play(1, seat1, kSpades).error, PlayError::none);
        ASSERT_EQ(g.player, 2);
    }
    // Only hearts left: the King of Hearts may be led now.
    ASSERT_EQ(g.play(2, 13, kHearts).error, PlayError::none);
    ASSERT_EQ(g.play(3, 7, kDiamonds).error, PlayError::none);
    ASSERT_EQ(g.play(4, 11, kDiamonds).error, PlayError::none);
    const PlayOutcome out = g.play(1, 7, kHearts);
    EXPECT_EQ(out.points, -16);
    EXPECT_TRUE(g.roundOver());
    EXPECT_EQ(g.play(2, 14, kHearts).error, PlayError::roundOver);
    const RoundResult& r = g.finishRound();
    EXPECT_EQ(r.round, 5);
    EXPECT_EQ(r.scores, (std::vector<int>{0, -16, 0, 0}));
}

TEST(GameState, LeadersRotateOrAreRandom) {
    GameState g;
    Random random(3);
    g.firstPlayer = 4;
    EXPECT_EQ(g.nextLeader(true, random), 1);
    g.firstPlayer = 1;
    EXPECT_EQ(g.nextLeader(true, random), 2);
    for (int i = 0; i < 50; ++i) {
        const int l = g.nextLeader(false, random);
        EXPECT_GE(l, 1);
        EXPECT_LE(l, 4);
    }
}

TEST(GameState, AHeldTrickStaysOnTheTableUntilCollected) {
    GameState g = knownDeal(3, 1); // boys: two in this trick
    g.holdTricks = true;
    ASSERT_EQ(g.play(1, CardId{7, kSpades}).error, PlayError::none);
    ASSERT_EQ(g.play(2, CardId{kJack, kSpades}).error, PlayError::none);
    ASSERT_EQ(g.play(3, CardId{7, kDiamonds}).error, PlayError::none);
    const PlayOutcome last = g.play(4, CardId{11, kDiamonds});
    ASSERT_TRUE(last.trickComplete);
    EXPECT_EQ(last.winner, 2);
    EXPECT_EQ(last.points, -4);
    // Shown, not yet taken: four cards on the table, nothing scored, no one may play.
    EXPECT_TRUE(g.trickOnTable());
    EXPECT_EQ(g.table().size(), 4u);
    EXPECT_EQ(g.roundScore, (std::array<int, 4>{}));
    EXPECT_EQ(g.play(4, CardId{12, kDiamonds}).error, PlayError::trickOnTable);

    const PlayOutcome taken = g.collectTrick();
    EXPECT_EQ(taken.winner, 2);
    EXPECT_TRUE(g.table().empty());
    EXPECT_EQ(g.roundScore, (std::array<int, 4>{0, -4, 0, 0}));
    EXPECT_EQ(g.player, 2);
    EXPECT_EQ(g.trick, 2);
    EXPECT_EQ(g.played.size(), 4u);
    EXPECT_EQ(g.collectTrick().error, PlayError::roundOver); // nothing held any more
}

TEST(GameState, SettleWorksOutTheTrickAndTheMemoryFromTheCards) {
    GameState g = knownDeal(1, 1);
    for (GameCard& c : g.cards)
        if (c.owner == 1 && c.type == kSpades) c.player = kTaken; // a trick and a card of another
    g.cards[8].player = kOnTable;                                 // JS led to the next one
    g.cards[8].order = 1;
    g.settle();
    EXPECT_EQ(g.trick, 2);
    EXPECT_EQ(g.played.size(), 4u);
    EXPECT_EQ(g.table().size(), 1u);
    EXPECT_FALSE(g.roundClosed());
}
