// The computer seats: chooseMove on the state's request, and the DOS Version's background
// worker (a real thread, a copied state, the answer back on the interface thread).

#include "engine_test_support.h"

#include "engine/computer_move.h"

#include "dravel/dravel_ai.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFutureWatcher>
#include <QtCore/QThread>

namespace dravel::test {
namespace {

struct Awaited {
    std::optional<GameCard> answer;
    QThread* deliveredOn = nullptr;
};

// Waits on the event loop (no sleeping) for the watcher to report.
Awaited await(QFuture<std::optional<GameCard>> future) {
    Awaited out;
    QFutureWatcher<std::optional<GameCard>> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, [&] {
        out.deliveredOn = QThread::currentThread();
        out.answer = watcher.result();
        loop.quit();
    });
    watcher.setFuture(future);
    loop.exec();
    return out;
}

GameState dealt(std::uint64_t seed, int round) {
    GameState game;
    Random random(seed);
    game.round = round;
    game.deal(random, 1);
    return game;
}

TEST(WorkerTest, AnswersLikeTheCoreOnAnotherThreadAndDeliversOnThisOne) {
    for (int round : {1, 5, 12}) {
        const GameState game = dealt(21, round);
        for (int seat = 2; seat <= 4; ++seat) {
            const Awaited got = await(chooseMoveOffThread(game, seat, AiDifficulty::classicDos));
            EXPECT_EQ(got.deliveredOn, QThread::currentThread());
            Random unused;
            EXPECT_EQ(got.answer, chooseMove(requestFor(game, seat, AiDifficulty::classicDos), unused));
        }
    }
}

TEST(WorkerTest, WorksOnItsOwnCopyOfTheState) {
    auto game = std::make_unique<GameState>(dealt(3, 3));
    const GameState before = *game;
    QFuture<std::optional<GameCard>> future = chooseMoveOffThread(*game, 2, AiDifficulty::classicDos);
    for (GameCard& c : game->cards) c.player = kTaken; // the caller's state changes at once
    game.reset();
    const Awaited got = await(future);
    ASSERT_TRUE(got.answer.has_value());
    EXPECT_EQ(got.answer->player, 2); // a card of seat 2's hand as it was handed over
    Random unused;
    EXPECT_EQ(got.answer, chooseMove(requestFor(before, 2, AiDifficulty::classicDos), unused));
}

class ComputerSeatTest : public EngineTest {};

TEST_F(ComputerSeatTest, EveryDifficultyPlaysChooseMoveOnTheStatesRequest) {
    GameSettings::instance().setTutorialMode(false);
    const std::unique_ptr<NeuralAI> network = loadNeuralModel();
    for (int d = 0; d < kDifficultyCount; ++d) {
        const auto difficulty = static_cast<AiDifficulty>(d);
        nlohmann::ordered_json saved = savedGame(9, 3, {});
        saved["difficulty"] = enumName(difficulty).toStdString();
        // A fresh deal: every card in a hand, seat 3 to lead round 9.
        for (auto& c : saved["cards"]) c["player"] = c["owner"] = (c["num"].get<int>() + c["type"].get<int>()) % 4 + 1;
        saved["roundScore"] = {0, 0, 0, 0};
        Storage::saveGameState(saved);
        auto g = makeGame(AiDifficulty::normal, true, 11);
        Random same(Random::derive(11, 2));
        const std::optional<GameCard> expected =
            chooseMove(requestFor(g->state(), 3, difficulty, network.get()), same);
        ASSERT_TRUE(expected.has_value());
        g->tick(); // move: seat 3 chooses
        while (g->isComputing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ASSERT_EQ(g->queue().pending().size(), 1u) << d;
        EXPECT_EQ(g->queue().pending().front(), QueueEvent::movePlayerCard(expected->id())) << d;
    }
}

TEST_F(ComputerSeatTest, NeuralWithoutAModelLogsAndPlaysHard) {
    const GameState game = dealt(8, 4);
    const std::unique_ptr<NeuralAI> network = loadNeuralModel(dir.path() + "/missing.json");
    EXPECT_FALSE(network->isLoaded());
    EXPECT_TRUE(logs->contains("NeuralAI: Model not found or invalid ("));
    Random a(1), b(1);
    for (int seat = 1; seat <= kSeats; ++seat)
        EXPECT_EQ(chooseMove(requestFor(game, seat, AiDifficulty::neural, network.get()), a),
                  chooseMove(requestFor(game, seat, AiDifficulty::hard), b))
            << seat;
}

TEST_F(ComputerSeatTest, NeuralWithAModelPlaysTheNetworksLegalChoice) {
    // One linear layer: every card's score is its bias; the 9 of spades scores highest.
    nlohmann::json model;
    std::vector<std::vector<double>> rows(NeuralAI::kInputs, std::vector<double>(32, 0.0));
    std::vector<double> bias(32, 0.0);
    bias[2] = 5.0; // 9 of spades
    model["weights"] = {rows};
    model["biases"] = {bias};
    QFile file(dir.path() + "/model.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // dump() writes 0.0 as "0.0", so every number stays a floating-point value.
    file.write(QByteArray::fromStdString(model.dump()));
    file.close();

    GameState game;
    for (GameCard& c : game.cards) c.player = kTaken;
    for (GameCard& c : game.cards) {
        if (c.sameCard(9, kSpades) || c.sameCard(14, kSpades)) c.player = c.owner = 2;
        if (c.sameCard(7, kClubs)) c.player = c.owner = 1;
    }
    game.player = 2;
    const std::unique_ptr<NeuralAI> network = loadNeuralModel(file.fileName());
    ASSERT_TRUE(network->isLoaded());
    EXPECT_TRUE(logs->contains("NeuralAI: Model loaded successfully"));
    Random unused;
    EXPECT_EQ(chooseMove(requestFor(game, 2, AiDifficulty::neural, network.get()), unused)->num, 9);
}

} // namespace
} // namespace dravel::test
