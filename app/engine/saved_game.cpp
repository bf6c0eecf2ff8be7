#include "engine/saved_game.h"

#include "dravel/rules.h"

#include <algorithm>
#include <span>
#include <string>

namespace dravel {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const std::string& message) { throw SavedGameError(message); }

const Json* member(const Json& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

int requiredInt(const Json& map, const char* key) {
    const Json* v = member(map, key);
    if (!v) fail(std::string("missing \"") + key + "\"");
    if (!v->is_number_integer()) fail(std::string("\"") + key + "\" must be an integer");
    return v->get<int>();
}

int intInRange(const Json& map, const char* key, int lo, int hi) {
    const int v = requiredInt(map, key);
    if (v < lo || v > hi)
        fail(std::string("\"") + key + "\" is " + std::to_string(v) + ", outside " +
             std::to_string(lo) + " to " + std::to_string(hi));
    return v;
}

bool optionalBool(const Json& map, const char* key) {
    const Json* v = member(map, key);
    if (!v || v->is_null()) return false;
    if (!v->is_boolean()) fail(std::string("\"") + key + "\" must be a boolean");
    return v->get<bool>();
}

std::vector<int> intArray(const Json& value, const std::string& what) {
    if (!value.is_array()) fail(what + " must be an array of integers");
    std::vector<int> out;
    for (const Json& v : value) {
        if (!v.is_number_integer()) fail(what + " must be an array of integers");
        out.push_back(v.get<int>());
    }
    return out;
}

std::array<int, kSeats> scoreArray(const Json& map, const char* key) {
    const Json* v = member(map, key);
    if (!v) fail(std::string("missing \"") + key + "\"");
    const std::vector<int> all = intArray(*v, std::string("\"") + key + "\"");
    if (all.size() < kSeats)
        fail(std::string("\"") + key + "\" has " + std::to_string(all.size()) +
             " entries, fewer than 4");
    std::array<int, kSeats> out{};
    for (int i = 0; i < kSeats; ++i) out[i] = all[i];
    return out;
}

bool isDeckCard(const Json& num, const Json& type) {
    if (!num.is_number_integer() || !type.is_number_integer()) return false;
    const int n = num.get<int>(), t = type.get<int>();
    return n >= kLowestRank && n <= kAce && t >= kSpades && t <= kHearts;
}

GameCard cardEntry(const Json& entry) {
    if (!entry.is_object() || !entry.contains("num") || !entry.contains("type") ||
        !isDeckCard(entry["num"], entry["type"]))
        fail("Unknown card in saved state: " + entry.dump());
    GameCard c;
    c.num = entry["num"].get<int>();
    c.type = entry["type"].get<int>();
    c.player = requiredInt(entry, "player");
    c.owner = requiredInt(entry, "owner");
    c.order = requiredInt(entry, "order");
    // Places the program itself writes; anything else would leave a game that cannot go on.
    const bool placed = c.player == kTaken || c.player == kOnTable || c.inHand();
    if (!placed || c.owner < 1 || c.owner > kSeats || c.order < 0 || c.order > kSeats)
        fail("impossible place for a card in saved state: " + entry.dump());
    return c;
}

} // namespace

SavedGame SavedGame::parse(const Json& map) {
    if (!map.is_object()) fail("the saved game is not a JSON object");
    SavedGame s;
    if (const Json* d = member(map, "difficulty"); d && d->is_string())
        s.difficulty = findEnum<AiDifficulty>(QString::fromStdString(d->get<std::string>()));

    s.round = intInRange(map, "round", 1, kRounds);
    s.player = intInRange(map, "player", 1, kSeats);
    const Json* first = member(map, "firstPlayer");
    s.firstPlayer = (!first || first->is_null()) ? s.player : intInRange(map, "firstPlayer", 0, kSeats);
    s.roundScore = scoreArray(map, "roundScore");
    s.gameScore = scoreArray(map, "gameScore");

    if (const Json* history = member(map, "roundHistory"); history && !history->is_null()) {
        if (!history->is_array()) fail("\"roundHistory\" must be an array");
        for (const Json& entry : *history) {
            if (!entry.is_object()) fail("a \"roundHistory\" entry must be an object");
            RoundResult r;
            r.round = requiredInt(entry, "round");
            const Json* scores = member(entry, "scores");
            if (!scores) fail("a \"roundHistory\" entry has no \"scores\"");
            r.scores = intArray(*scores, "\"scores\" of a \"roundHistory\" entry");
            s.roundHistory.push_back(std::move(r));
        }
    }

    s.awaitingContinue = optionalBool(map, "awaitingContinue");
    s.awaitingTutorial = optionalBool(map, "awaitingTutorial");
    s.gameOver = optionalBool(map, "gameOver");

    const Json* cards = member(map, "cards");
    if (!cards) fail("missing \"cards\"");
    if (!cards->is_array()) fail("\"cards\" must be an array");
    for (const Json& entry : *cards) s.cards.push_back(cardEntry(entry));
    // Laid over a fresh deal, a card named twice or left out would leave a seat with a card too
    // many or too few, and a game that cannot go on.
    for (const GameCard& deckCard : fullDeck()) {
        const auto named = std::count_if(s.cards.begin(), s.cards.end(),
                                         [&](const GameCard& c) { return c.sameCard(deckCard); });
        if (named != 1)
            fail("saved state names " + deckCard.key() + " " + std::to_string(named) +
                 " times, not once");
    }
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
    s.settle();
    return s;
}

std::string SavedGame::inconsistency() const {
    if (std::string fault = state().inconsistency(); !fault.empty()) return fault;
    const bool recorded = roundHistory.size() == static_cast<std::size_t>(round);
    if (recorded != (awaitingContinue || gameOver))
        return recorded ? "round " + std::to_string(round) + " is recorded, but nothing waits for the player"
                        : "the round's result waits for the player, but it is not recorded";
    if (gameOver != (recorded && round == kRounds))
        return gameOver ? "the game is over before round 14 ended" : "round 14 ended but the game is not over";
    const std::vector<int> sums =
        historyTotals(std::span<const RoundResult>(roundHistory).first(static_cast<std::size_t>(round - 1)));
    if (!std::equal(sums.begin(), sums.end(), gameScore.begin()))
        return "\"gameScore\" is not the sum of the finished rounds";
    return {};
}

} // namespace dravel
