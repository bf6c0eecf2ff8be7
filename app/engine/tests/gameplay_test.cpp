// The flow of a local game, step by step, on positions laid out through the saved game, checked
// by what the table is told and when.

#include "engine_test_support.h"

namespace dravel::test {
namespace {

using GameplayTest = SessionTest;

TEST_F(GameplayTest, TheTrickWinnerLeadsNextAndOnlyAComputerWinnerGetsAPause) {
    // Seat 3 led the 8 of clubs, seat 4 and the human followed; seat 2 must play its ace.
    auto g = resume(savedGame(1, 2,
                              {{8, kClubs, kOnTable, 3, 1}, {7, kClubs, kOnTable, 4, 2},
                               {9, kClubs, kOnTable, 1, 3}, {14, kClubs, 2, 2, 0},
                               {8, kHearts, 2, 2, 0}, {7, kHearts, 1, 1, 0},
                               {9, kHearts, 3, 3, 0}, {10, kHearts, 4, 4, 0}}));
    const std::array<int, 4> before = g->roundScores(); // the earlier tricks' points
    auto d = driver(*g);
    d.run([&] { return g->state().table().size() == 1; });
    const int pause = GameSettings::instance().turnPause();
    EXPECT_EQ(recorder.of("played 14_2 by 2").size(), 1u);
    // The finished trick lies its flight and a second on the table, the trick goes to seat 2,
    // and seat 2 leads after a turn pause.
    EXPECT_EQ(recorder.lastAt("taken by 2") - recorder.lastAt("played 14_2"), 280 + 1000);
    EXPECT_EQ(recorder.lastAt("turn 2") - recorder.lastAt("taken by 2"), pause);
    EXPECT_EQ(g->state().player, 3); // seat 2 has led the next trick
    EXPECT_EQ(g->roundScores(), (std::array<int, 4>{before[0], before[1] - 2, before[2], before[3]}));
    const CardList table = g->state().table();
    EXPECT_TRUE(table[0].sameCard(8, kHearts));
    EXPECT_EQ(table[0].order, 1);
}

TEST_F(GameplayTest, AHumanWinnerGetsNoPauseAfterTheTrick) {
    auto g = resume(savedGame(8, 1,
                              {{8, kClubs, kOnTable, 2, 1}, {7, kClubs, kOnTable, 3, 2},
                               {9, kClubs, kOnTable, 4, 3}, {14, kClubs, 1, 1, 0},
                               {8, kHearts, 1, 1, 0}, {7, kHearts, 2, 2, 0},
                               {9, kHearts, 3, 3, 0}, {10, kHearts, 4, 4, 0}}));
    const int before = g->roundScores()[0]; // the earlier tricks' points
    g->tick(); // move: the human's turn
    EXPECT_FALSE(g->inputLocked());
    ASSERT_EQ(g->play(CardId{14, kClubs}), GameSession::PlayResult::played);
    auto d = driver(*g);
    d.run([&] { return !g->inputLocked(); });
    // The trick is read (the card's flight and a second), then taken, and the human leads
    // again at once.
    EXPECT_EQ(recorder.lastAt("taken by 1"), 280 + 1000);
    EXPECT_EQ(recorder.lastAt("turn 1"), recorder.lastAt("taken by 1"));
    EXPECT_EQ(g->roundScores(), (std::array<int, 4>{before + 2, 0, 0, 0}));
}

TEST_F(GameplayTest, AFinishedTrickIsHeldBySpeedAndATapCutsItShort) {
    const std::vector<GameCard> lastToPlay = {
        {8, kClubs, kOnTable, 2, 1}, {7, kClubs, kOnTable, 3, 2}, {9, kClubs, kOnTable, 4, 3},
        {14, kClubs, 1, 1, 0},       {8, kHearts, 1, 1, 0},       {7, kHearts, 2, 2, 0},
        {9, kHearts, 3, 3, 0},       {10, kHearts, 4, 4, 0}};
    const struct {
        AnimationSpeed speed;
        qint64 held; // the last card's flight, then the hold
    } speeds[] = {{AnimationSpeed::slow, 448 + 1600}, {AnimationSpeed::normal, 280 + 1000},
                  {AnimationSpeed::fast, 168 + 600}};
    for (const auto& c : speeds) {
        GameSettings::instance().setAnimationSpeed(c.speed);
        recorder = SessionRecorder();
        auto g = resume(savedGame(8, 1, lastToPlay));
        g->tick();
        const qint64 start = clock->clock().nowMs();
        ASSERT_EQ(g->play(CardId{14, kClubs}), GameSession::PlayResult::played);
        EXPECT_FALSE(g->skipPause()); // nothing is on show yet: the card is still flying
        auto d = driver(*g);
        d.run([&] { return !g->inputLocked(); });
        EXPECT_EQ(recorder.lastAt("taken by 1") - start, c.held) << static_cast<int>(c.speed);
    }
    // A tap while the trick is on show takes it at once.
    GameSettings::instance().setAnimationSpeed(AnimationSpeed::normal);
    recorder = SessionRecorder();
    auto g = resume(savedGame(8, 1, lastToPlay));
    g->tick();
    const qint64 start = clock->clock().nowMs();
    ASSERT_EQ(g->play(CardId{14, kClubs}), GameSession::PlayResult::played);
    auto d = driver(*g);
    d.run([&] { return !g->queue().pending().empty() || g->queue().busy(); });
    while (!g->queue().isIdle() && !g->skipPause()) g->tick();
    EXPECT_EQ(recorder.lastAt("taken by 1") - start, GameSettings::instance().turnPause());
    EXPECT_FALSE(g->skipPause());
}

TEST_F(GameplayTest, NoHeartsEndsNineHundredMillisecondsAfterTheLastHeartIsTaken) {
    // The fifth trick: the 7 of hearts, in the human's hand, is the last heart in any hand.
    auto g = resume(savedGame(2, 2,
                              {{7, kClubs, 2, 2, 0},  {8, kClubs, 2, 2, 0},  {9, kClubs, 2, 2, 0},
                               {10, kClubs, 2, 2, 0}, {11, kClubs, 3, 3, 0}, {12, kClubs, 3, 3, 0},
                               {13, kClubs, 3, 3, 0}, {14, kClubs, 3, 3, 0}, {7, kSpades, 4, 4, 0},
                               {8, kSpades, 4, 4, 0}, {9, kSpades, 4, 4, 0}, {10, kSpades, 4, 4, 0},
                               {7, kHearts, 1, 1, 0}, {11, kSpades, 1, 1, 0},
                               {12, kSpades, 1, 1, 0}, {13, kSpades, 1, 1, 0}}));
    auto d = driver(*g, [](const CardList& legal) {
        for (const GameCard& c : legal)
            if (c.isHeart()) return c;
        return legal.front();
    });
    d.run([&] { return !recorder.roundStats.empty(); });
    // The board empties and the statistics come 900 ms after the move that found the round
    // over (the trick's sweep and, for a computer winner, one pause before it).
    const qint64 taken = recorder.lastAt("taken by");
    const qint64 pause = GameSettings::instance().turnPause();
    const qint64 cleared = recorder.lastAt("cleared");
    EXPECT_TRUE(cleared == taken + kRoundEndPauseMs || cleared == taken + pause + kRoundEndPauseMs)
        << cleared - taken;
    EXPECT_EQ(recorder.lastAt("round stats"), cleared);
    EXPECT_TRUE(g->awaitingContinue());
    EXPECT_EQ(recorder.activeSeat, 0);
    EXPECT_EQ(DravelRules::remainingTricks(g->cards()), 3); // three tricks never played
    const GameSummary& stats = recorder.roundStats.back();
    ASSERT_EQ(stats.rounds.size(), 2u);
    EXPECT_EQ(stats.rounds[1].round, 2);
    EXPECT_FALSE(stats.isFinal);
    int sum = 0;
    for (int v : stats.rounds[1].scores) sum += v;
    EXPECT_EQ(sum, -16); // the last heart's trick completes the round's hearts
    EXPECT_TRUE(g->queue().isIdle());
}

TEST_F(GameplayTest, RotatingFirstDealerPassesTheLeadOnEachRound) {
    GameSettings::instance().setFirstDealer(FirstDealer::rotate);
    // Round 1 was led by seat 4 and has ended; its statistics are shown.
    nlohmann::ordered_json saved = savedGame(1, 4, {});
    saved["firstPlayer"] = 4;
    saved["awaitingContinue"] = true;
    saved["roundScore"] = {-4, -2, -6, -4};
    saved["roundHistory"] = {{{"round", 1}, {"scores", {-4, -2, -6, -4}}}};
    auto g = resume(saved);
    g->startNextRound();
    EXPECT_EQ(g->round(), 2);
    EXPECT_EQ(g->state().firstPlayer, 1);
    EXPECT_EQ(g->state().player, 1);
    EXPECT_EQ(g->gameScores(), (std::array<int, 4>{-4, -2, -6, -4}));
    EXPECT_EQ(g->roundScores(), (std::array<int, 4>{}));
    auto d = driver(*g);
    d.run([&] { return g->awaitingContinue(); });
    // Round 2's points are on the badges at once; the save keeps "gameScore" to the rounds
    // before it, with round 2 in the history.
    const std::vector<int>& round2 = g->state().history.at(1).scores;
    EXPECT_EQ(g->gameScores(), (std::array<int, 4>{-4 + round2[0], -2 + round2[1], -6 + round2[2],
                                                   -4 + round2[3]}));
    EXPECT_EQ(Storage::loadGameState()->at("gameScore"), nlohmann::ordered_json({-4, -2, -6, -4}));
    g->startNextRound();
    EXPECT_EQ(g->round(), 3);
    EXPECT_EQ(g->state().player, 2);
    g->startNextRound(); // nothing pending: does nothing
    EXPECT_EQ(g->round(), 3);
}

TEST_F(GameplayTest, TheTutorialHoldsPlayUntilDismissed) {
    GameSettings::instance().setTutorialMode(true);
    auto g = makeGame(AiDifficulty::normal, false, 4, &recorder);
    EXPECT_TRUE(Storage::hasGameState()); // saved at start, before the first pause
    clock->clock().advance(GameSettings::instance().turnPause());
    EXPECT_EQ(recorder.tutorials, std::vector<int>{1});
    EXPECT_TRUE(g->awaitingTutorial());
    EXPECT_TRUE((*Storage::loadGameState())["awaitingTutorial"].get<bool>());
    EXPECT_EQ(g->activeSeat(), 0);
    EXPECT_TRUE(g->queue().isIdle());

    g->dismissTutorial();
    EXPECT_FALSE(g->awaitingTutorial());
    EXPECT_FALSE((*Storage::loadGameState())["awaitingTutorial"].get<bool>());
    EXPECT_EQ(g->activeSeat(), g->state().firstPlayer);
    g->dismissTutorial(); // nothing pending: nothing happens
    EXPECT_EQ(recorder.tutorials.size(), 1u);
}

TEST_F(GameplayTest, SaveIfIdleSavesOnlyWhileTheHumanIsToMove) {
    auto g = resume(savedGame(1, 1, {{7, kClubs, 1, 1, 0}, {8, kClubs, 2, 2, 0},
                                     {9, kClubs, 3, 3, 0}, {10, kClubs, 4, 4, 0}}));
    g->tick(); // the human's turn
    Storage::clearGameState();
    g->suspend();
    EXPECT_TRUE(Storage::hasGameState());

    ASSERT_EQ(g->play(CardId{7, kClubs}), GameSession::PlayResult::played);
    Storage::clearGameState();
    g->suspend(); // input locked while the card flies
    EXPECT_FALSE(Storage::hasGameState());
}

TEST_F(GameplayTest, SaveIfIdleDoesNotSaveWhileTheWorkerThinks) {
    nlohmann::ordered_json saved = savedGame(1, 2, {{7, kClubs, 1, 1, 0}, {8, kClubs, 2, 2, 0},
                                                    {9, kClubs, 3, 3, 0}, {10, kClubs, 4, 4, 0}});
    saved["difficulty"] = "classicDos";
    auto g = resume(saved);
    g->tick();
    ASSERT_TRUE(g->isComputing());
    EXPECT_TRUE(g->busy());
    Storage::clearGameState();
    g->suspend();
    EXPECT_FALSE(Storage::hasGameState());
    auto d = driver(*g);
    d.run([&] { return !recorder.of("played").empty(); });
    EXPECT_EQ(recorder.of("played").front().substr(recorder.of("played").front().find(' ') + 1),
              "played 8_2 by 2");
}

} // namespace
} // namespace dravel::test
