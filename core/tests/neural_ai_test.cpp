// The Neural player: the strict model reader on small model files, the input layout, the
// network evaluation, masking and decoding, and the fall-back to Hard.

#include "dravel/debug_log.h"
#include "dravel/dravel_ai.h"
#include "dravel/game_state.h"
#include "dravel/neural_ai.h"
#include "dravel/random.h"
#include "dravel/rules.h"
#include "dravel/strategies.h"
#include "debug_log_capture.h"
#include "test_cards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace dravel {
namespace {

using test::cards;
using test::LogCapture;
using test::names;
using test::trick;

// DRAVEL_SOURCE_DIR is a macro that must be defined as a string literal, so the fixtures are found
// whatever the working directory.
std::string fixture(const std::string& name) {
    return std::string(DRAVEL_SOURCE_DIR) + "/core/tests/fixtures/neural/" + name;
}

// Captures the log so that a failed load shows its reason in the test output. EXPECT is used
// because gtest's ASSERT macros cannot return from a function with a result; after a failure the
// caller therefore still receives a network, an unloaded one.
NeuralAI load(const std::string& name) {
    NeuralAI net;
    LogCapture log;
    EXPECT_TRUE(net.loadModel(fixture(name))) << (log.lines.empty() ? "" : log.lines.front());
    return net;
}

TEST(NeuralModel, ValidFileLoadsAndSaysSo) {
    NeuralAI net;
    LogCapture log;
    ASSERT_TRUE(net.loadModel(fixture("valid.json")));
    EXPECT_TRUE(net.isLoaded());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "NeuralAI: Model loaded successfully");
    ASSERT_EQ(net.layers().size(), 2u);
    EXPECT_EQ(net.layers()[0].inputs, 154);
    EXPECT_EQ(net.layers()[1].outputs, 32);
}

// Surplus input rows are dropped on loading, so the layer still reports 154 inputs. Surplus
// outputs stay in the evaluation, which is why the result has 34 values rather than 32; index 31
// is the last one that stands for a card.
TEST(NeuralModel, ExtraRowsOutputsAndBiasesAreIgnored) {
    const NeuralAI net = load("extra_rows_and_outputs.json");
    ASSERT_TRUE(net.isLoaded());
    EXPECT_EQ(net.layers()[0].inputs, 154);
    EXPECT_EQ(net.layers()[1].inputs, 2);
    const std::vector<double> out = net._forward(NeuralAI::Input{});
    ASSERT_EQ(out.size(), 34u);
    EXPECT_DOUBLE_EQ(out[31], 31 / 8.0);
}

struct BadModel {
    const char* file; // a fixture, or "" to use `text`
    const char* text;
    const char* reason; // part of the logged reason
};

class NeuralModelRejects : public testing::TestWithParam<BadModel> {};

TEST_P(NeuralModelRejects, FallsBackWithTheDebugLine) {
    const BadModel& c = GetParam();
    NeuralAI net;
    LogCapture log;
    // An empty file name, seen as a leading nul character, selects the inline text instead of a
    // fixture.
    const bool ok = *c.file ? net.loadModel(fixture(c.file)) : net.loadModelFromText(c.text);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(net.isLoaded());
    EXPECT_TRUE(net.layers().empty());
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string& line = log.lines[0];
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind("NeuralAI: Model not found or invalid (", 0), 0u) << line;
    const std::string tail = "). Will fall back to Hard difficulty.";
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
}

