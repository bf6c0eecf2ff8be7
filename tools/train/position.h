#pragma once
// One labelled training position: what the Neural player sees when it chooses a card (packed
// into a few bytes) and what the teacher thought of each legal card.
//
// The packing keeps only what NeuralAI::encodeState reads, and `input()` rebuilds the cards and
// runs that very function, so the network is trained on exactly the inputs it is later given.

#include "dravel/game_card.h"
#include "dravel/neural_ai.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dravel::train {

inline constexpr int kMaxLegal = 8;

struct Position {
    std::uint32_t hand = 0;   // bit i: card index i is in the hand
    std::uint32_t played = 0; // this deal's finished tricks
    std::uint32_t legal = 0;
    std::array<std::int8_t, 4> table{-1, -1, -1, -1}; // card indices in play order, -1 empty
    std::uint8_t deal = 0;
    std::uint8_t seat = 0;
    std::uint8_t remainingTricks = 0;
    std::uint8_t chosen = 0; // the teacher's card (index)
    // The teacher's mean round score for each legal card, in ascending card-index order.
    std::array<float, kMaxLegal> value{};

    int tableSize() const;
    int legalCount() const;
    // The legal card indices in ascending order (the order of `value`).
    std::vector<int> legalIndices() const;
    float valueOf(int cardIndex) const; // the legal card's value; 0 for a card not legal

    // The cards as NeuralAI::selectCard takes them (table in play order).
    struct Cards {
        std::vector<GameCard> hand, legal, played, table;
    };
    Cards cards() const;
    NeuralAI::Input input() const;
};

GameCard cardAt(int index); // the card with that index; placed nowhere
std::uint32_t cardMask(std::span<const GameCard> cards);

// Packs a decision. `values[k]` belongs to `legal[k]`; `chosen` is one of `legal`.
Position makePosition(std::span<const GameCard> hand, std::span<const GameCard> legal,
                      std::span<const GameCard> played, int seat, int deal,
                      std::span<const GameCard> table, int remainingTricks,
                      std::span<const double> values, const GameCard& chosen);

} // namespace dravel::train
