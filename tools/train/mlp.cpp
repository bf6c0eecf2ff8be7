/*
 * Evaluates and trains a dense network whose inputs are mostly skipped when zero. A position
 * becomes a sparse input, the forward pass fills per-layer activations, scoring turns the last
 * layer into loss, agreement and an output gradient, and the backward pass adds that gradient to a
 * flat array laid out like the parameters. Training works on a flat copy of the network,
 * alternating a gradient phase and an Adam update phase with a barrier after each, and copies the
 * result back when an epoch ends. Measuring uses the same forward pass and scoring without
 * gradients, so training and validation figures are directly comparable.
 */
#include "mlp.h"

#include "generate.h"

#include "dravel/random.h"

#include <algorithm>
#include <barrier>
#include <charconv>
#include <chrono>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <thread>

namespace dravel::train {

namespace {

// Also the upper limit on training threads, as a fifth thread would own no shard. Another value
// changes the order of the float additions, and so the trained weights.
constexpr int kShards = 4; // gradient shards per batch, fixed so threads never change a result

// The first `size` entries of both arrays are valid and the rest are padding. One byte per index
// is enough as long as there are at most 256 inputs.
struct SparseInput {
    std::array<std::uint8_t, NeuralAI::kInputs> index{};
    std::array<float, NeuralAI::kInputs> value{};
    int size = 0;
};

// Zero inputs can be dropped because they add nothing to the first layer's sums and get no weight
// gradient. Indices come out in ascending order, so the order of additions is fixed.
SparseInput sparse(const NeuralAI::Input& x) {
    SparseInput s;
    for (int i = 0; i < NeuralAI::kInputs; ++i)
        if (x[static_cast<std::size_t>(i)] != 0) {
            s.index[static_cast<std::size_t>(s.size)] = static_cast<std::uint8_t>(i);
            s.value[static_cast<std::size_t>(s.size)] = static_cast<float>(x[static_cast<std::size_t>(i)]);
            ++s.size;
        }
    return s;
}

// The parameters of all layers in one array (per layer: weights row-major, then biases), so
// that gradients and optimiser state are plain arrays and threads can split them by range.
struct Layout {
    std::vector<int> sizes;
    // Offsets of each layer's weight block and bias block within the flat array.
    std::vector<std::size_t> weightAt, biasAt;
    std::size_t total = 0;