// The reason is matched as a fragment, so each row pins down which check fired. The last row has a
// single weight row, far fewer than 154, yet expects the complaint about the integer bias: number
// kinds are checked before the shape of the network. The same holds for the quoted 0.5.
INSTANTIATE_TEST_SUITE_P(
    Table, NeuralModelRejects,
    testing::Values(BadModel{"missing.json", "", "cannot open"},
                    BadModel{"bare_integer.json", "", "weights[0][0][0] is not a floating-point"},
                    BadModel{"too_few_rows.json", "", "153 rows for 154 inputs"},
                    BadModel{"too_few_rows_later.json", "", "weights[1] has 1 rows for 2 inputs"},
                    BadModel{"too_few_outputs.json", "", "31 outputs"},
                    BadModel{"short_bias.json", "", "biases[1] has 31 values"},
                    BadModel{"missing_bias_layer.json", "", "\"biases\" has 1 layers"},
                    BadModel{"ragged_row.json", "", "weights[0][7] has 1 values"},
                    BadModel{"", "not json", "parse error"},
                    BadModel{"", "[1.0]", "not a JSON object"},
                    BadModel{"", "{\"biases\": []}", "\"weights\" is missing"},
                    BadModel{"", "{\"weights\": {}, \"biases\": []}", "\"weights\" is not a list"},
                    BadModel{"", "{\"weights\": [], \"biases\": []}", "no layer"},
                    BadModel{"", "{\"weights\": [[]], \"biases\": [[]]}", "no outputs"},
                    BadModel{"", "{\"weights\": [[[\"0.5\"]]], \"biases\": [[0.5]]}",
                             "not a floating-point"},
                    BadModel{"", "{\"weights\": [[[1e999]]], \"biases\": [[0.5]]}", "overflow"},
                    BadModel{"", "{\"weights\": [[[0.5]]], \"biases\": [[1]]}",
                             "biases[0][0] is not a floating-point"}));

// A failed load must not leave the earlier weights in use. selectCard then gives no card, even
// with a legal hand, which is the signal to fall back.
TEST(NeuralModel, AFailedReloadDropsTheOldModel) {
    NeuralAI net = load("valid.json");
    LogCapture log;
    EXPECT_FALSE(net.loadModel(fixture("bare_integer.json")));
    EXPECT_FALSE(net.isLoaded());
    const CardList hand = cards("7S 8S");
    EXPECT_FALSE(net.selectCard(hand, hand, {}, 1, 1, {}, 8).has_value());
}

// The 154 inputs are laid out as 0-31 hand, 32-63 cards played, 64-95 legal cards, 96-99 the
// trick, 100-113 the deal, 114-117 the number of cards on the table, 118-120 the seat, 121 the
// cards remaining over 8, and 122-153 the legal cards once more. A model depends on these
// positions, so moving a block makes its weights meaningless.
TEST(NeuralEncode, InputLayout) {
    const CardList hand = cards("7S AH 9D", 3);
    const CardList legal = cards("9D", 3);
    const CardList played = cards("8C KH QS 10S", kTaken);
    const CardList table = trick("10D JD", 1);
    const NeuralAI::Input x = NeuralAI::encodeState(hand, legal, played, 3, 9, table, 5);

    // Gathers the indices of all inputs equal to 1, so a stray flag fails the test as surely as a
    // missing one. The trick slots 96-99 are skipped because they hold scaled card indices, where
    // the ace of hearts would also read 1.
    std::vector<int> ones;
    for (int i = 0; i < NeuralAI::kInputs; ++i)
        if (x[i] == 1 && !(i >= 96 && i <= 99)) ones.push_back(i);
    // A card index is 8 * suit + rank, with suits in the order spades, clubs, diamonds, hearts and
    // ranks from seven to ace. So 9D is 8 * 2 + 2 = 18 and KH is 8 * 3 + 6 = 30.
    const int ah = 31, s7 = 0, d9 = 18, c8 = 9, kh = 30, qs = 5, s10 = 3;
    std::vector<int> expected = {s7, d9, ah,                                // hand
                                 32 + s10, 32 + qs, 32 + c8, 32 + kh,        // memory
                                 64 + d9,                                    // legal
                                 99 + 9,                                     // deal 9
                                 114 + 2,                                    // two on the table
                                 116 + 3,                                    // seat 3
                                 122 + d9};                                  // legal again
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ones, expected);
    EXPECT_DOUBLE_EQ(x[96], 19 / 31.0); // 10D
    EXPECT_DOUBLE_EQ(x[97], 20 / 31.0); // JD
    // An empty trick slot is -1 because 0 is already taken by the seven of spades, 0 / 31.
    EXPECT_EQ(x[98], -1);
    EXPECT_EQ(x[99], -1);
    EXPECT_DOUBLE_EQ(x[121], 5 / 8.0);
}

