// The local game as a session: the deal, the human's card (locked, checked, followed up one turn
// pause later), and what the legality check says.

#include "engine_test_support.h"

namespace dravel::test {
namespace {

using LocalGameTest = SessionTest;

TEST_F(LocalGameTest, ANewGameDealsRunsOfEightInMasterListOrder) {
    auto g = makeGame(AiDifficulty::normal, false, 5, &recorder);
    for (std::size_t i = 0; i < kDeckSize; ++i) {
        EXPECT_EQ(g->cards()[i].player, static_cast<int>(i / 8) + 1);
        EXPECT_EQ(g->cards()[i].owner, g->cards()[i].player);
    }
    EXPECT_EQ(recorder.dealt, 1);
    EXPECT_TRUE(g->inputLocked());
    EXPECT_EQ(g->round(), 1);
    EXPECT_EQ(g->state().firstPlayer, g->state().player);
}

TEST_F(LocalGameTest, TheHumansCardIsCheckedLockedAndFollowedUpAfterOneTurnPause) {
    // Round 2: no heart may be led while holding another suit.
    auto g = resume(savedGame(2, 1, {{14, kHearts, 1, 1, 0}, {7, kClubs, 1, 1, 0},
                                     {8, kSpades, 2, 2, 0}, {9, kSpades, 3, 3, 0},
                                     {10, kSpades, 4, 4, 0}, {11, kSpades, 2, 2, 0},
                                     {12, kSpades, 3, 3, 0}, {13, kSpades, 4, 4, 0}}));
    EXPECT_EQ(g->play(CardId{7, kClubs}), GameSession::PlayResult::ignored); // still locked
    g->tick(); // the human's turn
    ASSERT_FALSE(g->inputLocked());
    EXPECT_EQ(g->play(CardId{8, kSpades}), GameSession::PlayResult::ignored); // not in hand
    EXPECT_EQ(g->play(CardId{14, kHearts}), GameSession::PlayResult::refused);
    EXPECT_EQ(recorder.lines.back(), "@0 refused 14_4");
    EXPECT_FALSE(g->inputLocked());

    EXPECT_EQ(g->play(CardId{7, kClubs}), GameSession::PlayResult::played);
    EXPECT_TRUE(g->inputLocked());
    EXPECT_EQ(g->state().table().size(), 1u);
    EXPECT_EQ(recorder.lines.back(), "@0 played 7_2 by 1 (human)");
    EXPECT_EQ(g->play(CardId{14, kHearts}), GameSession::PlayResult::ignored); // no second card

    clock->clock().advance(GameSettings::instance().turnPause() - 1);
    EXPECT_TRUE(g->queue().isIdle());
    clock->clock().advance(1);
    EXPECT_FALSE(g->queue().isIdle()); // the next seat's turn is on its way
}

TEST_F(LocalGameTest, TheLegalityCheckFollowsTheLedSuit) {
    auto g = resume(savedGame(1, 1, {{9, kSpades, kOnTable, 4, 1}, {10, kSpades, 1, 1, 0},
                                     {11, kClubs, 1, 1, 0}, {12, kClubs, 2, 2, 0},
                                     {7, kDiamonds, 2, 2, 0}, {13, kClubs, 3, 3, 0},
                                     {8, kDiamonds, 3, 3, 0}, {14, kClubs, 4, 4, 0}}));
    EXPECT_TRUE(g->isLegal(CardId{10, kSpades}));
    EXPECT_FALSE(g->isLegal(CardId{11, kClubs})); // must follow spades
    EXPECT_FALSE(g->isLegal(CardId{12, kClubs})); // not the human's
}

} // namespace
} // namespace dravel::test
