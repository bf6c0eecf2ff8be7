// The saved game: its form, restoring it, and what a damaged one does.

#include "engine_test_support.h"

#include "engine/saved_game.h"

#include <QtCore/QFile>

namespace dravel::test {
namespace {

// Each test puts a save into storage, starts a LocalGame from it and checks the outcome in the
// game's state, in the signals the recorder collected and in the captured log.
class SavedGameTest : public EngineTest {
protected:
    // With tutorials off a restored game goes straight into play; the tutorial test turns them on
    // itself.
    void SetUp() override {
        EngineTest::SetUp();
        GameSettings::instance().setTutorialMode(false);
    }
    std::unique_ptr<LocalGame> resume(const nlohmann::ordered_json& saved,
                                      AiDifficulty asked = AiDifficulty::normal) {
        Storage::saveGameState(saved);
        return resumeStored(asked);
    }
    // Starts from whatever text storage holds, so a test can put in text that is not even JSON.
    // `asked` is the difficulty the player chose, which a valid one in the save overrides. The
    // fixed seed makes the fresh deal repeatable.
    std::unique_ptr<LocalGame> resumeStored(AiDifficulty asked = AiDifficulty::normal) {
        LocalGame::Options options;
        options.difficulty = asked;
        options.resume = true;
        options.seed = 12;
        auto g = std::make_unique<LocalGame>(options);
        // The recorder is emptied for each game and attached before load(), because load() already
        // reports the deal, pending statistics or a finished game. Attached later, it would miss
        // them.
        recorder = SessionRecorder();
        recorder.attach(*g, clock->clock());
        g->load();
        return g;
    }
    SessionRecorder recorder;
    // These references follow `recorder` in the class because they bind to its members. Assigning
    // a new SessionRecorder replaces the contents, not the object, so they stay valid.
    const std::vector<GameSummary>& roundStats = recorder.roundStats;
    const std::vector<GameSummary>& gameOvers = recorder.gameOvers;
    const std::vector<int>& tutorials = recorder.tutorials;
};

// ordered_json keeps insertion order, so comparing this list checks the order of the members as
// well as their names.
std::vector<std::string> keysOf(const nlohmann::ordered_json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

TEST_F(SavedGameTest, ToJsonListsItsMembersAndTheDecksCardsInOrder) {
    auto g = makeGame(AiDifficulty::hard);
    const nlohmann::ordered_json j = g->toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"difficulty", "round", "player", "firstPlayer",
                                                   "roundScore", "gameScore", "roundHistory",
                                                   "awaitingContinue", "awaitingTutorial",
                                                   "gameOver", "cards"}));
    EXPECT_EQ(j["difficulty"], "hard");
    ASSERT_EQ(j["cards"].size(), 32u);
    EXPECT_EQ(keysOf(j["cards"][0]),
              (std::vector<std::string>{"num", "type", "player", "owner", "order"}));
    for (std::size_t i = 0; i < kDeckSize; ++i)
        EXPECT_EQ(GameCard::fromJson(j["cards"][i]), g->cards()[i]);
    // Saved at start with exactly this text.
    EXPECT_EQ(Storage::getString(keys::gameState), QString::fromStdString(j.dump()));
}

