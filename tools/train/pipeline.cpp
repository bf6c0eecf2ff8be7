#include "pipeline.h"

#include "evaluate.h"
#include "generate.h"

#include "dravel/debug_log.h"
#include "dravel/neural_ai.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace dravel::train {

namespace {

constexpr char kMagic[8] = {'D', 'R', 'V', 'P', 'O', 'S', '0', '1'};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Options ---------------------------------------------------------------------------------------

std::string Options::text(const std::string& key, const std::string& fallback) const {
    auto it = _values.find(key);
    return it == _values.end() ? fallback : it->second;
}

long long Options::integer(const std::string& key, long long fallback) const {
    if (!has(key)) return fallback;
    const std::string& v = _values.at(key);
    std::size_t used = 0;
    long long out = -1;
    try {
        out = std::stoll(v, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != v.size() || v.empty() || out < 0)
        throw std::invalid_argument("--" + key + " needs a whole number >= 0, got '" + v + "'");
    return out;
}

double Options::real(const std::string& key, double fallback) const {
    if (!has(key)) return fallback;
    const std::string& v = _values.at(key);
    std::size_t used = 0;
    double out = 0;
    try {
        out = std::stod(v, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != v.size() || v.empty() || !std::isfinite(out))
        throw std::invalid_argument("--" + key + " needs a number, got '" + v + "'");
    return out;
}

std::vector<std::string> Options::list(const std::string& key, const std::string& fallback) const {
    std::vector<std::string> out;
    std::string part;
    for (char c : text(key, fallback) + ",") {
        if (c != ',') {
            part += c;
        } else if (!part.empty()) {
            out.push_back(part);
            part.clear();
        }
    }
    return out;
}

void Options::only(const std::vector<std::string>& known) const {
    for (const auto& [key, value] : _values)
        if (std::find(known.begin(), known.end(), key) == known.end())
            throw std::invalid_argument("unknown option --" + key);
}

TrainConfig trainConfigFrom(const Options& o, TrainConfig c) {
    if (o.has("hidden")) {
        c.hidden.clear();
        for (const std::string& h : o.list("hidden")) {
            Options one({{"hidden", h}});
            c.hidden.push_back(static_cast<int>(one.integer("hidden", 0)));
        }
    }
    c.epochs = static_cast<int>(o.integer("epochs", c.epochs));
    c.batch = static_cast<int>(std::max<long long>(1, o.integer("batch", c.batch)));
    c.learningRate = o.real("lr", c.learningRate);
    c.weightDecay = o.real("decay", c.weightDecay);
    c.temperature = o.real("temperature", c.temperature);
    c.seed = static_cast<std::uint64_t>(o.integer("seed", static_cast<long long>(c.seed)));
    c.threads = static_cast<int>(std::max<long long>(1, o.integer("threads", c.threads)));
    return c;
}

PipelineConfig pipelineConfigFrom(const Options& o) {
    o.only({"seed", "threads", "out", "games", "dagger-games", "worlds", "hidden", "epochs",
            "first-epochs", "batch", "lr", "decay", "temperature"});
    PipelineConfig c;
    c.seed = static_cast<std::uint64_t>(o.integer("seed", static_cast<long long>(c.seed)));
    c.threads = static_cast<int>(std::max<long long>(1, o.integer("threads", c.threads)));
    c.out = o.text("out", c.out);
    c.games = o.integer("games", c.games);
    c.daggerGames = o.integer("dagger-games", c.daggerGames);
    c.teacher.worlds = static_cast<int>(std::max<long long>(1, o.integer("worlds", c.teacher.worlds)));
    c.first.seed = c.final.seed = c.seed;
    c.first.threads = c.final.threads = c.threads;
    c.final = trainConfigFrom(o, c.final);
    c.first = c.final;
    c.first.epochs = static_cast<int>(o.integer("first-epochs", std::max(1, c.final.epochs / 2)));
    return c;
}

NeuralAI readModel(const std::string& path) {
    NeuralAI model;
    std::string reason;
    DebugLogSink previous = setDebugLogSink([&reason](std::string_view line) { reason = line; });
    const bool ok = model.loadModel(path);
    setDebugLogSink(std::move(previous));
    if (!ok) throw std::runtime_error(reason);
    return model;
}

// Files -----------------------------------------------------------------------------------------

void writePositions(const std::string& path, std::span<const Position> positions) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        const std::uint64_t count = positions.size();
        out.write(kMagic, sizeof kMagic);
        out.write(reinterpret_cast<const char*>(&count), sizeof count);
        out.write(reinterpret_cast<const char*>(positions.data()),
                  static_cast<std::streamsize>(positions.size_bytes()));
        if (!out) throw std::runtime_error("cannot write " + partial);
    }
    std::filesystem::rename(partial, path);
}

std::vector<Position> readPositions(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[sizeof kMagic] = {};
    std::uint64_t count = 0;
    in.read(magic, sizeof magic);
    in.read(reinterpret_cast<char*>(&count), sizeof count);
    if (!in || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || count > (1ull << 32))
        throw std::runtime_error(path + " is not a position file of this version");
    std::vector<Position> positions(count);
    in.read(reinterpret_cast<char*>(positions.data()),
            static_cast<std::streamsize>(count * sizeof(Position)));
    if (!in) throw std::runtime_error(path + " ends early");
    return positions;
}

Split splitPositions(std::span<const Position> positions, double share) {
    const auto cut = positions.size() - static_cast<std::size_t>(static_cast<double>(positions.size()) * share);
    Split s;
    s.train.assign(positions.begin(), positions.begin() + static_cast<long>(cut));
    s.validation.assign(positions.begin() + static_cast<long>(cut), positions.end());
    return s;
}

Network networkFromModel(const NeuralAI& model) {
    Network net;
    net.sizes.push_back(NeuralAI::kInputs);
    for (const NeuralAI::Layer& layer : model.layers()) {
        net.sizes.push_back(layer.outputs);
        net.weights.emplace_back(layer.weights.begin(), layer.weights.end());
        net.biases.emplace_back(layer.biases.begin(), layer.biases.end());
    }
    if (net.sizes.back() != NeuralAI::kCardOutputs)
        throw std::invalid_argument("the model to continue from has more than 32 outputs");
    return net;
}

double writeModel(const std::string& path, const Network& net, std::span<const Position> check) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << net.toJson();
        if (!out) throw std::runtime_error("cannot write " + partial);
    }
    std::filesystem::rename(partial, path);

    // The written file, read by the player itself, must score and choose as the trainer does.
    const NeuralAI model = readModel(path);
    double largest = 0;
    long long differentChoices = 0;
    for (const Position& pos : check) {
        const NeuralAI::Input x = pos.input();
        const std::vector<float> ours = net.forward(x);
        const std::vector<double> theirs = model._forward(x);
        for (std::size_t i = 0; i < NeuralAI::kCardOutputs; ++i)
            largest = std::max(largest, std::abs(static_cast<double>(ours[i]) - theirs[i]));
        const Position::Cards c = pos.cards();
        const auto card = model.selectCard(c.hand, c.legal, c.played, pos.seat, pos.deal, c.table,
                                           pos.remainingTricks);
        if (!card || NeuralAI::cardIndex(*card) != net.choose(pos)) ++differentChoices;
    }
    std::printf("wrote %s (%.0f kB): NeuralAI reads it back; largest score difference %.2e, "
                "%lld of %zu choices differ\n",
                path.c_str(), static_cast<double>(std::filesystem::file_size(path)) / 1024.0,
                largest, differentChoices, check.size());
    if (largest > 1e-3 || differentChoices > 0)
        throw std::runtime_error("the written model does not play as the trained network");
    return largest;
}

