/*
 * Runs the whole training job, from command-line options to a checked model file. Teacher-played
 * games give the first training set and a validation set that then stays fixed. In each round the
 * current network is written out, read back as a player and sent to play new games, whose
 * positions join the training set before training continues from the current weights. Files are
 * first written under a temporary name and then renamed, and a written model must reproduce the
 * trainer's scores and choices before the run goes on.
 */
#include "pipeline.h"

#include "evaluate.h"
#include "generate.h"

#include "dravel/debug_log.h"
#include "dravel/neural_ai.h"
#include "dravel/random.h"
#include "dravel/strategies.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace dravel::train {

namespace {

// Eight raw bytes with no closing null, hence sizeof and memcmp. Positions are stored as plain
// memory, so a change to their layout needs a new mark, or old files would be misread.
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
    // Number of characters that stoll consumed. For 12x it is 2 while the text has 3, which the
    // check below refuses.
    std::size_t used = 0;
    long long out = -1;
    try {
        out = std::stoll(v, &used);
    } catch (const std::exception&) {
        // stoll throws when there are no digits or the number is too large. Zero then differs from
        // the length of any non-empty text.
        used = 0;
    }
    // Empty text needs its own test because 0 characters used would equal its length.
    if (used != v.size() || v.empty() || out < 0)
        throw std::invalid_argument("--" + key + " needs a whole number >= 0, got '" + v + "'");
    return out;
}

// Unlike `integer`, this accepts negative numbers.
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
    // stod also reads words such as inf and nan, which the last test refuses.
    if (used != v.size() || v.empty() || !std::isfinite(out))
        throw std::invalid_argument("--" + key + " needs a number, got '" + v + "'");
    return out;
}

std::vector<std::string> Options::list(const std::string& key, const std::string& fallback) const {
    std::vector<std::string> out;
    std::string part;
    // The added comma closes the last item, so no extra step is needed after the loop. Empty items
    // are dropped: 128,,64 gives 128 and 64.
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

// Makes a misspelled option an error; otherwise the run would go ahead with the default.
void Options::only(const std::vector<std::string>& known) const {
    for (const auto& [key, value] : _values)
        if (std::find(known.begin(), known.end(), key) == known.end())
            throw std::invalid_argument("unknown option --" + key);
}

// The passed configuration supplies the defaults, and an option that is absent leaves its field as
// it was.
TrainConfig trainConfigFrom(const Options& o, TrainConfig c) {
    if (o.has("hidden")) {
        // The given list replaces the default layers instead of extending them. An empty list
        // leaves a network without hidden layers.
        c.hidden.clear();
        for (const std::string& h : o.list("hidden")) {
            // Wrapping the item as an option of its own reuses the check and error text of
            // `integer`. A 0 passes here and is refused by Network::create.
            Options one({{"hidden", h}});
            c.hidden.push_back(static_cast<int>(one.integer("hidden", 0)));
        }
    }
    c.epochs = static_cast<int>(o.integer("epochs", c.epochs));
    // At least 1, since trainNetwork divides by the batch size.
    c.batch = static_cast<int>(std::max<long long>(1, o.integer("batch", c.batch)));
    c.learningRate = o.real("lr", c.learningRate);
    c.weightDecay = o.real("decay", c.weightDecay);
    c.temperature = o.real("temperature", c.temperature);
    c.seed = static_cast<std::uint64_t>(o.integer("seed", static_cast<long long>(c.seed)));
    c.threads = static_cast<int>(std::max<long long>(1, o.integer("threads", c.threads)));
    return c;
}

PipelineConfig pipelineConfigFrom(const Options& o) {
    o.only({"seed", "threads", "out", "games", "rounds", "round-games", "worlds", "digits",
            "hidden", "epochs", "first-epochs", "batch", "lr", "decay", "temperature"});
    PipelineConfig c;
    c.seed = static_cast<std::uint64_t>(o.integer("seed", static_cast<long long>(c.seed)));
    c.threads = static_cast<int>(std::max<long long>(1, o.integer("threads", c.threads)));
    c.out = o.text("out", c.out);
    c.games = std::max<long long>(1, o.integer("games", c.games));
    c.rounds = static_cast<int>(o.integer("rounds", c.rounds));
    c.roundGames = o.integer("round-games", c.roundGames);
    c.digits = static_cast<int>(o.integer("digits", c.digits));
    c.teacher.worlds = static_cast<int>(std::max<long long>(1, o.integer("worlds", c.teacher.worlds)));
    // Set before trainConfigFrom so that the pipeline's seed and threads serve as the defaults
    // there.
    c.more.seed = c.seed;
    c.more.threads = c.threads;
    c.more = trainConfigFrom(o, c.more);
    // Copied after the options are applied, so the first training differs from the later ones in
    // its number of epochs alone.
    c.first = c.more;
    c.first.epochs = static_cast<int>(o.integer("first-epochs", c.more.epochs));
    return c;
}

// Turns a failed load into an exception that carries the loader's own message, caught by replacing
// the log sink during the load.
NeuralAI readModel(const std::string& path) {
    NeuralAI model;
    std::string reason;
    // Each logged line overwrites the one before, so the last one becomes the error text.
    DebugLogSink previous = setDebugLogSink([&reason](std::string_view line) { reason = line; });
    const bool ok = model.loadModel(path);
    // Put back before the throw below, because the temporary sink refers to the local `reason`.
    setDebugLogSink(std::move(previous));
    if (!ok) throw std::runtime_error(reason);
    return model;
}

// Files -----------------------------------------------------------------------------------------

void writePositions(const std::string& path, std::span<const Position> positions) {
    // Writing under another name means that a failed write leaves an earlier file at `path`
    // untouched.
    const std::string partial = path + ".partial";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        const std::uint64_t count = positions.size();
        out.write(kMagic, sizeof kMagic);
        // The count lets the reader size its vector in advance. Count and positions keep this
        // machine's byte order and memory layout.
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
    // A file that cannot be opened or is too short fails here too, as its reads leave the stream
    // in a failed state. The limit on the count stops a damaged header from asking for a huge
    // allocation.
    if (!in || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || count > (1ull << 32))
        throw std::runtime_error(path + " is not a position file of this version");
    std::vector<Position> positions(count);
    in.read(reinterpret_cast<char*>(positions.data()),
            static_cast<std::streamsize>(count * sizeof(Position)));
    // The header promised more positions than the file holds. Bytes after the last promised
    // position are ignored.
    if (!in) throw std::runtime_error(path + " ends early");
    return positions;
}

// Takes the validation share from the end without shuffling. With 1000 positions and a share of
// 0.05 the cut is at 950; with 15 the share rounds down to 0 and validation is empty.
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
        // Copying by range converts the elements to float where the model's type differs. The
        // weight order must already be input by output, as it is copied unchanged.
        net.weights.emplace_back(layer.weights.begin(), layer.weights.end());
        net.biases.emplace_back(layer.biases.begin(), layer.biases.end());
    }
    // Targets and output gradients have 32 entries, so another output width cannot be trained
    // here.
    if (net.sizes.back() != NeuralAI::kCardOutputs)
        throw std::invalid_argument("the model to continue from has more than 32 outputs");
    return net;
}

