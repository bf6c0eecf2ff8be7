// --model: the neural seats play the network when it loads, and Hard (said once) when not.

#include "arena.h"

#include "dravel/neural_ai.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace dravel;
using namespace dravel::arena;

namespace {

// Goes through the real parser, so the tests use options a user could give. An empty model leaves
// --model out, because the parser refuses an empty file name.
Options optionsFor(const std::string& seats, const std::string& model) {
    std::vector<std::string> args = {"--games", "6", "--seats", seats, "--seed", "5"};
    if (!model.empty()) {
        args.push_back("--model");
        args.push_back(model);
    }
    const ParseResult r = parseOptions(args);
    EXPECT_TRUE(r.options) << r.error;
    return r.options.value_or(Options{});
}

const std::string kFixtures = std::string(DRAVEL_SOURCE_DIR) + "/core/tests/fixtures/neural/";

// Names a model file on purpose: without a neural seat it must be ignored.
TEST(ArenaModel, NoNeuralSeatLoadsNothingAndSaysNothing) {
    std::ostringstream err;
    EXPECT_EQ(loadNeuralSeats(optionsFor("hard,normal,easy,classicDos", kFixtures + "valid.json"), err),
              nullptr);
    EXPECT_EQ(err.str(), "");
}

TEST(ArenaModel, NeuralSeatsWithoutALoadableModelPlayHardSaidOnce) {
    struct Case {
        std::string model;
        std::string says;
    };
    // One case for each way to end up without a network: no path, a missing file, and a file whose
    // content is refused.
    for (const Case& c : {Case{"", "no --model given; the neural seats play Hard\n"},
                          Case{kFixtures + "absent.json", "cannot open"},
                          Case{kFixtures + "bare_integer.json", "is not a floating-point number"}}) {
        std::ostringstream err;
        // Two seats are neural, so a message printed per seat would fail the line count below.
        EXPECT_EQ(loadNeuralSeats(optionsFor("neural,normal,neural,normal", c.model), err), nullptr);
        const std::string text = err.str();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind("dravel-arena: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("play Hard"), std::string::npos) << text;
    }
}

TEST(ArenaModel, ALoadedModelPlaysTheNeuralSeats) {
    std::ostringstream err;
    const Options withModel = optionsFor("neural,normal,normal,normal", kFixtures + "ties.json");
    const std::unique_ptr<NeuralAI> net = loadNeuralSeats(withModel, err);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(err.str(), "");
    // The fixture plays the lowest card index it may; Hard plays otherwise.
    const Report network = run(withModel, net.get(), nullptr);
    // Same options and seed as the run above; only the network pointer differs, so a different
    // mean shows that the network chose the cards.
    const Report hard = run(withModel, nullptr, nullptr);
    EXPECT_NE(network.seats[0].mean, hard.seats[0].mean);
}

} // namespace
