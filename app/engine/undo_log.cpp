#include "engine/undo_log.h"

#include "engine/saved_game.h"

#include <array>

namespace dravel {

namespace {

// The position with its cards in the list order of `order` (a resumed game lays its save over a
// fresh deal, in that deal's order), its memory of taken cards worked out again in that order,
// as a resumed game's is.
void takeListOrder(GameState& position, const GameState& order) {
    std::array<GameCard, kDeckSize> cards = position.cards;
    for (std::size_t i = 0; i < kDeckSize; ++i)
        for (const GameCard& c : position.cards)
            if (c.sameCard(order.cards[i])) cards[i] = c;
    position.cards = cards;
    position.settle();
}

} // namespace

void UndoLog::start(const GameState& position) {
    _start = position;
    _plays.clear();
}

std::optional<GameState> UndoLog::_replay(std::size_t count) {
    GameState game = _start;
    const bool hold = game.holdTricks;
    game.holdTricks = false; // every trick taken as it completes: turns never start on a held one
    for (std::size_t i = 0; i < count && i < _plays.size(); ++i) {
        Play& play = _plays[i];
        play.seat = game.player;
        play.hadChoice = game.player == 1 && game.legalCards(1).size() > 1;
        if (game.play(game.player, play.card).error != PlayError::none) return std::nullopt;
    }
    game.holdTricks = hold;
    return game;
}

std::optional<std::size_t> UndoLog::_lastHumanTurn(bool choicesOnly) const {
    for (std::size_t i = _plays.size(); i-- > 0;)
        if (_plays[i].seat == 1 && (!choicesOnly || _plays[i].hadChoice)) return i;
    return std::nullopt;
}

std::optional<GameState> UndoLog::takeBack(bool choicesOnly) {
    const std::optional<std::size_t> turn = _lastHumanTurn(choicesOnly);
    if (!turn) return std::nullopt;
    std::optional<GameState> before = _replay(*turn);
    if (!before) return std::nullopt; // cannot happen: every logged card was played by the rules
    _plays.resize(*turn);
    return before;
}

nlohmann::ordered_json UndoLog::toJson() const {
    nlohmann::ordered_json plays = nlohmann::ordered_json::array();
    for (const Play& play : _plays)
        plays.push_back({{"num", play.card.num}, {"type", play.card.type}});
    return {{"start", SavedGame::of(_start).toJson()}, {"plays", std::move(plays)}};
}

std::optional<UndoLog> UndoLog::fromJson(const nlohmann::ordered_json& stored,
                                         const GameState& current) {
    if (!stored.is_object()) return std::nullopt;
    const auto start = stored.find("start");
    const auto plays = stored.find("plays");
    if (start == stored.end() || plays == stored.end() || !plays->is_array()) return std::nullopt;
    UndoLog log;
    try {
        const SavedGame saved = SavedGame::parse(*start);
        if (!saved.inconsistency().empty()) return std::nullopt;
        log._start = saved.state();
        for (const auto& entry : *plays) {
            const CardId card = GameCard::fromJson(entry).id();
            if (!card.valid()) return std::nullopt;
            log._plays.push_back({card, 0, false}); // seat and choice: from the replay below
        }
    } catch (const std::exception&) {
        return std::nullopt; // SavedGameError, or a card entry of the wrong shape
    }
    takeListOrder(log._start, current);
    log._start.holdTricks = current.holdTricks;
    const std::optional<GameState> end = log._replay(log._plays.size());
    if (!end || SavedGame::of(*end) != SavedGame::of(current)) return std::nullopt;
    return log;
}

} // namespace dravel
