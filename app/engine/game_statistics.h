#pragma once
// The player's record over the local games that reached their end: per difficulty the games
// played and won with the sum and best of the player's totals, the winning streak, and the
// totals of the last games. Kept in the preferences store under three keys of their own, each a
// JSON text, so a damaged one loses only its part:
//
//   "stats_games"   {"normal": {"played": 12, "won": 5, "sum": -30, "best": 41}, …}
//   "stats_streak"  {"current": 2, "best": 4}
//   "stats_recent"  [{"difficulty": "hard", "total": -12, "won": false}, …]  oldest first
//
// A game is won when the player's total is the single highest at the table, the rule the
// game-over view names the winner by (winnerIndexOf): a top shared with another seat is no win
// and ends the streak. A value that does not read (not JSON, a wrong shape, counts that cannot
// be: negative, more won than played) is logged as "Ignoring damaged statistics …" and reads as
// nothing; the next finished game writes that key afresh.

#include "dravel/difficulty.h"

#include <QtCore/QObject>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace dravel {

struct DifficultyRecord {
    int played = 0;
    int won = 0;
    qint64 sum = 0;          // of the player's totals
    std::optional<int> best; // the highest total; none before the first game
    std::optional<double> average() const;
    friend bool operator==(const DifficultyRecord&, const DifficultyRecord&) = default;
};

struct RecentGame {
    AiDifficulty difficulty = AiDifficulty::normal;
    int total = 0;
    bool won = false;
    friend bool operator==(const RecentGame&, const RecentGame&) = default;
};

struct GameStatistics {
    static constexpr std::size_t kRecentGames = 20;

    std::array<DifficultyRecord, kDifficultyCount> byDifficulty{};
    int currentStreak = 0;
    int bestStreak = 0;
    std::vector<RecentGame> recent; // oldest first, at most kRecentGames

    const DifficultyRecord& of(AiDifficulty difficulty) const {
        return byDifficulty[static_cast<std::size_t>(difficulty)];
    }
    // All difficulties together (best: the highest of theirs).
    DifficultyRecord overall() const;
    bool empty() const { return overall().played == 0; }

    // Counts one finished game from its four totals (index = seat - 1; seat 1 is the player).
    void add(AiDifficulty difficulty, std::span<const int> totals);

    // Whether the player won with these totals: the single highest one is seat 1's.
    static bool playerWon(std::span<const int> totals);

    // From the store; damaged keys read as nothing (logged).
    static GameStatistics load();
    // Writes all three keys in one store write. Throws StorageError.
    void save() const;
    // Removes the three keys. Throws StorageError.
    static void reset();

    // load, add, save: what the local game calls once when its last round ends. A store that
    // cannot be written is logged as "Failed to record the finished game: …".
    static void recordFinishedGame(AiDifficulty difficulty, std::span<const int> totals);

    friend bool operator==(const GameStatistics&, const GameStatistics&) = default;
};

} // namespace dravel
