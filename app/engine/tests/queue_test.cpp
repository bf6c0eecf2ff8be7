// The serial action queue.

#include "engine_test_support.h"

#include "engine/queue.h"

namespace dravel::test {
namespace {

TEST(QueueEventTest, TextForm) {
    EXPECT_EQ(QueueEvent::movePlayerCard(CardId{13, kHearts}).toString(), "[movePlayerCard, 0, 4, 13]");
    EXPECT_EQ(QueueEvent::removeCardsFromTable(3).toString(), "[removeCardsFromTable, 3, 0, 0]");
    EXPECT_EQ(QueueEvent::move().toString(), "[move, 0, 0, 0]");
}

TEST(QueueTest, OneActionPerProcessAndNoneWhileBusy) {
    Queue queue;
    std::vector<QueueEvent> handed;
    QObject::connect(&queue, &Queue::actionReady, [&](const QueueEvent& e) { handed.push_back(e); });
    queue.process(); // empty: nothing happens
    EXPECT_TRUE(queue.isIdle());
    EXPECT_FALSE(queue.busy());

    queue.add(QueueEvent::setPlayer(2));
    queue.add(QueueEvent::delay());
    queue.add(QueueEvent::move());
    queue.process();
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_TRUE(queue.busy());
    queue.process(); // the handler has not finished
    queue.process();
    EXPECT_EQ(handed.size(), 1u);

    queue.done();
    queue.process();
    queue.done();
    queue.process();
    EXPECT_EQ(handed, (std::vector<QueueEvent>{QueueEvent::setPlayer(2), QueueEvent::delay(),
                                               QueueEvent::move()}));
    EXPECT_FALSE(queue.isIdle()); // the last one is still running
    queue.done();
    EXPECT_TRUE(queue.isIdle());
}

class QueueInGameTest : public EngineTest {};

TEST_F(QueueInGameTest, APauseKeepsTheQueueBusyForExactlyOneTurnPause) {
    GameSettings::instance().setAnimationSpeed(AnimationSpeed::fast);
    GameSettings::instance().setTutorialMode(false);
    // Seat 2 to play: its card, then a pause, then the layout and the next turn.
    Storage::saveGameState(savedGame(1, 2, {{7, kClubs, 1, 1, 0}, {8, kClubs, 2, 2, 0},
                                            {9, kClubs, 3, 3, 0}, {10, kClubs, 4, 4, 0}}));
    auto g = makeGame(AiDifficulty::normal, true);
    g->tick(); // move: seat 2 chooses at once
    g->tick(); // its card goes to the table
    ASSERT_EQ(g->state().table().size(), 1u);
    g->tick(); // the pause begins
    EXPECT_FALSE(g->queue().isIdle());
    const std::size_t waiting = g->queue().pending().size();
    clock->clock().advance(199);
    g->tick(); // still waiting: nothing else is handed out
    EXPECT_EQ(g->queue().pending().size(), waiting);
    clock->clock().advance(1);
    EXPECT_FALSE(g->queue().busy());
    g->tick();
    EXPECT_EQ(g->queue().pending().size(), waiting - 1);
}

} // namespace
} // namespace dravel::test
