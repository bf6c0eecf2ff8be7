/*
 * Turns a stored JSON object into a checked record and converts that record to and from a running
 * game. parse() rejects entries outside the deck, lets json::readFields check and fill the
 * members, then tests each card's place and that the deck is complete; the first fault found ends
 * it with a SavedGameError. state() relies on that complete deck, and inconsistency() builds a
 * state from the record to judge whether play can go on.
 */
#include "engine/saved_game.h"

#include <algorithm>
#include <span>
#include <string>

namespace dravel {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const std::string& message) { throw SavedGameError(message); }

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

const char* kindText(json::Kind kind) {
    switch (kind) {
    case json::Kind::integer: return "an integer";
    case json::Kind::string: return "a string";
    case json::Kind::boolean: return "a boolean";
    case json::Kind::list: return "an array";
    case json::Kind::integerList: return "an array of integers";
    case json::Kind::object: break;
    }
    return "an object";
}

// The strict readers' faults in the saved game's words. Inside a list the entry is named:
// `a "roundHistory" entry has no "scores"`.
[[noreturn]] void savedGameFault(const json::Fault& f) {
    using What = json::Fault::What;
    const std::string key = quoted(f.key);
    const std::string entry = "a " + quoted(f.within) + " entry";
    // With the key "scores" inside "roundHistory" this reads: "scores" of a "roundHistory" entry.
    // With an empty within it is just the quoted key.
    const std::string subject = f.within.empty() ? key : key + " of " + entry;
    switch (f.what) {
    case What::missing: fail(f.within.empty() ? "missing " + key : entry + " has no " + key);
    case What::notAnObject:
        fail(f.key.empty() ? entry + " must be an object" : subject + " must be an object");
    case What::wrongElement: fail(subject + " must be " + kindText(json::Kind::integerList));
    case What::tooFew:
        fail(key + " has " + std::to_string(f.value) + " entries, fewer than " + std::to_string(f.lo));
    // A "round" of 15 gives: "round" is 15, outside 1 to 14.
    case What::outOfRange:
        fail(key + " is " + std::to_string(f.value) + ", outside " + std::to_string(f.lo) + " to " +
             std::to_string(f.hi));
    case What::wrongKind:
    case What::unknownName: break;
    }
    fail(subject + " must be " + kindText(f.kind));
}

bool isDeckCard(const Json& entry) {
    if (!entry.is_object()) return false;
    const auto num = entry.find("num"), type = entry.find("type");
    // fitsInt comes first, so get<int>() below meets only numbers an int can hold.
    if (num == entry.end() || type == entry.end() || !json::detail::fitsInt(*num) ||
        !json::detail::fitsInt(*type))
        return false;
    const int n = num->get<int>(), t = type->get<int>();
    return n >= kLowestRank && n <= kAce && t >= kSpades && t <= kHearts;
}

// Places the program itself writes; anything else would leave a game that cannot go on.
bool isPossiblePlace(const GameCard& c) {
    const bool placed = c.player == kTaken || c.player == kOnTable || c.inHand();
    return placed && c.owner >= 1 && c.owner <= kSeats && c.order >= 0 && c.order <= kSeats;
}

} // namespace

SavedGame SavedGame::parse(const Json& map) {
    if (!map.is_object()) fail("the saved game is not a JSON object");
    // Runs before the members are read so that the message can show the whole entry. A missing or
    // non-array "cards" is left for readFields to report.
    if (const auto cards = map.find("cards"); cards != map.end() && cards->is_array())
        for (const Json& entry : *cards)
            if (!isDeckCard(entry)) fail("Unknown card in saved state: " + entry.dump());

    SavedGame s = json::readFields<SavedGame>(map, savedGameFault);
    // The JSON is asked, not s.firstPlayer, whose default of 1 looks like a stored 1: with
    // "player" 3 and no "firstPlayer", the result is 3.
    if (const auto first = map.find("firstPlayer"); first == map.end() || first->is_null())
        s.firstPlayer = s.player;
    for (std::size_t i = 0; i < s.cards.size(); ++i)
        if (!isPossiblePlace(s.cards[i]))
            fail("impossible place for a card in saved state: " + map.at("cards").at(i).dump());
    // Laid over a fresh deal, a card named twice or left out would leave a seat with a card too
    // many or too few, and a game that cannot go on.
    for (const GameCard& deckCard : fullDeck()) {
        // The entries are known to be deck cards here, so one match for each deck card also proves
        // that the list holds exactly 32.
        const auto named = std::count_if(s.cards.begin(), s.cards.end(),
                                         [&](const GameCard& c) { return c.sameCard(deckCard); });
        if (named != 1)
            fail("saved state names " + deckCard.key() + " " + std::to_string(named) +
                 " times, not once");
    }
    return s;
}

SavedGame SavedGame::of(const GameState& state) {
    SavedGame s;
    s.round = state.round;
    s.player = state.player;
    s.firstPlayer = state.firstPlayer;
    s.roundScore = state.roundScore;
    // Saved as the rounds before this one; the round's own result is in the history.
    const std::size_t before =
        std::min(state.history.size(), static_cast<std::size_t>(state.round - 1));
    // In round 5, four rounds count whether the history holds four results or already the fifth:
    // min(4, 4) and min(5, 4) are both 4.
    const std::vector<int> totals =
        historyTotals(std::span<const RoundResult>(state.history).first(before));
    std::copy_n(totals.begin(), std::min<std::size_t>(totals.size(), kSeats), s.gameScore.begin());
    s.roundHistory = state.history;
    s.cards.assign(state.cards.begin(), state.cards.end());
    return s;
}

GameState SavedGame::state() const {
    GameState s;
    // parse() saw each of the 32 cards exactly once.
    std::copy(cards.begin(), cards.end(), s.cards.begin());
    s.round = round;
    s.player = player;
    s.firstPlayer = firstPlayer;
    s.roundScore = roundScore;
    s.history = roundHistory;
    // Comes last, because the trick and the taken cards are worked out from the cards placed
    // above.
    s.settle();
    return s;
}

std::string SavedGame::inconsistency() const {
    if (std::string fault = state().inconsistency(); !fault.empty()) return fault;
    // A history as long as the round number means the current round has ended: in round 5, five
    // results need awaitingContinue or gameOver, while four results need both false.
    const bool recorded = roundHistory.size() == static_cast<std::size_t>(round);
    if (recorded != (awaitingContinue || gameOver))
        return recorded ? "round " + std::to_string(round) + " is recorded, but nothing waits for the player"
                        : "the round's result waits for the player, but it is not recorded";
    // A recorded round 14 must carry gameOver, and no other position may.
    if (gameOver != (recorded && round == kRounds))
        return gameOver ? "the game is over before round 14 ended" : "round 14 ended but the game is not over";
    // Needs at least round - 1 results in the history, since first() takes that length as given.
    const std::vector<int> sums =
        historyTotals(std::span<const RoundResult>(roundHistory).first(static_cast<std::size_t>(round - 1)));
    if (!std::equal(sums.begin(), sums.end(), gameScore.begin()))
        return "\"gameScore\" is not the sum of the finished rounds";
    return {};
}

} // namespace dravel