TEST(NeuralEncode, LeaderSeatOneSetsNoSeatAndEmptyTrickSlots) {
    const CardList hand = cards("7S", 1);
    const NeuralAI::Input x = NeuralAI::encodeState(hand, hand, {}, 1, 14, {}, 8);
    for (int i = 96; i <= 99; ++i) EXPECT_EQ(x[i], -1) << i;
    // Only seats 2 to 4 have an input of their own; seat 1 is recognised by all three being 0.
    for (int i = 118; i <= 120; ++i) EXPECT_EQ(x[i], 0) << i;
    EXPECT_EQ(x[113], 1); // deal 14
    EXPECT_EQ(x[114], 1); // empty table
    EXPECT_EQ(x[121], 1.0);
    // The ace of hearts, the last card index, decodes from 31 / 31.
    const CardList ah = trick("AH", 2);
    EXPECT_EQ(NeuralAI::encodeState(hand, hand, {}, 1, 1, ah, 7)[96], 1.0);
}

TEST(NeuralForward, ReluOnHiddenLayersNanStaysNan) {
    // 154 -> 2 (biases 1, -1; ReLU) -> 32 (linear): out c = h0 * w0c + h1 * w1c + b.
    std::string rows;
    // The input is all zeros and so are these weights, so the hidden layer sees its biases alone:
    // 1 and -1.
    for (int r = 0; r < 154; ++r) rows += std::string(r ? "," : "") + "[0.0, 0.0]";
    std::string w1a, w1b, b1;
    for (int c = 0; c < 32; ++c) {
        w1a += std::string(c ? "," : "") + "1.0";
        w1b += std::string(c ? "," : "") + "1.0";
        b1 += std::string(c ? "," : "") + (c == 0 ? "-5.0" : "0.25");
    }
    const std::string text = "{\"weights\": [[" + rows + "], [[" + w1a + "], [" + w1b +
                             "]]], \"biases\": [[1.0, -1.0], [" + b1 + "]]}";
    NeuralAI net;
    LogCapture log;
    ASSERT_TRUE(net.loadModelFromText(text));
    // The values tell the activations apart. Without the clamp on the hidden layer, h1 would be -1
    // and out[1] would be 1 - 1 + 0.25 = 0.25 instead of 1.25. With a clamp on the last layer,
    // out[0] would be 0 instead of -4.
    const std::vector<double> out = net._forward(NeuralAI::Input{});
    EXPECT_DOUBLE_EQ(out[0], 1.0 + 0.0 - 5.0); // h1 = max(0, -1) = 0; the last layer stays negative
    EXPECT_DOUBLE_EQ(out[1], 1.25);

    // NaN has to survive the hidden clamp. A comparison that turned it into 0 would make a broken
    // model look usable and hide it from the fall-back.
    const NeuralAI nan = load("nan_all.json");
    for (double v : nan._forward(NeuralAI::Input{})) EXPECT_TRUE(std::isnan(v));
}

// Seat 1 to move in `round` with `hand` against `table`; the network's card, or "none".
std::string neuralChoice(const NeuralAI& net, const std::string& hand, const std::string& table,
                         int round = 1) {
    const CardList h = cards(hand);
    // Picks the leader so that seat 1 is next to play. One card on the table gives (4 - 1) % 4 + 1
    // = seat 4, three give seat 2, and an empty table gives seat 1 itself, where the outer
    // remainder keeps 4 from becoming seat 5.
    const CardList t = trick(table, (kSeats - static_cast<int>(cards(table).size())) % kSeats + 1);
    // The mask comes from the real rules, so these tests also cover following suit and the limits
    // on leading.
    const CardList legal = DravelRules::legalCards(h, round, DravelRules::ledSuit(t));
    const std::optional<GameCard> c = net.selectCard(h, legal, {}, 1, round, t, 8);
    return c ? names(std::span<const GameCard>(&*c, 1)) : "none";
}

TEST(NeuralSelect, MasksIllegalCardsAndBreaksTiesByLowestIndex) {
    const NeuralAI best = load("illegal_best.json");
    // The ace of hearts scores highest but spades were led: the 10 of spades is next best.
    EXPECT_EQ(neuralChoice(best, "7S 10S AH", "9S"), "10S");
    EXPECT_EQ(neuralChoice(best, "7S 10S AH", ""), "AH");
    // Hearts may not be led in deal 2 while holding spades.
    EXPECT_EQ(neuralChoice(best, "7S 10S AH", "", 2), "10S");

    const NeuralAI ties = load("ties.json");
    // The indices are 31, 18 and 9, so 8C wins although it is last in the hand: ties go by index,
    // not by hand order. With 7D led only 9D (18) and KD (22) are legal, and 9D wins.
    EXPECT_EQ(neuralChoice(ties, "AH 9D 8C", ""), "8C");
    EXPECT_EQ(neuralChoice(ties, "AH 9D KD", "7D"), "9D");

    const NeuralAI byIndex = load("valid.json");
    EXPECT_EQ(neuralChoice(byIndex, "AH 9D 8C", ""), "AH");
}

