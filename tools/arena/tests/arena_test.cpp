/*
 * Tests the option parser, the tournament log and the statistics without starting a process. The
 * log test runs the same seeded tournament with two threads and with one, compares the text, then
 * splits it by game and feeds each game's events to replay(), which plays them again through
 * GameState. The statistics test relies on sums that hold over all seats, so it needs no expected
 * figure for a single seat.
 */
#include "arena.h"

#include "dravel/game_state.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace dravel;
using namespace dravel::arena;
using Json = nlohmann::json;

TEST(ArenaOptions, ParsesAFullCommandLine) {
    const ParseResult r = parseOptions({"--games", "10", "--seats", "normal,hard,easy,classicDos",
                                        "--seed", "7", "--rotate-first", "--log", "x.jsonl",
                                        "--threads", "2", "--json"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->games, 10);
    EXPECT_EQ(r.options->seats[3], AiDifficulty::classicDos);
    EXPECT_TRUE(r.options->seeded);
    EXPECT_EQ(r.options->seed, 7u);
    EXPECT_TRUE(r.options->rotateFirst);
    EXPECT_EQ(r.options->threads, 2);
    EXPECT_TRUE(r.options->json);
}

TEST(ArenaOptions, RejectsBadArgumentsWithOneLine) {
    // The first two rows each lack a required option. The others have a value out of range or not
    // a number, three seats, a trailing comma, an unknown strategy, an unknown flag, and an option
    // with no value after it.
    const std::vector<std::vector<std::string>> bad = {
        {"--seats", "easy,easy,easy,easy"},
        {"--games", "10"},
        {"--games", "0", "--seats", "easy,easy,easy,easy"},
        {"--games", "-3", "--seats", "easy,easy,easy,easy"},
        {"--games", "ten", "--seats", "easy,easy,easy,easy"},
        {"--games", "10", "--seats", "easy,easy,easy"},
        {"--games", "10", "--seats", "easy,easy,easy,easy,"},
        {"--games", "10", "--seats", "easy,easy,easy,expert"},
        {"--games", "10", "--seats", "easy,easy,easy,easy", "--threads", "0"},
        {"--games", "10", "--seats", "easy,easy,easy,easy", "--seed", "x"},
        {"--games", "10", "--seats", "easy,easy,easy,easy", "--bogus"},
        {"--games"}};
    for (const auto& args : bad) {
        const ParseResult r = parseOptions(args);
        EXPECT_FALSE(r.options);
        EXPECT_FALSE(r.error.empty());
        // The program prints the error as a single line, so the text must not contain a line
        // break.
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

namespace {

// The fixed seed makes runs comparable; only the thread count varies between callers.
Options smallRun(int threads) {
    Options o;
    o.games = 12;
    o.seats = {AiDifficulty::normal, AiDifficulty::hard, AiDifficulty::easy, AiDifficulty::easy};
    o.seed = 99;
    o.seeded = true;
    o.threads = threads;
    return o;
}

// Replays one game of a log through the rules: every card must be legal for its seat, and the
// tricks, rounds and totals must come out as logged.
void replay(const std::vector<Json>& events) {
    // Follows the events in log order, because each check reads the state left by the plays before
    // it. A failed ASSERT leaves only this function, and the caller goes on with the next game.
    // The opening "game" event matches no branch and is skipped.
    GameState game;
    std::array<int, kSeats> totals{};
    for (const Json& e : events) {
        const std::string kind = e["event"];
        if (kind == "deal") {
            // Runs on across all four hands, so it ends as the number of cards dealt, which must
            // be the full deck.
            int i = 0;
            for (int s = 0; s < kSeats; ++s)
                for (const Json& c : e["hands"][s])
                    game.cards[i++] = GameCard{c["num"], c["type"], s + 1, s + 1, 0};
            ASSERT_EQ(i, kDeckSize);
            game.round = e["round"];
            game.resetRound(e["leader"]);
        } else if (kind == "play") {
            // The rules decide whether the card is legal at this point; on failure the event
            // itself is printed.
            const PlayOutcome out = game.play(e["seat"], e["card"]["num"], e["card"]["type"]);
            ASSERT_EQ(out.error, PlayError::none) << e.dump();
            EXPECT_EQ(out.trick, e["trick"].get<int>());
        } else if (kind == "trick") {
            // Once the last card of a trick is down, the state's current player is expected to be
            // the seat that took it.
            EXPECT_EQ(game.player, e["winner"].get<int>());
        } else if (kind == "round") {
            EXPECT_TRUE(game.roundOver());
            const std::vector<int> scores = e["scores"];
            for (int s = 0; s < kSeats; ++s) {
                EXPECT_EQ(game.roundScore[s], scores[s]);
                // Summed here from the round events, so the "end" event is checked against the
                // rounds and not against itself.
                totals[s] += scores[s];
            }
        } else if (kind == "end") {
            EXPECT_EQ(e["totals"].get<std::vector<int>>(),
                      std::vector<int>(totals.begin(), totals.end()));
        }
    }
}

} // namespace

TEST(Arena, LogReplaysThroughTheRulesAndIsReproducible) {
    std::ostringstream first, second;
    run(smallRun(2), nullptr, &first);
    run(smallRun(1), nullptr, &second);
    // With two threads games can finish out of order, so equal text also proves that the log is
    // put back in order.
    EXPECT_EQ(first.str(), second.str()); // thread count never changes a seeded run

    std::map<int, std::vector<Json>> games;
    std::istringstream in(first.str());
    // Starts below the first game number, which is 0. The comparison allows equality because all
    // lines of a game share its number.
    int lastGame = -1;
    for (std::string line; std::getline(in, line);) {
        const Json e = Json::parse(line);
        EXPECT_GE(e["game"].get<int>(), lastGame); // games in order
        lastGame = e["game"];
        games[lastGame].push_back(e);
    }
    // A fatal check, since the loop below would pass without testing anything if the log were
    // empty.
    ASSERT_EQ(games.size(), 12u);
    for (const auto& [g, events] : games) {
        EXPECT_EQ(events.front()["event"], "game");
        EXPECT_EQ(events.front()["seats"], Json::parse(R"(["normal","hard","easy","easy"])"));
        EXPECT_EQ(events.back()["event"], "end");
        replay(events);
    }
}

TEST(Arena, StatisticsShareTiedWins) {
    const Report r = run(smallRun(1), nullptr, nullptr);
    double wins = 0, meanSum = 0;
    for (const SeatStats& s : r.seats) {
        wins += s.wins;
        meanSum += s.mean;
        EXPECT_GT(s.ci95, 0);
    }
    // Each game hands out exactly one win, whole or in shares, so twelve games add up to 12 over
    // the seats.
    EXPECT_DOUBLE_EQ(wins, 12);
    // Expects the four totals of a game to cancel out, so the means do too, apart from rounding.
    EXPECT_NEAR(meanSum, 0, 1e-9);
    const Json j = Json::parse(formatJson(r));
    EXPECT_EQ(j["games"], 12);
    EXPECT_EQ(j["seats"].size(), 4u);
}
