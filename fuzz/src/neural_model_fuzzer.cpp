// A neural model file, read by the loader and, when it loads, asked for a move. A model either
// loads or is refused with the player falling back; a loaded model always answers, and its card
// is one of the legal ones.

#include "dravel/debug_log.h"
#include "dravel/neural_ai.h"
#include "dravel/rules.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace dravel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setDebugLogSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NeuralAI model;
    const bool loaded =
        model.loadModelFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (loaded != model.isLoaded()) std::abort();
    if (!loaded) return 0;

    // A few positions from the input's length: the deal, the seat and how far the trick is.
    auto deck = fullDeck();
    std::rotate(deck.begin(), deck.begin() + static_cast<std::ptrdiff_t>(size % kDeckSize),
                deck.end());
    const int deal = static_cast<int>(size % kRounds) + 1;
    const int seat = static_cast<int>(size / kRounds % kSeats) + 1;
    const std::size_t onTable = size / 7 % kSeats;
    std::vector<GameCard> hand(deck.begin(), deck.begin() + kHandSize);
    std::vector<GameCard> table(deck.begin() + kHandSize, deck.begin() + kHandSize + onTable);
    std::vector<GameCard> played(deck.begin() + 2 * kHandSize, deck.begin() + 3 * kHandSize);
    const CardList legal = DravelRules::legalCards(hand, deal, DravelRules::ledSuit(table));
    const auto card = model.selectCard(hand, legal, played, seat, deal, table,
                                       kHandSize);
    if (card && std::none_of(legal.begin(), legal.end(),
                             [&](const GameCard& c) { return c.sameCard(*card); })) {
        std::fprintf(stderr, "the model played a card that is not legal: %s\n",
                     card->toString().c_str());
        std::abort();
    }
    return 0;
}
