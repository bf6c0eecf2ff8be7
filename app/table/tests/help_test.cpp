// Undo, the hint and auto-play on the table: the card items laid out again from the state after
// an undo (also one that stops the computers' cards mid-flight), refusals said near the hand,
// a hint raising a legal card it never plays, and a single legal card played for the player only
// when the option is on.

#include "table_test_support.h"

#include "engine/game_client.h"
#include "engine/network_session.h"

#include "dravel/rules.h"
#include "texts/texts.h"

#include <QtTest/QSignalSpy>

namespace dravel::test {
namespace {

const QSizeF kHelpTableSize(1280, 720);

using HelpTest = TableTest;

// Every card item shows the state: nothing in the air, the opponents' cards small and face
// down, the hand and the trick full size and face up, the hand where its layout puts it.
void expectMirrorsTheState(TableController& table) {
    Deck& deck = table.deck();
    for (const GameCard& g : table.session()->cards()) {
        const Card* c = deck.card(g.id());
        EXPECT_FALSE(c->inFlight()) << g.key();
        if (g.player == kTaken) continue;
        const bool opponent = g.player >= 2 && g.player <= kSeats;
        EXPECT_EQ(c->backVisible(), opponent) << g.key();
        EXPECT_EQ(c->fullSize(), !opponent) << g.key();
        EXPECT_TRUE(c->cardVisible()) << g.key();
    }
    const layout::HandLayout& hand = deck.handLayout();
    EXPECT_EQ(hand.places.size(), modelHand(table).size());
    for (const layout::HandSlot& slot : hand.places) {
        const Card* c = deck.card(slot.card.id());
        EXPECT_EQ(c->pos(), QPointF(slot.x, hand.baseY)) << slot.card.key();
    }
    EXPECT_EQ(deck.getCardsTable().size(), table.localGame()->state().table().size());
}

TEST_F(HelpTest, UndoLaysTheTableOutAgainAtTheHumansLastTurn) {
    auto table = makeTable(kHelpTableSize);
    QSignalSpy available(table.get(), &TableController::undoAvailableChanged);
    ASSERT_TRUE(playUntil(*table, [&] { return modelHand(*table).size() == 6; }));
    const nlohmann::ordered_json atSix = table->localGame()->toJson();
    EXPECT_TRUE(table->undoAvailable());
    EXPECT_GE(available.count(), 1);
    playFirstLegal(*table);
    ASSERT_TRUE(untilHumanTurn(*table));
    ASSERT_EQ(modelHand(*table).size(), 5u);

    ASSERT_TRUE(table->undo());
    settle(*table);
    EXPECT_EQ(table->localGame()->toJson(), atSix);
    expectMirrorsTheState(*table);
    EXPECT_FALSE(table->deck().inputLocked());
    // And the game plays on from there.
    playFirstLegal(*table);
    ASSERT_TRUE(untilHumanTurn(*table));
    EXPECT_EQ(modelHand(*table).size(), 5u);
}

TEST_F(HelpTest, UndoWhileTheComputersPlayStopsTheirCardsInTheAir) {
    auto table = makeTable(kHelpTableSize, AiDifficulty::normal, false, 21);
    ASSERT_TRUE(playUntil(*table, [&] { return modelHand(*table).size() == 7; }));
    const nlohmann::ordered_json before = table->localGame()->toJson();
    playFirstLegal(*table);
    // Until a computer's card is on its way to the table.
    ASSERT_TRUE(runUntil(*table, [&] {
        for (Card* c : table->deck().cards())
            if (table->deck().stateOf(c).player == kOnTable && table->deck().stateOf(c).owner != 1 &&
                c->inFlight())
                return true;
        return false;
    }));
    ASSERT_TRUE(table->undo());
    settle(*table);
    EXPECT_EQ(table->localGame()->toJson(), before);
    expectMirrorsTheState(*table);
    runUntil(*table, [] { return false; }, 5000);
    EXPECT_EQ(table->localGame()->toJson(), before) << "nothing in flight played on";
}

TEST_F(HelpTest, NothingToUndoIsSaidNearTheHand) {
    auto table = makeTable(kHelpTableSize);
    ASSERT_TRUE(untilHumanTurn(*table));
    EXPECT_FALSE(table->undoAvailable());
    EXPECT_FALSE(table->undo());
    EXPECT_TRUE(table->deck().note()->isVisible());
    EXPECT_EQ(table->deck().note()->text(), S::current().undoNothing());
}

TEST_F(HelpTest, AnOnlineTableOffersNeitherUndoNorHint) {
    GameClient client;
    TableController table(std::make_unique<NetworkSession>(client, 1));
    table.onLoad(kHelpTableSize);
    EXPECT_FALSE(table.undoAvailable());
    EXPECT_FALSE(table.hintAvailable());
    EXPECT_FALSE(table.undo());
    EXPECT_EQ(table.deck().note()->text(), S::current().notAvailableOnline());
    EXPECT_FALSE(table.hint());
}

TEST_F(HelpTest, TheHintRaisesALegalCardWhichEnterThenPlays) {
    auto table = makeTable(kHelpTableSize, AiDifficulty::easy);
    ASSERT_TRUE(playUntil(*table, [&] { return legalCards(*table).size() > 1; }));
    EXPECT_TRUE(table->hintAvailable());
    ASSERT_TRUE(table->onKey(Qt::Key_H));
    Card* raised = table->deck().raisedCard();
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(table->deck().stateOf(raised).player, 1);
    EXPECT_TRUE(raised->isUp());
    EXPECT_TRUE(table->session()->isLegal(CardId{raised->num(), raised->type()}));
    runUntil(*table, [] { return false; }, 5000);
    EXPECT_EQ(table->deck().stateOf(raised).player, 1) << "a hint never plays the card";
    EXPECT_FALSE(table->deck().inputLocked());

    ASSERT_TRUE(table->onKey(Qt::Key_Return));
    EXPECT_EQ(table->deck().stateOf(raised).player, kOnTable);
    EXPECT_FALSE(table->hintAvailable());
}

TEST_F(HelpTest, AutoPlayPlaysASingleLegalCardOnlyWhenSwitchedOn) {
    GameSettings& settings = GameSettings::instance();
    auto table = makeTable(kHelpTableSize);
    ASSERT_TRUE(playUntil(*table, [&] { return legalCards(*table).size() == 1; }));
    const Card* only = table->deck().card(legalCards(*table).front().id());

    // Off, as it starts: the card waits for the player.
    EXPECT_FALSE(settings.autoPlaySingleCard());
    runUntil(*table, [] { return false; }, 5000);
    EXPECT_EQ(table->deck().stateOf(only).player, 1);

    // On: played after the turn pause.
    settings.setAutoPlaySingleCard(true);
    EXPECT_EQ(Storage::getBool(QString::fromLatin1(keys::autoPlaySingleCard)), true);
    ASSERT_TRUE(table->autoPlayPending());
    clock->clock().advance(settings.turnPause() - 1);
    EXPECT_EQ(table->deck().stateOf(only).player, 1);
    clock->clock().advance(1);
    EXPECT_NE(table->deck().stateOf(only).player, 1);

    // A turn with a choice is left to the player.
    ASSERT_TRUE(playUntil(*table, [&] { return legalCards(*table).size() > 1; }));
    const std::size_t cards = modelHand(*table).size();
    EXPECT_FALSE(table->autoPlayPending());
    runUntil(*table, [] { return false; }, 5000);
    EXPECT_EQ(modelHand(*table).size(), cards);
    settings.setAutoPlaySingleCard(false);
}

} // namespace
} // namespace dravel::test
