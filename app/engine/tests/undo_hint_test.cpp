// Undo and the hint on the local game: turn by turn back to the round's start, what undo drops
// (pauses, queued steps, the worker's answer), where it is refused, the round's log stored beside
// the saved game and read back only for the position it leads to, and the hint's card.

#include "engine_test_support.h"

#include "engine/computer_move.h"
#include "engine/saved_game.h"
#include "engine/undo_log.h"

#include "dravel/dravel_ai.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <utility>

namespace dravel::test {
namespace {

bool bySuitAndRank(const GameCard& a, const GameCard& b) {
    return std::pair(a.type, a.num) < std::pair(b.type, b.num);
}

// A position as the tests compare it: the saved record, its cards by suit and rank (a resumed
// game lists them in its own deal's order), and the round's memory of taken cards in play order
// (which the computer players read).
struct Position {
    SavedGame record;
    std::vector<GameCard> played;
    friend bool operator==(const Position&, const Position&) = default;
};
Position positionOf(const GameState& s) {
    Position p{SavedGame::of(s), s.played};
    std::sort(p.record.cards.begin(), p.record.cards.end(), bySuitAndRank);
    return p;
}
// The saved object with its cards by suit and rank.
nlohmann::ordered_json sortedCards(nlohmann::ordered_json saved) {
    SavedGame s = SavedGame::parse(saved);
    std::sort(s.cards.begin(), s.cards.end(), bySuitAndRank);
    return s.toJson();
}

class UndoTest : public SessionTest {
protected:
    // Plays with the stand-in (first legal card) until the human has made `turns` moves and is to
    // move again; returns the position at each of those turns, before the card.
    std::vector<Position> playTurns(LocalGame& g, int turns) {
        std::vector<Position> seen;
        HeadlessDriver d(g, clock->clock(), [&](const CardList& legal) {
            seen.push_back(positionOf(g.state()));
            return legal.front();
        });
        d.run([&] { return static_cast<int>(seen.size()) == turns && g.idleForSave(); });
        return seen;
    }
    static std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
        std::vector<std::string> keys;
        for (const auto& item : object.items()) keys.push_back(item.key());
        return keys;
    }
};

TEST_F(UndoTest, EachUndoGoesBackOneHumanTurnUntilTheRoundsStart) {
    auto g = makeGame(AiDifficulty::normal, false, 3);
    EXPECT_FALSE(g->undoAvailable());
    const std::vector<Position> turns = playTurns(*g, 4);
    ASSERT_EQ(turns.size(), 4u);
    ASSERT_EQ(g->round(), 1);
    int dealt = 0;
    QObject::connect(g.get(), &GameSession::dealt, [&] { ++dealt; });
    for (int k = 3; k >= 0; --k) {
        ASSERT_TRUE(g->undoAvailable()) << k;
        ASSERT_TRUE(g->undo()) << k;
        EXPECT_EQ(positionOf(g->state()), turns[static_cast<std::size_t>(k)]) << k;
        EXPECT_FALSE(g->inputLocked());
        EXPECT_EQ(g->activeSeat(), 1);
        EXPECT_TRUE(g->queue().isIdle());
        // What is saved is the position undone to.
        EXPECT_EQ(*Storage::loadGameState(), g->toJson()) << k;
        // The last trick stays on call: the one taken before the turn gone back to.
        const std::vector<GameCard>& played = g->state().played;
        const CardList last = g->lastTrick();
        if (played.size() < kSeats) {
            EXPECT_TRUE(last.empty()) << k;
        } else {
            ASSERT_EQ(last.size(), std::size_t{kSeats}) << k;
            for (std::size_t i = 0; i < last.size(); ++i)
                EXPECT_TRUE(last[i].sameCard(played[played.size() - kSeats + i])) << k;
        }
    }
    EXPECT_EQ(dealt, 4) << "the table is laid out anew after each undo";
    EXPECT_FALSE(g->undoAvailable());
    EXPECT_FALSE(g->undo());
    // The game goes on from there.
    EXPECT_EQ(playTurns(*g, 2).size(), 2u);
    EXPECT_TRUE(g->undoAvailable());
    EXPECT_FALSE(logs->contains("Failed"));
}

TEST_F(UndoTest, UndoDropsThePauseAndTheWorkersAnswerInFlight) {
    auto g = makeGame(AiDifficulty::classicDos, false, 4);
    const std::vector<Position> turns = playTurns(*g, 2);
    const Position before = positionOf(g->state());

    // Right after the card: its turn pause is pending.
    ASSERT_EQ(g->play(firstLegal(g->state().legalCards(1)).id()), GameSession::PlayResult::played);
    ASSERT_TRUE(g->undo());
    EXPECT_EQ(positionOf(g->state()), before);
    clock->clock().advance(10000);
    EXPECT_TRUE(g->queue().isIdle()) << "the pause's steps were dropped";
    EXPECT_EQ(positionOf(g->state()), before);

    // While a computer seat thinks on the worker.
    ASSERT_EQ(g->play(firstLegal(g->state().legalCards(1)).id()), GameSession::PlayResult::played);
    for (int i = 0; i < 100 && !g->isComputing(); ++i) {
        if (!g->queue().pending().empty() && !g->queue().busy())
            g->tick();
        else
            clock->clock().advanceToNext();
    }
    ASSERT_TRUE(g->isComputing());
    ASSERT_TRUE(g->undo());
    EXPECT_FALSE(g->isComputing());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    clock->clock().advance(10000);
    EXPECT_TRUE(g->queue().isIdle()) << "the late answer was dropped";
    EXPECT_EQ(positionOf(g->state()), before);
    EXPECT_FALSE(g->inputLocked());
    ASSERT_TRUE(g->undo());
    EXPECT_EQ(positionOf(g->state()), turns[1]);
}

TEST_F(UndoTest, RefusedAfterTheRoundAndTheGame) {
    auto g = makeGame(AiDifficulty::normal, false, 5);
    HeadlessDriver d = driver(*g);
    d.run([&] { return g->awaitingContinue(); });
    ASSERT_TRUE(g->awaitingContinue());
    EXPECT_FALSE(g->undoAvailable());
    EXPECT_FALSE(g->undo());
    EXPECT_FALSE(g->hintAvailable());
    g->startNextRound();
    EXPECT_FALSE(g->undoAvailable()) << "no card of the human's in the new round yet";
    d.run();
    ASSERT_TRUE(g->isGameOver());
    EXPECT_FALSE(g->undoAvailable());
    EXPECT_FALSE(g->undo());
    EXPECT_FALSE(g->requestHint());
}

TEST_F(UndoTest, TheSavedGameKeepsItsKeysAndTheLogLiesBesideIt) {
    auto g = makeGame(AiDifficulty::normal, false, 6);
    playTurns(*g, 3);
    SaveWriter::instance().flush();
    const nlohmann::ordered_json stored = *Storage::loadGameState();
    // Exactly the members older builds write and read, in their order.
    EXPECT_EQ(keysOf(stored),
              (std::vector<std::string>{"difficulty", "round", "player", "firstPlayer", "roundScore",
                                        "gameScore", "roundHistory", "awaitingContinue",
                                        "awaitingTutorial", "gameOver", "cards"}));
    const std::optional<nlohmann::ordered_json> log = Storage::loadUndoLog();
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(keysOf(*log), (std::vector<std::string>{"start", "plays"}));
    EXPECT_TRUE(UndoLog::fromJson(*log, g->state()).has_value());
    // Clearing the game clears its log.
    Storage::clearGameState();
    EXPECT_FALSE(Storage::loadUndoLog().has_value());
}

TEST_F(UndoTest, AResumedGameUndoesThroughTheRoundsLog) {
    std::vector<Position> turns;
    {
        auto first = makeGame(AiDifficulty::normal, false, 7);
        turns = playTurns(*first, 3);
    }
    auto g = makeGame(AiDifficulty::normal, true, 70);
    ASSERT_TRUE(g->undoAvailable());
    for (int k = 2; k >= 0; --k) {
        ASSERT_TRUE(g->undo()) << k;
        EXPECT_EQ(positionOf(g->state()).record, turns[static_cast<std::size_t>(k)].record) << k;
    }
    EXPECT_FALSE(g->undo());
}

TEST_F(UndoTest, ALogThatDoesNotLeadToTheSavedPositionIsDropped) {
    nlohmann::ordered_json goodLog, otherGame;
    {
        auto other = makeGame(AiDifficulty::normal, false, 99);
        playTurns(*other, 2);
        otherGame = other->undoLog().toJson();
    }
    Storage::clearGameState();
    {
        auto first = makeGame(AiDifficulty::normal, false, 8);
        playTurns(*first, 3);
        goodLog = first->undoLog().toJson();
    }
    SaveWriter::instance().flush();
    const nlohmann::ordered_json saved = *Storage::loadGameState();

    nlohmann::ordered_json shortLog = goodLog, refused = goodLog, noStart = goodLog,
                           badStart = goodLog;
    shortLog["plays"].erase(shortLog["plays"].size() - 1);
    std::swap(refused["plays"][0], refused["plays"][1]);
    noStart.erase("start");
    badStart["start"]["round"] = 15;
    const struct {
        const char* name;
        std::optional<QString> text;
    } cases[] = {
        {"another game's", QString::fromStdString(otherGame.dump())},
        {"a card short (an older build played on)", QString::fromStdString(shortLog.dump())},
        {"two cards swapped", QString::fromStdString(refused.dump())},
        {"no start", QString::fromStdString(noStart.dump())},
        {"a start out of range", QString::fromStdString(badStart.dump())},
        {"not JSON", QStringLiteral("{\"start\": [")},
        {"none", std::nullopt},
    };
    for (const auto& c : cases) {
        Storage::saveGameState(saved);
        if (c.text) Storage::putString(QString::fromLatin1(keys::gameUndo), *c.text);
        auto g = makeGame(AiDifficulty::normal, true, 80);
        EXPECT_FALSE(g->undoAvailable()) << c.name;
        EXPECT_EQ(sortedCards(g->toJson()), sortedCards(saved)) << c.name << ": the game itself is resumed";
        // The log starts at the resumed position: undo reaches back to it.
        const Position resumed = positionOf(g->state());
        playTurns(*g, 1);
        ASSERT_TRUE(g->undo()) << c.name;
        EXPECT_EQ(positionOf(g->state()).record, resumed.record) << c.name;
        EXPECT_FALSE(g->undo()) << c.name;
    }
    EXPECT_FALSE(logs->contains("Failed"));
}

TEST_F(UndoTest, WithAutoPlayUndoSkipsTurnsThatHadNoChoice) {
    // Seat 4 led the 7 of spades; seat 1 follows with either spade (a choice). Seat 2, with
    // spades only, wins and leads spades twice: seat 1 then must play its other spade, then
    // its club (no choice either time).
    auto g = resume(savedGame(1, 1, {{7, kSpades, kOnTable, 4, 1}, {10, kSpades, 1, 1, 0},
                                     {11, kSpades, 1, 1, 0}, {8, kClubs, 1, 1, 0},
                                     {14, kSpades, 2, 2, 0}, {13, kSpades, 2, 2, 0},
                                     {12, kSpades, 2, 2, 0}, {9, kSpades, 3, 3, 0},
                                     {9, kClubs, 3, 3, 0}, {10, kClubs, 3, 3, 0},
                                     {11, kClubs, 4, 4, 0}, {12, kClubs, 4, 4, 0}}));
    HeadlessDriver d = driver(*g);
    d.run([&] { return d.humanMoves == 2 && g->idleForSave(); });
    ASSERT_EQ(d.humanMoves, 2);
    ASSERT_EQ(DravelRules::cardsOf(g->cards(), 1).size(), 1u);
    ASSERT_TRUE(g->undoAvailable()) << "without auto-play every card can be taken back";
    GameSettings::instance().setAutoPlaySingleCard(true);
    ASSERT_TRUE(g->undo());
    EXPECT_EQ(DravelRules::cardsOf(g->cards(), 1).size(), 3u) << "back past the forced card";
    EXPECT_EQ(g->state().legalCards(1).size(), 2u);
    EXPECT_FALSE(g->undoAvailable());
    GameSettings::instance().setAutoPlaySingleCard(false);
}

TEST_F(UndoTest, TheHintIsTheStrongestPlayersCardAndIsNeverPlayed) {
    auto g = makeGame(AiDifficulty::easy, false, 11);
    playTurns(*g, 1);
    std::vector<CardId> hints;
    QObject::connect(g.get(), &GameSession::hintReady, [&](CardId c) { hints.push_back(c); });
    const Position before = positionOf(g->state());
    ASSERT_TRUE(g->hintAvailable());
    ASSERT_TRUE(g->requestHint());
    ASSERT_EQ(hints.size(), 1u) << "the network answers at once";
    const std::unique_ptr<NeuralAI> network = loadNeuralModel();
    ASSERT_TRUE(network->isLoaded());
    Random unused;
    const auto expected =
        chooseMove(requestFor(g->state(), 1, AiDifficulty::neural, network.get()), unused);
    EXPECT_EQ(hints.at(0), expected->id());
    EXPECT_TRUE(g->isLegal(expected->id()));
    clock->clock().advance(10000);
    EXPECT_EQ(positionOf(g->state()), before) << "a hint never plays";
    EXPECT_FALSE(g->inputLocked());

    ASSERT_EQ(g->play(expected->id()), GameSession::PlayResult::played);
    EXPECT_FALSE(g->hintAvailable());
    EXPECT_FALSE(g->requestHint());
}

TEST_F(UndoTest, WithoutANetworkTheHintIsTheDosVersionsFromTheWorker) {
    LocalGame::Options options;
    options.difficulty = AiDifficulty::normal;
    options.seed = 12;
    options.neuralModel = dir.path() + "/missing.json";
    LocalGame g(options);
    g.load();
    playTurns(g, 1);
    std::vector<CardId> hints;
    QObject::connect(&g, &GameSession::hintReady, [&](CardId c) { hints.push_back(c); });
    ASSERT_TRUE(g.requestHint());
    EXPECT_TRUE(g.isHinting());
    while (g.isHinting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_EQ(hints.size(), 1u);
    Random unused;
    const auto expected = chooseMove(requestFor(g.state(), 1, AiDifficulty::classicDos), unused);
    EXPECT_EQ(hints.at(0), expected->id());
    EXPECT_FALSE(g.inputLocked());

    // An answer that comes after the human played is dropped.
    hints.clear();
    ASSERT_TRUE(g.requestHint());
    ASSERT_EQ(g.play(firstLegal(g.state().legalCards(1)).id()), GameSession::PlayResult::played);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(hints.empty());
}

} // namespace
} // namespace dravel::test
