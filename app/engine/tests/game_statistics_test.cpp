// The player's statistics: what a finished game adds, how they survive the real store (and a
// damaged one), and that a local game counts once, when its last round ends.

#include "engine_test_support.h"

#include "engine/game_statistics.h"

namespace dravel::test {
namespace {

using Totals = std::array<int, 4>;

class StatisticsTest : public EngineTest {};

TEST_F(StatisticsTest, AWinIsTheSingleHighestTotalAndStreaksFollowIt) {
    struct Game {
        AiDifficulty difficulty;
        Totals totals;
        bool won;
    };
    // The results run win, win, loss, loss, win, win, win across two difficulties, so the
    // per-difficulty counts and the shared streak can be told apart.
    const Game games[] = {
        {AiDifficulty::normal, {30, 10, -20, -20}, true},
        {AiDifficulty::normal, {44, 12, -30, -26}, true},
        {AiDifficulty::normal, {20, 20, -20, -20}, false}, // a shared top: no win, the streak ends
        {AiDifficulty::hard, {-10, 40, -10, -20}, false},
        {AiDifficulty::hard, {5, 4, -4, -5}, true},
        {AiDifficulty::normal, {36, -12, -12, -12}, true},
        {AiDifficulty::normal, {50, 0, -25, -25}, true},
    };
    GameStatistics stats;
    for (const Game& g : games) {
        // Index 0 is the player's seat; its total is printed to show which row failed.
        EXPECT_EQ(GameStatistics::playerWon(g.totals), g.won) << g.totals[0];
        stats.add(g.difficulty, g.totals);
    }
    const DifficultyRecord& normal = stats.of(AiDifficulty::normal);
    EXPECT_EQ(normal.played, 5);
    EXPECT_EQ(normal.won, 4);
    EXPECT_EQ(normal.sum, 30 + 44 + 20 + 36 + 50);
    // The best is the player's highest own total, 50, taken over won and lost games alike.
    EXPECT_EQ(normal.best, 50);
    EXPECT_DOUBLE_EQ(*normal.average(), 180.0 / 5);
    const DifficultyRecord& hard = stats.of(AiDifficulty::hard);
    EXPECT_EQ(hard.played, 2);
    EXPECT_EQ(hard.won, 1);
    EXPECT_EQ(hard.best, 5);
    EXPECT_EQ(stats.of(AiDifficulty::easy), DifficultyRecord{});
    // With no games there is nothing to divide by, so the average is absent instead of 0.
    EXPECT_FALSE(stats.of(AiDifficulty::easy).average().has_value());
    // The overall record merges the difficulties: 5 + 2 played, 4 + 1 won, and the higher of the
    // bests 50 and 5.
    const DifficultyRecord all = stats.overall();
    EXPECT_EQ(all.played, 7);
    EXPECT_EQ(all.won, 5);
    EXPECT_EQ(all.best, 50);
    // The streak ignores difficulty: it goes 1, 2, 0, 0, 1, 2, 3, so the hard win at 5 points
    // starts the run that two normal wins carry to 3.
    EXPECT_EQ(stats.currentStreak, 3);
    EXPECT_EQ(stats.bestStreak, 3);
    ASSERT_EQ(stats.recent.size(), 7u);
    // The oldest game is at the front and the newest at the back.
    EXPECT_EQ(stats.recent.front(), (RecentGame{AiDifficulty::normal, 30, true}));
    EXPECT_EQ(stats.recent.back(), (RecentGame{AiDifficulty::normal, 50, true}));

    // A best that is below zero is still the best.
    GameStatistics losing;
    // The first game has to set the best: one that started from 0 would beat both totals and stay
    // 0. The later -60 must not replace -40.
    losing.add(AiDifficulty::easy, Totals{-40, 20, 10, 10});
    losing.add(AiDifficulty::easy, Totals{-60, 20, 20, 20});
    EXPECT_EQ(losing.of(AiDifficulty::easy).best, -40);
}

TEST_F(StatisticsTest, SurviveTheStoreKeepTheLastTwentyGamesAndReset) {
    EXPECT_TRUE(GameStatistics::load().empty()) << "an old store has none of the keys";
    GameStatistics stats;
    // The player's totals run from -5 to 19, so each game can be recognised by its total. The last
    // twenty are those with i from 5 to 24, totals 0 to 19.
    for (int i = 0; i < 25; ++i) stats.add(AiDifficulty::hard, Totals{i - 5, 0, 0, 5 - i});
    stats.save();
    const GameStatistics loaded = GameStatistics::load();
    EXPECT_EQ(loaded, stats);
    ASSERT_EQ(loaded.recent.size(), GameStatistics::kRecentGames);
    EXPECT_EQ(loaded.recent.front().total, 0) << "games 1 to 5 fell off";
    EXPECT_EQ(loaded.recent.back().total, 19);
    // Only the list of recent games is cut; the counts still cover all 25.
    EXPECT_EQ(loaded.of(AiDifficulty::hard).played, 25);
    EXPECT_FALSE(logs->contains("Ignoring"));

    // An unrelated setting, stored to show that the reset removes nothing but the statistics.
    Storage::putString(QStringLiteral("set_sound_on"), QStringLiteral("false"));
    GameStatistics::reset();
    EXPECT_TRUE(GameStatistics::load().empty());
    EXPECT_EQ(Storage::getString(QStringLiteral("set_sound_on")), QStringLiteral("false")) << "nothing else goes";
    // An empty result from load() could also come from zeroed values, so the keys themselves must
    // be gone.
    for (const char* key : {keys::statsGames, keys::statsStreak, keys::statsRecent})
        EXPECT_FALSE(Storage::getString(QString::fromLatin1(key)).has_value()) << key;
}

TEST_F(StatisticsTest, ADamagedValueIsIgnoredWithALogLineAndTheRestStillReads) {
    const QString good = R"({"easy":{"played":2,"won":1,"sum":10,"best":14}})";
    struct Case {
        const char* key;
        QString text;
        int easyPlayed;  // what the easy record reads as afterwards
        int bestStreak;
        std::size_t recent;
    };
    // Undamaged values read as 2, 3 and 1, and each row spoils one key. Unreadable text or the
    // wrong JSON shape loses that whole key, while a bad record or list entry is dropped alone.
    // Numbers must also agree: 3 wins in 1 game, a sum of 900 from one game whose best is 10, or a
    // current streak of 5 above a best of 2 are refused.
    const Case cases[] = {
        {keys::statsGames, "{not json", 0, 3, 1},
        {keys::statsGames, "[1, 2]", 0, 3, 1},
        {keys::statsGames, R"({"easy":{"played":2,"won":1,"sum":10,"best":14},"hard":{"played":1,"won":3,"sum":0,"best":0}})", 2, 3, 1},
        {keys::statsGames, R"({"easy":{"played":2,"won":1,"sum":10,"best":14},"hard":{"played":"one"}})", 2, 3, 1},
        {keys::statsGames, R"({"easy":{"played":1,"won":0,"sum":900,"best":10}})", 0, 3, 1},
        {keys::statsStreak, R"({"current":5,"best":2})", 2, 0, 1},
        {keys::statsStreak, "7", 2, 0, 1},
        {keys::statsRecent, "{}", 2, 3, 0},
        {keys::statsRecent, R"([{"difficulty":"hard","total":999,"won":true},{"difficulty":"easy","total":8,"won":false}])", 2, 3, 1},
    };
    for (const Case& c : cases) {
        logs->clear();
        // All three keys are written afresh for each row, so the previous row's damage cannot leak
        // in; the damaged text goes last to replace its good value.
        Storage::putString(QString::fromLatin1(keys::statsGames), good);
        Storage::putString(QString::fromLatin1(keys::statsStreak), R"({"current":1,"best":3})");
        Storage::putString(QString::fromLatin1(keys::statsRecent), R"([{"difficulty":"easy","total":8,"won":false}])");
        Storage::putString(QString::fromLatin1(c.key), c.text);
        const GameStatistics stats = GameStatistics::load();
        const std::string what = std::string(c.key) + " = " + c.text.toStdString();
        // The match is on the start of the line, so the reason after the colon is left open.
        EXPECT_TRUE(logs->contains(QStringLiteral("Ignoring damaged statistics under \"%1\": ").arg(QLatin1String(c.key))))
            << what;
        EXPECT_EQ(stats.of(AiDifficulty::easy).played, c.easyPlayed) << what;
        EXPECT_EQ(stats.of(AiDifficulty::hard).played, 0) << what;
        EXPECT_EQ(stats.bestStreak, c.bestStreak) << what;
        EXPECT_EQ(stats.recent.size(), c.recent) << what;
    }
    // The next finished game writes the damaged key afresh.
    Storage::putString(QString::fromLatin1(keys::statsGames), QStringLiteral("{not json"));
    // The last row also left a bad entry in the recent games, so this one call has to rewrite that
    // key too for the next load to be silent.
    GameStatistics::recordFinishedGame(AiDifficulty::hard, Totals{10, 0, 0, -10});
    logs->clear();
    EXPECT_EQ(GameStatistics::load().of(AiDifficulty::hard).played, 1);
    EXPECT_FALSE(logs->contains("Ignoring"));
}

// A whole local game counts once when its last round ends: not when it is left half-way, and
// not again when the finished game is restored from its save and shown once more.
TEST_F(StatisticsTest, ALocalGameCountsOnceWhenItsLastRoundEnds) {
    {
        auto left = makeGame(AiDifficulty::easy, false, 3);
        HeadlessDriver driver(*left, clock->clock(), firstLegal);
        // Stopping when round 5 begins leaves four finished rounds behind, which must not count as
        // a game.
        driver.run([&] { return left->round() >= 5; });
    }
    EXPECT_TRUE(GameStatistics::load().empty()) << "a game left half-way is not counted";
    Storage::clearGameState();

    // Kept outside the block because the game is destroyed before its statistics are read back.
    std::array<int, kSeats> totals{};
    {
        auto game = makeGame(AiDifficulty::hard, false, 4);
        HeadlessDriver driver(*game, clock->clock(), firstLegal);
        driver.run();
        ASSERT_TRUE(game->isGameOver());
        totals = game->gameScores();
    }
    GameStatistics stats = GameStatistics::load();
    EXPECT_EQ(stats.of(AiDifficulty::hard).played, 1);
    EXPECT_EQ(stats.of(AiDifficulty::hard).sum, totals[0]);
    // The outcome is not fixed in advance, so the expected win follows from the final totals.
    EXPECT_EQ(stats.of(AiDifficulty::hard).won, GameStatistics::playerWon(totals) ? 1 : 0);

    SessionRecorder recorder;
    // Passing true restores the finished game from its save, where the calls above passed false
    // for a new one.
    auto restored = makeGame(AiDifficulty::hard, true, 9, &recorder);
    EXPECT_TRUE(restored->isGameOver());
    EXPECT_EQ(recorder.gameOvers.size(), 1u) << "the finished game is shown again";
    EXPECT_EQ(GameStatistics::load(), stats) << "and not counted again";
    EXPECT_FALSE(logs->contains("Failed"));
}

} // namespace
} // namespace dravel::test
