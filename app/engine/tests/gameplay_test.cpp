// The flow of a local game, step by step, on positions laid out through the saved game.

#include "engine_test_support.h"

namespace dravel::test {
namespace {

class GameplayTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        GameSettings::instance().setTutorialMode(false);
    }
    // Restores `saved` into a new local game (the way the table resumes one).
    std::unique_ptr<LocalGame> resume(const nlohmann::ordered_json& saved,
                                      Gameplay::Callbacks cb = {}) {
        Storage::saveGameState(saved);
        return makeGame(AiDifficulty::normal, true, 9, std::move(cb));
    }
    HeadlessDriver driver(LocalGame& game, HeadlessDriver::HumanChooser choose = firstLegal) {
        return HeadlessDriver(game, clock->clock(), std::move(choose));
    }
    static std::vector<QueueEvent> pending(const LocalGame& g) {
        return {g.queue.pending().begin(), g.queue.pending().end()};
    }
};

TEST_F(GameplayTest, TheTrickWinnerLeadsNextAndOnlyAComputerWinnerGetsAPause) {
    // Seat 3 led the 8 of clubs, seat 4 and the human followed; seat 2 must play its ace.
    auto g = resume(savedGame(1, 2,
                              {{8, kClubs, kOnTable, 3, 1}, {7, kClubs, kOnTable, 4, 2},
                               {9, kClubs, kOnTable, 1, 3}, {14, kClubs, 2, 2, 0},
                               {8, kHearts, 2, 2, 0}, {7, kHearts, 1, 1, 0},
                               {9, kHearts, 3, 3, 0}, {10, kHearts, 4, 4, 0}}));
    EXPECT_EQ(pending(*g), std::vector<QueueEvent>{QueueEvent::move()});
    g->tick(); // seat 2 chooses at once
    EXPECT_EQ(pending(*g), std::vector<QueueEvent>{QueueEvent::movePlayerCard(kClubs, 14)});
    g->tick();
    EXPECT_EQ(pending(*g), (std::vector<QueueEvent>{
                               QueueEvent::delay(), QueueEvent::positionCards(),
                               QueueEvent::setPlayer(2), QueueEvent::removeCardsFromTable(2),
                               QueueEvent::delay(), QueueEvent::move()}));
    auto d = driver(*g);
    d.run([&] { return g->deck.getCardsTable().size() == 1; });
    EXPECT_EQ(g->game->player, 2);
    EXPECT_EQ(g->game->roundScore, (std::array<int, 4>{0, -2, 0, 0}));
    const CardList table = g->deck.getCardsTable();
    EXPECT_TRUE(table[0].sameCard(8, kHearts));
    EXPECT_EQ(table[0].order, 1);
}

TEST_F(GameplayTest, AHumanWinnerGetsNoPauseAfterTheTrick) {
    auto g = resume(savedGame(8, 1,
                              {{8, kClubs, kOnTable, 2, 1}, {7, kClubs, kOnTable, 3, 2},
                               {9, kClubs, kOnTable, 4, 3}, {14, kClubs, 1, 1, 0},
                               {8, kHearts, 1, 1, 0}, {7, kHearts, 2, 2, 0},
                               {9, kHearts, 3, 3, 0}, {10, kHearts, 4, 4, 0}}));
    g->tick(); // move: the human's turn
    EXPECT_FALSE(g->deck.inputLocked());
    ASSERT_EQ(g->deck.playUserCard(14, kClubs), DeckModel::PlayResult::played);
    clock->clock().advance(GameSettings::instance().turnPause());
    EXPECT_EQ(pending(*g), (std::vector<QueueEvent>{QueueEvent::setPlayer(1),
                                                    QueueEvent::removeCardsFromTable(1),
                                                    QueueEvent::move()}));
}

TEST_F(GameplayTest, NoHeartsEndsNineHundredMillisecondsAfterTheLastHeartIsTaken) {
    // The fifth trick: the 7 of hearts, in the human's hand, is the last heart in any hand.
    std::optional<GameSummary> stats;
    Gameplay::Callbacks cb;
    cb.onRoundStats = [&](const GameSummary& s) { stats = s; };
    auto g = resume(savedGame(2, 2,
                              {{7, kClubs, 2, 2, 0},  {8, kClubs, 2, 2, 0},  {9, kClubs, 2, 2, 0},
                               {10, kClubs, 2, 2, 0}, {11, kClubs, 3, 3, 0}, {12, kClubs, 3, 3, 0},
                               {13, kClubs, 3, 3, 0}, {14, kClubs, 3, 3, 0}, {7, kSpades, 4, 4, 0},
                               {8, kSpades, 4, 4, 0}, {9, kSpades, 4, 4, 0}, {10, kSpades, 4, 4, 0},
                               {7, kHearts, 1, 1, 0}, {11, kSpades, 1, 1, 0},
                               {12, kSpades, 1, 1, 0}, {13, kSpades, 1, 1, 0}}),
                    cb);
    auto d = driver(*g, [](const CardList& legal) {
        for (const GameCard& c : legal)
            if (c.isHeart()) return c;
        return legal.front();
    });
    d.run([&] { return isRoundOver(2, g->deck.cards()); });
    // Up to the move action that finds the round over.
    d.run([&] {
        return !g->queue.busy() && g->queue.pending().size() == 1 &&
               g->queue.pending().front() == QueueEvent::move();
    });
    g->tick();
    clock->clock().advance(kRoundEndPauseMs - 1);
    EXPECT_FALSE(stats.has_value());
    clock->clock().advance(1);
    ASSERT_TRUE(stats.has_value());
    EXPECT_TRUE(g->game->awaitingContinue);
    EXPECT_EQ(g->deck.activePlayer(), 0);
    EXPECT_EQ(AI(g->deck).getCards().size(), 12u); // three tricks never played
    ASSERT_EQ(stats->rounds.size(), 1u);
    EXPECT_EQ(stats->rounds[0].round, 2);
    EXPECT_FALSE(stats->isFinal);
    int sum = 0;
    for (int v : stats->rounds[0].scores) sum += v;
    EXPECT_EQ(sum, -2); // the one heart of the trick
    EXPECT_TRUE(g->queue.isIdle());
}

