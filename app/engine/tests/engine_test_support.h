#pragma once
// Shared pieces of the engine tests: a QCoreApplication for the whole run, a fresh preferences
// file in a temporary folder per test, a virtual clock installed as the shared clock, and a
// capture of the debug log.

#include "engine/game_settings.h"
#include "engine/local_game.h"
#include "engine/save_writer.h"
#include "engine/storage.h"

#include "clock/clock.h"
#include "log_capture.h"
#include "saved_game_fixture.h"
#include "dravel/rules.h"

#include <gtest/gtest.h>

#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace dravel::test {

class SessionRecorder;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A LocalGame on this test's store, loaded; seeded so every run deals the same. The
    // recorder, if any, hears everything from before the load.
    std::unique_ptr<LocalGame> makeGame(AiDifficulty difficulty, bool resume = false,
                                        std::uint64_t seed = 1, SessionRecorder* recorder = nullptr);

    // On a RAM-backed file system where there is one: the store is still a real file written
    // through QSettings, but the fsync of every save costs nothing.
    QTemporaryDir dir{tempTemplate()};
    static QString tempTemplate();
    std::unique_ptr<morvane::ScopedVirtualClock> clock;
    std::unique_ptr<LogCapture> logs;
};

// What a table would be told by a session: every signal as one line, with the clock's time.
class SessionRecorder {
public:
    void attach(GameSession& session, const morvane::Clock& clock);

    std::vector<std::string> lines;       // "@350 played 14_2 by 2", "@700 taken by 3", ...
    std::vector<GameSummary> roundStats;  // roundEnded
    std::vector<GameSummary> gameOvers;   // gameOver
    std::vector<int> tutorials;           // tutorialShown
    int dealt = 0;
    int boardCleared = 0;
    int activeSeat = -1;                   // the last activeSeatChanged

    // The lines that start with `what` after the "@<ms> " stamp, stamps kept.
    std::vector<std::string> of(const std::string& what) const;
    // The time of the last line that starts with `what`, or -1.
    qint64 lastAt(const std::string& what) const;
};

// The first legal card.
GameCard firstLegal(const CardList& legal);

// A local game restored from a saved object, as the table resumes one, with tutorials off and a
// recorder listening from before the load.
class SessionTest : public EngineTest {
protected:
    void SetUp() override;
    std::unique_ptr<LocalGame> resume(const nlohmann::ordered_json& saved);
    HeadlessDriver driver(LocalGame& game, HeadlessDriver::HumanChooser choose = firstLegal);
    SessionRecorder recorder;
};

} // namespace dravel::test