// Each case is a stored text and the log line it must cause. Most start from one good save with a
// single thing changed, so the line shows which check caught it. Whatever the damage, the outcome
// is the same: a new game in round 1 that has replaced the bad text in storage.
TEST_F(SavedGameTest, DamagedSavesAreLoggedClearedAndANewGameStarts) {
    const nlohmann::ordered_json good = savedGame(6, 3, {});
    // Works on a copy, so `good` stays intact for the next case.
    auto with = [&](const char* key, nlohmann::ordered_json value) {
        nlohmann::ordered_json j = good;
        j[key] = std::move(value);
        return j.dump();
    };
    auto without = [&](const char* key) {
        nlohmann::ordered_json j = good;
        j.erase(key);
        return j.dump();
    };
    nlohmann::ordered_json unknownCard = good;
    unknownCard["cards"][5] = {{"num", 15}, {"type", 2}, {"player", 1}, {"owner", 1}, {"order", 0}};
    nlohmann::ordered_json cardTwice = good;
    // Two things are now wrong, 7_1 named twice and 8_1 not at all; the expected line names the
    // first in deck order.
    cardTwice["cards"][1] = cardTwice["cards"][0]; // the seven of spades twice, the eight never
    nlohmann::ordered_json cardMissing = good;
    // Index 31 is the last card of the deck, 14_4, which the expected line names.
    cardMissing["cards"].erase(31);
    nlohmann::ordered_json fractionalPlayer = good;
    // A fraction must be refused, not cut down to seat 1.
    fractionalPlayer["cards"][0]["player"] = 1.5;
    // Each card once, but a seat with nine: the game once went on into a turn with no card.
    nlohmann::ordered_json nineCards = savedGame(2, 1, {{7, kClubs, 1, 1, 0}, {8, kClubs, 2, 2, 0},
                                                        {9, kClubs, 3, 3, 0}, {10, kClubs, 4, 4, 0}});
    // Seat 1 now has nine cards and seat 4 seven; the message names seat 1. Holder and owner
    // change together, so the card counts as held by the seat it was dealt to.
    nineCards["cards"][31]["player"] = nineCards["cards"][31]["owner"] = 1; // seat 4's taken ace
    nlohmann::ordered_json lateScore = finishedRound(4);
    // The history gives seat 2 zero in rounds 1 to 3, so a game score of 5 cannot be their sum.
    lateScore["gameScore"][1] = 5;
    nlohmann::ordered_json statsNotRecorded = savedGame(4, 2, {});
    // The history of this save ends with round 3, so there is no result of round 4 to show.
    statsNotRecorded["awaitingContinue"] = true;
    // Seat 3 has led the one card on the table, so seat 4 is next, but the save says seat 2.
    nlohmann::ordered_json trickOutOfTurn = savedGame(3, 2, {{7, kClubs, kOnTable, 3, 1}, {8, kClubs, 1, 1, 0},
                                                             {9, kClubs, 2, 2, 0}, {10, kClubs, 4, 4, 0}});

    const std::string restoreFailed = "Failed to restore game state, starting over: ";
    const struct {
        std::string stored;
        std::string logLine;
    } cases[] = {
        {"{\"round\": 3,", "Discarding corrupted game state: "},
        {"[1, 2, 3]", "Discarding corrupted game state: the saved game is a JSON array, not an object"},
        {without("round"), restoreFailed + "missing \"round\""},
        {with("round", "3"), restoreFailed + "\"round\" must be an integer"},
        {with("round", 15), restoreFailed + "\"round\" is 15, outside 1 to 14"},
        {with("player", 2.0), restoreFailed + "\"player\" must be an integer"},
        {with("roundScore", {0, 0, 0}), restoreFailed + "\"roundScore\" has 3 entries, fewer than 4"},
        {with("gameScore", {1, 2, "3", 4}), restoreFailed + "\"gameScore\" must be an array of integers"},
        {with("gameOver", "yes"), restoreFailed + "\"gameOver\" must be a boolean"},
        {with("roundHistory", {{{"round", 1}}}), restoreFailed + "a \"roundHistory\" entry has no \"scores\""},
        {without("cards"), restoreFailed + "missing \"cards\""},
        {with("cards", {{"num", 7}}), restoreFailed + "\"cards\" must be an array"},
        {unknownCard.dump(), restoreFailed + "Unknown card in saved state: " +
                                 unknownCard["cards"][5].dump()},
        {fractionalPlayer.dump(), restoreFailed + "\"player\" of a \"cards\" entry must be an integer"},
        {cardTwice.dump(), restoreFailed + "saved state names 7_1 2 times, not once"},
        {cardMissing.dump(), restoreFailed + "saved state names 14_4 0 times, not once"},
        {nineCards.dump(), restoreFailed + "seat 1 was dealt 9 cards, not 8"},
        {lateScore.dump(), restoreFailed + "\"gameScore\" is not the sum of the finished rounds"},
        {statsNotRecorded.dump(),
         restoreFailed + "the round's result waits for the player, but it is not recorded"},
        {trickOutOfTurn.dump(), restoreFailed + "seat 2 is to move, but the trick goes on with seat 4"},
        {with("roundScore", {0, 0, 0, 0}),
         restoreFailed + "the scores of round 6 add up to 0, but the cards taken are worth -16"},
    };
    for (const auto& c : cases) {
        // Clearing first makes the count below belong to this case alone.
        logs->clear();
        // Written as raw text, because some cases are not valid JSON or not an object.
        Storage::putString(keys::gameState, QString::fromStdString(c.stored));
        auto g = resumeStored();
        const QString expected = QString::fromStdString(c.logLine);
        EXPECT_EQ(logs->count(expected), 1) << c.stored << "\n" << logs->lines().join('\n').toStdString();
        // The first case's line goes on with the parser's own wording, so only its start is
        // compared.
        if (!expected.endsWith(QLatin1String(": "))) {
            // The exact line, not just its start.
            EXPECT_TRUE(logs->lines().contains(expected)) << c.logLine;
        }
        // A new game from round 1 with zero scores, and that is what is stored now.
        EXPECT_EQ(g->round(), 1);
        EXPECT_EQ(g->gameScores(), (std::array<int, 4>{}));
        EXPECT_EQ(g->roundScores(), (std::array<int, 4>{}));
        EXPECT_TRUE(g->state().history.empty());
        const auto stored = Storage::loadGameState();
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ((*stored)["round"], 1);
        EXPECT_EQ((*stored)["gameScore"], nlohmann::ordered_json({0, 0, 0, 0}));
        // The game is destroyed before the clock moves, so its start pause runs out without a game
        // to act on and the next case begins with nothing waiting.
        g.reset();
        clock->clock().advance(1000); // the new game's start pause
    }
}

