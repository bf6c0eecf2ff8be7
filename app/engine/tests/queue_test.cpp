// The typed event and the serial action queue.

#include "engine_test_support.h"

#include "engine/queue.h"

namespace dravel::test {
namespace {

TEST(EventTest, HandlersRunSynchronouslyInSubscriptionOrder) {
    Event<int> event;
    std::vector<std::string> calls;
    event.subscribe([&](int v) { calls.push_back("a" + std::to_string(v)); });
    const int b = event.subscribe([&](int v) { calls.push_back("b" + std::to_string(v)); });
    event.subscribe([&](int v) { calls.push_back("c" + std::to_string(v)); });
    event.broadcast(1);
    event.unsubscribe(b);
    event.broadcast(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2"}));
}

TEST(QueueEventTest, TextForm) {
    EXPECT_EQ(QueueEvent::movePlayerCard(4, 13).toString(), "[movePlayerCard, 0, 4, 13]");
    EXPECT_EQ(QueueEvent::removeCardsFromTable(3).toString(), "[removeCardsFromTable, 3, 0, 0]");
    EXPECT_EQ(QueueEvent::move().toString(), "[move, 0, 0, 0]");
}

class QueueTest : public EngineTest {
protected:
    Event<QueueEvent> event;
    Queue queue{event};
    std::vector<QueueEvent> handed;
};

TEST_F(QueueTest, OneActionPerProcessAndNoneWhileBusy) {
    event.subscribe([&](const QueueEvent& e) { handed.push_back(e); });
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

TEST_F(QueueTest, ADelayKeepsTheQueueBusyForExactlyOneTurnPause) {
    // The real handler: the game flow's, on a table with no game started.
    DeckModel deck(Random(1));
    AI ai(deck);
    Gameplay flow(ai, deck, queue, {}, Random(1));
    GameSettings::instance().setAnimationSpeed(AnimationSpeed::fast);

    queue.add(QueueEvent::delay());
    queue.add(QueueEvent::setPlayer(3));
    queue.process();
    EXPECT_FALSE(queue.isIdle());
    clock->clock().advance(199);
    queue.process(); // still waiting: the second action stays queued
    EXPECT_EQ(queue.pending().size(), 1u);
    clock->clock().advance(1);
    EXPECT_FALSE(queue.busy());
    queue.process();
    EXPECT_EQ(flow.player, 3);
    EXPECT_TRUE(queue.isIdle());
}

} // namespace
} // namespace dravel::test
