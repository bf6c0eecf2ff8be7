#include "dravel/game_card.h"

#include <stdexcept>

namespace dravel {

nlohmann::ordered_json GameCard::toJson() const {
    nlohmann::ordered_json j;
    j["num"] = num;
    j["type"] = type;
    j["player"] = player;
    j["owner"] = owner;
    j["order"] = order;
    return j;
}

namespace {

template <typename Json> int requiredInt(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        throw std::invalid_argument(std::string("card member \"") + key +
                                    "\" must be an integer");
    return it->template get<int>();
}

template <typename Json> int optionalInt(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return 0;
    if (!it->is_number_integer())
        throw std::invalid_argument(std::string("card member \"") + key +
                                    "\" must be an integer or null");
    return it->template get<int>();
}

template <typename Json> GameCard cardFromJson(const Json& object) {
    if (!object.is_object()) throw std::invalid_argument("a card must be a JSON object");
    GameCard c;
    c.num = requiredInt(object, "num");
    c.type = requiredInt(object, "type");
    c.player = optionalInt(object, "player");
    c.owner = optionalInt(object, "owner");
    c.order = optionalInt(object, "order");
    return c;
}

} // namespace

GameCard GameCard::fromJson(const nlohmann::json& object) { return cardFromJson(object); }
GameCard GameCard::fromJson(const nlohmann::ordered_json& object) { return cardFromJson(object); }

std::string GameCard::toString() const {
    return "[type: " + std::to_string(type) + ", num: " + std::to_string(num) +
           ", player: " + std::to_string(player) + ", owner: " + std::to_string(owner) +
           ", order: " + std::to_string(order) + "]";
}

std::string CardId::key() const { return std::to_string(num) + "_" + std::to_string(type); }

std::array<GameCard, kDeckSize> fullDeck() {
    std::array<GameCard, kDeckSize> deck{};
    int i = 0;
    for (int type = kSpades; type <= kHearts; ++type)
        for (int num = kLowestRank; num <= kAce; ++num) deck[i++] = GameCard{num, type, 0, 0, 0};
    return deck;
}

} // namespace dravel
