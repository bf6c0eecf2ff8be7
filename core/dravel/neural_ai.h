#pragma once
// The Neural computer player: a small feed-forward network scores the 32 cards from 154 numbers
// that describe the position, and the best legal card is played.
//
// The model is a JSON object {"weights": [layer][row][column], "biases": [layer][column]} in
// which every number is written as a floating-point value (1.0, 1e-3; a bare 1 is refused, so a
// file that lost its number types is not half-read). Layer i has one row per input and one
// column per output; every layer but the last applies ReLU. Shapes are checked when the model
// is read, so a model that loads always runs: layer 0 needs at least 154 rows, every later layer
// at least as many rows as the previous layer has outputs, the last at least 32 outputs, and
// each layer a bias per output. Extra rows and outputs are ignored.
//
// Input vector (all 0 except):
//    0- 31  1 per card in the hand            (card index 8 * (type - 1) + num - 7)
//   32- 63  1 per card of this deal's finished tricks
//   64- 95  1 per legal card
//   96- 99  the trick in play order: card index / 31, -1 for an empty position
//  100-113  1 at 99 + deal number
//  114-117  1 at 114 + cards on the table (0-3)
//  118-120  1 at 116 + seat for seats 2-4 (seat 1 sets nothing)
//      121  remaining tricks / 8
//  122-153  the legal cards again
//
// A loaded network is immutable, so one instance may serve several threads at once.

#include "dravel/game_card.h"

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class NeuralAI {
public:
    static constexpr int kInputs = 154;
    static constexpr int kCardOutputs = 32;
    using Input = std::array<double, kInputs>;

    // One dense layer; `weights` holds the used rows only, row-major (inputs x outputs).
    struct Layer {
        int inputs = 0;
        int outputs = 0;
        std::vector<double> weights;
        std::vector<double> biases;
    };

    NeuralAI() = default;

    // Reads a model file. On success writes "NeuralAI: Model loaded successfully" to the debug
    // log; on any failure writes the fall-back line with the reason, leaves no model and
    // returns false.
    bool loadModel(const std::filesystem::path& path);
    // The same from the file's text.
    bool loadModelFromText(std::string_view text);

    bool isLoaded() const { return _isLoaded; }
    const std::vector<Layer>& layers() const { return _layers; }

    // The card the network plays, or none when no model is loaded, there is no legal card or
    // no legal card gets a comparable score (all NaN or -infinity). `table` is in play order;
    // `remainingTricks` counts the tricks still to be played as DravelRules::remainingTricks.
    std::optional<GameCard> selectCard(std::span<const GameCard> hand,
                                       std::span<const GameCard> legal,
                                       std::span<const GameCard> played, int seat, int deal,
                                       std::span<const GameCard> table,
                                       int remainingTricks) const;

    static Input encodeState(std::span<const GameCard> hand, std::span<const GameCard> legal,
                             std::span<const GameCard> played, int seat, int deal,
                             std::span<const GameCard> table, int remainingTricks);

    // Runs the loaded network; the result has the last layer's outputs (at least 32).
    std::vector<double> _forward(std::span<const double> input) const;

    // 8 * (type - 1) + num - 7, or -1 for a card outside the deck.
    static int cardIndex(const GameCard& card);

private:
    void _parse(std::string_view text);
    bool _fail(const std::string& reason);

    bool _isLoaded = false;
    std::vector<Layer> _layers;
};

} // namespace dravel
