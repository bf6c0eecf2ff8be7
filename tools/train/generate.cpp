/*
 * Plays whole games between a mix of strategies, the searching teacher and the network, and
 * collects the positions the teacher has valued along with the final totals. generatePositions
 * draws the seats of each game with seatsForGame, while playGames keeps one seating throughout;
 * both run playGame through parallelFor. A game shares no random state with another, and its
 * result goes into a slot of its own, so the threads need no lock for results and their timing
 * cannot change them.
 */
#include "generate.h"

#include "dravel/dravel_ai.h"
#include "dravel/game_state.h"
#include "dravel/neural_ai.h"
#include "dravel/random.h"
#include "dravel/rules.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace dravel::train {

namespace {

// Seed streams of one game.
enum Stream : std::uint64_t { kDealStream = 1, kSearchStream = 2, kSeatStream = 3 };

} // namespace

GameRecord playGame(const std::array<SeatRole, kSeats>& seats, std::uint64_t seed,
                    const TeacherConfig& teacher, const NeuralAI* student) {
    // Three separate streams: however many numbers the search or the seats use up, the stream
    // behind the deals does not move.
    Random dealRandom(Random::derive(seed, kDealStream));
    Random searchRandom(Random::derive(seed, kSearchStream));
    Random seatRandom(Random::derive(seed, kSeatStream));
    GameRecord record;

    GameState game;
    // The first leader, 1 to 4, is drawn before the cards, since the argument is evaluated before
    // deal runs. Swapping the two draws would change the game a seed gives.
    game.deal(dealRandom, dealRandom.nextInt(kSeats) + 1);
    for (;;) {
        while (!game.roundClosed()) {
            const int seat = game.player;
            const SeatRole& role = seats[static_cast<std::size_t>(seat - 1)];
            // Built for each seat, though a teacher seat does not use it: its card comes from the
            // search.
            const MoveRequest request = requestFor(
                game, seat,
                role.kind == SeatRole::Kind::strategy ? role.strategy : AiDifficulty::neural,
                student);
            std::optional<GameCard> card;
            if (role.labelled()) {
                // The search also runs when there is only one legal card, because a teacher seat
                // plays what it returns. Such a forced move is not recorded.
                const TeacherChoice choice = teacherMove(game, teacher, searchRandom);
                if (choice.legal.size() > 1) {
                    // The position has to be taken before game.play below changes the cards and
                    // the table.
                    const SeatView view = seatView(game.cards, seat);
                    record.positions.push_back(makePosition(
                        view.hand, choice.legal, game.played, seat, game.round, view.table,
                        view.remainingTricks(), choice.values, choice.chosen));
                }
                // A student seat plays the network's card even where the teacher chose another,
                // while the recorded position keeps the teacher's choice.
                card = role.kind == SeatRole::Kind::teacher ? choice.chosen
                                                             : chooseMove(request, seatRandom);
            } else {
                card = chooseMove(request, seatRandom);
            }
            // Stops the game rather than record one that broke the rules; inside parallelFor the
            // exception reaches the caller after the threads are joined.
            if (!card || game.play(seat, card->num, card->type).error != PlayError::none)
                throw std::logic_error("a seat chose no legal card");
        }
        game.finishRound();
        if (game.gameOver()) break;
        game.startNextRound(dealRandom, game.nextLeader(false, dealRandom));
    }
    record.totals = game.totals();
    return record;
}