// Five members are removed and the game must still load: firstPlayer becomes the player to move,
// the flags become false and the difficulty is the one asked for.
TEST_F(SavedGameTest, OptionalMembersTakeTheirDefaults) {
    nlohmann::ordered_json saved = savedGame(3, 2, {{7, kClubs, 2, 2, 0}, {8, kClubs, 3, 3, 0},
                                                    {9, kClubs, 4, 4, 0}, {10, kClubs, 1, 1, 0}});
    // "roundHistory" may be left out only in round 1: later rounds need the finished ones.
    for (const char* key : {"firstPlayer", "awaitingContinue", "awaitingTutorial", "gameOver", "difficulty"})
        saved.erase(key);
    const int taken = saved["roundScore"][0].get<int>(); // the fixture gives seat 1 every point
    // The first four still add up to `taken`, since 6 - 2 - 4 + 0 is 0. Were the fifth entry
    // counted, the sum would be 5 off and the save refused.
    saved["roundScore"] = {taken + 6, -2, -4, 0, 5};     // only the first four count
    auto g = resume(saved);
    EXPECT_FALSE(logs->contains("Failed to restore"));
    EXPECT_EQ(g->state().firstPlayer, 2);
    EXPECT_EQ(g->state().history.size(), 2u);
    EXPECT_FALSE(g->awaitingContinue() || g->awaitingTutorial() || g->isGameOver());
    EXPECT_EQ(g->roundScores(), (std::array<int, 4>{taken + 6, -2, -4, 0}));
    EXPECT_EQ(g->round(), 3);
    // Four of the 32 cards are still held, which leaves 28.
    EXPECT_EQ(g->state().played.size(), 28u); // every taken card is remembered
    EXPECT_EQ(recorder.dealt, 2);             // the fresh deal, then the restored table
    EXPECT_TRUE(g->busy()); // play goes on from where it stood
}

// Seats 2, 3 and 4 have played the queen, seven and ace of diamonds, in that order, and seat 1 is
// to finish the trick. It holds the eight of diamonds and the nine of spades, so the spade is
// refused while it can follow suit.
TEST_F(SavedGameTest, AGameSavedMidTrickResumesWithTheTrickOnTheTable) {
    auto g = resume(savedGame(1, 1,
                              {{12, kDiamonds, kOnTable, 2, 1}, {7, kDiamonds, kOnTable, 3, 2},
                               {14, kDiamonds, kOnTable, 4, 3}, {8, kDiamonds, 1, 1, 0},
                               {9, kSpades, 1, 1, 0}, {10, kSpades, 2, 2, 0},
                               {11, kSpades, 3, 3, 0}, {12, kSpades, 4, 4, 0}}));
    const CardList table = g->state().table();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_TRUE(table[0].sameCard(12, kDiamonds));
    EXPECT_TRUE(table[1].sameCard(7, kDiamonds));
    EXPECT_TRUE(table[2].sameCard(14, kDiamonds));
    g->tick();
    EXPECT_FALSE(g->inputLocked()); // the human is to play
    EXPECT_EQ(g->play(CardId{9, kSpades}), GameSession::PlayResult::refused); // must follow
    ASSERT_EQ(g->play(CardId{8, kDiamonds}), GameSession::PlayResult::played);
    HeadlessDriver d(*g, clock->clock(), firstLegal);
    // Play goes on until seat 4 scores. Its score starts at 0, as the fixture gave the earlier
    // points to seat 1, so the first change comes from this trick.
    d.run([&] { return g->roundScores()[3] != 0; });
    EXPECT_EQ(g->roundScores()[3], -2); // seat 4's ace won
}