void printEpoch(const EpochReport& r) {
    std::printf("  epoch %2d  train loss %.4f agree %.3f regret %.3f | validation loss %.4f "
                "agree %.3f regret %.3f  (%.0f s)\n",
                r.epoch, r.train.loss, r.train.agreement, r.train.regret, r.validation.loss,
                r.validation.agreement, r.validation.regret, r.seconds);
    std::fflush(stdout);
}

// The run ---------------------------------------------------------------------------------------

int runPipeline(const PipelineConfig& c) {
    const auto start = std::chrono::steady_clock::now();
    auto stage = [&](const char* what) {
        std::printf("[%6.0f s] %s\n", secondsSince(start), what);
        std::fflush(stdout);
    };
    auto progress = [&](const char* what, long long total) {
        return [&start, what, total](long long done) {
            std::fprintf(stderr, "[%6.0f s]   %s %lld / %lld\n", secondsSince(start), what, done, total);
        };
    };

    stage("1/5 teacher-played games");
    GenerateConfig gen;
    gen.games = c.games;
    gen.seed = c.seed;
    gen.threads = c.threads;
    gen.teacher = c.teacher;
    std::vector<Position> positions = generatePositions(gen, progress("games", c.games));
    std::printf("  %zu positions from %lld games\n", positions.size(), c.games);

    stage("2/5 first network");
    Split split = splitPositions(positions, 0.05);
    Network net = Network::create(c.first.hidden, c.seed);
    std::printf("  %zu training and %zu validation positions, %zu parameters\n", split.train.size(),
                split.validation.size(), net.parameterCount());
    net = trainNetwork(std::move(net), split.train, split.validation, c.first, printEpoch);

    if (c.daggerGames > 0) {
        stage("3/5 network-played games, labelled by the teacher");
        const std::string firstPath = c.out + ".first";
        writeModel(firstPath, net, split.validation);
        const NeuralAI student = readModel(firstPath);
        std::filesystem::remove(firstPath);
        gen.games = c.daggerGames;
        gen.firstGame = c.games; // new game numbers: new deals
        gen.student = &student;
        const std::vector<Position> more = generatePositions(gen, progress("games", c.daggerGames));
        std::printf("  %zu positions from %lld games\n", more.size(), c.daggerGames);
        // Validation stays the last teacher-played games; the new games all train.
        split.train.insert(split.train.end(), more.begin(), more.end());
    }

    stage("4/5 network on all positions");
    TrainConfig final = c.final;
    final.seed = c.seed + 1;
    net = trainNetwork(std::move(net), split.train, split.validation, final, printEpoch);

    stage("5/5 model file");
    writeModel(c.out, net, split.validation);
    const Metrics m = measure(net, split.validation, c.final.temperature, c.threads);
    std::printf("validation: agreement with the teacher %.3f, regret %.3f points per decision\n",
                m.agreement, m.regret);
    stage("done");
    return 0;
}

} // namespace dravel::train
