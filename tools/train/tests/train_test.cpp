// Model training: the shipped model, the model file the trainer writes, the teacher's view of
// the other hands, its choices, the trainer itself and the figures of the evaluation.

#include "evaluate.h"
#include "generate.h"
#include "mlp.h"
#include "pipeline.h"
#include "position.h"
#include "teacher.h"

#include "dravel/debug_log.h"
#include "dravel/game_state.h"
#include "dravel/match_runner.h"
#include "dravel/neural_ai.h"
#include "dravel/random.h"
#include "dravel/rules.h"
#include "debug_log_capture.h"
#include "test_cards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace dravel::train {
namespace {

using test::card;
using test::LogCapture;

// A round dealt from four hands written as "7S 8S ..." (eight cards each).
GameState dealt(int round, const std::array<std::string, kSeats>& hands, int leader) {
    // The hands fill the deck in seat order, hands[0] going to seat 1. The count is checked with
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    GameState game;
    int i = 0;
    for (int s = 1; s <= kSeats; ++s)
        for (const GameCard& c : test::cards(hands[static_cast<std::size_t>(s - 1)], s))
            game.cards[static_cast<std::size_t>(i++)] = c;
    EXPECT_EQ(i, kDeckSize);
    game.round = round;
    game.resetRound(leader);
    return game;
}

// Plays each named card for whichever seat is to move, so the names follow play order across
// tricks, and extra spaces may separate the tricks. A failed ASSERT leaves only this helper; the
// calling test goes on.
void play(GameState& game, const std::string& names) {
    std::istringstream in(names);
    for (std::string n; in >> n;) {
        const GameCard c = card(n);
        ASSERT_EQ(game.play(game.player, c.num, c.type).error, PlayError::none) << n;
    }
}

// Positions from a few quick teacher-labelled games.
std::vector<Position> somePositions(int games) {
    // Two worlds per decision instead of the default 32 keep the games quick. The labels are
    // rough, but the tests using these positions either do not read them or replace them.
    GenerateConfig config;
    config.games = games;
    config.seed = 5;
    config.threads = 2;
    config.teacher.worlds = 2;
    return generatePositions(config);
}

TEST(ShippedModel, LoadsThroughTheStrictReaderAndPlaysWholeGames) {
    NeuralAI net;
    // Captures the log before loading, so that a refusal can show the reader's first message.
    LogCapture log;
    ASSERT_TRUE(net.loadModel(std::string(DRAVEL_SOURCE_DIR) + "/assets/neural_model.json"))
        << (log.lines.empty() ? "" : log.lines.front());
    ASSERT_FALSE(net.layers().empty());
    EXPECT_EQ(net.layers().front().inputs, NeuralAI::kInputs);
    EXPECT_EQ(net.layers().back().outputs, NeuralAI::kCardOutputs);

    // The network answers every decision itself: none falls back to Hard.
    for (const Position& pos : somePositions(2)) {
        const Position::Cards c = pos.cards();
        ASSERT_TRUE(net.selectCard(c.hand, c.legal, c.played, pos.seat, pos.deal, c.table,
                                   pos.remainingTricks));
    }
    MatchConfig config;
    config.seats = {AiDifficulty::neural, AiDifficulty::hard, AiDifficulty::classicDos,
                    AiDifficulty::normal};
    config.seed = 3;
    // The match is given a pointer, so the network has to outlive playMatch.
    config.neural = &net;
    EXPECT_EQ(playMatch(config).rounds.size(), 14u);
}

TEST(ModelFile, EveryNumberIsWrittenAsARealAndReadsBackAsTheTrainedNetwork) {
    // Two hidden layers make three weight layers, so index 2 below is the output layer.
    Network net = Network::create({16, 8}, 9);
    // Values that a careless writer turns into bare integers or loses.
    net.weights[0][0] = 0.0f;
    net.weights[0][1] = 1.0f;
    net.weights[1][2] = -2.0f;
    // Six fixed decimals would turn this into 0.000000.
    net.weights[2][3] = 1e-7f;
    net.biases[2][0] = 3.0f;
    const std::string text = net.toJson();

    // No number without a fraction or an exponent.
    const std::regex bareInteger(R"((^|[\[,])-?[0-9]+([,\]]|$))");
    // The pattern needs digits directly between a bracket or comma on each side (or the ends of
    // the text): it finds the 1 in "[1,0.5]" but nothing in "[1.0,0.5]" or "[1e-7]".
    EXPECT_FALSE(std::regex_search(text, bareInteger));

    NeuralAI model;
    {
        LogCapture log;
        ASSERT_TRUE(model.loadModelFromText(text)) << log.lines.front();
    }
    ASSERT_EQ(model.layers().size(), 3u);
    // 1.0 is exact in both float and double, so it can be compared directly. 1e-7 is not, so the
    // reader's double is first rounded back to the trainer's float.
    EXPECT_EQ(model.layers()[0].weights[1], 1.0);
    EXPECT_EQ(static_cast<float>(model.layers()[2].weights[3]), 1e-7f);

    const std::vector<Position> positions = somePositions(1);
    // Guards against a nearly empty list, with which the loop below would prove little.
    ASSERT_GT(positions.size(), 50u);
    for (const Position& pos : positions) {
        const NeuralAI::Input x = pos.input();
        const std::vector<float> ours = net.forward(x);
        const std::vector<double> theirs = model._forward(x);
        ASSERT_EQ(theirs.size(), 32u);
        // The trainer calculates in float and the reader in double, so the scores agree only
        // within a tolerance, while the chosen card must be the same.
        for (std::size_t i = 0; i < 32; ++i) ASSERT_NEAR(ours[i], theirs[i], 1e-5);
        const Position::Cards c = pos.cards();
        const auto chosen = model.selectCard(c.hand, c.legal, c.played, pos.seat, pos.deal,
                                             c.table, pos.remainingTricks);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(NeuralAI::cardIndex(*chosen), net.choose(pos));
    }
}

TEST(Position, PackingKeepsExactlyWhatTheNetworkIsGiven) {
    GameState game = dealt(3,
                           {"7S 8S 9S 10S 7C 8C 9C 10C", "JS QS KS AS JC QC KC AC",
                            "7D 8D 9D 10D 7H 8H 9H 10H", "JD QD KD AD JH QH KH AH"},
                           1);
    play(game, "7S JS 7D JD  QS"); // seat 2 took the first trick and leads
    // Seat 3 is to move, with one finished trick behind it and one card on the table, so neither
    // the played mask nor the table is empty.
    const int seat = game.player;
    const SeatView view = seatView(game.cards, seat);
    const CardList legal = game.legalCards(seat);
    // 1.5 is exact in float, and giving every card the same value leaves the order of values out
    // of this test.
    const std::vector<double> values(legal.size(), 1.5);
    const Position pos = makePosition(view.hand, legal, game.played, seat, game.round, view.table,
                                      view.remainingTricks(), values, legal.front());
    EXPECT_EQ(pos.input(), NeuralAI::encodeState(view.hand, legal, game.played, seat, game.round,
                                                 view.table, view.remainingTricks()));
    EXPECT_EQ(pos.tableSize(), 1);
    EXPECT_EQ(pos.legalCount(), static_cast<int>(legal.size()));
    EXPECT_FLOAT_EQ(pos.valueOf(NeuralAI::cardIndex(legal.front())), 1.5f);
}

// What the sampled worlds must respect, case by case: seat `watched` never receives a card
// matching `forbidden`, every seat keeps its number of cards, the viewer's own hand and the
// played cards stay where they are.
struct WorldCase {
    const char* name;
    int round;
    std::array<std::string, kSeats> hands;
    int leader;
    std::string plays;
    int viewer;  // the seat whose search samples
    int watched; // the seat whose play showed something
    // A plain function pointer, so the lambdas in the cases cannot capture anything.
    bool (*forbidden)(const GameCard&);
};

TEST(Teacher, SampledWorldsKeepHandSizesAndWhatThePlayShowed) {
    // The second case shows why constrained cards are placed first. Seat 1 looks on, and 16 hidden
    // cards are not hearts; they may go only to seats 2 and 4, which need 8 cards each. Placed
    // first, they fill both hands, and the 7 remaining hearts must go to seat 3. In this case and
    // the third the viewer is not the seat to move; sampling does not need it to be.
    const std::vector<WorldCase> cases = {
        {"showed out of spades", 1,
         {"7S 8S 9S 10S 7C 8C 9C 10C", "7D 8D 9D 10D JC QC KC AC", "JS QS KS AS JD QD KD AD",
          "7H 8H 9H 10H JH QH KH AH"},
         1, "7S 7D", 3, 2, [](const GameCard& c) { return c.type == kSpades; }},
        {"led a heart where that means hearts only", 2,
         {"7S 8S 9S 10S 7C 8C 9C 10C", "JS QS KS AS JC QC KC AC", "7H 8H 9H 10H JH QH KH AH",
          "7D 8D 9D 10D JD QD KD AD"},
         3, "7H", 1, 3, [](const GameCard& c) { return !c.isHeart(); }},
        {"did not throw the King of Hearts", 5,
         {"7S 8S 9S 10S 7C 8C 9C 10C", "JS QS KS AS JC QC KC AC", "7D 8D 9D 10D JD QD KD AD",
          "7H 8H 9H 10H JH QH KH AH"},
         1, "7S JS 7D", 1, 3, [](const GameCard& c) { return c.isKingOfHearts(); }},
    };
    for (const WorldCase& wc : cases) {
        SCOPED_TRACE(wc.name);
        GameState game = dealt(wc.round, wc.hands, wc.leader);
        play(game, wc.plays);
        const int seat = wc.viewer;
        const SeatKnowledge knowledge = inferKnowledge(game);
        // One generator serves all 200 draws, so each continues the random sequence instead of
        // repeating the first world.
        Random random(17);
        for (int n = 0; n < 200; ++n) {
            // sampleWorld writes into its argument, so every draw starts from a fresh copy and the
            // real deal stays available for comparison.
            std::array<GameCard, kDeckSize> world = game.cards;
            // The real deal itself meets the constraints, so a solution exists; false would mean
            // that the sampler gave up and dealt freely.
            ASSERT_TRUE(sampleWorld(world, seat, knowledge, random));
            for (int s = 1; s <= kSeats; ++s)
                EXPECT_EQ(DravelRules::cardsOf(world, s).size(), game.hand(s).size());
            for (std::size_t i = 0; i < kDeckSize; ++i) {
                const GameCard& was = game.cards[i];
                // Compares the whole card, so a changed owner is noticed as well as a changed
                // holder.
                if (!was.inHand() || was.player == seat) {
                    EXPECT_EQ(world[i], was);
                }
                if (world[i].player == wc.watched) {
                    EXPECT_FALSE(wc.forbidden(world[i])) << world[i].toString();
                }
            }
        }
    }
}

TEST(Teacher, ShedsTheQueenUnderTheAceAndValuesItHigher) {
    // Round 4 (no queens): spades led with the ace; the seat can drop its queen safely now.
    GameState game = dealt(4,
                           {"AS 7C 8C 9C 10C JC 7D 8D", "QS 7S 9D 10D JD QD KD AD",
                            "8S 9S 10S JS KS QC KC AC", "7H 8H 9H 10H JH QH KH AH"},
                           1);
    // Seat 2 holds two spades and must follow, which leaves the queen and the seven as its legal
    // cards. Neither beats the ace, so the queen cannot win this trick, while keeping it risks
    // winning a later one.
    play(game, "AS");
    ASSERT_EQ(game.player, 2);
    TeacherConfig config;
    config.worlds = 16;
    Random random(3);
    const TeacherChoice choice = teacherMove(game, config, random);
    EXPECT_EQ(test::names(std::vector<GameCard>{choice.chosen}), "QS");
    ASSERT_EQ(choice.legal.size(), 2u);
    EXPECT_GT(choice.values[0], choice.values[1]); // QS comes first in the hand
}

TEST(Trainer, LearnsAPlainRuleAndGivesTheSameNetworkOnAnyNumberOfThreads) {
    // Target: always the highest legal card (its value is its index).
    std::vector<Position> positions = somePositions(3);
    ASSERT_GT(positions.size(), 200u);
    for (Position& pos : positions) {
        // The indices ascend just as the value slots do, so slot k belongs to legal[k]: legal
        // cards 3, 9 and 20 get the values 3, 9 and 20, and 20 is chosen.
        const std::vector<int> legal = pos.legalIndices();
        for (std::size_t k = 0; k < legal.size(); ++k)
            pos.value[k] = static_cast<float>(legal[k]);
        pos.chosen = static_cast<std::uint8_t>(legal.back());
    }
    TrainConfig config;
    config.hidden = {32};
    config.epochs = 30;
    config.batch = 32;
    config.learningRate = 3e-3;
    config.temperature = 0;

    // Both runs start from the same network and differ only in the number of threads, so a
    // difference in the result can come only from how the work is divided.
    config.threads = 1;
    const Network one = trainNetwork(Network::create(config.hidden, 1), positions, {}, config);
    config.threads = 2;
    const Network two = trainNetwork(Network::create(config.hidden, 1), positions, {}, config);
    // Exact equality on purpose: float sums depend on the order of addition, so even a changed
    // order of summing could show up here.
    EXPECT_EQ(one.weights, two.weights);
    EXPECT_EQ(one.biases, two.biases);
    // Measured on the training positions themselves, so this shows that the rule was learned, not
    // how well it carries over to new positions.
    EXPECT_GT(measure(two, positions, 0, 2).agreement, 0.95);
}

TEST(Evaluation, DifferenceOfTheSeatAgainstTheOthersWithItsInterval) {
    // The others average (0 - 6 - 6) / 3 = -4 in the first game and (3 + 3 - 3) / 3 = 1 in the
    // second, so seat 1 is ahead by 12 + 4 = 16 and then by -3 - 1 = -4.
    const std::vector<std::array<int, kSeats>> totals = {{12, 0, -6, -6}, {-3, 3, 3, -3}};
    const Comparison c = compare(totals, 1);
    EXPECT_EQ(c.games, 2);
    EXPECT_DOUBLE_EQ(c.seatMean, 4.5);
    EXPECT_DOUBLE_EQ(c.othersMean, -1.5);
    EXPECT_DOUBLE_EQ(c.difference, 6.0); // per game 16 and -4
    // The differences 16 and -4 each lie 10 from their mean of 6. Dividing by games minus one
    // gives a variance of (100 + 100) / 1 = 200, a standard error of 10 and a half-width of 19.6.
    EXPECT_NEAR(c.ci95, 1.96 * std::sqrt(200.0 / 2), 1e-9);
}

} // namespace
} // namespace dravel::train
