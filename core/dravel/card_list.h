#pragma once
// A list of at most 32 cards kept inline, so that the rules and the strategies can build hands,
// tables and legal lists in their hot paths without touching the heap.

#include "dravel/game_card.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <span>
#include <vector>

namespace dravel {

class CardList {
public:
    CardList() = default;
    CardList(std::initializer_list<GameCard> cards) {
        for (const GameCard& c : cards) push_back(c);
    }
    explicit CardList(std::span<const GameCard> cards) {
        for (const GameCard& c : cards) push_back(c);
    }

    void push_back(const GameCard& c) {
        assert(_size < kDeckSize);
        _cards[_size++] = c;
    }
    void clear() { _size = 0; }
    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    GameCard& operator[](std::size_t i) { return _cards[i]; }
    const GameCard& operator[](std::size_t i) const { return _cards[i]; }
    const GameCard& front() const { return _cards[0]; }
    GameCard* begin() { return _cards.data(); }
    GameCard* end() { return _cards.data() + _size; }
    const GameCard* begin() const { return _cards.data(); }
    const GameCard* end() const { return _cards.data() + _size; }
    const GameCard* data() const { return _cards.data(); }

    operator std::span<const GameCard>() const { return {_cards.data(), _size}; }
    std::span<const GameCard> span() const { return {_cards.data(), _size}; }
    std::vector<GameCard> toVector() const { return {begin(), end()}; }

private:
    std::array<GameCard, kDeckSize> _cards{};
    std::size_t _size = 0;
};

} // namespace dravel
