#pragma once
// The plain card record shared by the rules, the computer players, the saved game and the wire
// protocol. A card is identified by (num, type); the other three values say where it is.

#include "dravel/json_fields.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace dravel {

inline constexpr int kSpades = 1;
inline constexpr int kClubs = 2;
inline constexpr int kDiamonds = 3;
inline constexpr int kHearts = 4;

inline constexpr int kJack = 11;
inline constexpr int kQueen = 12;
inline constexpr int kKing = 13;
inline constexpr int kAce = 14;
inline constexpr int kLowestRank = 7;

// Holder codes (`player`): 1..4 a seat's hand, the table, a taken trick, not placed.
inline constexpr int kOnTable = 100;
inline constexpr int kTaken = -1;
inline constexpr int kNotPlaced = 0;

inline constexpr int kSeats = 4;
inline constexpr int kDeckSize = 32;
inline constexpr int kHandSize = 8;

// A card's identity, wherever it lies: rank and suit. The engine, the table and the worker's
// answer pass cards by this value; the holder, owner and order belong to the game's state.
struct CardId {
    int num = 0;  // rank 7..14
    int type = 0; // suit 1 spades, 2 clubs, 3 diamonds, 4 hearts

    constexpr bool valid() const {
        return num >= kLowestRank && num <= kAce && type >= kSpades && type <= kHearts;
    }
    // The identity key used where a map by card is needed: "12_4" for the queen of hearts.
    std::string key() const;

    friend constexpr bool operator==(CardId, CardId) = default;
};

struct GameCard {
    int num = 0;    // rank 7..14
    int type = 0;   // suit 1 spades, 2 clubs, 3 diamonds, 4 hearts
    int player = 0; // holder code
    int owner = 0;  // seat that was dealt the card
    int order = 0;  // place in the current trick, 1 = led

    constexpr bool isKingOfHearts() const { return type == kHearts && num == kKing; }
    constexpr bool isHeart() const { return type == kHearts; }
    constexpr bool isBoy() const { return num == kJack || num == kKing; }
    constexpr bool isGirl() const { return num == kQueen; }
    constexpr bool inHand() const { return player >= 1 && player <= kSeats; }
    constexpr bool sameCard(const GameCard& o) const { return num == o.num && type == o.type; }
    constexpr bool sameCard(int n, int t) const { return num == n && type == t; }
    constexpr bool sameCard(CardId id) const { return num == id.num && type == id.type; }
    constexpr CardId id() const { return {num, type}; }

    // {"num","type","player","owner","order"} in that order.
    template <typename Self, typename F> static void fields(Self& c, F& f) {
        f("num", c.num);
        f("type", c.type);
        f("player", c.player, json::Presence::nullable);
        f("owner", c.owner, json::Presence::nullable);
        f("order", c.order, json::Presence::nullable);
    }
    nlohmann::ordered_json toJson() const;
    // "num" and "type" must be integers; the other three default to 0 when absent or null.
    // Throws std::invalid_argument on a wrong type.
    static GameCard fromJson(const nlohmann::json& object);
    static GameCard fromJson(const nlohmann::ordered_json& object);
    // "[type: 4, num: 13, player: 1, owner: 1, order: 0]", for logs only.
    std::string toString() const;
    std::string key() const { return id().key(); }

    friend constexpr bool operator==(const GameCard&, const GameCard&) = default;
};

// The 32 cards suit by suit (spades first), rank 7..14 within a suit; nothing placed.
std::array<GameCard, kDeckSize> fullDeck();

} // namespace dravel