    // For sizes 154, 128, 128, 32 the weight blocks start at 0, 19840 and 36352, the bias blocks
    // at 19712, 36224 and 40448, and the total is 40480.
    explicit Layout(const std::vector<int>& s) : sizes(s) {
        // Written as l + 1 < size because size() - 1 would wrap round to a huge unsigned number
        // for an empty list.
        for (std::size_t l = 0; l + 1 < sizes.size(); ++l) {
            weightAt.push_back(total);
            total += static_cast<std::size_t>(sizes[l]) * static_cast<std::size_t>(sizes[l + 1]);
            biasAt.push_back(total);
            total += static_cast<std::size_t>(sizes[l + 1]);
        }
    }
    std::size_t layers() const { return weightAt.size(); }
    std::size_t in(std::size_t l) const { return static_cast<std::size_t>(sizes[l]); }
    std::size_t out(std::size_t l) const { return static_cast<std::size_t>(sizes[l + 1]); }
};

// The layout must be built from this network's own sizes: the copies go by the length of the
// network's vectors and do not compare it with the room in the layout.
std::vector<float> flatten(const Network& net, const Layout& layout) {
    std::vector<float> p(layout.total);
    for (std::size_t l = 0; l < layout.layers(); ++l) {
        std::copy(net.weights[l].begin(), net.weights[l].end(), p.begin() + static_cast<long>(layout.weightAt[l]));
        std::copy(net.biases[l].begin(), net.biases[l].end(), p.begin() + static_cast<long>(layout.biasAt[l]));
    }
    return p;
}

// Writes into the existing vectors without resizing them, so `net` must already have the shape
// that the layout describes.
void unflatten(const std::vector<float>& p, const Layout& layout, Network& net) {
    for (std::size_t l = 0; l < layout.layers(); ++l) {
        const auto w = p.begin() + static_cast<long>(layout.weightAt[l]);
        std::copy(w, w + static_cast<long>(net.weights[l].size()), net.weights[l].begin());
        const auto b = p.begin() + static_cast<long>(layout.biasAt[l]);
        std::copy(b, b + static_cast<long>(net.biases[l].size()), net.biases[l].begin());
    }
}

// Activations of one sample, layer by layer (index 0 is the first hidden layer).
struct Activations {
    // One set of buffers serves many samples, which spares an allocation per sample. The forward
    // pass overwrites every value, so nothing needs clearing in between.
    std::vector<std::vector<float>> a;
    explicit Activations(const Layout& layout) {
        for (std::size_t l = 0; l < layout.layers(); ++l) a.emplace_back(layout.out(l));
    }
};

// Each input adds its own weight row, scaled, to all outputs. With row-major weights the inner
// loop then runs over adjacent memory, and a zero input skips a whole row.
void forwardFlat(const float* p, const Layout& layout, const SparseInput& x, Activations& act) {
    const std::size_t layers = layout.layers();
    for (std::size_t l = 0; l < layers; ++l) {
        const std::size_t m = layout.out(l);
        float* out = act.a[l].data();
        const float* bias = p + layout.biasAt[l];
        const float* w = p + layout.weightAt[l];
        // Starting from the biases also wipes out what the previous sample left in this buffer.
        std::copy(bias, bias + m, out);
        if (l == 0) {
            for (int k = 0; k < x.size; ++k) {
                const float v = x.value[static_cast<std::size_t>(k)];
                // Row i holds the weights from input i to the m outputs, so input 3 with m = 128
                // starts at w + 384.
                const float* row = w + static_cast<std::size_t>(x.index[static_cast<std::size_t>(k)]) * m;
                for (std::size_t c = 0; c < m; ++c) out[c] += v * row[c];
            }
        } else {
            const std::vector<float>& prev = act.a[l - 1];
            for (std::size_t r = 0; r < prev.size(); ++r) {
                const float v = prev[r];
                if (v == 0) continue;
                const float* row = w + r * m;
                for (std::size_t c = 0; c < m; ++c) out[c] += v * row[c];
            }
        }
        // The last layer is left linear, since card scores may be negative.
        if (l + 1 < layers)
            for (std::size_t c = 0; c < m; ++c) out[c] = std::max(out[c], 0.0f);
    }
}

// Target distribution over the card indices (zero outside the legal cards).
std::array<float, 32> targetOf(const Position& pos, double temperature) {
    std::array<float, 32> t{};
    // This case also keeps a zero temperature away from the divisions below.
    if (temperature <= 0) {
        t[pos.chosen] = 1;
        return t;
    }
    const std::vector<int> legal = pos.legalIndices();
    // Subtracting the greatest value makes the largest exponent 0, so exp cannot overflow and the
    // sum is at least 1. Values 10 and 8 at temperature 1 give 1 and 0.135, hence targets of 0.881
    // and 0.119.
    float top = -1e30f;
    for (int i : legal) top = std::max(top, pos.valueOf(i));
    double sum = 0;
    for (int i : legal) sum += std::exp((pos.valueOf(i) - top) / temperature);
    for (int i : legal)
        t[static_cast<std::size_t>(i)] =
            static_cast<float>(std::exp((pos.valueOf(i) - top) / temperature) / sum);
    return t;
}

// Running sums rather than means, so that tallies from different shards or chunks can be added and
// divided once at the end.
struct Tally {
    double loss = 0, agree = 0, regret = 0;
    long long n = 0;
    void add(const Tally& o) {
        loss += o.loss;
        agree += o.agree;
        regret += o.regret;
        n += o.n;
    }
    Metrics metrics() const {
        // An empty tally divides by 1 and reports zeros instead of 0 / 0.
        const double d = n > 0 ? static_cast<double>(n) : 1;
        return {loss / d, agree / d, regret / d};
    }
};

// Scores one sample: loss, agreement and regret; fills `delta` (d loss / d output) when given.
void scoreSample(const Position& pos, const std::vector<float>& out, double temperature,
                 Tally& tally, float* delta) {
    // Teacher values set the target and the regret, network scores set the prediction. Both
    // softmaxes run over the legal cards alone.
    const std::array<float, 32> target = targetOf(pos, temperature);
    float top = -1e30f;
    int chosen = -1;
    for (int i = 0; i < 32; ++i)
        if ((pos.legal >> i & 1u) && out[static_cast<std::size_t>(i)] > top) {
            top = out[static_cast<std::size_t>(i)];
            chosen = i;
        }
    // The top score is taken out before exp and added back after log. Scores of 1000 and 999 would
    // overflow a float directly; this way the sum is 1.368 and logSum is 1000.313.
    double sum = 0;
    for (int i = 0; i < 32; ++i)
        if (pos.legal >> i & 1u) sum += std::exp(out[static_cast<std::size_t>(i)] - top);
    const double logSum = std::log(sum) + top;
    double loss = 0;
    float bestValue = -1e30f;
    for (int i = 0; i < 32; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!(pos.legal >> i & 1u)) {
            // An illegal card's output gets no gradient, so this position does not teach the
            // network anything about it.
            if (delta) delta[k] = 0;
            continue;
        }
        const double logQ = out[k] - logSum;
        if (target[k] > 0) loss -= target[k] * logQ;
        // The derivative of softmax cross-entropy by a score is predicted minus target
        // probability. A card predicted at 0.7 with target 1 gets -0.3, and a descent step raises
        // its score.
        if (delta) delta[k] = static_cast<float>(std::exp(logQ)) - target[k];
        bestValue = std::max(bestValue, pos.valueOf(i));
    }
    tally.loss += loss;
    tally.agree += chosen == pos.chosen;
    // Needs a legal card with a usable score, as `chosen` is still -1 otherwise.
    tally.regret += bestValue - pos.valueOf(chosen);
    ++tally.n;
}

// Adds one sample's gradient to `grad`; `delta` holds d loss / d output and is used up.
void backward(const float* p, const Layout& layout, const SparseInput& x, const Activations& act,
              std::vector<float>& delta, std::vector<float>& scratch, float* grad) {
    // Counts down from the last layer to 0. The test comes before the decrement, which suits an
    // unsigned index.
    for (std::size_t l = layout.layers(); l-- > 0;) {
        const std::size_t m = layout.out(l);
        // Taken afresh for each layer because the swap at the end of the loop exchanges the two
        // buffers.
        const float* d = delta.data();
        float* gb = grad + layout.biasAt[l];
        // A bias enters its output with factor 1, so its gradient is the delta itself.
        for (std::size_t c = 0; c < m; ++c) gb[c] += d[c];
        float* gw = grad + layout.weightAt[l];
        if (l == 0) {
            for (int k = 0; k < x.size; ++k) {
                const float v = x.value[static_cast<std::size_t>(k)];
                float* row = gw + static_cast<std::size_t>(x.index[static_cast<std::size_t>(k)]) * m;
                for (std::size_t c = 0; c < m; ++c) row[c] += v * d[c];
            }
            // Nothing below the first layer needs a gradient, and act.a[l - 1] does not exist
            // here.
            break;
        }
        const std::vector<float>& prev = act.a[l - 1];
        const float* w = p + layout.weightAt[l];
        // Collects the delta of the layer below. Units skipped in the loop keep the 0 set here.
        scratch.assign(prev.size(), 0.0f);
        for (std::size_t r = 0; r < prev.size(); ++r) {
            const float v = prev[r];
            if (v <= 0) continue; // ReLU: no gradient through an inactive unit
            float* row = gw + r * m;
            const float* wr = w + r * m;
            float s = 0;
            // One pass over the row does both jobs: it adds to the weight gradients and sums the
            // delta passed down through the same weights.
            for (std::size_t c = 0; c < m; ++c) {
                row[c] += v * d[c];
                s += wr[c] * d[c];
            }
            scratch[r] = s;
        }
        // The delta now has the width of the layer below, so a caller must size it for the outputs
        // again before the next sample.
        std::swap(delta, scratch);
    }
}

std::string number(float v) {
    // JSON has no notation for infinity or NaN, so a diverged network stops here.
    if (!std::isfinite(v)) throw std::runtime_error("the network has a weight that is not finite");
    char buf[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same float,
    // whatever the locale.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    // A whole number such as 3 becomes 3.0, while 1e-05 already has its exponent and stays as it
    // is.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

} // namespace

Network Network::create(const std::vector<int>& hidden, std::uint64_t seed) {
    Network net;
    net.sizes.push_back(NeuralAI::kInputs);
    for (int h : hidden) {
        if (h < 1) throw std::invalid_argument("a hidden layer needs at least one unit");
        net.sizes.push_back(h);
    }
    net.sizes.push_back(NeuralAI::kCardOutputs);
    // One generator runs through all layers in order, so the seed and the layer sizes together fix
    // every starting weight.
    Random random(seed);
    for (std::size_t l = 0; l + 1 < net.sizes.size(); ++l) {
        const auto in = static_cast<std::size_t>(net.sizes[l]);
        const auto out = static_cast<std::size_t>(net.sizes[l + 1]);
        // He initialisation from a uniform draw with the same variance.
        const double limit = std::sqrt(6.0 / static_cast<double>(in));
        std::vector<float> w(in * out);
        // Maps a draw from 0 to 1 onto -limit to limit. The variance is limit² / 3 = 2 / in; with
        // 154 inputs the limit is about 0.197.
        for (float& v : w) v = static_cast<float>((2 * random.nextDouble() - 1) * limit);
        net.weights.push_back(std::move(w));
        net.biases.emplace_back(out, 0.0f);
    }
    return net;
}

std::size_t Network::parameterCount() const { return Layout(sizes).total; }

// Flattens the whole network on each call, which is fine for single positions. For many positions
// `measure` flattens once and shares the result.
std::vector<float> Network::forward(const NeuralAI::Input& input) const {
    const Layout layout(sizes);
    const std::vector<float> p = flatten(*this, layout);
    Activations act(layout);
    forwardFlat(p.data(), layout, sparse(input), act);
    return act.a.back();
}

// Strict comparison in ascending order gives a tie to the lowest index, the same rule as in
// scoreSample. Without a legal card the result is -1.
int Network::choose(const Position& position) const {
    const std::vector<float> out = forward(position.input());
    int chosen = -1;
    float best = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < 32; ++i)
        if ((position.legal >> i & 1u) && out[static_cast<std::size_t>(i)] > best) {
            best = out[static_cast<std::size_t>(i)];
            chosen = i;
        }
    return chosen;
}

void Network::roundTo(int digits) {
    // Nine significant digits are enough to identify any float, so more would change nothing;
    // fewer than one would make the precision below negative.
    if (digits < 1 || digits > 9) throw std::invalid_argument("digits must be 1 to 9");
    auto round = [digits](float& v) {
        char buf[32];
        // Scientific format has one digit before the point, hence digits - 1 after it. With 3
        // digits, 0.0123456 becomes 1.23e-02 and is read back as the float nearest 0.0123, which
        // `number` then prints in that short form.
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
        std::from_chars(buf, res.ptr, v);
    };
    for (auto& layer : weights) std::for_each(layer.begin(), layer.end(), round);
    for (auto& layer : biases) std::for_each(layer.begin(), layer.end(), round);
}

std::string Network::toJson() const {
    std::string s = "{\"weights\":[";
    for (std::size_t l = 0; l < weights.size(); ++l) {
        const auto in = static_cast<std::size_t>(sizes[l]);
        const auto out = static_cast<std::size_t>(sizes[l + 1]);
        // Separators go in front of all elements but the first, which avoids a trailing comma that
        // JSON forbids.
        s += l ? ",\n[" : "\n[";
        for (std::size_t r = 0; r < in; ++r) {
            s += r ? ",\n[" : "[";
            for (std::size_t c = 0; c < out; ++c) {
                if (c) s += ',';
                // Rows are inputs and columns are outputs, the same order as in memory.
                s += number(weights[l][r * out + c]);
            }
            s += ']';
        }
        s += ']';
    }
    s += "],\n\"biases\":[";
    for (std::size_t l = 0; l < biases.size(); ++l) {
        s += l ? ",\n[" : "\n[";
        for (std::size_t c = 0; c < biases[l].size(); ++c) {
            if (c) s += ',';
            s += number(biases[l][c]);
        }
        s += ']';
    }
    s += "]}\n";
    return s;
}

Metrics measure(const Network& net, std::span<const Position> positions, double temperature,
                int threads) {
    const Layout layout(net.sizes);
    const std::vector<float> p = flatten(net, layout);
    // A fixed number, independent of `threads`, so the floating-point sums are grouped the same
    // way on any machine.
    constexpr int kChunks = 16;
    // Each chunk writes to its own tally, so no lock is needed.
    std::array<Tally, kChunks> tallies{};
    const auto n = static_cast<long long>(positions.size());
    parallelFor(kChunks, threads, [&](long long chunk) {
        Activations act(layout);
        // The bounds cover all positions without gap or overlap. With 100 positions chunk 0 takes
        // 0 to 5, chunk 1 takes 6 to 11 and chunk 15 takes 93 to 99; with fewer than 16 some
        // chunks are empty.
        for (long long i = n * chunk / kChunks; i < n * (chunk + 1) / kChunks; ++i) {
            const Position& pos = positions[static_cast<std::size_t>(i)];
            forwardFlat(p.data(), layout, sparse(pos.input()), act);
            scoreSample(pos, act.a.back(), temperature, tallies[static_cast<std::size_t>(chunk)], nullptr);
        }
    });
    Tally total;
    // Added in chunk order, not in the order in which the chunks finished.
    for (const Tally& t : tallies) total.add(t);
    return total.metrics();
}

Network trainNetwork(Network net, std::span<const Position> train,
                     std::span<const Position> validation, const TrainConfig& config,
                     const std::function<void(const EpochReport&)>& onEpoch) {
    if (train.empty()) throw std::invalid_argument("no training positions");
    const Layout layout(net.sizes);
    // The working copy during an epoch; `net` itself lags behind until unflatten.
    std::vector<float> params = flatten(net, layout);
    // Adam's running means of the gradient and its square. They carry over between epochs but
    // start from zero on each call.
    std::vector<float> adamM(layout.total, 0.0f), adamV(layout.total, 0.0f);
    std::vector<std::vector<float>> grads(kShards, std::vector<float>(layout.total));
    const int threads = std::clamp(config.threads, 1, kShards);
    const auto n = static_cast<long long>(train.size());
    // Division rounded up: 1000 positions in batches of 256 make 4 batches, the last with 232. The
    // batch size must be at least 1.
    const long long batches = (n + config.batch - 1) / config.batch;
    const double totalSteps = static_cast<double>(batches) * config.epochs;
    std::vector<long long> order(train.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<long long>(i);
    // A generator of its own for the order. Each epoch shuffles the previous epoch's order
    // further.
    Random shuffleRandom(Random::derive(config.seed, 0x5bu));

    // Batches finished before the current epoch. Workers read it and the calling thread changes it
    // after they have joined.
    long long step = 0;
    constexpr double beta1 = 0.9, beta2 = 0.999, epsilon = 1e-8;

    for (int epoch = 1; epoch <= config.epochs; ++epoch) {
        const auto start = std::chrono::steady_clock::now();
        shuffleRandom.shuffle(std::span<long long>(order));
        std::array<Tally, kShards> tallies{};
        std::barrier sync(threads);

        auto worker = [&](int t) {
            Activations act(layout);
            std::vector<float> delta(NeuralAI::kCardOutputs), scratch;
            for (long long b = 0; b < batches; ++b) {
                const long long first = b * config.batch;
                const long long count = std::min<long long>(config.batch, n - first);
                // Shards are dealt out in turn: with 3 threads, thread 0 takes shards 0 and 3,
                // thread 1 takes 1 and thread 2 takes 2.
                for (int s = t; s < kShards; s += threads) {
                    std::vector<float>& g = grads[static_cast<std::size_t>(s)];
                    std::fill(g.begin(), g.end(), 0.0f);
                    // A batch of 10 splits into shards of 2, 3, 2 and 3 samples. The bounds depend
                    // on the batch alone, not on the thread count.
                    for (long long i = first + count * s / kShards; i < first + count * (s + 1) / kShards; ++i) {
                        const Position& pos = train[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
                        const SparseInput x = sparse(pos.input());
                        forwardFlat(params.data(), layout, x, act);
                        // Restores the 32 entries, because `backward` leaves the vector with
                        // another layer's width.
                        delta.assign(NeuralAI::kCardOutputs, 0.0f);
                        scoreSample(pos, act.a.back(), config.temperature,
                                    tallies[static_cast<std::size_t>(s)], delta.data());
                        backward(params.data(), layout, x, act, delta, scratch, g.data());
                    }
                }
                // All gradients must be complete before anyone sums them, and all forward passes
                // finished before anyone changes `params`.
                sync.arrive_and_wait();
                // Each thread updates its own slice of the parameters.
                const double progress = static_cast<double>(step + b) / totalSteps;
                // The factor is 1 at the start, 0.525 halfway and close to 0.05 at the end.
                const double lr = config.learningRate *
                                  (0.05 + 0.95 * 0.5 * (1 + std::cos(std::numbers::pi * progress)));
                // Counts from 1, as a count of 0 would make both corrections zero divisors. At the
                // first step c1 is 0.1 and c2 is 0.001, which undoes the pull of the zero start
                // and makes the update about 1 in size.
                const double t1 = static_cast<double>(step + b + 1);
                const double c1 = 1 - std::pow(beta1, t1), c2 = 1 - std::pow(beta2, t1);
                // Slices meet exactly: 40480 parameters on 3 threads split at 13493 and 26986.
                const std::size_t lo = layout.total * static_cast<std::size_t>(t) / static_cast<std::size_t>(threads);
                const std::size_t hi = layout.total * static_cast<std::size_t>(t + 1) / static_cast<std::size_t>(threads);
                // Uses the real count, so a short last batch is averaged over its own samples.
                const float scale = 1.0f / static_cast<float>(count);
                for (std::size_t k = lo; k < hi; ++k) {
                    float g = 0;
                    // Float addition depends on order, so the shards are summed from 0 upwards on
                    // every thread.
                    for (int s = 0; s < kShards; ++s) g += grads[static_cast<std::size_t>(s)][k];
                    g *= scale;
                    adamM[k] = static_cast<float>(beta1 * adamM[k] + (1 - beta1) * g);
                    adamV[k] = static_cast<float>(beta2 * adamV[k] + (1 - beta2) * g * g);
                    const double update = (adamM[k] / c1) / (std::sqrt(adamV[k] / c2) + epsilon);
                    // Weight decay stays outside the division by the gradient's scale, so it
                    // shrinks all parameters, biases included, at the same relative rate.
                    params[k] = static_cast<float>(params[k] - lr * (update + config.weightDecay * params[k]));
                }
                // The next batch reads all parameters and clears the gradients, so every slice
                // must be finished first.
                sync.arrive_and_wait();
            }
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t) pool.emplace_back(worker, t);
        // The calling thread does the work of thread 0, so one thread fewer is started.
        worker(0);
        for (std::thread& th : pool) th.join();
        step += batches;

        // Must come before measuring and reporting, which work from `net` and not from `params`.
        unflatten(params, layout, net);
        EpochReport report;
        report.epoch = epoch;
        Tally trainTally;
        for (const Tally& t : tallies) trainTally.add(t);
        report.train = trainTally.metrics();
        // Without validation positions the training figures take their place.
        report.validation = validation.empty() ? report.train
                                               : measure(net, validation, config.temperature, config.threads);
        // Includes the time spent on validation.
        report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (onEpoch) onEpoch(report);
    }
    return net;
}

} // namespace dravel::train
