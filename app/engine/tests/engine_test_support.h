#pragma once
// Shared pieces of the engine tests: a QCoreApplication for the whole run, a fresh preferences
// file in a temporary folder per test, a virtual clock installed as the shared clock, and a
// capture of the debug log.

#include "engine/game_settings.h"
#include "engine/local_game.h"
#include "engine/storage.h"

#include "clock/clock.h"
#include "log_capture.h"
#include "dravel/rules.h"

#include <gtest/gtest.h>

#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace dravel::test {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A LocalGame on this test's store; seeded so every run deals the same.
    std::unique_ptr<LocalGame> makeGame(AiDifficulty difficulty, bool resume = false,
                                        std::uint64_t seed = 1, Gameplay::Callbacks cb = {});

    // On a RAM-backed file system where there is one: the store is still a real file written
    // through QSettings, but the fsync of every save costs nothing.
    QTemporaryDir dir{tempTemplate()};
    static QString tempTemplate();
    std::unique_ptr<morvane::ScopedVirtualClock> clock;
    std::unique_ptr<LogCapture> logs;
};

// The first legal card.
GameCard firstLegal(const CardList& legal);

// A saved game built by hand: the 32 cards with the given holders, the rest taken.
nlohmann::ordered_json savedGame(int round, int player, const std::vector<GameCard>& placed);

} // namespace dravel::test
