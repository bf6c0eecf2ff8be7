#pragma once
// Small builders for rule and strategy tests: "QH" style names and hands.

#include "dravel/card_list.h"
#include "dravel/game_card.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace dravel::test {

// "7S", "10H", "JC", "QD", "KH", "AS": rank then suit letter.
inline GameCard card(const std::string& name, int player = 1, int owner = 0, int order = 0) {
    const char suitLetter = name.back();
    const std::string rank = name.substr(0, name.size() - 1);
    int num = 0;
    if (rank == "J") num = kJack;
    else if (rank == "Q") num = kQueen;
    else if (rank == "K") num = kKing;
    else if (rank == "A") num = kAce;
    else num = std::stoi(rank);
    int type = 0;
    switch (suitLetter) {
    case 'S': type = kSpades; break;
    case 'C': type = kClubs; break;
    case 'D': type = kDiamonds; break;
    case 'H': type = kHearts; break;
    default: throw std::invalid_argument("bad suit in " + name);
    }
    return GameCard{num, type, player, owner == 0 ? player : owner, order};
}

// "7S 8S KH" -> a hand of seat `player`.
inline CardList cards(const std::string& names, int player = 1) {
    CardList out;
    std::istringstream in(names);
    for (std::string n; in >> n;) out.push_back(card(n, player));
    return out;
}

// Table cards in play order: owners as given, order 1..n.
inline CardList trick(const std::string& names, int firstOwner = 1) {
    CardList out;
    std::istringstream in(names);
    int i = 0;
    for (std::string n; in >> n; ++i)
        out.push_back(card(n, kOnTable, (firstOwner - 1 + i) % kSeats + 1, i + 1));
    return out;
}

inline std::string names(std::span<const GameCard> list) {
    static const char* ranks[] = {"", "", "", "", "", "", "", "7", "8", "9", "10", "J", "Q", "K", "A"};
    static const char* suits = " SCDH";
    std::string out;
    for (const GameCard& c : list) {
        if (!out.empty()) out += ' ';
        out += std::string(ranks[c.num]) + suits[c.type];
    }
    return out;
}

} // namespace dravel::test