// Every ordered comparison with NaN is false, so a search that took the first card as its starting
// best would keep AH in the first hand and miss the seven. That is why the seven is not placed
// first.
TEST(NeuralSelect, NanIsNeverChosen) {
    const NeuralAI some = load("nan_some.json");
    // Every card but the seven of spades scores NaN; the seven's -3 still wins.
    EXPECT_EQ(neuralChoice(some, "AH 7S KD", ""), "7S");
    // Nothing comparable left: no card, so the caller plays Hard.
    EXPECT_EQ(neuralChoice(some, "AH KD", ""), "none");
    EXPECT_EQ(neuralChoice(load("nan_all.json"), "AH 7S KD", ""), "none");
}

// Positions from seeded Normal games, for comparing whole strategies move by move.
std::vector<std::pair<GameState, int>> positions(int games) {
    std::vector<std::pair<GameState, int>> out;
    for (int g = 0; g < games; ++g) {
        Random random(Random::derive(77, static_cast<std::uint64_t>(g)));
        GameState game;
        game.deal(random, random.nextInt(kSeats) + 1);
        for (int round = 0; round < 2 && !game.gameOver(); ++round) {
            while (!game.roundOver()) {
                out.emplace_back(game, game.player);
                const std::optional<GameCard> c = chooseMove(requestFor(game, game.player), random);
                game.play(game.player, c->num, c->type);
            }
            // The round must be closed before the next leader is asked for and the next deal
            // starts.
            game.finishRound();
            game.startNextRound(random, game.nextLeader(false, random));
        }
    }
    return out;
}

// A new generator with a fixed seed for every call means that no random state carries over, so two
// calls on one position differ only through the difficulty and the network.
std::optional<GameCard> moveWith(const GameState& game, int seat, AiDifficulty d,
                                 const NeuralAI* net) {
    Random unused(1);
    return chooseMove(requestFor(game, seat, d, net), unused);
}

// Covers three ways of having no usable network: no pointer at all, a network whose load failed,
// and one that loaded but yields only NaN. The last gets past the loaded check and falls back only
// because no card can be selected.
TEST(NeuralChooseMove, WithoutAUsableModelEveryMoveIsHard) {
    NeuralAI missing;
    {
        LogCapture log;
        missing.loadModel(fixture("missing.json"));
    }
    const NeuralAI nan = load("nan_all.json");
    for (const auto& [game, seat] : positions(3)) {
        const std::optional<GameCard> hard = moveWith(game, seat, AiDifficulty::hard, nullptr);
        EXPECT_EQ(moveWith(game, seat, AiDifficulty::neural, nullptr), hard);
        EXPECT_EQ(moveWith(game, seat, AiDifficulty::neural, &missing), hard);
        EXPECT_EQ(moveWith(game, seat, AiDifficulty::neural, &nan), hard);
    }
}

TEST(NeuralChooseMove, ALoadedModelDecidesNeuralSeatsOnly) {
    const NeuralAI ties = load("ties.json");
    int differs = 0;
    for (const auto& [game, seat] : positions(3)) {
        const CardList legal = game.legalCards(seat);
        // Equal outputs everywhere: the legal card with the lowest index.
        GameCard lowest = legal.front();
        // Recomputes the expected card independently of the network: with equal outputs the lowest
        // index among the legal cards must win.
        for (const GameCard& c : legal)
            if (NeuralAI::cardIndex(c) < NeuralAI::cardIndex(lowest)) lowest = c;
        EXPECT_EQ(moveWith(game, seat, AiDifficulty::neural, &ties), lowest);
        // Handing a loaded network to a Hard seat must change nothing.
        const auto hard = moveWith(game, seat, AiDifficulty::hard, &ties);
        EXPECT_EQ(hard, moveWith(game, seat, AiDifficulty::hard, nullptr));
        differs += hard != lowest;
    }
    // Guards the test itself. If Hard happened to choose the lowest index in every position, the
    // checks above could not tell the network's choice from the fall-back.
    EXPECT_GT(differs, 0);
}

} // namespace
} // namespace dravel
