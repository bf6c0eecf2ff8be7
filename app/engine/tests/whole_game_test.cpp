// Whole local games through the queue on a virtual clock: every difficulty, the save written at
// every human turn, and games stopped anywhere and resumed from the stored text alone.

#include "engine_test_support.h"

#include <numeric>
#include <random>

namespace dravel::test {
namespace {

// Checks every card that reaches the table against the rules, from the position just before it.
class RulesCheckingView : public DeckView {
public:
    const LocalGame* game = nullptr;
    int plays = 0;
    std::vector<std::string> faults;
    void cardPlayed(const GameCard& card, int fromSeat, bool byHuman) override {
        ++plays;
        const std::span<const GameCard> cards = game->deck.cards();
        CardList hand = DravelRules::cardsOf(cards, fromSeat);
        hand.push_back(card);
        CardList before;
        for (const GameCard& c : DravelRules::tableCards(cards))
            if (!c.sameCard(card)) before.push_back(c);
        const CardList legal =
            DravelRules::legalCards(hand, game->game->round, DravelRules::ledSuit(before));
        const bool ok = std::any_of(legal.begin(), legal.end(),
                                    [&](const GameCard& c) { return c.sameCard(card); });
        const int seatToMove = byHuman ? 1 : game->game->player;
        if (!ok || fromSeat != seatToMove || card.order != static_cast<int>(before.size()) + 1)
            faults.push_back("round " + std::to_string(game->game->round) + ": " + card.toString());
    }
};

// What each round hands out when played as the rules say (decided rounds end when it is all out).
int roundTotal(int round) {
    if (round == 7) return -96;
    if (round == 14) return 96;
    return isPenaltyRound(round) ? -16 : 16;
}

bool alwaysPlaysEightTricks(int round) {
    return round == 1 || round == 6 || round == 7 || round == 8 || round == 13 || round == 14;
}

class WholeGameTest : public EngineTest {
protected:
    RulesCheckingView view;
    std::vector<GameSummary> stats, over;
    std::vector<std::string> roundFaults;

    std::unique_ptr<LocalGame> build(AiDifficulty d, bool resume, std::uint64_t seed) {
        LocalGame::Options options;
        options.difficulty = d;
        options.resume = resume;
        options.seed = seed;
        options.view = &view;
        options.callbacks.onRoundStats = [this](const GameSummary& s) { onRoundEnd(s); };
        options.callbacks.onGameOver = [this](const GameSummary& s) {
            onRoundEnd(s);
            over.push_back(s);
        };
        auto g = std::make_unique<LocalGame>(options);
        view.game = g.get();
        g->load();
        return g;
    }

    void onRoundEnd(const GameSummary& s) {
        stats.push_back(s);
        const RoundResult& last = s.rounds.back();
        int sum = 0;
        for (int v : last.scores) sum += v;
        if (sum != roundTotal(last.round))
            roundFaults.push_back("round " + std::to_string(last.round) + " handed out " +
                                  std::to_string(sum));
        const CardList inHands = AI(current->deck).getCards();
        if (alwaysPlaysEightTricks(last.round) && !inHands.empty())
            roundFaults.push_back("round " + std::to_string(last.round) + " ended early");
    }

    // A stand-in human playing a random legal card, checking at each turn that the stored game
    // is exactly the current one (the game saves at every human turn).
    HeadlessDriver::HumanChooser randomHuman(std::uint64_t seed) {
        auto rng = std::make_shared<std::mt19937_64>(seed);
        return [this, rng](const CardList& legal) {
            const auto stored = Storage::loadGameState();
            if (!stored || *stored != current->game->toJson())
                roundFaults.push_back("the human's turn is not saved");
            return legal[std::uniform_int_distribution<std::size_t>(0, legal.size() - 1)(*rng)];
        };
    }