TEST_F(GameplayTest, RotatingFirstDealerPassesTheLeadOnEachRound) {
    GameSettings::instance().setFirstDealer(FirstDealer::rotate);
    // Round 1 was led by seat 4 and has ended; its statistics are shown.
    nlohmann::ordered_json saved = savedGame(1, 4, {});
    saved["firstPlayer"] = 4;
    saved["awaitingContinue"] = true;
    saved["roundScore"] = {-4, -2, -6, -4};
    auto g = resume(saved);
    g->game->startNextRound();
    EXPECT_EQ(g->game->round, 2);
    EXPECT_EQ(g->game->firstPlayer, 1);
    EXPECT_EQ(g->game->player, 1);
    EXPECT_EQ(g->game->gameScore, (std::array<int, 4>{-4, -2, -6, -4}));
    EXPECT_EQ(g->game->roundScore, (std::array<int, 4>{}));
    auto d = driver(*g);
    d.run([&] { return g->game->awaitingContinue; });
    g->game->startNextRound();
    EXPECT_EQ(g->game->round, 3);
    EXPECT_EQ(g->game->player, 2);
    g->game->startNextRound(); // nothing pending: does nothing
    EXPECT_EQ(g->game->round, 3);
}

TEST_F(GameplayTest, TheTutorialHoldsPlayUntilDismissed) {
    GameSettings::instance().setTutorialMode(true);
    std::vector<int> tutorials;
    Gameplay::Callbacks cb;
    cb.onTutorial = [&](int round) { tutorials.push_back(round); };
    auto g = makeGame(AiDifficulty::normal, false, 4, cb);
    EXPECT_TRUE(Storage::hasGameState()); // saved at start, before the first pause
    clock->clock().advance(GameSettings::instance().turnPause());
    EXPECT_EQ(tutorials, std::vector<int>{1});
    EXPECT_TRUE(g->game->awaitingTutorial);
    EXPECT_TRUE((*Storage::loadGameState())["awaitingTutorial"].get<bool>());
    EXPECT_EQ(g->deck.activePlayer(), 0);
    EXPECT_TRUE(g->queue.isIdle());

    g->game->dismissTutorial();
    EXPECT_FALSE(g->game->awaitingTutorial);
    EXPECT_FALSE((*Storage::loadGameState())["awaitingTutorial"].get<bool>());
    EXPECT_EQ(g->deck.activePlayer(), g->game->firstPlayer);
    g->game->dismissTutorial(); // nothing pending: nothing happens
    EXPECT_EQ(tutorials.size(), 1u);
}

TEST_F(GameplayTest, SaveIfIdleSavesOnlyWhileTheHumanIsToMove) {
    auto g = resume(savedGame(1, 1, {{7, kClubs, 1, 1, 0}, {8, kClubs, 2, 2, 0},
                                     {9, kClubs, 3, 3, 0}, {10, kClubs, 4, 4, 0}}));
    g->tick(); // the human's turn
    Storage::clearGameState();
    g->game->saveIfIdle();
    EXPECT_TRUE(Storage::hasGameState());

    ASSERT_EQ(g->deck.playUserCard(7, kClubs), DeckModel::PlayResult::played);
    Storage::clearGameState();
    g->game->saveIfIdle(); // input locked while the card flies
    EXPECT_FALSE(Storage::hasGameState());
}

TEST_F(GameplayTest, SaveIfIdleDoesNotSaveWhileTheWorkerThinks) {
    nlohmann::ordered_json saved = savedGame(1, 2, {{7, kClubs, 1, 1, 0}, {8, kClubs, 2, 2, 0},
                                                    {9, kClubs, 3, 3, 0}, {10, kClubs, 4, 4, 0}});
    saved["difficulty"] = "classicDos";
    auto g = resume(saved);
    g->tick();
    ASSERT_TRUE(g->game->isComputing());
    EXPECT_TRUE(g->queue.isIdle());
    Storage::clearGameState();
    g->game->saveIfIdle();
    EXPECT_FALSE(Storage::hasGameState());
    auto d = driver(*g);
    d.run([&] { return !g->game->isComputing(); });
    EXPECT_EQ(pending(*g), std::vector<QueueEvent>{QueueEvent::movePlayerCard(kClubs, 8)});
}

} // namespace
} // namespace dravel::test
