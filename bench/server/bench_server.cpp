// What a room pays per step for its JSON: the snapshot a store writes and the frames the players
// get, written as text directly and (for comparison) through a JSON tree, as before.
//
//   build/release/bench/server/bench_server

#include "room_snapshot.h"

#include "dravel/game_state.h"
#include "dravel/protocol/messages.h"
#include "dravel/random.h"

#include <benchmark/benchmark.h>

namespace {

using namespace dravel;
using namespace dravel::server;

// A room in round 3, a few tricks in: what a snapshot usually holds.
RoomSnapshot midGame() {
    GameState game;
    Random random(7);
    game.deal(random, 1);
    for (int step = 0; step < 9; ++step) {
        const int seat = game.player;
        const CardList legal = game.legalCards(seat);
        game.play(seat, legal.front().num, legal.front().type);
    }
    RoomSnapshot s;
    s.code = "QWERT";
    s.phase = RoomPhase::playing;
    s.creator = "203.0.113.7";
    for (int i = 1; i <= kSeats; ++i)
        s.seats.push_back({i == 1 ? SeatOccupant::human : SeatOccupant::computer, "Player " + std::to_string(i),
                           i == 1 ? std::string(64, 'a') : std::string(), false});
    s.setGame(game);
    s.seedHex = std::string(64, 'b');
    s.saltHex = std::string(32, 'c');
    return s;
}

void BM_SnapshotText(benchmark::State& state) {
    const RoomSnapshot s = midGame();
    for (auto _ : state) benchmark::DoNotOptimize(s.encode());
}
void BM_SnapshotTree(benchmark::State& state) {
    const RoomSnapshot s = midGame();
    for (auto _ : state) benchmark::DoNotOptimize(json::writeFields(s).dump());
}

const protocol::ServerMessage kCardPlayed = protocol::CardPlayedMsg{4, {13, 4}, {7, 7, 7, 7}};

void BM_FrameText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kCardPlayed.encode());
}
void BM_FrameTree(benchmark::State& state) {
    for (auto _ : state) {
        nlohmann::ordered_json frame;
        frame["v"] = protocol::protocolVersion;
        frame["type"] = kCardPlayed.wireType();
        const nlohmann::ordered_json payload = kCardPlayed.payload();
        for (const auto& [key, value] : payload.items()) frame[key] = value;
        benchmark::DoNotOptimize(frame.dump());
    }
}

} // namespace

BENCHMARK(BM_SnapshotText);
BENCHMARK(BM_SnapshotTree);
BENCHMARK(BM_FrameText);
BENCHMARK(BM_FrameTree);
BENCHMARK_MAIN();
