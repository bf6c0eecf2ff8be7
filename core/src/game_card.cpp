/*
 * Converts cards to and from JSON and text, and builds the ordered deck. Both JSON flavours share
 * one reader, which reports bad input by throwing std::invalid_argument.
 */
#include "dravel/game_card.h"

#include <stdexcept>

namespace dravel {

nlohmann::ordered_json GameCard::toJson() const { return json::writeFields(*this); }

namespace {

[[noreturn]] void cardFault(const json::Fault& f) {
    // Only num and type are mandatory integers; for the other members the message also allows
    // null.
    throw std::invalid_argument("card member \"" + std::string(f.key) + "\" must be an integer" +
                                (f.key == "num" || f.key == "type" ? "" : " or null"));
}

template <typename Json> GameCard cardFromJson(const Json& object) {
    if (!object.is_object()) throw std::invalid_argument("a card must be a JSON object");
    return json::readFields<GameCard>(object, cardFault);
}

} // namespace

GameCard GameCard::fromJson(const nlohmann::json& object) { return cardFromJson(object); }
GameCard GameCard::fromJson(const nlohmann::ordered_json& object) { return cardFromJson(object); }

std::string GameCard::toString() const {
    return "[type: " + std::to_string(type) + ", num: " + std::to_string(num) +
           ", player: " + std::to_string(player) + ", owner: " + std::to_string(owner) +
           ", order: " + std::to_string(order) + "]";
}

// Rank comes before suit: num 12 of type 4 gives "12_4".
std::string CardId::key() const { return std::to_string(num) + "_" + std::to_string(type); }

// Suits run in type order with ranks ascending, so type 2, rank 7 sits at index 8. Holder, owner
// and order start at 0, meaning the deck is not yet dealt.
std::array<GameCard, kDeckSize> fullDeck() {
    std::array<GameCard, kDeckSize> deck{};
    int i = 0;
    for (int type = kSpades; type <= kHearts; ++type)
        for (int num = kLowestRank; num <= kAce; ++num) deck[i++] = GameCard{num, type, 0, 0, 0};
    return deck;
}

} // namespace dravel
