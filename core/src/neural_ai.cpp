/*
 * Loads a fully connected network from JSON and uses it to pick a card. Loading converts all
 * numbers, checks that the layer shapes fit together and only then replaces the stored layers; on
 * failure the model is dropped and the loader returns false. selectCard() encodes the position as
 * a vector of inputs, runs it through the layers and takes the legal card with the highest output.
 * Cards share one numbering from 0 to 31 in the inputs and the outputs, so cardIndex() and the
 * decoding in selectCard() must stay in step.
 */
#include "dravel/neural_ai.h"

#include "dravel/debug_log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace dravel {

namespace {

using Json = nlohmann::json;

std::string where(const char* key, std::size_t layer) {
    return std::string(key) + "[" + std::to_string(layer) + "]";
}

double readReal(const Json& value, const std::string& path) {
    // JSON integers are refused too: 1.0 passes, 1 does not.
    if (!value.is_number_float())
        throw std::invalid_argument(path + " is not a floating-point number");
    return value.get<double>();
}

std::vector<double> readVector(const Json& value, const std::string& path) {
    if (!value.is_array()) throw std::invalid_argument(path + " is not a list");
    std::vector<double> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
        out.push_back(readReal(value[i], path + "[" + std::to_string(i) + "]"));
    return out;
}

// The result refers into the given object, which must outlive it.
const Json& member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw std::invalid_argument(std::string("\"") + key + "\" is missing");
    if (!it->is_array()) throw std::invalid_argument(std::string("\"") + key + "\" is not a list");
    return *it;
}

} // namespace

// Gives each suit eight consecutive numbers: suit 3 at two ranks above the lowest is 8 * 2 + 2 =
// 18. A card outside the deck gives -1, which callers must test before using it as an index.
int NeuralAI::cardIndex(const GameCard& card) {
    if (card.type < kSpades || card.type > kHearts || card.num < kLowestRank || card.num > kAce)
        return -1;
    return 8 * (card.type - 1) + (card.num - kLowestRank);
}

bool NeuralAI::loadModel(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return _fail("cannot open " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return _fail("cannot read " + path.string());
    // An empty file gets this far and is then refused by the JSON parser.
    return loadModelFromText(text.str());
}

// Turns the exceptions of _parse() into a false result, so callers need no handler for a malformed
// model.
bool NeuralAI::loadModelFromText(std::string_view text) {
    try {
        _parse(text);
    } catch (const std::exception& e) {
        return _fail(e.what());
    }
    _isLoaded = true;
    debugLog("NeuralAI: Model loaded successfully");
    return true;
}

// Also discards a model loaded earlier, so after a failed load selectCard() returns nothing until
// a later load succeeds.
bool NeuralAI::_fail(const std::string& reason) {
    _isLoaded = false;
    _layers.clear();
    debugLog("NeuralAI: Model not found or invalid (" + reason +
             "). Will fall back to Hard difficulty.");
    return false;
}

// Works on locals throughout and stores the layers in its last statement, so an exception never
// leaves a half-built network behind.
void NeuralAI::_parse(std::string_view text) {
    const Json root = Json::parse(text);
    if (!root.is_object()) throw std::invalid_argument("the model is not a JSON object");
    const Json& weights = member(root, "weights");
    const Json& biases = member(root, "biases");

    // Every value is converted first, as the file is read; the shapes are checked after.
    std::vector<std::vector<std::vector<double>>> matrices;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const Json& layer = weights[i];
        if (!layer.is_array()) throw std::invalid_argument(where("weights", i) + " is not a list");
        std::vector<std::vector<double>> rows;
        rows.reserve(layer.size());
        for (std::size_t r = 0; r < layer.size(); ++r)
            rows.push_back(readVector(layer[r], where("weights", i) + "[" + std::to_string(r) + "]"));
        matrices.push_back(std::move(rows));
    }
    std::vector<std::vector<double>> biasVectors;
    for (std::size_t i = 0; i < biases.size(); ++i)
        biasVectors.push_back(readVector(biases[i], where("biases", i)));

    if (matrices.empty()) throw std::invalid_argument("\"weights\" has no layer");
    // Surplus bias lists are accepted and ignored; too few are an error.
    if (biasVectors.size() < matrices.size())
        throw std::invalid_argument("\"biases\" has " + std::to_string(biasVectors.size()) +
                                    " layers for " + std::to_string(matrices.size()) +
                                    " weight layers");

    std::vector<Layer> layers;
    // Carries the width from layer to layer: the outputs of one layer are the inputs of the next,
    // starting from the size of the encoded state.
    std::size_t inputs = kInputs;
    for (std::size_t i = 0; i < matrices.size(); ++i) {
        const auto& rows = matrices[i];
        const std::string name = where("weights", i);
        if (rows.empty() || rows.front().empty())
            throw std::invalid_argument(name + " has no outputs");
        const std::size_t outputs = rows.front().size();
        // A matrix has one row per input and one column per output. Extra rows are allowed but
        // must still have the common width, and they are not stored.
        if (rows.size() < inputs)
            throw std::invalid_argument(name + " has " + std::to_string(rows.size()) +
                                        " rows for " + std::to_string(inputs) + " inputs");
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r].size() != outputs)
                throw std::invalid_argument(name + "[" + std::to_string(r) + "] has " +
                                            std::to_string(rows[r].size()) + " values, row 0 has " +
                                            std::to_string(outputs));
        if (biasVectors[i].size() < outputs)
            throw std::invalid_argument(where("biases", i) + " has " +
                                        std::to_string(biasVectors[i].size()) + " values for " +
                                        std::to_string(outputs) + " outputs");
        Layer layer;
        layer.inputs = static_cast<int>(inputs);
        layer.outputs = static_cast<int>(outputs);
        // Rows are laid end to end, so the weight from input r to output c is at r * outputs + c.
        // _forward() depends on this layout.
        layer.weights.reserve(inputs * outputs);
        for (std::size_t r = 0; r < inputs; ++r)
            layer.weights.insert(layer.weights.end(), rows[r].begin(), rows[r].end());
        layer.biases.assign(biasVectors[i].begin(), biasVectors[i].begin() + static_cast<long>(outputs));
        layers.push_back(std::move(layer));
        inputs = outputs;
    }
    // A wider last layer passes; selectCard() reads just the first 32 outputs.
    if (inputs < static_cast<std::size_t>(kCardOutputs))
        throw std::invalid_argument("the last layer has " + std::to_string(inputs) +
                                    " outputs, 32 are needed");
    _layers = std::move(layers);
}

