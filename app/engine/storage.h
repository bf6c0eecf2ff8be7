#pragma once
// Everything the program keeps between runs goes through here: the player's preferences, the
// chosen difficulty, the saved game and the multiplayer page's two keys. The store is QSettings
// in its per-user location (an ini file under the user's configuration directory); tests point
// it elsewhere with QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir).
//
// The saved game is written by the save writer's thread (engine/save_writer.h): saveGameState and
// clearGameState return at once, and getString/loadGameState of "game_state" see what was handed
// over before the file has it. Every other write is flushed at once, on the calling thread.
// QSettings writes an ini file through QSaveFile (an unnamed temporary file, fdatasync'ed, linked
// and renamed over the old one) under a QLockFile, so a process killed in the middle of a write
// leaves the previous contents readable, and a lock left behind by a dead process is taken over
// (an empty one, left by a kill right after it was created, once it is a second old).
// All calls are made on the interface thread; a read after a write sees it.

#include "engine/settings_enums.h"

#include <nlohmann/json.hpp>

#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <stdexcept>

namespace dravel {

namespace keys {
inline constexpr const char* animationSpeed = "set_animation_speed";
inline constexpr const char* tableFelt = "set_table_felt";
inline constexpr const char* language = "set_language";
inline constexpr const char* firstDealer = "set_first_dealer";
inline constexpr const char* handOrder = "set_hand_order";
inline constexpr const char* alternateSuitColours = "set_alternate_suit_colours";
inline constexpr const char* soundOn = "set_sound_on";
inline constexpr const char* soundVolume = "set_sound_volume";
inline constexpr const char* cardSize = "set_card_size";
inline constexpr const char* hapticsOn = "set_haptics_on";
inline constexpr const char* highlightPlayable = "set_highlight_playable";
inline constexpr const char* confirmQuit = "set_confirm_quit";
inline constexpr const char* tutorialMode = "set_tutorial_mode";
inline constexpr const char* autoPlaySingleCard = "set_auto_play_single_card";
inline constexpr const char* crashReports = "privacy_crash_reports";
inline constexpr const char* serverUrl = "set_server_url";
inline constexpr const char* serverCaFile = "set_server_ca_file";
inline constexpr const char* aiDifficulty = "ai_difficulty";
inline constexpr const char* gameState = "game_state";
inline constexpr const char* gameUndo = "game_undo"; // the undo log beside "game_state"
inline constexpr const char* mpDisplayName = "mp_display_name";
inline constexpr const char* mpAiDifficulty = "mp_ai_difficulty";
inline constexpr const char* statsGames = "stats_games";
inline constexpr const char* statsStreak = "stats_streak";
inline constexpr const char* statsRecent = "stats_recent";
inline constexpr const char* windowGeometry = "window_geometry";
inline constexpr const char* windowMaximized = "window_maximized";
inline constexpr const char* windowFullScreen = "window_full_screen";
} // namespace keys

// A write that did not reach the store (unwritable location, file locked by a stuck process).
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Storage {
public:
    // "game_state" goes through the save writer in order: a direct put or remove of it first
    // waits for the saves handed over before it.
    static std::optional<QString> getString(const QString& key);
    static void putString(const QString& key, const QString& value); // throws StorageError
    // Booleans are stored as "true"/"false"; anything else reads as nothing.
    static std::optional<bool> getBool(const QString& key);
    static void putBool(const QString& key, bool value); // throws StorageError
    static void remove(const QString& key);              // throws StorageError
    // Several keys in one write of the store (none of them "game_state"): a value puts the
    // text, none removes the key. Throws StorageError.
    static void putStrings(const QList<std::pair<QString, std::optional<QString>>>& entries);

    static void saveDifficulty(AiDifficulty difficulty);
    // Absent or unrecognised: normal.
    static AiDifficulty loadDifficulty();

    // Encodes the saved game as one JSON text and hands it to the save writer, which stores it
    // under "game_state", and the undo log, if any, under "game_undo" in the same write (none:
    // "game_undo" is removed); returns the hand-over's number (SaveWriter::save). A write that
    // fails is logged as "Failed to save game state: ...".
    static std::uint64_t saveGameState(const nlohmann::ordered_json& state,
                                       const std::optional<nlohmann::ordered_json>& undo = std::nullopt);
    // The saved object, or nothing. Text that is not JSON, or JSON that is not an object, is
    // logged as "Discarding corrupted game state: ..." and reads as nothing; the stored text
    // stays until the next save or clear.
    static std::optional<nlohmann::ordered_json> loadGameState();
    static bool hasGameState() { return loadGameState().has_value(); }
    // The undo log stored beside the saved game; nothing when absent or not a JSON object.
    static std::optional<nlohmann::ordered_json> loadUndoLog();
    // Hands the removal of "game_state" and "game_undo" to the save writer, after the saves
    // before it.
    static void clearGameState();

    // The file behind the store (for diagnostics and tests).
    static QString fileName();

private:
    friend class SaveWriter;
    // On the save writer's thread: stores the texts under "game_state" and "game_undo", or
    // removes them, in one write of the file. Throws StorageError.
    static void writeGameState(const std::optional<std::string>& text,
                               const std::optional<std::string>& undo);
};

} // namespace dravel
