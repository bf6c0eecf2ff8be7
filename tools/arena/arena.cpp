/*
 * Turns command-line words into Options, plays the requested number of games on several threads
 * and formats the result as a table or JSON. Workers in run() take game numbers from a shared
 * counter, and each game gets a seed derived from the run's seed and its own number, so its
 * outcome does not depend on which thread plays it. Logs finished out of order wait in a map until
 * their turn. Each worker keeps a private Tally and merges it once at the end, so the report may
 * be computed only after the threads are joined.
 */
#include "arena.h"

#include "dravel/debug_log.h"
#include "dravel/neural_ai.h"
#include "dravel/random.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

namespace dravel::arena {

namespace {

// Accepts digits only, so signs, spaces and decimals fail. Twelve digits at most means stoll
// cannot overflow a long long. "0" passes the digit check and is refused by the last line.
bool parsePositive(const std::string& text, long long& out) {
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::stoll(text);
    return out > 0;
}

// Unlike parsePositive, zero is a valid result here. The largest 64-bit value has 20 digits, but
// so do larger numbers such as 99999999999999999999. The length check lets those through and
// stoull throws, which is turned into a plain false.
bool parseSeed(const std::string& text, std::uint64_t& out) {
    if (text.empty() || text.size() > 20) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    try {
        out = std::stoull(text);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

std::string usage() {
    return "usage: dravel-arena --games N --seats S1,S2,S3,S4 [--seed S] [--rotate-first]\n"
           "                    [--log FILE.jsonl] [--threads T] [--json] [--model PATH]\n"
           "  strategies: easy, normal, hard, neural, classicDos\n";
}

// Walks the arguments once and stops at the first bad one, so the error is about a single
// argument. A repeated option overwrites the earlier value. --help returns at once, before later
// arguments or the required ones are checked.
ParseResult parseOptions(const std::vector<std::string>& args) {
    Options o;
    bool haveSeats = false;
    auto fail = [](std::string message) {
        ParseResult r;
        r.error = std::move(message);
        return r;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the current one and moves i onto it, so the loop does not read
        // the value again as an option. At the end of the list it returns false and leaves out
        // unchanged, which is why a missing value shows as '' in the messages.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            ParseResult r;
            r.help = true;
            return r;
        } else if (a == "--games") {
            if (!value(v) || !parsePositive(v, o.games))
                return fail("--games needs a positive whole number, got '" + v + "'");
        } else if (a == "--seats") {
            if (!value(v)) return fail("--seats needs four strategies separated by commas");
            std::vector<std::string> names;
            std::stringstream ss(v);
            for (std::string part; std::getline(ss, part, ',');) names.push_back(part);
            // getline yields no empty part after a final comma, so "easy,easy,easy,easy," also
            // splits into four names and needs the second test. An empty v gives no names and
            // fails the first test, so back() is not reached on an empty string.
            if (names.size() != kSeats || v.back() == ',')
                return fail("--seats needs exactly four strategies, got '" + v + "'");
            for (int s = 0; s < kSeats; ++s) {
                auto d = difficultyFromName(names[s]);
                if (!d)
                    return fail("unknown strategy '" + names[s] +
                                "' (easy, normal, hard, neural, classicDos)");
                o.seats[s] = *d;
            }
            haveSeats = true;
        } else if (a == "--seed") {
            if (!value(v) || !parseSeed(v, o.seed))
                return fail("--seed needs a whole number from 0 to 18446744073709551615, got '" +
                            v + "'");
            // Tells an explicit --seed 0 apart from no seed at all; run() draws a random seed in
            // the second case.
            o.seeded = true;
        } else if (a == "--rotate-first") {
            o.rotateFirst = true;
        } else if (a == "--log") {
            if (!value(o.logPath) || o.logPath.empty()) return fail("--log needs a file name");
        } else if (a == "--threads") {
            long long t = 0;
            if (!value(v) || !parsePositive(v, t) || t > 256)
                return fail("--threads needs a whole number from 1 to 256, got '" + v + "'");
            o.threads = static_cast<int>(t);
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--model") {
            if (!value(o.modelPath) || o.modelPath.empty()) return fail("--model needs a file name");
        } else {
            return fail("unknown argument '" + a + "'");
        }
    }
    // Zero is the default and parsePositive never accepts it, so it can only mean that --games was
    // not given.
    if (o.games == 0) return fail("--games is required");
    if (!haveSeats) return fail("--seats is required");
    ParseResult r;
    r.options = o;
    return r;
}

namespace {

using Json = nlohmann::ordered_json;

Json cardJson(const GameCard& c) { return Json{{"num", c.num}, {"type", c.type}}; }

// Writes the game's events as JSON Lines.
class LogObserver final : public MatchObserver {
public:
    // Keeps a reference to the string, so the string must outlive the observer.
    LogObserver(std::string& out, long long game) : _out(out), _game(game) {}

    void onDeal(int round, int leader, const std::array<CardList, kSeats>& hands) override {
        Json h = Json::array();
        for (const CardList& hand : hands) {
            Json cards = Json::array();
            for (const GameCard& c : hand) cards.push_back(cardJson(c));
            h.push_back(std::move(cards));
        }
        line(Json{{"event", "deal"}, {"game", _game}, {"round", round}, {"leader", leader},
                  {"hands", std::move(h)}});
    }
    void onPlay(int round, int trick, int seat, const GameCard& card) override {
        line(Json{{"event", "play"}, {"game", _game}, {"round", round}, {"trick", trick},
                  {"seat", seat}, {"card", cardJson(card)}});
    }
    void onTrick(int round, int trick, int winner, const std::array<int, kSeats>& points) override {
        line(Json{{"event", "trick"}, {"game", _game}, {"round", round}, {"trick", trick},
                  {"winner", winner}, {"points", points}});
    }
    void onRound(const RoundResult& r) override {
        line(Json{{"event", "round"}, {"game", _game}, {"round", r.round}, {"scores", r.scores}});
    }
    // dump() without an indent gives compact text and escapes line breaks inside strings, so each
    // event takes exactly one line. It is public because gameLog writes the opening and closing
    // events through it.
    void line(const Json& j) {
        _out += j.dump();
        _out += '\n';
    }

private:
    std::string& _out;
    long long _game;
};

// Integer accumulators, so the figures are the same whatever the number of threads.
struct Tally {
    std::array<long long, kSeats> sum{};
    std::array<long long, kSeats> sumSquares{};
    std::array<long long, kSeats> winTwelfths{}; // a win shared by k seats is 12/k each

    // Twelve divides evenly by 1, 2, 3 and 4, so a shared win stays an integer. Totals of 10, 10,
    // 3 and -5 give top 10 and sharing 2, so the first two seats get 6 twelfths each.
    void add(const std::array<int, kSeats>& totals) {
        // Starts from a real total rather than 0, so the top is right even when all totals are
        // negative.
        int top = totals[0];
        for (int t : totals) top = std::max(top, t);
        int sharing = 0;
        for (int t : totals) sharing += t == top;
        for (int s = 0; s < kSeats; ++s) {
            sum[s] += totals[s];
            // The cast comes before the multiplication so that the product is computed in 64 bits.
            sumSquares[s] += static_cast<long long>(totals[s]) * totals[s];
            if (totals[s] == top) winTwelfths[s] += 12 / sharing;
        }
    }
    void merge(const Tally& o) {
        for (int s = 0; s < kSeats; ++s) {
            sum[s] += o.sum[s];
            sumSquares[s] += o.sumSquares[s];
            winTwelfths[s] += o.winTwelfths[s];
        }
    }
};

} // namespace

// Builds the whole log of one game in memory, so run() can call it without holding a lock.
// gameSeed is only written into the opening line; the match is played from config, so the caller
// must pass the same seed in both for the log to be true.
std::string gameLog(long long game, std::uint64_t gameSeed, const MatchConfig& config,
                    MatchResult* resultOut) {
    std::string out;
    LogObserver observer(out, game);
    Json seats = Json::array();
    for (AiDifficulty d : config.seats) seats.push_back(std::string(difficultyName(d)));
    observer.line(Json{{"event", "game"}, {"game", game}, {"seed", gameSeed}, {"seats", seats}});
    MatchResult result = playMatch(config, &observer);
    Json winner = result.winnerSeat ? Json(*result.winnerSeat) : Json(nullptr);
    observer.line(Json{{"event", "end"}, {"game", game}, {"totals", result.totals},
                       {"winner", winner}});
    // The result is moved out last, after the closing line has read its totals and winner. Callers
    // who want only the text pass null.
    if (resultOut) *resultOut = std::move(result);
    return out;
}

// The caller owns the returned network and must keep it alive while run() uses the raw pointer.
std::unique_ptr<NeuralAI> loadNeuralSeats(const Options& options, std::ostream& err) {
    if (std::find(options.seats.begin(), options.seats.end(), AiDifficulty::neural) ==
        options.seats.end())
        return nullptr;
    if (options.modelPath.empty()) {
        err << "dravel-arena: no --model given; the neural seats play Hard\n";
        return nullptr;
    }
    // The model reader reports through the debug log: keep its one line for the message.
    std::string reason;
    // The sink captures the local string by reference, so the previous sink has to be back in
    // place before this function returns. Each reported line replaces the one before it.
    DebugLogSink previous =
        setDebugLogSink([&reason](std::string_view line) { reason.assign(line); });
    auto net = std::make_unique<NeuralAI>();
    const bool loaded = net->loadModel(options.modelPath);
    setDebugLogSink(std::move(previous));
    if (loaded) return net;
    err << "dravel-arena: " << reason << " The neural seats play Hard.\n";
    return nullptr;
}

Report run(const Options& options, const NeuralAI* neural, std::ostream* log,
           const std::function<void(long long)>& progress) {
    // A drawn seed is kept and put into the report, so an unseeded run can be repeated later with
    // --seed.
    const std::uint64_t seed = options.seeded ? options.seed : Random().nextU64();
    const auto start = std::chrono::steady_clock::now();

    std::atomic<long long> nextGame{0};
    std::atomic<long long> finished{0};
    std::mutex logMutex;
    std::map<long long, std::string> pendingLogs; // finished out of order, waiting for their turn
    long long nextToWrite = 0;
    Tally total;
    std::mutex tallyMutex;

    auto worker = [&] {
        Tally tally;
        // fetch_add hands each game number to exactly one worker. The counter runs past
        // options.games as each worker makes its last, failing attempt.
        for (long long g; (g = nextGame.fetch_add(1)) < options.games;) {
            MatchConfig config;
            config.seats = options.seats;
            config.seed = Random::derive(seed, static_cast<std::uint64_t>(g));
            config.rotateFirst = options.rotateFirst;
            config.neural = neural;
            MatchResult result;
            if (log) {
                std::string lines = gameLog(g, config.seed, config, &result);
                // The lock guards the stream, pendingLogs and nextToWrite together. If game 2 ends
                // before game 1, it stays in the map; when game 1 arrives the loop writes both and
                // leaves nextToWrite at 3.
                std::lock_guard lock(logMutex);
                pendingLogs.emplace(g, std::move(lines));
                for (auto it = pendingLogs.begin();
                     it != pendingLogs.end() && it->first == nextToWrite;
                     it = pendingLogs.erase(it), ++nextToWrite)
                    *log << it->second;
            } else {
                result = playMatch(config);
            }
            tally.add(result.totals);
            ++finished;
        }
        // Merging once per worker keeps the lock out of the game loop. As the sums are integers,
        // the order of merging does not matter.
        std::lock_guard lock(tallyMutex);
        total.merge(tally);
    };

    std::vector<std::thread> threads;
    // Starts one thread fewer than asked for, because one more worker is added below, either on
    // the caller's thread or on a thread of its own.
    for (int t = 1; t < options.threads; ++t) threads.emplace_back(worker);
    // With a progress callback, both branches start one more worker and this thread only polls the
    // counter. The callback therefore runs on the caller's thread and needs no locking of its own.
    if (progress) {
        // The caller's thread reports while the others play; with one thread it plays too.
        if (threads.empty()) {
            std::thread only(worker);
            threads.push_back(std::move(only));
        } else {
            threads.emplace_back(worker);
        }
        while (finished.load() < options.games) {
            progress(finished.load());
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        // The loop ends only when all games are finished, so this last call reports the full
        // count, which lets the callback close its display.
        progress(finished.load());
    } else {
        worker();
    }
    // A game is counted as finished before its worker merges its tally, so total is complete only
    // after every join.
    for (auto& t : threads) t.join();

    Report report;
    report.games = options.games;
    report.seed = seed;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The divisions below rely on at least one game, which parseOptions guarantees.
    const double n = static_cast<double>(options.games);
    for (int s = 0; s < kSeats; ++s) {
        SeatStats& st = report.seats[s];
        st.strategy = options.seats[s];
        st.mean = static_cast<double>(total.sum[s]) / n;
        // Sample variance from the running sums. Totals of 2 and 4 give sum 6, squares 20 and mean
        // 3, so the variance is (20 - 18) / 1 = 2 and the half-width is 1.96 * sqrt(2 / 2) = 1.96.
        // One game has no spread to measure and gives 0.
        const double variance =
            n > 1 ? (static_cast<double>(total.sumSquares[s]) - n * st.mean * st.mean) / (n - 1) : 0;
        // Rounding can leave a variance that should be zero slightly negative, and sqrt would then
        // return NaN.
        st.ci95 = 1.96 * std::sqrt(std::max(0.0, variance) / n);
        st.wins = static_cast<double>(total.winTwelfths[s]) / 12.0;
    }
    return report;
}

std::string formatTable(const Report& r) {
    std::ostringstream out;
    char line[160];
    out << "games " << r.games << ", seed " << r.seed << "\n";
    std::snprintf(line, sizeof line, "%-5s %-11s %10s %9s %10s %7s\n", "seat", "strategy",
                  "mean", "95% CI", "wins", "win %");
    out << line;
    for (int s = 0; s < kSeats; ++s) {
        const SeatStats& st = r.seats[s];
        // The temporary string supplies a terminated buffer and lives until snprintf returns. The
        // percent sign takes the seventh column of the "win %" heading, hence the width of 6.
        std::snprintf(line, sizeof line, "%-5d %-11s %10.2f %9.2f %10.1f %6.1f%%\n", s + 1,
                      std::string(difficultyName(st.strategy)).c_str(), st.mean, st.ci95, st.wins,
                      100.0 * st.wins / static_cast<double>(r.games));
        out << line;
    }
    std::snprintf(line, sizeof line, "%.0f games per second (%.2f s)\n", r.gamesPerSecond(),
                  r.seconds);
    out << line;
    return out.str();
}

std::string formatJson(const Report& r) {
    Json seats = Json::array();
    for (int s = 0; s < kSeats; ++s) {
        const SeatStats& st = r.seats[s];
        seats.push_back(Json{{"seat", s + 1},
                             {"strategy", std::string(difficultyName(st.strategy))},
                             {"mean", st.mean},
                             {"ci95", st.ci95},
                             {"wins", st.wins}});
    }
    Json j{{"games", r.games}, {"seed", r.seed}, {"seconds", r.seconds},
           {"gamesPerSecond", r.gamesPerSecond()}, {"seats", seats}};
    return j.dump(2) + "\n";
}

} // namespace dravel::arena
