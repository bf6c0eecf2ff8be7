#pragma once
// The saved game read back and checked. Parsing checks every member before anything of the
// running game is touched, so a damaged save changes nothing; the error's text names the fault.
//
// Members: "difficulty" (a difficulty name; anything else is ignored), "round" 1-14 and
// "player" 1-4 (required integers), "firstPlayer" (integer, absent or null: "player"),
// "roundScore" and "gameScore" (arrays of at least 4 integers; the first 4 count),
// "roundHistory" (array of {"round": integer, "scores": [integers]}, absent: empty), the flags
// "awaitingContinue", "awaitingTutorial", "gameOver" (booleans, absent or null: false) and
// "cards" (array of {"num", "type", "player", "owner", "order"}, all integers; a card outside the
// deck fails with "Unknown card in saved state: <entry>"; each of the 32 cards exactly once).

#include "engine/settings_enums.h"

#include "dravel/game_card.h"
#include "dravel/game_state.h"
#include "dravel/scoring.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dravel {

class SavedGameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SavedGame {
    std::optional<AiDifficulty> difficulty; // none when absent or not a difficulty name
    int round = 1;
    int player = 1;
    int firstPlayer = 1;
    std::array<int, kSeats> roundScore{};
    std::array<int, kSeats> gameScore{};
    std::vector<RoundResult> roundHistory;
    bool awaitingContinue = false;
    bool awaitingTutorial = false;
    bool gameOver = false;
    std::vector<GameCard> cards; // as listed, each a card of the deck

    // Throws SavedGameError.
    static SavedGame parse(const nlohmann::ordered_json& map);
    // The game this save describes, with the trick in progress and the taken cards worked out.
    GameState state() const;
    // Why this game cannot be played on, or an empty string: the position must be one play can
    // reach (GameState::inconsistency), "gameScore" the sum of the rounds before this one, and
    // the flags must agree with the recorded rounds.
    std::string inconsistency() const;
};

} // namespace dravel