// Scores differ from seat to seat here, so a mix-up of seats or a round counted twice would show.
TEST_F(SavedGameTest, ResumingAtTheRoundStatisticsShowsThemAndContinues) {
    nlohmann::ordered_json saved = savedGame(4, 2, {});
    saved["awaitingContinue"] = true;
    saved["roundHistory"] = {{{"round", 1}, {"scores", {-2, -4, -6, -4}}},
                             {{"round", 2}, {"scores", {-16, 0, 0, 0}}},
                             {{"round", 3}, {"scores", {0, -8, -4, -4}}},
                             {{"round", 4}, {"scores", {-4, -4, -8, 0}}}};
    // The sum of rounds 1 to 3 without round 4: seat 1 has -2 - 16 + 0 = -18. The totals shown add
    // round 4, giving -18 - 4 = -22. The winner is the highest total, -8, at index 3.
    saved["gameScore"] = {-18, -12, -10, -8};
    saved["roundScore"] = {-4, -4, -8, 0};
    auto g = resume(saved);
    ASSERT_EQ(roundStats.size(), 1u);
    EXPECT_FALSE(roundStats[0].isFinal);
    EXPECT_EQ(roundStats[0].rounds.size(), 4u);
    EXPECT_EQ(roundStats[0].totals, (std::vector<int>{-22, -16, -18, -8}));
    EXPECT_EQ(roundStats[0].winnerIndex(), 3);
    EXPECT_EQ(recorder.boardCleared, 1);
    EXPECT_TRUE(g->queue().isIdle());
    // The badges count the finished round while its statistics are shown, and after.
    EXPECT_EQ(g->gameScores(), (std::array<int, 4>{-22, -16, -18, -8}));
    // Moving on must not add round 4 a second time, so the totals stay as they were.
    g->startNextRound();
    EXPECT_EQ(g->round(), 5);
    EXPECT_EQ(g->gameScores(), (std::array<int, 4>{-22, -16, -18, -8}));
}

TEST_F(SavedGameTest, AFinishedGameShowsTheGameOverViewAgain) {
    nlohmann::ordered_json saved = finishedRound(kRounds);
    // Sixteen points move from seat 1 to seat 2, in the history and in gameScore alike. Changing
    // one without the other would make the save fail the sum check.
    saved["roundHistory"][0]["scores"] = {0, -16, 0, 0}; // seat 2 took round 1's tricks
    saved["gameScore"][0] = saved["gameScore"][0].get<int>() + 16;
    saved["gameScore"][1] = -16;
    auto g = resume(saved);
    EXPECT_FALSE(logs->contains("Failed to restore"));
    ASSERT_EQ(gameOvers.size(), 1u);
    EXPECT_TRUE(gameOvers[0].isFinal);
    EXPECT_EQ(gameOvers[0].winnerIndex(), 0);
    // The end of the game is reported as a game over and not also as round statistics.
    EXPECT_TRUE(roundStats.empty());
}

TEST_F(SavedGameTest, APendingTutorialIsShownOnlyWhileTutorialsAreOn) {
    nlohmann::ordered_json saved = savedGame(7, 3, {{7, kClubs, 2, 2, 0}, {8, kClubs, 3, 3, 0},
                                                    {9, kClubs, 4, 4, 0}, {10, kClubs, 1, 1, 0}});
    saved["awaitingTutorial"] = true;
    auto off = resume(saved);
    EXPECT_TRUE(tutorials.empty());
    EXPECT_FALSE(off->awaitingTutorial());
    EXPECT_EQ(off->queue().pending().size(), 1u); // straight into play
    // The first game is gone before the setting changes, so it cannot react to it. resume() then
    // stores `saved` again, which undoes whatever that game wrote.
    off.reset();

    GameSettings::instance().setTutorialMode(true);
    auto on = resume(saved);
    EXPECT_EQ(tutorials, std::vector<int>{7});
    EXPECT_TRUE(on->queue().isIdle());
    // While the tutorial is shown the queue stays empty; dismissing it gives the turn to seat 3,
    // the saved player.
    on->dismissTutorial();
    EXPECT_EQ(on->activeSeat(), 3);
}

