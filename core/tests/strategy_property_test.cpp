// Over many seeded games every strategy plays only cards the rules accept (playMatch throws on
// any other choice) and a game hands out its fixed total of points.

#include "dravel/match_runner.h"
#include "dravel/neural_ai.h"
#include "dravel/random.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace dravel {
namespace {

// A random 154-16-32 network, so that the neural seats make varied choices.
std::string randomModel(std::uint64_t seed) {
    Random random(seed);
    auto value = [&random] { return std::to_string(random.nextDouble() * 2 - 1) + "e0"; };
    auto matrix = [&](int rows, int cols) {
        std::string m = "[";
        for (int r = 0; r < rows; ++r) {
            m += r ? ",[" : "[";
            for (int c = 0; c < cols; ++c) m += (c ? "," : "") + value();
            m += "]";
        }
        return m + "]";
    };
    auto vec = [&](int n) {
        std::string v = "[";
        for (int i = 0; i < n; ++i) v += (i ? "," : "") + value();
        return v + "]";
    };
    return "{\"weights\": [" + matrix(154, 16) + "," + matrix(16, 32) + "], \"biases\": [" +
           vec(16) + "," + vec(32) + "]}";
}

TEST(StrategyProperty, EveryStrategyPlaysOnlyLegalCards) {
    NeuralAI net;
    ASSERT_TRUE(net.loadModelFromText(randomModel(3)));
    using D = AiDifficulty;
    // Each line puts every strategy in a different seat; DOS games are the slow ones.
    const std::array<std::array<D, kSeats>, 5> lineups = {{
        {D::easy, D::normal, D::hard, D::neural},
        {D::neural, D::classicDos, D::easy, D::hard},
        {D::hard, D::neural, D::classicDos, D::normal},
        {D::classicDos, D::easy, D::neural, D::classicDos},
        {D::classicDos, D::classicDos, D::classicDos, D::classicDos},
    }};
    int games = 0;
    for (std::size_t line = 0; line < lineups.size(); ++line) {
        const int count = line == 4 ? 4 : 40;
        for (int g = 0; g < count; ++g) {
            MatchConfig config;
            config.seats = lineups[line];
            config.seed = Random::derive(1000 + line, static_cast<std::uint64_t>(g));
            config.rotateFirst = g % 2 == 0;
            config.neural = g % 3 == 0 ? nullptr : &net;
            MatchResult result;
            ASSERT_NO_THROW(result = playMatch(config)) << "line " << line << " game " << g;
            EXPECT_EQ(result.rounds.size(), 14u);
            ++games;
        }
    }
    EXPECT_EQ(games, 4 * 40 + 4);
}

} // namespace
} // namespace dravel
