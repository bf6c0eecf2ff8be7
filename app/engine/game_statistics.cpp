/*
 * Loads, updates and writes back the player's statistics. Each store key has its own reader; the
 * shared helpers check shapes and ranges and throw Damaged, which the readers catch and log,
 * leaving that part at its default or skipping the one entry. Adding a game changes just the
 * object in memory, so it must be followed by a save. recordFinishedGame runs that whole sequence
 * on a freshly loaded object and turns a failure into a log line.
 */
#include "engine/game_statistics.h"

#include "engine/engine_log.h"
#include "engine/settings_enums.h"
#include "engine/storage.h"

#include "dravel/scoring.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace dravel {

namespace {

using Json = nlohmann::json;

// A seat's total lies within what a whole game hands out.
constexpr int kMaxTotal = 192;

// A reason the value under a key cannot be used as it stands.
class Damaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both texts go into one arg() call, so a "%2" that happens to stand inside the first is not
// replaced in a second pass.
void logDamaged(const char* key, const std::string& reason) {
    qCWarning(engineLog).noquote() << QStringLiteral("Ignoring damaged statistics under \"%1\": %2")
                                          .arg(QLatin1String(key), QString::fromStdString(reason));
}

// The JSON under a key, or nothing when the key is absent or its text does not parse (logged).
std::optional<Json> readKey(const char* key) {
    // An absent key is the normal state before the first finished game, so it is not logged.
    const std::optional<QString> text = Storage::getString(QString::fromLatin1(key));
    if (!text) return std::nullopt;
    try {
        return Json::parse(text->toStdString());
    } catch (const Json::exception& e) {
        logDamaged(key, e.what());
        return std::nullopt;
    }
}

// Both bounds are inclusive. The test looks at the stored JSON type, so 3.0 and "3" are refused
// just like a missing field.
long long integerField(const Json& object, const char* name, long long min, long long max) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer())
        throw Damaged(std::string("\"") + name + "\" is not a whole number");
    const long long value = it->get<long long>();
    if (value < min || value > max)
        throw Damaged(std::string("\"") + name + "\" is out of range: " + std::to_string(value));
    return value;
}

// The order matters: `played` is read first because it bounds the other fields. With 12 games,
// `won` must lie in 0..12 and `sum` in -2304..2304 (12 * 192). A throw leaves the caller's record
// untouched, since the result is assigned whole.
DifficultyRecord parseRecord(const Json& entry) {
    if (!entry.is_object()) throw Damaged("an entry is not an object");
    constexpr long long kMaxGames = 1'000'000'000;
    DifficultyRecord r;
    r.played = static_cast<int>(integerField(entry, "played", 0, kMaxGames));
    r.won = static_cast<int>(integerField(entry, "won", 0, r.played));
    // Widened before multiplying: 192 * 1,000,000,000 does not fit a 32-bit int.
    r.sum = integerField(entry, "sum", -static_cast<long long>(kMaxTotal) * r.played,
                         static_cast<long long>(kMaxTotal) * r.played);
    // Without games there is no best total, so the field is not required and `best` stays empty.
    if (r.played > 0) r.best = static_cast<int>(integerField(entry, "best", -kMaxTotal, kMaxTotal));
    return r;
}

void readGames(GameStatistics& stats) {
    const std::optional<Json> doc = readKey(keys::statsGames);
    if (!doc) return;
    if (!doc->is_object()) return logDamaged(keys::statsGames, "not an object");
    for (const auto& [name, entry] : doc->items()) {
        const std::optional<AiDifficulty> difficulty = difficultyFromName(name);
        if (!difficulty) continue; // a strength this build does not know
        // Caught per entry, so one damaged difficulty keeps its zero record while the others still
        // load.
        try {
            stats.byDifficulty[static_cast<std::size_t>(*difficulty)] = parseRecord(entry);
        } catch (const Damaged& e) {
            logDamaged(keys::statsGames, name + ": " + e.what());
        }
    }
}

