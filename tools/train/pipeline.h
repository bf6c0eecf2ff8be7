#pragma once
// The whole training run and the file handling around it.
//
// `runPipeline`: (1) games in which the teacher plays the labelled seats give the first
// positions; (2) a first network is trained on them; (3) games in which the latest network plays
// the labelled seats, still labelled by the teacher, add the positions the network itself runs
// into, and the network is trained further on all positions so far; this step is repeated;
// (4) the model is written and read back through NeuralAI, whose scores and choices must be the
// trainer's.

#include "mlp.h"
#include "position.h"
#include "teacher.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace dravel::train {

void writePositions(const std::string& path, std::span<const Position> positions);
std::vector<Position> readPositions(const std::string& path);

struct Split {
    std::vector<Position> train;
    std::vector<Position> validation; // the last `share` of the positions (the last games)
};
Split splitPositions(std::span<const Position> positions, double share);

// Reads a model file with NeuralAI; throws with the reader's message when it is refused.
NeuralAI readModel(const std::string& path);

// The trainer's copy of a loaded model (for further training).
Network networkFromModel(const NeuralAI& model);

// Writes the model file (through a temporary file, renamed when complete), reads it back with
// NeuralAI and checks on `check` that NeuralAI's scores and choices are the trainer's. Throws
// when they differ. Returns the largest score difference.
double writeModel(const std::string& path, const Network& net, std::span<const Position> check);

void printEpoch(const EpochReport& report);

// The regret (as in Metrics) of the Hard strategy on the positions: the yardstick for the
// network's. The hand is taken in card order, so ties may break otherwise than in a game.
double hardRegret(std::span<const Position> positions);

struct PipelineConfig {
    std::uint64_t seed = 1;
    int threads = 2;
    std::string out = "assets/neural_model.json";
    long long games = 8000;       // teacher-played games
    int rounds = 2;               // rounds of network-played games
    long long roundGames = 4000;  // network-played games per round, teacher-labelled
    int digits = 5;               // significant digits in the model file
    TeacherConfig teacher;
    TrainConfig first;            // the first network
    TrainConfig more;             // each further training on all positions so far
};

// Command-line options by name (without the leading "--"). A malformed value throws
// std::invalid_argument naming the option.
class Options {
public:
    Options() = default;
    explicit Options(std::map<std::string, std::string> values) : _values(std::move(values)) {}

    bool has(const std::string& key) const { return _values.count(key) != 0; }
    std::string text(const std::string& key, const std::string& fallback = "") const;
    long long integer(const std::string& key, long long fallback) const; // >= 0
    double real(const std::string& key, double fallback) const;
    std::vector<std::string> list(const std::string& key, const std::string& fallback = "") const;
    // Throws when an option is not among `known`.
    void only(const std::vector<std::string>& known) const;

private:
    std::map<std::string, std::string> _values;
};

// "seed", "threads", "out", "games", "rounds", "round-games", "worlds", "digits",
// "first-epochs", and the training options.
PipelineConfig pipelineConfigFrom(const Options& options);
// "hidden", "epochs", "batch", "lr", "decay", "temperature", "seed", "threads" over `base`.
TrainConfig trainConfigFrom(const Options& options, TrainConfig base);

int runPipeline(const PipelineConfig& config);

} // namespace dravel::train