// The name must match exactly: "Hard" with a capital is not recognised. An unknown name or a
// number does not make the save damaged; the difficulty asked for is used instead. The last two
// cases ask for different ones, which rules out a fixed default.
TEST_F(SavedGameTest, TheSavedDifficultyWinsWhenItNamesOne) {
    nlohmann::ordered_json saved = savedGame(2, 1, {{7, kClubs, 1, 1, 0}, {8, kClubs, 2, 2, 0},
                                                    {9, kClubs, 3, 3, 0}, {10, kClubs, 4, 4, 0}});
    saved["difficulty"] = "hard";
    EXPECT_EQ(resume(saved, AiDifficulty::easy)->difficulty(), AiDifficulty::hard);
    saved["difficulty"] = "Hard";
    EXPECT_EQ(resume(saved, AiDifficulty::easy)->difficulty(), AiDifficulty::easy);
    saved["difficulty"] = 3;
    EXPECT_EQ(resume(saved, AiDifficulty::classicDos)->difficulty(), AiDifficulty::classicDos);
}

// A store written before saving moved off the interface thread: its settings and its game (round
// 3, two cards of a trick on the table, the human to play) load as they were, and the game saves
// back to the same text, card for card.
TEST_F(SavedGameTest, AStoreWrittenByAnEarlierBuildLoadsUnchanged) {
    // QFile::copy() refuses to overwrite an existing file, so the store made during set-up has to
    // go first.
    QFile::remove(Storage::fileName());
    ASSERT_TRUE(QFile::copy(QStringLiteral(DRAVEL_ENGINE_FIXTURES "/store_v1/Dravel/dravel.ini"),
                            Storage::fileName()));
    // The copy takes over the fixture's permissions, which may be read-only, and the game has to
    // save into this file.
    QFile::setPermissions(Storage::fileName(), QFile::ReadOwner | QFile::WriteOwner);
    GameSettings& s = GameSettings::instance();
    s.load();
    EXPECT_EQ(s.animationSpeed(), AnimationSpeed::fast);
    EXPECT_EQ(s.tableFelt(), TableFelt::blue);
    EXPECT_EQ(s.language(), AppLanguage::russian);
    EXPECT_TRUE(s.highlightPlayable());
    EXPECT_FALSE(s.tutorialMode());
    EXPECT_EQ(Storage::loadDifficulty(), AiDifficulty::hard);
    EXPECT_EQ(Storage::getString(keys::mpDisplayName), QStringLiteral("Борис"));

    const std::optional<QString> text = Storage::getString(keys::gameState);
    ASSERT_TRUE(text.has_value());
    // Read and written back by the record alone: the same bytes.
    EXPECT_EQ(SavedGame::parse(nlohmann::ordered_json::parse(text->toStdString())).toJson().dump(),
              text->toStdString());
    // Asks for easy although the store says hard, so the check below proves the difficulty came
    // from the store.
    auto g = resumeStored(AiDifficulty::easy);
    EXPECT_FALSE(logs->contains("Failed"));
    EXPECT_EQ(g->difficulty(), AiDifficulty::hard);
    EXPECT_EQ(g->round(), 3);
    EXPECT_EQ(g->state().history.size(), 2u);
    EXPECT_EQ(g->state().table().size(), 2u);
    g->tick(); // the human's turn, which saves
    EXPECT_FALSE(g->inputLocked());
    // The same text but for the order of "cards", which follows the fresh deal's list.
    const auto byCard = [](nlohmann::ordered_json j) {
        // Sorts by suit, then rank. No two cards share both, so equal sets of cards give equal
        // text whatever order they were listed in.
        std::sort(j["cards"].begin(), j["cards"].end(), [](const auto& a, const auto& b) {
            return std::pair(a["type"].template get<int>(), a["num"].template get<int>()) <
                   std::pair(b["type"].template get<int>(), b["num"].template get<int>());
        });
        return j.dump();
    };
    const auto resaved = Storage::loadGameState();
    ASSERT_TRUE(resaved.has_value());
    EXPECT_EQ(byCard(*resaved), byCard(nlohmann::ordered_json::parse(text->toStdString())));
}

} // namespace
} // namespace dravel::test