void readStreak(GameStatistics& stats) {
    const std::optional<Json> doc = readKey(keys::statsStreak);
    if (!doc) return;
    try {
        if (!doc->is_object()) throw Damaged("not an object");
        // `best` comes first as the upper bound of `current`. Both go through locals, so a pair
        // such as current 5, best 4 is dropped entirely instead of leaving half of it in `stats`.
        const int best = static_cast<int>(integerField(*doc, "best", 0, 1'000'000'000));
        const int current = static_cast<int>(integerField(*doc, "current", 0, best));
        stats.bestStreak = best;
        stats.currentStreak = current;
    } catch (const Damaged& e) {
        logDamaged(keys::statsStreak, e.what());
    }
}

void readRecent(GameStatistics& stats) {
    const std::optional<Json> doc = readKey(keys::statsRecent);
    if (!doc) return;
    if (!doc->is_array()) return logDamaged(keys::statsRecent, "not a list");
    for (const Json& entry : *doc) {
        // A bad entry is skipped on its own; the remaining games keep their order, oldest first.
        try {
            if (!entry.is_object()) throw Damaged("an entry is not an object");
            const auto difficulty = entry.find("difficulty");
            const auto won = entry.find("won");
            if (difficulty == entry.end() || !difficulty->is_string())
                throw Damaged("an entry has no \"difficulty\"");
            if (won == entry.end() || !won->is_boolean()) throw Damaged("an entry has no \"won\"");
            const std::optional<AiDifficulty> d = difficultyFromName(difficulty->get<std::string>());
            if (!d) continue;
            stats.recent.push_back({*d, static_cast<int>(integerField(entry, "total", -kMaxTotal, kMaxTotal)),
                                    won->get<bool>()});
        } catch (const Damaged& e) {
            logDamaged(keys::statsRecent, e.what());
        }
    }
    // Cuts from the front to keep the newest games: of 23 entries the first 3 go.
    if (stats.recent.size() > GameStatistics::kRecentGames)
        stats.recent.erase(stats.recent.begin(),
                           stats.recent.end() - static_cast<std::ptrdiff_t>(GameStatistics::kRecentGames));
}

QString dump(const Json& doc) { return QString::fromStdString(doc.dump()); }

} // namespace

std::optional<double> DifficultyRecord::average() const {
    if (played == 0) return std::nullopt;
    // The cast comes before the division to keep the fraction: a sum of -30 over 12 games gives
    // -2.5.
    return static_cast<double>(sum) / played;
}

DifficultyRecord GameStatistics::overall() const {
    DifficultyRecord all;
    for (const DifficultyRecord& r : byDifficulty) {
        all.played += r.played;
        all.won += r.won;
        all.sum += r.sum;
        // The first best found seeds the maximum. Starting from 0 instead would hide negative
        // bests: -7 and -12 must give -7.
        if (r.best) all.best = std::max(all.best.value_or(*r.best), *r.best);
    }
    return all;
}

bool GameStatistics::playerWon(std::span<const int> totals) {
    const std::optional<int> winner = winnerIndexOf(totals);
    // Index 0 is seat 1. An empty winner, as with a shared top, counts as not won.
    return winner && *winner == 0;
}

void GameStatistics::add(AiDifficulty difficulty, std::span<const int> totals) {
    const int total = totals.empty() ? 0 : totals.front();
    const bool won = playerWon(totals);
    DifficultyRecord& r = byDifficulty[static_cast<std::size_t>(difficulty)];
    ++r.played;
    r.won += won ? 1 : 0;
    r.sum += total;
    // The first game sets the best even when negative: -15 stays -15 and is not raised to 0.
    r.best = std::max(r.best.value_or(total), total);
    // The current streak is updated before the best one, which keeps current <= best, the
    // condition readStreak demands when loading.
    currentStreak = won ? currentStreak + 1 : 0;
    bestStreak = std::max(bestStreak, currentStreak);
    recent.push_back({difficulty, total, won});
    // Dropping one entry is enough, because one was added and loading has already cut the list to
    // the limit.
    if (recent.size() > kRecentGames) recent.erase(recent.begin());
}

GameStatistics GameStatistics::load() {
    GameStatistics stats;
    readGames(stats);
    readStreak(stats);
    readRecent(stats);
    return stats;
}

void GameStatistics::save() const {
    Json games = Json::object();
    for (int i = 0; i < kDifficultyCount; ++i) {
        const DifficultyRecord& r = byDifficulty[static_cast<std::size_t>(i)];
        // Difficulties without games are left out; on loading, a missing entry keeps its default
        // record, so nothing is lost.
        if (r.played == 0) continue;
        games[std::string(difficultyName(static_cast<AiDifficulty>(i)))] = {
            {"played", r.played}, {"won", r.won}, {"sum", r.sum}, {"best", r.best.value_or(0)}};
    }
    Json recentList = Json::array();
    for (const RecentGame& g : recent)
        recentList.push_back({{"difficulty", std::string(difficultyName(g.difficulty))},
                              {"total", g.total},
                              {"won", g.won}});
    Storage::putStrings({
        {QString::fromLatin1(keys::statsGames), dump(games)},
        {QString::fromLatin1(keys::statsStreak), dump(Json{{"current", currentStreak}, {"best", bestStreak}})},
        {QString::fromLatin1(keys::statsRecent), dump(recentList)},
    });
}

void GameStatistics::reset() {
    // An empty optional in place of a text marks the key for removal.
    Storage::putStrings({{QString::fromLatin1(keys::statsGames), std::nullopt},
                         {QString::fromLatin1(keys::statsStreak), std::nullopt},
                         {QString::fromLatin1(keys::statsRecent), std::nullopt}});
}

void GameStatistics::recordFinishedGame(AiDifficulty difficulty, std::span<const int> totals) {
    // Failures end here, so a store problem costs this game's record but does not reach the
    // caller's end-of-game flow.
    try {
        GameStatistics stats = load();
        stats.add(difficulty, totals);
        stats.save();
    } catch (const std::exception& e) {
        logFailure(engineLog(), "record the finished game", e.what());
    }
}

} // namespace dravel