// The positions are part of the trained model's contract, and moving one makes existing weights
// meaningless. Hand, finished tricks and legal cards take 32 cells each from 0, 32 and 64; the
// legal cards are repeated from 122.
NeuralAI::Input NeuralAI::encodeState(std::span<const GameCard> hand,
                                      std::span<const GameCard> legal,
                                      std::span<const GameCard> played, int seat, int deal,
                                      std::span<const GameCard> table, int remainingTricks) {
    Input x{};
    auto mark = [&x](std::span<const GameCard> cards, int offset) {
        for (const GameCard& c : cards)
            if (const int i = cardIndex(c); i >= 0) x[static_cast<std::size_t>(offset + i)] = 1;
    };
    mark(hand, 0);
    mark(played, 32);
    mark(legal, 64);
    mark(legal, 122);
    for (std::size_t p = 0; p < 4; ++p) {
        const int i = p < table.size() ? cardIndex(table[p]) : -1;
        // Scales the index to 0 through 1, so card 31 gives 1.0. An empty place is -1, which keeps
        // it apart from card 0.
        x[96 + p] = i >= 0 ? i / 31.0 : -1.0;
    }
    // Deal 1 sets cell 100 and deal 14 sets cell 113; another number leaves all of them at 0.
    if (deal >= 1 && deal <= 14) x[static_cast<std::size_t>(99 + deal)] = 1;
    // Cells 114 to 117 stand for zero to three cards on the table; the min keeps a longer table
    // out of the seat cells.
    x[114 + std::min<std::size_t>(table.size(), 3)] = 1;
    // Seats 2 to 4 set cells 118 to 120, and seat 1 is shown by all three being 0.
    if (seat >= 2 && seat <= 4) x[static_cast<std::size_t>(116 + seat)] = 1;
    x[121] = remainingTricks / 8.0;
    return x;
}

// Multiplies the vector through each layer, adds the biases and clips negatives to 0 in all but
// the last layer, whose raw values are returned.
std::vector<double> NeuralAI::_forward(std::span<const double> input) const {
    std::vector<double> current(input.begin(), input.end());
    std::vector<double> next;
    for (std::size_t l = 0; l < _layers.size(); ++l) {
        const Layer& layer = _layers[l];
        const auto m = static_cast<std::size_t>(layer.outputs);
        next.assign(m, 0.0);
        // The restrict qualifiers promise that output and weights do not overlap. That holds
        // because results go into next, a buffer of its own.
        double* __restrict out = next.data();
        const std::size_t rows = std::min(current.size(), static_cast<std::size_t>(layer.inputs));
        for (std::size_t r = 0; r < rows; ++r) {
            const double v = current[r];
            // Most inputs are 0 (one-hot cards, ReLU). The reader refuses numbers that overflow,
            // so every weight is finite and such a term is exactly 0: leaving it out keeps the sum.
            if (v == 0) continue;
            const double* __restrict w = layer.weights.data() + r * m;
            for (std::size_t c = 0; c < m; ++c) out[c] += v * w[c];
        }
        const bool hidden = l + 1 < _layers.size();
        for (std::size_t c = 0; c < m; ++c) {
            out[c] = layer.biases[c] + out[c];
            // ReLU that lets NaN through (std::max would turn it into 0).
            if (hidden && out[c] < 0) out[c] = 0;
        }
        // Swapping reuses both buffers; next is reset to zeros at the start of the following
        // layer.
        current.swap(next);
    }
    return current;
}

std::optional<GameCard> NeuralAI::selectCard(std::span<const GameCard> hand,
                                             std::span<const GameCard> legal,
                                             std::span<const GameCard> played, int seat, int deal,
                                             std::span<const GameCard> table,
                                             int remainingTricks) const {
    if (!_isLoaded || legal.empty()) return std::nullopt;
    const Input x = encodeState(hand, legal, played, seat, deal, table, remainingTricks);
    const std::vector<double> out = _forward(x);

    int chosen = -1;
    double best = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < kCardOutputs; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Cells 64 to 95 of the input mark the legal cards, so they also serve as the mask for the
        // outputs. On equal values the lower index stays chosen.
        const double v = x[64 + k] == 0 ? -std::numeric_limits<double>::infinity() : out[k];
        if (v > best) { // NaN and -infinity never compare greater
            best = v;
            chosen = i;
        }
    }
    // Happens when no legal card has a usable output, for example when all of them are NaN.
    if (chosen < 0) return std::nullopt;
    // Reverses cardIndex(): 18 gives suit 18 / 8 + 1 = 3 and 18 % 8 = 2 ranks above the lowest.
    const int type = chosen / 8 + 1;
    const int num = chosen % 8 + kLowestRank;
    for (const GameCard& c : legal)
        if (c.sameCard(num, type)) return c;
    return legal.front();
}

} // namespace dravel