double writeModel(const std::string& path, const Network& net, std::span<const Position> check) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        // toJson throws on a weight that is not finite, and then the rename is not reached.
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
        // The trainer computes in float and the player returns doubles, so small differences are
        // expected and the largest is kept.
        for (std::size_t i = 0; i < NeuralAI::kCardOutputs; ++i)
            largest = std::max(largest, std::abs(static_cast<double>(ours[i]) - theirs[i]));
        const Position::Cards c = pos.cards();
        // Goes through the player's full card selection, which also tests that the inputs it
        // builds from hand and table match the stored ones.
        const auto card = model.selectCard(c.hand, c.legal, c.played, pos.seat, pos.deal, c.table,
                                           pos.remainingTricks);
        // A missing card counts as a different choice.
        if (!card || NeuralAI::cardIndex(*card) != net.choose(pos)) ++differentChoices;
    }
    std::printf("wrote %s (%.0f kB): NeuralAI reads it back; largest score difference %.2e, "
                "%lld of %zu choices differ\n",
                path.c_str(), static_cast<double>(std::filesystem::file_size(path)) / 1024.0,
                largest, differentChoices, check.size());
    // Comes after the report so that the figures are visible on failure. The file is already in
    // place at `path` by then. With no positions to check, being readable is the whole test.
    if (largest > 1e-3 || differentChoices > 0)
        throw std::runtime_error("the written model does not play as the trained network");
    return largest;
}

void printEpoch(const EpochReport& r) {
    std::printf("  epoch %2d  train loss %.4f agree %.3f regret %.3f | validation loss %.4f "
                "agree %.3f regret %.3f  (%.0f s)\n",
                r.epoch, r.train.loss, r.train.agreement, r.train.regret, r.validation.loss,
                r.validation.agreement, r.validation.regret, r.seconds);
    // Shows the line at once even when the output goes to a pipe or file, which is buffered in
    // larger blocks.
    std::fflush(stdout);
}

