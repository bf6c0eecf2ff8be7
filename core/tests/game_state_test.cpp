/*
 * Plays tricks and whole games through the game state and checks its refusals, scores, turn order
 * and consistency check. Tests with exact scores start from knownDeal, whose fixed hands let the
 * results be worked out on paper. Others use playGames, which plays seeded random legal cards and
 * hands each state to a callback; midRound picks one such position, and the last test damages
 * copies of it. A refused play comes back in the outcome's error field, which the tests compare.
 */
#include "dravel/game_state.h"
#include "dravel/random.h"
#include "test_cards.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace dravel;

namespace {
// A deal with known hands: seat s holds cards 8(s-1)..8s-1 of the list below.
GameState knownDeal(int round, int leader) {
    GameState g;
    // Seats 1 and 2 share the spades and hearts, seats 3 and 4 the clubs and diamonds, so a spade
    // or heart lead finds seats 3 and 4 void and free to discard. Seat 2 outranks seat 1 in both
    // suits.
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
    // Seat 2 does hold this jack, so only the turn is wrong; the next line offers the same card
    // for seat 1, which has the turn but not the card.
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
    // Seats 3 and 4 hold no spade and may discard; a discard cannot win, so seat 2's ace takes the
    // trick.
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
        // Seat 2 wins each of these tricks with a spade four ranks above seat 1's, from 11 against
        // 7 to 14 against 10, and so keeps the lead while its spades run out.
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
    // Seat 2's king heads its own lead and costs it 16. Twelve cards are still in hands, but none
    // of them can score, so the round ends after five of eight tricks.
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
    // Seat 4 is followed by seat 1.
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
    // The winner and the points, -2 for each of the two jacks, are known when the fourth card
    // falls, before the score is entered.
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
    // Seat 1's spades are 7 to 10, four cards or one full trick, so settle must arrive at trick 2.
    // Index 8 below is the first card of seat 2's hand.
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

namespace {
// Plays whole games with random legal cards; `visit` sees the state after every card and at
// every round's end.
template <typename Visit> void playGames(int games, Visit visit) {
    // The generator is local and its seed fixed, so each call walks through the same games from
    // the start, and midRound finds the same position again.
    Random random(11);
    for (int g = 0; g < games; ++g) {
        GameState s;
        s.deal(random, random.nextInt(4) + 1);
        visit(s);
        while (true) {
            while (!s.roundClosed()) {
                const CardList legal = s.legalCards(s.player);
                // The list must not be empty: nextInt(0) gives 0, and the index would read past
                // the end.
                const GameCard c = legal[static_cast<std::size_t>(random.nextInt(static_cast<int>(legal.size())))];
                ASSERT_EQ(s.play(s.player, c.num, c.type).error, PlayError::none);
                visit(s);
            }
            s.finishRound();
            visit(s);
            if (s.gameOver()) break;
            s.startNextRound(random, s.nextLeader(true, random));
            visit(s);
        }
    }
}

// Round 3 after rounds 1 and 2, two tricks taken and seats 4 and 1 on the table.
GameState midRound() {
    GameState found;
    bool done = false;
    playGames(1, [&](const GameState& s) {
        // Trick 3 means 8 cards are taken; with 2 on the table, 22 of the 32 remain in hands.
        // Fault texts expected in the last test rest on these numbers.
        if (!done && s.round == 3 && s.trick == 3 && s.table().size() == 2) {
            found = s;
            done = true;
        }
    });
    return found;
}
} // namespace

TEST(GameState, EveryPositionReachedByPlayIsConsistent) {
    int positions = 0;
    playGames(3, [&](const GameState& s) {
        ++positions;
        ASSERT_EQ(s.inconsistency(), "") << "round " << s.round << " trick " << s.trick;
        // Read back from its cards alone, as a saved game is, it is still consistent.
        GameState copy = s;
        copy.settle();
        ASSERT_EQ(copy.inconsistency(), "");
        ASSERT_EQ(copy.trick, s.trick);
        ASSERT_EQ(copy.roundClosed(), s.roundClosed());
    });
    // A full round brings 32 cards plus a visit at its end; a bar of 30 per round, 1260 in all,
    // leaves room for rounds decided early.
    EXPECT_GT(positions, 3 * 14 * 30);
}

TEST(GameState, InconsistentPositionsAreRefusedWithTheirFault) {
    const GameState base = midRound();
    ASSERT_EQ(base.round, 3);
    ASSERT_EQ(base.inconsistency(), "");
    // Both helpers return a reference into the state, so a change made through them damages it.
    // With no matching card they throw, and the test fails.
    auto cardAt = [](GameState& s, int holder) -> GameCard& {
        for (GameCard& c : s.cards)
            if (c.player == holder) return c;
        throw std::logic_error("no such card");
    };
    auto tableCard = [](GameState& s, int order) -> GameCard& {
        for (GameCard& c : s.cards)
            if (c.player == kOnTable && c.order == order) return c;
        throw std::logic_error("no such card");
    };
    const int next = base.player;
    // Each entry breaks one thing, so the fault can be tied to it. Round 3 is a penalty round: a
    // score of 2 has the wrong sign, while taking 2 off a score keeps a possible sign and shows up
    // in the sum instead.
    const struct {
        const char* what;
        std::function<void(GameState&)> damage;
        std::string fault; // the start of the reason
    } cases[] = {
        {"a card named twice: the soft-locking save",
         [&](GameState& s) {
             GameCard& victim = cardAt(s, kTaken);
             const GameCard& copy = cardAt(s, next);
             // The copy takes over `player` too, so the seat to move holds one card twice and a
             // taken card is gone.
             victim = copy;
         },
         "the card "},
        {"a card outside the deck", [&](GameState& s) { cardAt(s, next).num = 15; }, "unknown card"},
        {"a card moved to another hand",
         [&](GameState& s) {
             GameCard& c = cardAt(s, next);
             // Both fields change together, so the card agrees with itself and the fault is
             // reported for a seat; the next case changes `owner` alone, and the fault names the
             // card.
             c.player = c.owner = next % 4 + 1;
         },
         "seat "},
        {"a card in a hand it was not dealt to", [&](GameState& s) { cardAt(s, next).owner = next % 4 + 1; },
         "card "},
        {"a card in no place", [&](GameState& s) { cardAt(s, kTaken).player = 0; }, "card "},
        {"an extra card taken from a hand",
         [&](GameState& s) { cardAt(s, next).player = kTaken; }, "9 cards taken"},
        {"a gap in the trick's order", [&](GameState& s) { tableCard(s, 2).order = 3; }, "the cards on the table"},
        {"the wrong seat to move", [&](GameState& s) { s.player = s.player % 4 + 1; }, "seat "},
        {"the trick count", [&](GameState& s) { s.trick = 1; }, "trick 1 while 8"},
        {"a round score with the wrong sign", [&](GameState& s) { s.roundScore[0] = 2; }, "seat 1 has 2 points"},
        {"round scores the cards do not account for",
         [&](GameState& s) { s.roundScore[0] -= 2; }, "the scores of round 3 add up to"},
        {"a finished round missing", [&](GameState& s) { s.history.pop_back(); }, "1 finished rounds recorded"},
        {"a finished round with the wrong total",
         [&](GameState& s) { s.history[0].scores[0] -= 2; }, "the scores of round 1 add up to"},
        {"a finished round with three scores",
         [&](GameState& s) { s.history[1].scores.pop_back(); }, "finished round 2 has 3 scores"},
        {"finished rounds out of order",
         [&](GameState& s) { std::swap(s.history[0], s.history[1]); }, "finished round 1 is recorded as round 2"},
    };
    for (const auto& c : cases) {
        GameState s = base;
        c.damage(s);
        const std::string fault = s.inconsistency();
        // rfind at position 0 is a starts-with test. Undetected damage gives an empty string, for
        // which it returns npos, so that fails as well.
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << c.what << ": " << fault;
    }
}
