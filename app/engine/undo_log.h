#pragma once
// The human's way back within a round: the position the log starts from (the round's deal, or
// the position a resumed game picked up when no log was kept for it) and every card played since,
// in order. Any earlier position is that start replayed card by card through GameState::play, so
// the log keeps no copy of a position that could disagree with the rules.
//
// It is stored beside the saved game under its own key ("game_undo", written together with
// "game_state" by the save writer), as
//   {"round": 5, "start": <a saved-game object of the start>, "plays": [{"num", "type"}, ...]}
// and read back only when its start replayed through its cards gives exactly the position the
// saved game holds; anything else (a log from another game, a save written by a build that kept
// no log, a damaged text) is dropped and the log starts again at that position.

#include "dravel/game_card.h"
#include "dravel/game_state.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace dravel {

class UndoLog {
public:
    // A new log at `position` (a fresh deal, or a position no usable log leads to).
    void start(const GameState& position);
    // The card just played into the game by `seat`; `hadChoice`: seat 1 had more than one legal
    // card. Noted here so asking whether undo is possible costs no replay.
    void record(CardId card, int seat, bool hadChoice) { _plays.push_back({card, seat, hadChoice}); }

    // Whether seat 1 played a card since the start; with `choicesOnly`, a card it had a choice
    // about (with the single legal card played for it, going back to that turn would only
    // play the card again).
    bool canTakeBack(bool choicesOnly) const { return _lastHumanTurn(choicesOnly).has_value(); }
    // The position at seat 1's last turn (as canTakeBack picks it), seat 1 to move; that card and
    // every card after it leave the log. None, and nothing changed, when there is no such turn.
    std::optional<GameState> takeBack(bool choicesOnly);

    std::size_t size() const { return _plays.size(); }
    nlohmann::ordered_json toJson() const;
    // The stored log, when it leads to `current` (see above); none otherwise.
    static std::optional<UndoLog> fromJson(const nlohmann::ordered_json& stored,
                                           const GameState& current);

private:
    struct Play {
        CardId card;
        int seat = 0;
        bool hadChoice = false;
    };
    // The start with the first `count` cards played; none when the rules refuse one of them.
    // Fills in the seat and choice notes of the cards it plays.
    std::optional<GameState> _replay(std::size_t count);
    // The place in the log of seat 1's last card (as canTakeBack picks it).
    std::optional<std::size_t> _lastHumanTurn(bool choicesOnly) const;

    GameState _start;
    std::vector<Play> _plays;
};

} // namespace dravel