std::array<SeatRole, kSeats> seatsForGame(std::uint64_t seed, long long game, bool student) {
    // The extra derivation keeps these draws apart from the game's own seed, which
    // generatePositions derives from the same seed and number.
    Random random(Random::derive(Random::derive(seed, 0x5ea75), static_cast<std::uint64_t>(game)));
    std::array<SeatRole, kSeats> seats{};
    // Opponents: Hard half of the time, the DOS Version a third, Normal the rest.
    for (SeatRole& s : seats) {
        // 0 to 2 is Hard, 3 and 4 the DOS Version, 5 Normal. A seat that becomes labelled below
        // draws too, so the number of draws is fixed and the seating is the same for teacher and
        // student.
        const int r = random.nextInt(6);
        s.strategy = r < 3 ? AiDifficulty::hard : r < 5 ? AiDifficulty::classicDos : AiDifficulty::normal;
    }
    const SeatRole::Kind kind = student ? SeatRole::Kind::student : SeatRole::Kind::teacher;
    const int first = random.nextInt(kSeats);
    seats[static_cast<std::size_t>(first)].kind = kind;
    // Half the games get a second labelled seat, opposite the first: index 3 gives (3 + 2) % 4 =
    // 1.
    if (random.nextInt(2) == 0)
        seats[static_cast<std::size_t>((first + 2) % kSeats)].kind = kind;
    return seats;
}

void parallelFor(long long count, int threads, const std::function<void(long long)>& work,
                 const std::function<void(long long)>& progress) {
    // `next` hands out the items and `done` counts the finished ones; they differ while work is
    // under way.
    std::atomic<long long> next{0};
    std::atomic<long long> done{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto worker = [&] {
        try {
            // Each item goes to exactly one worker, but in no fixed order, so work(i) must not
            // rely on earlier items being finished.
            for (long long i; (i = next.fetch_add(1)) < count;) {
                work(i);
                ++done;
            }
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
            // Nothing new is handed out after a failure; items already begun still run to their
            // end.
            next = count;
        }
    };
    std::vector<std::thread> pool;
    // Zero or a negative number still gives one worker. The workers are all new threads: the
    // calling thread only reports progress and waits.
    for (int t = 0; t < std::max(1, threads); ++t) pool.emplace_back(worker);
    if (progress) {
        // Looks every 100 ms and reports on each 50th look, so about every five seconds, the first
        // time at once. After a failure `done` may never reach count, hence the second way out.
        for (int tick = 0; done.load() < count; ++tick) {
            if (tick % 50 == 0) progress(done.load());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::lock_guard lock(failureMutex);
            if (failure) break;
        }
    }
    // Once all are joined nobody else touches `failure`, so it is read below without the lock.
    // Only the first exception is passed on, and the closing progress call is then left out.
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    if (progress) progress(done.load());
}

std::vector<Position> generatePositions(const GenerateConfig& config,
                                        const std::function<void(long long)>& progress) {
    std::vector<std::vector<Position>> perGame(static_cast<std::size_t>(config.games));
    parallelFor(
        config.games, config.threads,
        [&](long long i) {
            // Seats and seed follow the game's number, not its slot: 100 games from firstGame 100
            // are games 100 to 199 and repeat none of the first hundred.
            const long long game = config.firstGame + i;
            const auto seats = seatsForGame(config.seed, game, config.student != nullptr);
            perGame[static_cast<std::size_t>(i)] =
                playGame(seats, Random::derive(config.seed, static_cast<std::uint64_t>(game)),
                         config.teacher, config.student)
                    .positions;
        },
        progress);
    std::vector<Position> all;
    for (auto& g : perGame) all.insert(all.end(), g.begin(), g.end());
    return all;
}

std::vector<std::array<int, kSeats>> playGames(const std::array<SeatRole, kSeats>& seats,
                                               long long games, std::uint64_t seed, int threads,
                                               const TeacherConfig& teacher,
                                               const NeuralAI* student) {
    // Only the totals are kept; positions recorded for labelled seats are dropped with each game's
    // record.
    std::vector<std::array<int, kSeats>> totals(static_cast<std::size_t>(games));
    parallelFor(games, threads, [&](long long g) {
        totals[static_cast<std::size_t>(g)] =
            playGame(seats, Random::derive(seed, static_cast<std::uint64_t>(g)), teacher, student)
                .totals;
    });
    return totals;
}

} // namespace dravel::train
