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
    CardList() {}
    CardList(const CardList& other) : _size(other._size) {
        std::copy(other.begin(), other.end(), _store.cards);
    }
    CardList& operator=(const CardList& other) {
        _size = other._size;
        std::copy(other.begin(), other.end(), _store.cards);
        return *this;
    }
    CardList(std::initializer_list<GameCard> cards) {
        for (const GameCard& c : cards) push_back(c);
    }
    explicit CardList(std::span<const GameCard> cards) {
        for (const GameCard& c : cards) push_back(c);
    }

    void push_back(const GameCard& c) {
        assert(_size < kDeckSize);
        _store.cards[_size++] = c;
    }
    void clear() { _size = 0; }
    // Appends `c` only when `keep` is true, without a branch: the hot scans of the rules use it.
    void pushIf(const GameCard& c, bool keep) {
        _store.cards[_size] = c;
        _size += keep;
    }
    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    GameCard& operator[](std::size_t i) { return _store.cards[i]; }
    const GameCard& operator[](std::size_t i) const { return _store.cards[i]; }
    const GameCard& front() const { return _store.cards[0]; }
    GameCard* begin() { return _store.cards; }
    GameCard* end() { return _store.cards + _size; }
    const GameCard* begin() const { return _store.cards; }
    const GameCard* end() const { return _store.cards + _size; }
    const GameCard* data() const { return _store.cards; }

    operator std::span<const GameCard>() const { return {_store.cards, _size}; }
    std::span<const GameCard> span() const { return {_store.cards, _size}; }
    std::vector<GameCard> toVector() const { return {begin(), end()}; }

private:
    // Left uninitialised: only the first _size entries are ever read or copied.
    union Store {
        Store() {}
        GameCard cards[kDeckSize + 1]; // one spare slot for pushIf on a full list
    } _store;
    std::size_t _size = 0;
};

} // namespace dravel
