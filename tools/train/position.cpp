/*
 * Packs one card decision into bit masks and small integers, and unpacks it again into cards and
 * network input. makePosition writes the form that the Position methods read, and both sides rest
 * on one numbering: bit i of a mask is the card cardAt(i) builds, so cardAt must stay the inverse
 * of NeuralAI::cardIndex. A stored value does not name its card; its slot is the card's rank among
 * the set bits of legal.
 */
#include "position.h"

#include <bit>
#include <stdexcept>

namespace dravel::train {

namespace {

std::vector<GameCard> cardsOf(std::uint32_t mask) {
    std::vector<GameCard> out;
    for (int i = 0; i < kDeckSize; ++i)
        if (mask >> i & 1u) out.push_back(cardAt(i));
    return out;
}

} // namespace

// Index 10 gives suit 10 / 8 + 1 = 2 and rank kLowestRank + 2.
GameCard cardAt(int index) {
    GameCard c;
    c.type = index / 8 + 1;
    c.num = index % 8 + kLowestRank;
    return c;
}

std::uint32_t cardMask(std::span<const GameCard> cards) {
    std::uint32_t mask = 0;
    for (const GameCard& c : cards)
        if (const int i = NeuralAI::cardIndex(c); i >= 0) mask |= 1u << i;
    return mask;
}

int Position::tableSize() const {
    int n = 0;
    while (n < 4 && table[static_cast<std::size_t>(n)] >= 0) ++n;
    return n;
}

int Position::legalCount() const { return std::popcount(legal); }

std::vector<int> Position::legalIndices() const {
    std::vector<int> out;
    for (int i = 0; i < kDeckSize; ++i)
        if (legal >> i & 1u) out.push_back(i);
    return out;
}

float Position::valueOf(int cardIndex) const {
    if (!(legal >> cardIndex & 1u)) return 0;
    // Counts the legal cards below this one: with legal indices 3, 9 and 20, card 9 has one below
    // it and reads value[1].
    const int k = std::popcount(legal & ((1u << cardIndex) - 1u));
    return value[static_cast<std::size_t>(k)];
}

Position::Cards Position::cards() const {
    Cards c{cardsOf(hand), cardsOf(legal), cardsOf(played), {}};
    for (int k = 0; k < tableSize(); ++k) c.table.push_back(cardAt(table[static_cast<std::size_t>(k)]));
    return c;
}

NeuralAI::Input Position::input() const {
    const Cards c = cards();
    return NeuralAI::encodeState(c.hand, c.legal, c.played, seat, deal, c.table, remainingTricks);
}

Position makePosition(std::span<const GameCard> hand, std::span<const GameCard> legal,
                      std::span<const GameCard> played, int seat, int deal,
                      std::span<const GameCard> table, int remainingTricks,
                      std::span<const double> values, const GameCard& chosen) {
    if (legal.empty() || legal.size() > kMaxLegal || values.size() != legal.size() ||
        table.size() > 3)
        throw std::invalid_argument("a position needs 1-8 legal cards, a value each, a table of 0-3");
    Position pos;
    pos.hand = cardMask(hand);
    pos.played = cardMask(played);
    pos.legal = cardMask(legal);
    // Unused entries keep their -1, which is where tableSize() stops counting.
    for (std::size_t k = 0; k < table.size(); ++k)
        pos.table[k] = static_cast<std::int8_t>(NeuralAI::cardIndex(table[k]));
    pos.deal = static_cast<std::uint8_t>(deal);
    pos.seat = static_cast<std::uint8_t>(seat);
    pos.remainingTricks = static_cast<std::uint8_t>(remainingTricks);
    pos.chosen = static_cast<std::uint8_t>(NeuralAI::cardIndex(chosen));
    // The values arrive in the order of the legal list but are stored by ascending index: legal
    // indices 20, 3, 9 fill slots 2, 0, 1. The mask must be complete first, since the slots are
    // counted from it.
    for (std::size_t k = 0; k < legal.size(); ++k) {
        const int i = NeuralAI::cardIndex(legal[k]);
        const int slot = std::popcount(pos.legal & ((1u << i) - 1u));
        pos.value[static_cast<std::size_t>(slot)] = static_cast<float>(values[k]);
    }
    return pos;
}

} // namespace dravel::train
