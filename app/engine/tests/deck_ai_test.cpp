// The deck's model and the table-side computer player over it.

#include "engine_test_support.h"

#include "dravel/dravel_ai.h"

#include <QtCore/QFile>

namespace dravel::test {
namespace {

// Records what the view is told.
class RecordingView : public DeckView {
public:
    // One line per callback, in the order the deck made them, so a test can compare the whole list
    // or only back().
    std::vector<std::string> calls;
    void cardsDealt() override { calls.push_back("dealt"); }
    void cardPlayed(const GameCard& c, int from, bool human) override {
        // A card's key is its number and type joined by an underscore, so the human's 7 of clubs
        // reads "played 7_2 from 1 human".
        calls.push_back("played " + c.key() + " from " + std::to_string(from) +
                        (human ? " human" : " computer"));
    }
    void trickTaken(int winner, std::span<const GameCard> trick) override {
        calls.push_back("taken by " + std::to_string(winner) + " " + std::to_string(trick.size()));
    }
    void cardRefused(const GameCard& c) override { calls.push_back("refused " + c.key()); }
};

class DeckTest : public EngineTest {
protected:
    RecordingView view;
    DeckModel deck{Random(5)};
    // Declared after deck because members are built in declaration order and the computer player
    // is built over that deck.
    AI ai{deck, AiDifficulty::normal, Random(5)};
    void SetUp() override {
        EngineTest::SetUp();
        deck.setView(&view);
        // The deck learns the round through this computer player: tests set ai.round, and the
        // deck's refusals and hints follow it.
        deck.setAi(&ai);
    }
    // Puts the listed cards in the given places; every other card is taken.
    void lay(const std::vector<GameCard>& placed) {
        // Clears the board first, since a card that is not listed would otherwise keep its earlier
        // place.
        for (const GameCard& c : fullDeck()) deck.placeCard(c.num, c.type, kTaken, 1, 0);
        for (const GameCard& c : placed) deck.placeCard(c.num, c.type, c.player, c.owner, c.order);
    }
};

TEST_F(DeckTest, InitCardsDealsRunsOfEightInMasterListOrder) {
    deck.initCards();
    for (std::size_t i = 0; i < kDeckSize; ++i) {
        // Index 7 gives 7 / 8 + 1 = seat 1, index 8 gives seat 2 and index 31 gives seat 4.
        EXPECT_EQ(deck.cards()[i].player, static_cast<int>(i / 8) + 1);
        EXPECT_EQ(deck.cards()[i].owner, deck.cards()[i].player);
    }
    EXPECT_EQ(view.calls, std::vector<std::string>{"dealt"});
    // Each seat's hand, as the computer player reads it, keeps that order.
    const CardList hand3 = ai.getCards(3);
    // Seat 3's run begins at (3 - 1) * 8 = 16 in the master list.
    for (std::size_t k = 0; k < hand3.size(); ++k) EXPECT_EQ(hand3[k], deck.cards()[16 + k]);
    EXPECT_EQ(ai.getCards().size(), 32u);
}

TEST_F(DeckTest, CardsGoToTheTableInOrderAndTheTrickIsTaken) {
    deck.initCards();
    // Indexes 9 and 17 lie in the runs of seats 2 and 3. The later card, b, is moved first, so the
    // order on the table has to come from the moves and not from the master list.
    const GameCard a = deck.cards()[9], b = deck.cards()[17];
    EXPECT_TRUE(deck.movePlayerCard(b.num, b.type));
    EXPECT_TRUE(deck.movePlayerCard(a.num, a.type));
    // No card has the number 15, the ace being 14, so the move reports false and the table still
    // holds two cards.
    EXPECT_FALSE(deck.movePlayerCard(15, 2));
    const CardList table = ai.getCards(kOnTable); // sorted by order
    ASSERT_EQ(table.size(), 2u);
    EXPECT_TRUE(table[0].sameCard(b));
    EXPECT_EQ(table[0].order, 1);
    EXPECT_TRUE(table[1].sameCard(a));
    EXPECT_EQ(table[1].order, 2);
    EXPECT_EQ(deck.getCardsTable().size(), 2u);

    deck.removeCardsFromTable(3);
    EXPECT_TRUE(deck.getCardsTable().empty());
    EXPECT_EQ(DravelRules::cardsOf(deck.cards(), kTaken).size(), 2u);
    EXPECT_EQ(view.calls.back(), "taken by 3 2");
}

TEST_F(DeckTest, TheHumansCardIsCheckedLockedAndAnnouncedAfterOneTurnPause) {
    ai.round = 2; // no hearts led while holding another suit
    lay({{14, kHearts, 1, 1, 0}, {7, kClubs, 1, 1, 0}, {8, kSpades, 2, 2, 0}});
    std::vector<std::pair<int, int>> announced;
    deck.userMoveEvent.subscribe(
        [&](const UserMoveEventArgs& a) { announced.emplace_back(a.num, a.type); });

    // The 7 of clubs is a legal card here, as its later success shows, so only the lock can make
    // the deck ignore it.
    deck.setInputLocked(true);
    EXPECT_EQ(deck.playUserCard(7, kClubs), DeckModel::PlayResult::ignored);
    deck.setInputLocked(false);
    EXPECT_EQ(deck.playUserCard(8, kSpades), DeckModel::PlayResult::ignored); // not in hand
    // Unlike an ignored card, a refused one is reported to the view, and input stays unlocked so
    // that the human can choose again.
    EXPECT_EQ(deck.playUserCard(14, kHearts), DeckModel::PlayResult::refused);
    EXPECT_EQ(view.calls.back(), "refused 14_4");
    EXPECT_FALSE(deck.inputLocked());

    // An accepted card locks input and reaches the table at once; only userMoveEvent waits for the
    // pause.
    EXPECT_EQ(deck.playUserCard(7, kClubs), DeckModel::PlayResult::played);
    EXPECT_TRUE(deck.inputLocked());
    EXPECT_EQ(deck.getCardsTable().size(), 1u);
    EXPECT_EQ(view.calls.back(), "played 7_2 from 1 human");
    EXPECT_EQ(deck.playUserCard(14, kHearts), DeckModel::PlayResult::ignored); // no second card

    // Virtual time moves only when advanced: one millisecond short of the pause proves nothing
    // fires early, and the last one that the event fires once.
    clock->clock().advance(GameSettings::instance().turnPause() - 1);
    EXPECT_TRUE(announced.empty());
    clock->clock().advance(1);
    EXPECT_EQ(announced, (std::vector<std::pair<int, int>>{{7, kClubs}}));
}

TEST_F(DeckTest, HintsDimIllegalCardsOnlyWhileTheHumanMayPlay) {
    ai.round = 1;
    lay({{9, kSpades, 2, 2, 1}, {10, kSpades, 1, 1, 0}, {11, kClubs, 1, 1, 0}});
    // Moves the 9 of spades from seat 2's hand to the table as the card led. Seat 1 holds the 10
    // of spades and must follow suit, which makes its club illegal.
    deck.placeCard(9, kSpades, kOnTable, 2, 1);
    const GameCard club{11, kClubs, 1, 1, 0};
    EXPECT_FALSE(deck.isDimmed(club)); // setting off
    GameSettings::instance().setHighlightPlayable(true);
    deck.setInputLocked(false);
    EXPECT_TRUE(deck.isDimmed(club));
    EXPECT_FALSE(deck.isDimmed({10, kSpades, 1, 1, 0}));
    deck.setInputLocked(true);
    EXPECT_FALSE(deck.isDimmed(club));
}

TEST_F(DeckTest, CountersAndTheTrickWinnerReadTheTable) {
    ai.round = 7;
    // 7 of clubs led, then the ace of spades, the 8 of clubs and the king of hearts.
    lay({{7, kClubs, kOnTable, 3, 1}, {14, kSpades, kOnTable, 4, 2}, {8, kClubs, kOnTable, 1, 3},
         {13, kHearts, kOnTable, 2, 4}, {12, kHearts, 1, 1, 0}, {11, kSpades, 2, 2, 0}});
    // Clubs were led, so the ace of spades cannot win. The 8 beats the 7, and the seat is read
    // from the owner, 1, because the player field of a card on the table is kOnTable.
    EXPECT_EQ(ai.whoTakesCards(), 1);
    // The queen of hearts and the jack of spades are still in hands, so they must not raise these
    // counts.
    EXPECT_EQ(ai.heartsCount(), 1);
    EXPECT_EQ(ai.boysCount(), 1);
    EXPECT_EQ(ai.girlsCount(), 0);
    EXPECT_TRUE(ai.hasKingOfHeartsByPlayer());
    EXPECT_EQ(AI::remainingTricks(deck.cards()), 0);
    // Of the 32 cards, lay() was given 6, which leaves 26 taken.
    EXPECT_EQ(DravelRules::cardsOf(deck.cards(), kTaken).size(), 26u);
    // The same argument means something else to getCards, which lists the two cards still held;
    // taken cards have to be read through cardsOf.
    EXPECT_EQ(ai.getCards(kTaken).size(), 2u); // below 1: every card in a hand
}

TEST_F(DeckTest, EveryDifficultyAsksTheCoreWithTheDecksCards) {
    deck.initCards();
    for (int d = 0; d < kDifficultyCount; ++d) {
        AI player(deck, static_cast<AiDifficulty>(d), Random(11));
        player.round = 9;
        // Both generators start from seed 11 for each difficulty, so a choice that draws random
        // numbers draws the same ones on both sides.
        Random same(11);
        MoveRequest request;
        request.cards = deck.cards();
        request.round = 9;
        request.seat = 3;
        request.difficulty = static_cast<AiDifficulty>(d);
        EXPECT_EQ(player.getNextMove(3), chooseMove(request, same)) << d;
    }
}

TEST_F(DeckTest, NeuralWithoutAModelLogsAndPlaysHard) {
    deck.initCards();
    AI neural(deck, AiDifficulty::neural);
    EXPECT_FALSE(neural.loadNeuralModelFrom(dir.path() + "/missing.json"));
    EXPECT_TRUE(logs->contains("NeuralAI: Model not found or invalid ("));
    AI hard(deck, AiDifficulty::hard);
    for (int seat = 1; seat <= kSeats; ++seat)
        EXPECT_EQ(neural.getNextMove(seat), hard.getNextMove(seat)) << seat;
    // Other difficulties read no model.
    EXPECT_FALSE(AI(deck, AiDifficulty::easy).loadNeuralModel());
}

TEST_F(DeckTest, NeuralWithAModelPlaysTheNetworksLegalChoice) {
    // One linear layer: every card's score is its bias; the 9 of spades scores highest.
    nlohmann::json model;
    // With all weights zero the inputs have no effect, and each of the 32 outputs equals its bias.
    std::vector<std::vector<double>> rows(NeuralAI::kInputs, std::vector<double>(32, 0.0));
    std::vector<double> bias(32, 0.0);
    bias[2] = 5.0; // 9 of spades
    // The extra braces wrap the matrix in a list of layers, here holding just one; the biases are
    // wrapped the same way.
    model["weights"] = {rows};
    model["biases"] = {bias};
    QFile file(dir.path() + "/model.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // dump() writes 0.0 as "0.0", so every number stays a floating-point value.
    file.write(QByteArray::fromStdString(model.dump()));
    // Closing flushes QFile's buffer, so the loader below reads the complete text.
    file.close();

    ai.round = 1;
    lay({{9, kSpades, 2, 2, 0}, {14, kSpades, 2, 2, 0}, {7, kClubs, 1, 1, 0}});
    AI neural(deck, AiDifficulty::neural);
    ASSERT_TRUE(neural.loadNeuralModelFrom(file.fileName()));
    EXPECT_TRUE(logs->contains("NeuralAI: Model loaded successfully"));
    // Seat 2 holds two spades: the 9 scores 5.0 and the ace 0.0.
    EXPECT_EQ(neural.getNextMove(2)->num, 9);
}

} // namespace
} // namespace dravel::test