    void expectFinished(const LocalGame& g) {
        EXPECT_TRUE(g.game->gameOver);
        ASSERT_EQ(g.game->roundHistory.size(), 14u);
        for (int r = 0; r < 14; ++r) EXPECT_EQ(g.game->roundHistory[r].round, r + 1);
        const GameSummary final = g.game->buildSummary(true);
        EXPECT_EQ(std::accumulate(final.totals.begin(), final.totals.end(), 0), 0);
        // The running total leaves out round 14; the summary has it.
        for (int s = 0; s < kSeats; ++s)
            EXPECT_EQ(g.game->gameScore[s] + g.game->roundHistory[13].scores[s], final.totals[s]);
        const auto stored = Storage::loadGameState();
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE((*stored)["gameOver"].get<bool>());
        EXPECT_TRUE(view.faults.empty()) << view.faults.front();
        EXPECT_TRUE(roundFaults.empty()) << roundFaults.front();
        EXPECT_TRUE(g.queue.isIdle());
    }

    LocalGame* current = nullptr;
};

class EveryDifficulty : public WholeGameTest, public ::testing::WithParamInterface<AiDifficulty> {};

TEST_P(EveryDifficulty, PlaysAWholeGameToTheEnd) {
    auto g = build(GetParam(), false, 100 + static_cast<std::uint64_t>(GetParam()));
    current = g.get();
    HeadlessDriver driver(*g, clock->clock(), randomHuman(5));
    driver.run();
    expectFinished(*g);
    EXPECT_EQ(over.size(), 1u);
    EXPECT_EQ(stats.size(), 14u);
    EXPECT_GT(driver.humanMoves, 14 * 3);
    // Finished: nothing more happens.
    g->game->startNextRound();
    EXPECT_EQ(g->game->round, 14);
    EXPECT_FALSE(logs->contains("Failed"));
}

INSTANTIATE_TEST_SUITE_P(, EveryDifficulty,
                         ::testing::Values(AiDifficulty::easy, AiDifficulty::normal,
                                           AiDifficulty::hard, AiDifficulty::neural,
                                           AiDifficulty::classicDos),
                         [](const auto& p) { return enumName(p.param).toStdString(); });

TEST_F(WholeGameTest, StoppedAnywhereAndResumedFromTheStoredTextTheGameFinishes) {
    std::mt19937_64 rng(77);
    const AiDifficulty difficulties[] = {AiDifficulty::normal, AiDifficulty::easy,
                                         AiDifficulty::hard, AiDifficulty::classicDos};
    for (int run = 0; run < 8; ++run) {
        view.faults.clear();
        roundFaults.clear();
        const AiDifficulty difficulty = difficulties[run % 4];
        auto first = build(difficulty, false, 500 + run);
        current = first.get();
        HeadlessDriver a(*first, clock->clock(), randomHuman(run));
        // Stop anywhere: even mid-trick, while a pause runs or the worker thinks.
        const int stopAfter = std::uniform_int_distribution<int>(1, 2500)(rng);
        a.run([&] { return a.steps >= stopAfter; });
        const std::vector<RoundResult> historyAtStop = first->game->roundHistory;
        first.reset();
        current = nullptr;

        const auto stored = Storage::loadGameState();
        ASSERT_TRUE(stored.has_value());
        // Asked for another difficulty: the saved one wins.
        auto second = build(AiDifficulty::easy, true, 900 + run);
        current = second.get();
        EXPECT_EQ(second->ai->difficulty, difficulty);
        EXPECT_EQ(second->game->roundHistory, historyAtStop);
        // The trick in progress is back on the table, in its order.
        for (const auto& entry : (*stored)["cards"]) {
            const GameCard saved = GameCard::fromJson(entry);
            const GameCard now = second->deck.cards()[second->deck.indexOf(saved.num, saved.type)];
            EXPECT_EQ(now, saved);
        }
        HeadlessDriver b(*second, clock->clock(), randomHuman(1000 + run));
        b.run();
        expectFinished(*second);
        EXPECT_FALSE(logs->contains("Failed")) << logs->lines().join('\n').toStdString();
        second.reset();
        current = nullptr;
        Storage::clearGameState();
    }
}

} // namespace
} // namespace dravel::test
