// The DOS Version's background worker: a real thread, copied input, the answer back on the
// interface thread, failures as failed futures.

#include "engine_test_support.h"

#include "engine/ai_worker.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFutureWatcher>
#include <QtCore/QThread>

namespace dravel::test {
namespace {

struct Awaited {
    std::optional<CardId> answer;
    std::string failure;
    QThread* deliveredOn = nullptr;
};

// Waits on the event loop (no sleeping) for the watcher to report.
Awaited await(QFuture<std::optional<CardId>> future) {
    Awaited out;
    QFutureWatcher<std::optional<CardId>> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, [&] {
        out.deliveredOn = QThread::currentThread();
        try {
            out.answer = watcher.result();
        } catch (...) {
            out.failure = describeFailure(std::current_exception());
        }
        loop.quit();
    });
    watcher.setFuture(future);
    loop.exec();
    return out;
}

TEST(WorkerTest, AnswersLikeTheCoreOnAnotherThreadAndDeliversOnThisOne) {
    Random random(21);
    std::array<GameCard, kDeckSize> cards = fullDeck();
    dealCards(cards, random);
    for (int round : {1, 5, 12}) {
        for (int seat = 2; seat <= 4; ++seat) {
            const Awaited got =
                await(computeAiMoveOffThread(cards, AiDifficulty::classicDos, seat, round));
            EXPECT_EQ(got.deliveredOn, QThread::currentThread());
            ASSERT_TRUE(got.answer.has_value());
            const std::optional<CardId> expected =
                computeAiMove(cards, AiDifficulty::classicDos, seat, round);
            EXPECT_EQ(got.answer->num, expected->num);
            EXPECT_EQ(got.answer->type, expected->type);
        }
    }
}

TEST(WorkerTest, WorksOnItsOwnCopyOfTheInput) {
    Random random(3);
    std::array<GameCard, kDeckSize> cards = fullDeck();
    dealCards(cards, random);
    WorkerCardMaps maps = toWorkerMaps(cards);
    QFuture<std::optional<CardId>> future =
        computeAiMoveOffThread(maps, AiDifficulty::classicDos, 2, 3);
    maps.clear(); // the task owns its own copy
    cards[8].player = kTaken;
    const Awaited got = await(future);
    ASSERT_TRUE(got.answer.has_value());
    // The answer is a card of seat 2's hand as it was handed over.
    std::array<GameCard, kDeckSize> original = fullDeck();
    Random again(3);
    dealCards(original, again);
    bool inHand = false;
    for (const GameCard& c : original) inHand |= c.player == 2 && c.sameCard(got.answer->num, got.answer->type);
    EXPECT_TRUE(inHand);
}

TEST(WorkerTest, AnErrorInsideTheTaskFailsTheFuture) {
    WorkerCardMaps maps = toWorkerMaps(fullDeck());
    maps[3].erase("type");
    const Awaited got = await(computeAiMoveOffThread(maps, AiDifficulty::classicDos, 2, 1));
    EXPECT_FALSE(got.answer.has_value());
    EXPECT_NE(got.failure.find("type"), std::string::npos) << got.failure;
}

} // namespace
} // namespace dravel::test
