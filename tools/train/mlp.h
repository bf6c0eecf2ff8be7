#pragma once
// The network being trained: dense layers from the 154 inputs through ReLU hidden layers to 32
// linear card scores, the same shape and evaluation as NeuralAI, in single precision.
//
// Training minimises the cross-entropy between the softmax of the legal cards' scores and a
// target spread over the legal cards by the teacher's values (softmax of value / temperature;
// a temperature of 0 puts all the weight on the teacher's card), with Adam, in mini-batches.
// A batch is cut into a fixed number of shards whose gradients are summed in shard order, and
// each thread updates its own slice of the weights, so the result is the same bit for bit
// whatever the number of threads.

#include "position.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace dravel::train {

struct Network {
    std::vector<int> sizes;                  // 154, hidden..., 32
    std::vector<std::vector<float>> weights; // layer l: sizes[l] rows x sizes[l+1] columns
    std::vector<std::vector<float>> biases;

    // He-initialised weights, zero biases.
    static Network create(const std::vector<int>& hidden, std::uint64_t seed);
    std::size_t parameterCount() const;

    // The 32 card scores (the last layer's outputs).
    std::vector<float> forward(const NeuralAI::Input& input) const;
    // The card index the network plays: the greatest score among the legal cards, the lowest
    // index on a tie, as NeuralAI::selectCard.
    int choose(const Position& position) const;

    // Rounds every weight and bias to `digits` significant decimal digits, so that the model file
    // is short and quick to read; the rounded network is the one written and checked.
    void roundTo(int digits);

    // The model file: {"weights": [layer][row][column], "biases": [layer][column]}, every
    // number written with a fraction or an exponent.
    std::string toJson() const;
};

struct TrainConfig {
    std::vector<int> hidden{128, 128};
    int epochs = 10;
    int batch = 256;
    double learningRate = 1e-3;   // falls along a cosine to 5 % of itself by the last epoch
    double weightDecay = 1e-5;    // decoupled, per step
    double temperature = 1.0;     // points; 0 trains on the teacher's card alone
    int threads = 2;
    std::uint64_t seed = 1;
};

struct Metrics {
    double loss = 0;      // cross-entropy against the targets
    double agreement = 0; // share of positions where the network picks the teacher's card
    double regret = 0;    // mean of (best value - value of the network's card), in points
};
Metrics measure(const Network& net, std::span<const Position> positions, double temperature,
                int threads);

struct EpochReport {
    int epoch = 0;
    Metrics train;      // averaged over the epoch while training
    Metrics validation;
    double seconds = 0;
};

// Trains `net` on `train` and returns it; after each epoch measures `validation` and reports.
// (The validation positions come from the teacher's own games, where decisions are easier than
// in the network's, so their regret tracks the network's play only loosely: the last epoch is
// returned, not the one with the lowest validation regret.)
Network trainNetwork(Network net, std::span<const Position> train,
                     std::span<const Position> validation, const TrainConfig& config,
                     const std::function<void(const EpochReport&)>& onEpoch = {});

} // namespace dravel::train