// Rebuilds the situation for each position, asks hardMove for a card and averages how far the
// teacher values it below the best one. This is the regret of scoreSample, so the two players can
// be compared.
double hardRegret(std::span<const Position> positions) {
    double sum = 0;
    for (const Position& pos : positions) {
        const Position::Cards c = pos.cards();
        std::vector<GameCard> table = c.table;
        for (std::size_t k = 0; k < table.size(); ++k) {
            table[k].player = kOnTable;
            // Numbered from 1 in the order in which the cards lie in the table list.
            table[k].order = static_cast<int>(k) + 1;
        }
        MoveContext ctx;
        ctx.hand = c.hand;
        ctx.table = table;
        ctx.legal = c.legal;
        ctx.played = c.played;
        ctx.round = pos.deal;
        ctx.seat = pos.seat;
        ctx.remainingTricks = pos.remainingTricks;
        const int chosen = NeuralAI::cardIndex(hardMove(ctx));
        float best = -1e30f;
        for (int i : pos.legalIndices()) best = std::max(best, pos.valueOf(i));
        // If the best legal card is worth 10 and the chosen one 7, this adds 3.
        sum += best - pos.valueOf(chosen);
    }
    return positions.empty() ? 0 : sum / static_cast<double>(positions.size());
}

// The run ---------------------------------------------------------------------------------------

int runPipeline(const PipelineConfig& c) {
    const auto start = std::chrono::steady_clock::now();
    // Two stages before the rounds, two per round and one for the model file: 3 rounds make 9.
    const int stages = 2 + 2 * c.rounds + 1;
    int stageNumber = 0;
    auto stage = [&](const std::string& what) {
        std::printf("[%6.0f s] %d/%d %s\n", secondsSince(start), ++stageNumber, stages, what.c_str());
        std::fflush(stdout);
    };
    auto progress = [&](long long total) {
        // `total` is copied because it ends with the outer call, while `start` lives as long as
        // the run. These lines go to stderr, which keeps them out of the report on stdout.
        return [&start, total](long long done) {
            std::fprintf(stderr, "[%6.0f s]   games %lld / %lld\n", secondsSince(start), done, total);
        };
    };

    stage("teacher-played games");
    GenerateConfig gen;
    gen.games = c.games;
    gen.seed = c.seed;
    gen.threads = c.threads;
    gen.teacher = c.teacher;
    const std::vector<Position> positions = generatePositions(gen, progress(c.games));
    std::printf("  %zu positions from %lld games\n", positions.size(), c.games);
    // Positions from later rounds are added to the training part alone, so validation figures stay
    // comparable between rounds.
    Split data = splitPositions(positions, 0.05);

    stage("first network");
    Network net = Network::create(c.first.hidden, c.seed);
    std::printf("  %zu training and %zu validation positions, %zu parameters; Hard's regret on "
                "them %.3f\n",
                data.train.size(), data.validation.size(), net.parameterCount(),
                hardRegret(data.validation));
    net = trainNetwork(std::move(net), data.train, data.validation, c.first, printEpoch);

    long long nextGame = c.games; // every game has its own number, so its own deal
    for (int round = 1; round <= c.rounds; ++round) {
        stage("network-played games, labelled by the teacher (round " + std::to_string(round) + ")");
        // The student plays exactly as the shipped player would: read back from its file.
        const std::string studentPath = c.out + ".student";
        // Rounds `net` itself, so training also continues from the rounded weights.
        net.roundTo(c.digits);
        writeModel(studentPath, net, data.validation);
        const NeuralAI student = readModel(studentPath);
        // The player has been loaded into memory by now, so the file is no longer needed.
        std::filesystem::remove(studentPath);
        gen.games = c.roundGames;
        // With 1000 first games and 200 per round, round 1 starts at number 1000 and round 2 at
        // 1200.
        gen.firstGame = nextGame;
        // The player lives for this round alone; the next round sets the pointer again before
        // `gen` is used.
        gen.student = &student;
        const std::vector<Position> more = generatePositions(gen, progress(c.roundGames));
        nextGame += c.roundGames;
        std::printf("  %zu positions from %lld games\n", more.size(), c.roundGames);
        // Earlier positions are kept, so the training set grows with the rounds.
        data.train.insert(data.train.end(), more.begin(), more.end());

        stage("network on all " + std::to_string(data.train.size()) + " training positions");
        TrainConfig config = c.more;
        // A different seed for each round gives a different shuffle order.
        config.seed = Random::derive(c.seed, static_cast<std::uint64_t>(round));
        // Carries on from the current weights, but with fresh Adam state and the learning rate
        // back at its start.
        net = trainNetwork(std::move(net), data.train, data.validation, config, printEpoch);
    }

    stage("model file");
    // Rounded before both writing and measuring, so the final figures describe the weights in the
    // file.
    net.roundTo(c.digits);
    writeModel(c.out, net, data.validation);
    const Metrics m = measure(net, data.validation, c.more.temperature, c.threads);
    std::printf("validation (teacher-played games): agreement with the teacher %.3f, regret %.3f "
                "points per decision (Hard: %.3f)\n",
                m.agreement, m.regret, hardRegret(data.validation));
    std::printf("[%6.0f s] done\n", secondsSince(start));
    return 0;
}

} // namespace dravel::train
