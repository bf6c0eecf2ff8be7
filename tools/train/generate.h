#pragma once
// Training positions from whole games. Each game seats one or two labelled seats among computer
// opponents (Hard, Normal and DOS Version, drawn per game). At every decision of a labelled seat
// with more than one legal card the teacher searches the position and the position is kept with
// the teacher's values. The teacher plays the labelled seats, or, once a first network exists,
// the network does (so that the network learns the positions its own play leads to).
//
// Everything is drawn from the seed and the game's number, and the games are joined in game
// order, so a seed gives the same positions whatever the number of threads.

#include "position.h"
#include "teacher.h"

#include "dravel/difficulty.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace dravel {
class NeuralAI;
}

namespace dravel::train {

struct SeatRole {
    enum class Kind { strategy, teacher, student };
    Kind kind = Kind::strategy;
    AiDifficulty strategy = AiDifficulty::hard; // for Kind::strategy

    bool labelled() const { return kind != Kind::strategy; }
};

struct GameRecord {
    std::vector<Position> positions;
    std::array<int, kSeats> totals{};
};

// One whole game. Labelled seats are searched by the teacher; `student` plays the student seats.
GameRecord playGame(const std::array<SeatRole, kSeats>& seats, std::uint64_t seed,
                    const TeacherConfig& teacher, const NeuralAI* student);

struct GenerateConfig {
    long long games = 0;
    long long firstGame = 0;      // game numbers continue across generations
    std::uint64_t seed = 1;
    int threads = 2;
    TeacherConfig teacher;
    const NeuralAI* student = nullptr; // when set, labelled seats are played by the network
};

// The seats of game number `game`: one or two labelled seats, the others drawn from the
// opponent mix.
std::array<SeatRole, kSeats> seatsForGame(std::uint64_t seed, long long game, bool student);

// Plays the games on `threads` threads; the positions come back in game order.
// `progress` (optional) is called from the calling thread with the games finished so far.
std::vector<Position> generatePositions(const GenerateConfig& config,
                                        const std::function<void(long long)>& progress = {});

// Runs `games` games of `seats` (seeds derived from `seed`) on `threads` threads and returns
// the totals per game, in game order.
std::vector<std::array<int, kSeats>> playGames(const std::array<SeatRole, kSeats>& seats,
                                               long long games, std::uint64_t seed, int threads,
                                               const TeacherConfig& teacher,
                                               const NeuralAI* student);

// Runs work(i) for i in [0, count) on `threads` threads (the caller's thread is one of them);
// `progress` is called now and then from the caller's thread with the number of items done.
void parallelFor(long long count, int threads, const std::function<void(long long)>& work,
                 const std::function<void(long long)>& progress = {});

} // namespace dravel::train
