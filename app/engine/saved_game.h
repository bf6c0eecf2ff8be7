#pragma once
// The saved game: one record, read and written here and nowhere else.
//
//   SavedGame s = SavedGame::parse(map); // checks everything; throws SavedGameError
//   nlohmann::ordered_json j = s.toJson(); // the stored object, members in their fixed order
//
// The members are listed once, in `fields`, which both directions walk (dravel/json_fields.h):
// "difficulty" (a difficulty name; anything else reads as none), "round" 1-14 and "player" 1-4
// (required integers), "firstPlayer" (integer, absent or null: "player"), "roundScore" and
// "gameScore" (arrays of at least 4 integers; the first 4 count), "roundHistory" (array of
// {"round": integer, "scores": [integers]}, absent or null: empty), the flags
// "awaitingContinue", "awaitingTutorial", "gameOver" (booleans, absent or null: false) and
// "cards" (array of {"num", "type", "player", "owner", "order"}, all integers; a card outside the
// deck fails with "Unknown card in saved state: <entry>"; each of the 32 cards exactly once).
// Parsing checks every member before the caller touches the running game, so a damaged save
// changes nothing; the error's text names the fault. Members the list does not name are ignored;
// 1.0 is not an integer.

#include "dravel/difficulty_json.h"
#include "dravel/game_card.h"
#include "dravel/game_state.h"
#include "dravel/json_fields.h"
#include "dravel/rules.h"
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
    std::vector<GameCard> cards; // in the deck's list order, each a card of the deck

    template <typename Self, typename F> static void fields(Self& s, F& f) {
        using json::Presence;
        f("difficulty", s.difficulty);
        f("round", s.round, json::Range{1, kRounds});
        f("player", s.player, json::Range{1, kSeats});
        f("firstPlayer", s.firstPlayer, json::Range{0, kSeats}, Presence::nullable);
        f("roundScore", s.roundScore);
        f("gameScore", s.gameScore);
        f("roundHistory", s.roundHistory, Presence::nullable);
        f("awaitingContinue", s.awaitingContinue, Presence::nullable);
        f("awaitingTutorial", s.awaitingTutorial, Presence::nullable);
        f("gameOver", s.gameOver, Presence::nullable);
        f("cards", s.cards, Presence::required, json::EveryMember{});
    }

    // Throws SavedGameError.
    static SavedGame parse(const nlohmann::ordered_json& map);
    // The record of a position: the state's members, "gameScore" the sum of the rounds before
    // this one; no difficulty, the flags false.
    static SavedGame of(const GameState& state);
    // The game this save describes, with the trick in progress and the taken cards worked out.
    GameState state() const;
    // Why this game cannot be played on, or an empty string: the position must be one play can
    // reach (GameState::inconsistency), "gameScore" the sum of the rounds before this one, and
    // the flags must agree with the recorded rounds.
    std::string inconsistency() const;
    nlohmann::ordered_json toJson() const { return json::writeFields(*this); }

    friend bool operator==(const SavedGame&, const SavedGame&) = default;
};

} // namespace dravel
