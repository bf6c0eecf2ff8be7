// Whole local games through the queue on a virtual clock: every difficulty, the save written at
// every human turn, and games stopped anywhere and resumed from the stored text alone.

#include "engine_test_support.h"

#include <numeric>
#include <random>

namespace dravel::test {
namespace {

// Checks every card that reaches the table against the rules, from the position just before it:
// the table is told after the state has played it.
class RulesCheck {
public:
    const LocalGame* game = nullptr;
    int plays = 0;
    std::vector<std::string> faults;
    void cardPlayed(CardId id, int seat, bool byHuman) {
        ++plays;
        const std::span<const GameCard> cards = game->cards();
        GameCard card;
        for (const GameCard& c : cards)
            if (c.sameCard(id)) card = c;
        CardList hand = DravelRules::cardsOf(cards, seat);
        GameCard inHand = card;
        inHand.player = seat;
        hand.push_back(inHand);
        CardList before;
        for (const GameCard& c : DravelRules::tableCards(cards))
            if (!c.sameCard(card)) before.push_back(c);
        const CardList legal =
            DravelRules::legalCards(hand, game->round(), DravelRules::ledSuit(before));
        const bool ok = std::any_of(legal.begin(), legal.end(),
                                    [&](const GameCard& c) { return c.sameCard(card); });
        const bool seatOk = byHuman ? seat == 1 : seat != 1;
        if (!ok || !seatOk || card.owner != seat || card.player != kOnTable ||
            card.order != static_cast<int>(before.size()) + 1)
            faults.push_back("round " + std::to_string(game->round()) + ": " + card.toString());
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
    RulesCheck view;
    std::vector<GameSummary> stats, over;
    std::vector<std::string> roundFaults;

    std::unique_ptr<LocalGame> build(AiDifficulty d, bool resume, std::uint64_t seed) {
        LocalGame::Options options;
        options.difficulty = d;
        options.resume = resume;
        options.seed = seed;
        auto g = std::make_unique<LocalGame>(options);
        view.game = g.get();
        QObject::connect(g.get(), &GameSession::cardPlayed,
                         [this](CardId c, int seat, bool human) { view.cardPlayed(c, seat, human); });
        QObject::connect(g.get(), &GameSession::roundEnded,
                         [this](const GameSummary& s) { onRoundEnd(s); });
        QObject::connect(g.get(), &GameSession::gameOver, [this](const GameSummary& s) {
            onRoundEnd(s);
            over.push_back(s);
        });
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
        if (alwaysPlaysEightTricks(last.round) && DravelRules::remainingTricks(current->cards()) > 0)
            roundFaults.push_back("round " + std::to_string(last.round) + " ended early");
    }

    // A stand-in human playing a random legal card, checking at each turn that the stored game
    // is exactly the current one (the game saves at every human turn).
    HeadlessDriver::HumanChooser randomHuman(std::uint64_t seed) {
        auto rng = std::make_shared<std::mt19937_64>(seed);
        return [this, rng](const CardList& legal) {
            const auto stored = Storage::loadGameState();
            if (!stored || *stored != current->toJson())
                roundFaults.push_back("the human's turn is not saved");
            return legal[std::uniform_int_distribution<std::size_t>(0, legal.size() - 1)(*rng)];
        };
    }

    void expectFinished(const LocalGame& g) {
        EXPECT_TRUE(g.isGameOver());
        const std::vector<RoundResult>& history = g.state().history;
        ASSERT_EQ(history.size(), 14u);
        for (int r = 0; r < 14; ++r) EXPECT_EQ(history[r].round, r + 1);
        const GameSummary final = g.buildSummary(true);
        EXPECT_EQ(std::accumulate(final.totals.begin(), final.totals.end(), 0), 0);
        // The running total counts round 14 as soon as it ends, as the summary does.
        for (int s = 0; s < kSeats; ++s) EXPECT_EQ(g.gameScores()[s], final.totals[s]);
        const auto stored = Storage::loadGameState();
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE((*stored)["gameOver"].get<bool>());
        EXPECT_TRUE(view.faults.empty()) << view.faults.front();
        EXPECT_TRUE(roundFaults.empty()) << roundFaults.front();
        EXPECT_TRUE(g.queue().isIdle());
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
    g->startNextRound();
    EXPECT_EQ(g->round(), 14);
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
        const std::vector<RoundResult> historyAtStop = first->state().history;
        first.reset();
        current = nullptr;

        const auto stored = Storage::loadGameState();
        ASSERT_TRUE(stored.has_value());
        // Asked for another difficulty: the saved one wins.
        auto second = build(AiDifficulty::easy, true, 900 + run);
        current = second.get();
        EXPECT_EQ(second->difficulty(), difficulty);
        EXPECT_EQ(second->state().history, historyAtStop);
        // The trick in progress is back on the table, in its order.
        for (const auto& entry : (*stored)["cards"]) {
            const GameCard saved = GameCard::fromJson(entry);
            for (const GameCard& now : second->cards()) {
                if (now.sameCard(saved)) {
                    EXPECT_EQ(now, saved);
                }
            }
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
