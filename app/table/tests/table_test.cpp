// The deck view and the table controller together with the real engine: the layout of a deal,
// hit-testing, taps, drags and keys on legal and illegal cards, the input lock, hints, the sweep,
// settings changes, resuming, the lifecycle, the overlays and the frame loop.

#include "table_test_support.h"
#include "saved_game_fixture.h"

#include "engine/queue.h"

#include "dravel/rules.h"
#include "texts/texts.h"

#include <QtCore/QLocale>

namespace dravel::test {
namespace {

// The sizes are picked so that both sides of the scaling are met: kSmall is 400 high, under the
// 420 below which the cards shrink with the table (scale 400 / 420, about 0.952). Several tests
// below write half of kWide's width as the literal 740, so changing the width here means changing
// those points too.
const QSizeF kWide(1480, 840);
const QSizeF kSmall(700, 400);

// Matches with sameCard, so a card is found by which card it is and not by who holds it or its
// place in a trick. An empty list gives false.
bool contains(const std::vector<GameCard>& cards, const GameCard& c) {
    return std::any_of(cards.begin(), cards.end(), [&](const GameCard& x) { return x.sameCard(c); });
}

// The controller is built and loaded by hand here, because the state between construction and
// onLoad is the thing under test.
TEST_F(TableTest, SeatNamesAreEmptyBeforeTheLoad) {
    TableController table(AiDifficulty::normal, false);
    EXPECT_FALSE(table.loaded());
    EXPECT_TRUE(table.seatNames().isEmpty());
    table.onLoad(kWide);
    // The computer seats are named after their strength.
    EXPECT_EQ(table.seatNames(), (QStringList{QStringLiteral("You"), QStringLiteral("Bot 1 · Normal"),
                                              QStringLiteral("Bot 2 · Normal"), QStringLiteral("Bot 3 · Normal")}));
}

// The expected places are computed afresh from the model's hand and compared with the items in the
// deck, so the test fails if the deck stops following the layout functions, whatever numbers those
// give.
TEST_F(TableTest, TheDealIsLaidOutByTheLayout) {
    for (const QSizeF size : {kWide, kSmall}) {
        auto table = makeTable(size);
        Deck& deck = table->deck();
        // Scale comes from the table size alone; every expected distance below is multiplied by
        // it.
        const double s = layout::scaleForScreen(size);
        EXPECT_DOUBLE_EQ(deck.scale(), s);
        EXPECT_TRUE(deck.inputLocked()); // locked until the human's turn
        // The two zeros stand where the resize test passes the hand size and suit count of the
        // deal. For a hand that is still complete the result must agree with the deck without
        // them.
        const layout::HandLayout expected =
            layout::layoutHand(modelHand(*table), size, s, 0, 0, HandOrder::ascending, false);
        ASSERT_EQ(deck.handLayout().places.size(), 8u);
        // Cards are looked up by number and suit, so the check does not depend on the order in
        // which the deck stores them. They share one baseY because no card is raised yet.
        for (const layout::HandSlot& place : expected.places) {
            const Card* c = deck.card(place.card.num, place.card.type);
            EXPECT_DOUBLE_EQ(c->pos().x(), place.x);
            EXPECT_DOUBLE_EQ(c->pos().y(), expected.baseY);
            EXPECT_DOUBLE_EQ(c->hitWidth, place.hitWidth);
            EXPECT_DOUBLE_EQ(c->zValue(), place.z);
            EXPECT_TRUE(c->fullSize());
            EXPECT_FALSE(c->backVisible());
        }
        // Seat 1 is the human. The other seats' cards lie face down, smaller than full size, in a
        // row 5 scaled units from the top edge.
        for (Card* c : deck.cards()) {
            if (deck.stateOf(c).player == 1) continue;
            EXPECT_FALSE(c->fullSize());
            EXPECT_TRUE(c->backVisible());
            EXPECT_DOUBLE_EQ(c->pos().y(), 5 * s);
        }
        EXPECT_DOUBLE_EQ(deck.badge(1)->pos().x(), deck.handMargin());
        EXPECT_EQ(deck.badge(1)->pos(),
                  layout::humanBadge(deck.handMargin(), size, s, deck.badge(1)->height()));
        EXPECT_EQ(deck.title()->text(), QStringLiteral("Round 1 of 14 — No Tricks"));
        // The title hangs on the human's badge, 2 units below its top, so moving the badge moves
        // the title with it.
        EXPECT_DOUBLE_EQ(deck.title()->pos().y(), deck.badge(1)->pos().y() + 2);
        for (int seat = 2; seat <= 4; ++seat)
            EXPECT_EQ(deck.badge(seat)->maxNameWidth(), layout::opponentMaxNameWidth(size.width(), s));
    }
}

// Needs the human's turn to have come, since the hand may be probed only in its settled layout.
// _userCardAt answers with the card under a scene point, or null.
TEST_F(TableTest, HitBoxesOfTheHand) {
    auto table = makeTable(kWide);
    ASSERT_TRUE(untilHumanTurn(*table));
    Deck& deck = table->deck();
    const double s = deck.scale();
    for (const layout::HandSlot& place : deck.handLayout().places) {
        Card* c = deck.card(place.card.num, place.card.type);
        EXPECT_EQ(deck._userCardAt(handPoint(*c)), c);
        // The touch area reaches 32s above and below the card.
        EXPECT_EQ(deck._userCardAt({c->pos().x() + 1, c->baseY - 31 * s}), c);
        // 31 and 33 lie one scaled unit on either side of the 32 limit, so a change of the reach
        // in either direction fails one of the two checks.
        EXPECT_EQ(deck._userCardAt({c->pos().x() + 1, c->baseY - 33 * s}), nullptr);
    }
    const layout::HandSlot& first = deck.handLayout().places.front();
    // Unlike the generous reach above and below, there is none to the left: one unit outside the
    // first card is already a miss.
    EXPECT_EQ(deck._userCardAt({first.x - 1, deck.handLayout().baseY + 20}), nullptr);
    EXPECT_EQ(deck._userCardAt({first.x + 5, kWide.height() + 1}), nullptr); // below the screen
    EXPECT_EQ(deck._userCardAt({740, 300}), nullptr);                        // the middle
}

// Follows one card through its whole way: raised on the press, played on the release, in flight,
// landed, and then the engine going on. The clock moves only where the test advances it, so the
// state between two steps can be checked exactly.
TEST_F(TableTest, TappingALegalCardPlaysItToTheNextSlot) {
    auto table = makeTable(kWide);
    ASSERT_TRUE(untilHumanTurn(*table));
    Deck& deck = table->deck();
    const std::vector<GameCard> legal = legalCards(*table);
    Card* c = deck.card(legal.front().num, legal.front().type);
    // Taken before the tap, as the played card joins this list. Orders count from 1 and slots from
    // 0: with two cards already down, the new one gets order 3 and flies to tableSlot(2).
    const int onTable = static_cast<int>(deck.getCardsTable().size());
    int moves = 0; // the game goes on after the human's card
    QObject::connect(table->session(), &GameSession::stepsQueued, [&] { ++moves; });

    table->onTapDown(handPoint(*c));
    EXPECT_EQ(deck.raisedCard(), c);
    EXPECT_TRUE(c->isUp());
    // The release locks the input in the same call, well before the card has landed. That is what
    // keeps a quick second tap from playing another card.
    table->onTapUp(handPoint(*c));
    EXPECT_TRUE(deck.inputLocked());
    EXPECT_EQ(deck.raisedCard(), nullptr);
    EXPECT_EQ(deck.stateOf(c).player, kOnTable);
    EXPECT_EQ(deck.stateOf(c).order, onTable + 1);
    ASSERT_TRUE(c->inFlight());
    EXPECT_EQ(c->flight()->to, layout::tableSlot(onTable, kWide, deck.scale()));
    // In flight the card has a z value of its own; on landing it takes its order as z, so that
    // later cards of the trick lie over earlier ones.
    EXPECT_DOUBLE_EQ(c->zValue(), Deck::kFlyingZ);
    EXPECT_EQ(pulses, std::vector<HapticKind>{HapticKind::selection});
    EXPECT_EQ(static_cast<int>(deck.handLayout().places.size()), 7); // the hand closed up

    // The flight (280 ms) lands; the game goes on one turn pause (350 ms) after the tap.
    clock->clock().advance(336);
    // 336 ms is past the 280 ms flight but short of the 350 ms pause, so the card is down and no
    // step has been queued. The 16 ms that follow make 352, and the engine moves exactly once.
    EXPECT_FALSE(c->inFlight());
    EXPECT_EQ(c->pos(), layout::tableSlot(onTable, kWide, deck.scale()));
    EXPECT_DOUBLE_EQ(c->zValue(), onTable + 1);
    EXPECT_EQ(moves, 0);
    clock->clock().advance(16);
    EXPECT_EQ(moves, 1);
    // A second tap in the meantime could not play a second card.
    EXPECT_EQ(modelHand(*table).size(), 7u);
}

// A refusal must leave the game as it was: same holder, same position, input still open. The only
// traces are one sound and one pulse, and each of them obeys its own setting.
TEST_F(TableTest, AnIllegalCardIsRefusedWithAlertAndPulse) {
    auto table = makeTable(kWide);
    // The first turn may offer a hand with no illegal card, for instance when the human leads, so
    // the game is played on until there is one.
    ASSERT_TRUE(playUntil(*table, [&] { return !illegalCards(*table).empty(); }));
    Deck& deck = table->deck();
    const GameCard bad = illegalCards(*table).front();
    Card* c = deck.card(bad.num, bad.type);
    const QPointF before = c->pos();
    // The alert may be played by the pool or as a one-shot, so the two counters are added and only
    // their sum is compared.
    const int sounds = GameAudio::instance().pooledPlays() + GameAudio::instance().oneShotPlays();
    // The cards played on the way here gave pulses of their own; without clearing, the comparison
    // with a single error pulse would fail.
    pulses.clear();

    table->onTapDown(handPoint(*c));
    table->onTapUp(handPoint(*c));
    EXPECT_EQ(deck.stateOf(c).player, 1);
    EXPECT_FALSE(deck.inputLocked());
    EXPECT_EQ(deck.raisedCard(), nullptr);
    EXPECT_EQ(c->pos(), before); // lowered again, nowhere else
    EXPECT_EQ(modelHand(*table).size(), deck.handLayout().places.size());
    EXPECT_EQ(pulses, std::vector<HapticKind>{HapticKind::error});
    EXPECT_EQ(GameAudio::instance().pooledPlays() + GameAudio::instance().oneShotPlays(), sounds + 1);

    // Sound off, haptics on: only the pulse.
    GameSettings::instance().setSoundOn(false);
    // A release without a press before it is enough to try the card under the point, so the
    // refusal is repeated here with the release alone.
    table->onTapUp(handPoint(*c));
    EXPECT_EQ(pulses.size(), 2u);
    EXPECT_EQ(GameAudio::instance().pooledPlays() + GameAudio::instance().oneShotPlays(), sounds + 1);
    // Both off: nothing at all.
    GameSettings::instance().setHapticsOn(false);
    table->onTapUp(handPoint(*c));
    EXPECT_EQ(pulses.size(), 2u);
}

TEST_F(TableTest, LeadingAHeartInRoundTwoWhileHoldingClubsIsRefused) {
    // A saved game of round 2, the human to lead, holding two hearts and a club.
    const std::vector<GameCard> placed = {
        {9, 4, 1, 1, 0},  {13, 4, 1, 1, 0}, {8, 2, 1, 1, 0},  {7, 1, 2, 2, 0}, {8, 1, 2, 2, 0},
        {9, 1, 2, 2, 0},  {7, 3, 3, 3, 0},  {8, 3, 3, 3, 0},  {9, 3, 3, 3, 0}, {10, 1, 4, 4, 0},
        {11, 1, 4, 4, 0}, {12, 1, 4, 4, 0},
    };
    // Each entry is number, suit, holder, owner and order. With three cards a seat and order 0
    // throughout, nothing lies on the table, and seat 1 holds the 9 and 13 of suit 4 (hearts) and
    // the 8 of suit 2 (clubs).
    nlohmann::ordered_json saved = savedGame(2, 1, placed);
    Storage::saveGameState(saved);
    // The last argument asks for a resume, so the save must be written before the table is made.
    // The round check after it proves that the save was taken and not a fresh deal.
    auto table = makeTable(kWide, AiDifficulty::normal, true);
    ASSERT_EQ(table->localGame()->round(), 2);
    ASSERT_TRUE(untilHumanTurn(*table));
    Deck& deck = table->deck();
    Card* heart = deck.card(13, 4);
    ASSERT_EQ(deck.stateOf(heart).player, 1);
    pulses.clear();
    table->onTapDown(handPoint(*heart));
    table->onTapUp(handPoint(*heart));
    EXPECT_EQ(deck.stateOf(heart).player, 1);
    // The model is checked as well as the deck: both must still have all three cards in the
    // human's hand.
    EXPECT_EQ(modelHand(*table).size(), 3u);
    EXPECT_EQ(pulses, std::vector<HapticKind>{HapticKind::error});
    // Said in words near the hand, in the table's language, for a moment.
    ASSERT_TRUE(deck.note()->isVisible());
    EXPECT_EQ(deck.note()->text(), S::current().illegalHeartLead());
    // The limit is the top of a raised card, not of a resting one, so the note stays readable
    // while the refused card is lifted.
    EXPECT_LT(deck.note()->y() + deck.note()->size().height(),
              deck.handLayout().baseY - layout::kRaise * deck.scale());
    EXPECT_FALSE(deck.note()->sceneBoundingRect().intersects(deck.badge(1)->sceneBoundingRect()));
    clock->clock().advance(Deck::kNoteMs);
    EXPECT_FALSE(deck.note()->isVisible());
    // The language is switched between two refusals of the same card, which shows that the text is
    // fetched anew each time the note appears.
    S::load(QStringLiteral("ru_RU"));
    table->onTapUp(handPoint(*heart));
    EXPECT_EQ(deck.note()->text(), S::current().illegalHeartLead());
    // Guards the check above, which would also pass if both languages held the same sentence.
    // Loading English for the comparison also makes it the current language again.
    EXPECT_NE(deck.note()->text(), S::load(QStringLiteral("en")).illegalHeartLead());
    Card* club = deck.card(8, 2);
    table->onTapUp(handPoint(*club));
    EXPECT_EQ(deck.stateOf(club).player, kOnTable);
    EXPECT_FALSE(deck.note()->isVisible()); // gone with the card played
}

TEST_F(TableTest, BadgesAreExplainedAndTheirTotalsCountTheRoundAsSoonAsItEnds) {
    auto table = makeTable(kWide);
    Deck& deck = table->deck();
    EXPECT_TRUE(deck.legend()->isVisible());
    EXPECT_EQ(deck.legend()->x(), deck.badge(1)->x() + deck.badge(1)->width() + 16);
    const QString tip = deck.badge(2)->toolTip();
    EXPECT_TRUE(tip.startsWith(deck.badge(2)->name())) << tip;
    // The predicate does more than test: at each call it closes a waiting tutorial and plays a
    // card for the human when it can. A card may be played only with the input open, the session
    // idle and nothing moving, hence the three conditions used throughout these tests.
    ASSERT_TRUE(runUntil(*table, [&] {
        if (table->localGame()->awaitingTutorial()) table->dismissTutorial();
        if (!deck.inputLocked() && !table->session()->busy() && !deck.moving()) playFirstLegal(*table);
        return table->overlayShown(TableController::kRoundStats);
    }));
    // The optional may be dereferenced because the round statistics are showing, which needs a
    // summary.
    const GameSummary summary = *table->summary();
    for (int seat = 1; seat <= 4; ++seat) {
        const PlayerInfo* b = deck.badge(seat);
        // Seats count from 1 and the arrays from 0, so seat 3 reads index 2. The total must
        // already contain the round just ended, without waiting for the next one to begin.
        EXPECT_EQ(b->totalText(), QString::number(summary.totals[seat - 1])) << "seat " << seat;
        EXPECT_EQ(b->roundText(), QString::number(summary.rounds.back().scores[seat - 1]));
        EXPECT_EQ(b->toolTip(), S::current().badgeTooltip(b->name(), b->roundText(), b->totalText()));
    }
}

TEST_F(TableTest, DragSlidesAlongTheHandAndPlaysTheCardUnderTheFinger) {
    auto table = makeTable(kWide);
    // Two legal cards are needed: with one, sliding from card to card could not be told from
    // staying, nor could it be seen which of them was played.
    ASSERT_TRUE(playUntil(*table, [&] { return legalCards(*table).size() >= 2; }));
    Deck& deck = table->deck();
    const std::vector<GameCard> legal = legalCards(*table);
    Card* a = deck.card(legal[0].num, legal[0].type);
    Card* b = deck.card(legal[1].num, legal[1].type);
    table->onDragStart(handPoint(*a));
    EXPECT_EQ(deck.raisedCard(), a);
    table->onDragUpdate(handPoint(*b));
    EXPECT_EQ(deck.raisedCard(), b);
    EXPECT_TRUE(b->isUp());
    EXPECT_FALSE(a->isUp());
    table->onDragUpdate({740, 200}); // off the hand: the last card stays raised
    EXPECT_EQ(deck.raisedCard(), b);
    // onDragEnd takes no point, so the last update has to bring the finger back over the card
    // before the release.
    table->onDragUpdate(handPoint(*b));
    table->onDragEnd();
    EXPECT_EQ(deck.stateOf(b).player, kOnTable);
    // The card where the drag began was legal too, so its staying in the hand shows that the end
    // of the drag decides and not its start.
    EXPECT_EQ(deck.stateOf(a).player, 1);

    // A drag released away from the hand plays nothing and lowers it.
    ASSERT_TRUE(untilHumanTurn(*table));
    Card* c = deck.card(legalCards(*table).front().num, legalCards(*table).front().type);
    table->onDragStart(handPoint(*c));
    table->onDragUpdate({740, 100});
    table->onTapCancel();
    EXPECT_EQ(deck.raisedCard(), nullptr);
}

// The return value of onKey says whether the table used the key; false leaves it to the page. The
// raised card serves as the cursor, so the steps below build on each other and cannot be reordered
// freely.
TEST_F(TableTest, KeyboardMovesThroughTheHandAndPlays) {
    auto table = makeTable(kWide);
    ASSERT_TRUE(untilHumanTurn(*table));
    Deck& deck = table->deck();
    const auto& places = deck.handLayout().places;
    // Turns a position in the laid-out hand, counted from the left, into the card item there.
    auto at = [&](std::size_t i) { return deck.card(places[i].card.num, places[i].card.type); };
    // With nothing raised, Right starts at the first card instead of skipping it.
    EXPECT_TRUE(table->onKey(Qt::Key_Right));
    EXPECT_EQ(deck.raisedCard(), at(0));
    table->onKey(Qt::Key_Right);
    EXPECT_EQ(deck.raisedCard(), at(1));
    EXPECT_TRUE(at(1)->isUp());
    EXPECT_FALSE(at(0)->isUp());
    table->onKey(Qt::Key_Left);
    table->onKey(Qt::Key_Left); // stays at the first card
    EXPECT_EQ(deck.raisedCard(), at(0));
    table->onKey(Qt::Key_Escape);
    EXPECT_EQ(deck.raisedCard(), nullptr);
    table->onKey(Qt::Key_Left); // from nothing, Left starts at the last card
    EXPECT_EQ(deck.raisedCard(), at(places.size() - 1));
    EXPECT_FALSE(table->onKey(Qt::Key_A));
    table->onKey(Qt::Key_Escape);
    EXPECT_FALSE(table->onKey(Qt::Key_Escape)) << "nothing raised: Escape is the page's (its menu)";
    EXPECT_TRUE(table->onKey(Qt::Key_Tab));
    EXPECT_EQ(deck.raisedCard(), at(0)) << "Tab walks the hand as Right does";
    // Backtab walks back like Left and stops at the first card in the same way; it does not wrap
    // round to the last.
    EXPECT_TRUE(table->onKey(Qt::Key_Backtab));
    EXPECT_EQ(deck.raisedCard(), at(0));

    // A refused card stays raised: the keyboard keeps its place in the hand.
    const std::vector<GameCard> legal = legalCards(*table);
    // Looks for the first illegal card and tries to play it. If the whole hand is legal the block
    // is passed over without a check.
    for (std::size_t j = 0; j < places.size(); ++j)
        if (!contains(legal, places[j].card)) {
            table->onKey(Qt::Key_Escape);
            // From nothing raised, the first Right lands on index 0, so index j takes j + 1
            // presses: three for j = 2.
            for (std::size_t k = 0; k <= j; ++k) table->onKey(Qt::Key_Right);
            table->onKey(Qt::Key_Return);
            EXPECT_EQ(deck.raisedCard(), at(j));
            EXPECT_TRUE(at(j)->isUp());
            break;
        }

    // Walk to the first legal card and play it with Enter.
    table->onKey(Qt::Key_Escape);
    // i follows the cursor: the Right after it raises card 0, and from then on both go up
    // together. The loop ends because on the human's turn at least one card is legal.
    std::size_t i = 0;
    table->onKey(Qt::Key_Right);
    while (!contains(legal, places[i].card)) {
        table->onKey(Qt::Key_Right);
        ++i;
    }
    // Fetched before the card is played: the hand closes up afterwards, and index i need not mean
    // the same card then.
    Card* chosen = at(i);
    table->onKey(Qt::Key_Return);
    EXPECT_EQ(deck.stateOf(chosen).player, kOnTable);
    // While locked the keys do nothing.
    table->onKey(Qt::Key_Right);
    EXPECT_EQ(deck.raisedCard(), nullptr);
}

// Right after the deal the hand is already laid out but the input is still locked, so the points
// are good ones and only the lock can turn them away. Press, release, drag and hover are tried in
// turn, and none may raise, move or play the card.
TEST_F(TableTest, PointerIsIgnoredWhileTheInputIsLocked) {
    auto table = makeTable(kWide);
    Deck& deck = table->deck();
    ASSERT_TRUE(deck.inputLocked());
    Card* c = deck.card(modelHand(*table).front().num, modelHand(*table).front().type);
    const QPointF before = c->pos();
    table->onTapDown(handPoint(*c));
    EXPECT_EQ(deck.raisedCard(), nullptr);
    EXPECT_EQ(c->pos(), before);
    table->onTapUp(handPoint(*c));
    table->onDragStart(handPoint(*c));
    table->onDragUpdate(handPoint(*c));
    table->onDragEnd();
    table->onHover(handPoint(*c));
    EXPECT_EQ(deck.stateOf(c).player, 1);
    EXPECT_EQ(c->pos(), before);
}

TEST_F(TableTest, HintsDimIllegalCardsOnlyOnTheHumansTurn) {
    GameSettings::instance().setHighlightPlayable(true);
    auto table = makeTable(kWide);
    // With no illegal card in the hand nothing would be dimmed, and the check below would hold
    // even if the hints were missing.
    ASSERT_TRUE(playUntil(*table, [&] { return !illegalCards(*table).empty(); }));
    Deck& deck = table->deck();
    for (const GameCard& g : modelHand(*table))
        EXPECT_EQ(deck.card(g.num, g.type)->dimmed(), !contains(legalCards(*table), g)) << g.toString();
    playFirstLegal(*table);
    // The hints must go in the same call that plays the card, before any frame has run. All the
    // deck's cards are checked, since the dimmed ones are those that stayed in the hand.
    for (Card* c : deck.cards()) EXPECT_FALSE(c->dimmed());
    // Turning the setting off shows no hints at the next turn.
    GameSettings::instance().setHighlightPlayable(false);
    // A turn has to be reached anew, as the hints belong to the human's turn; looking now, with
    // the input locked, would prove nothing about the setting.
    ASSERT_TRUE(untilHumanTurn(*table));
    for (Card* c : deck.cards()) EXPECT_FALSE(c->dimmed());
}

// Seat 3's tricks leave by the top edge. The test plays until that seat wins one, then checks the
// sweep twice: at the start for target and timing, at the end for the parking place.
TEST_F(TableTest, ATrickWonBySeatThreeFliesUpAndIsParked) {
    auto table = makeTable(kWide, AiDifficulty::normal, false, 11);
    Deck& deck = table->deck();
    int winner = 0;
    // Bounded, so that a run without such a trick fails at the check after the loop instead of
    // going on for ever. A round has at most eight tricks, so 60 tries may reach over several
    // rounds; this is why the predicate also continues to the next round.
    for (int tries = 0; tries < 60 && winner != 3; ++tries) {
        ASSERT_TRUE(runUntil(*table, [&] {
            LocalGame* g = table->localGame();
            if (g->awaitingTutorial()) table->dismissTutorial();
            if (g->awaitingContinue()) table->continueToNextRound();
            if (!deck.inputLocked() && !table->session()->busy() && !deck.moving()) playFirstLegal(*table);
            return g->state().trickOnTable() && !deck.moving();
        }));
        // Read while the four cards are still lying there; once they are swept the table no longer
        // tells who won.
        winner = DravelRules::trickWinner(table->localGame()->state().table());
        if (winner == 3) break;
        ASSERT_TRUE(runUntil(*table, [&] { return !table->localGame()->state().trickOnTable(); }));
    }
    ASSERT_EQ(winner, 3);
    // The pointers are kept from before the sweep, because afterwards the cards cannot be found as
    // cards on the table. Sorting by order makes the index the place in play, which the delays
    // below depend on.
    std::vector<Card*> trick = deck.getCardsTable();
    ASSERT_EQ(trick.size(), 4u);
    std::sort(trick.begin(), trick.end(), [&deck](Card* a, Card* b) { return deck.stateOf(a).order < deck.stateOf(b).order; });
    ASSERT_TRUE(runUntil(*table, [&] { return deck.stateOf(trick.front()).player == kTaken; }));
    const double s = deck.scale();
    const GameSettings& settings = GameSettings::instance();
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(trick[i]->inFlight());
        // 740 is the middle of the 1480 wide table. A card is 135 units high, so -270 puts it two
        // card heights above the top edge, out of sight.
        EXPECT_EQ(trick[i]->flight()->to, QPointF(740, -270 * s));
        // The cards leave one after another in play order: the first at once, the fourth after
        // three staggers. Each flight itself lasts equally long.
        EXPECT_DOUBLE_EQ(trick[i]->flight()->controller.delayS, static_cast<double>(i) * settings.collectStagger());
        EXPECT_DOUBLE_EQ(trick[i]->flight()->controller.durationS, settings.animDelay());
    }
    ASSERT_TRUE(runUntil(*table, [&] { return !deck.moving(); }));
    // The end of the flight is not the resting place: once out of sight the cards are put to the
    // left of the table as well, at x = -180 units instead of 740.
    for (Card* c : trick) {
        EXPECT_DOUBLE_EQ(c->pos().x(), -180 * s);
        EXPECT_DOUBLE_EQ(c->pos().y(), -270 * s);
    }
}

// Catches a computer's card in the middle of its flight and checks it there and again after
// landing. Its face must already show on the way, although it came from a face-down stack.
TEST_F(TableTest, AComputerCardGrowsAndFliesToItsSlot) {
    auto table = makeTable(kWide);
    Deck& deck = table->deck();
    Card* flying = nullptr;
    ASSERT_TRUE(runUntil(*table, [&] {
        LocalGame* g = table->localGame();
        if (g->awaitingTutorial()) table->dismissTutorial();
        if (!deck.inputLocked() && !table->session()->busy() && !deck.moving()) playFirstLegal(*table);
        // The owner is asked and not the holder, since a played card is held by the table. Cards
        // that have landed are passed over.
        for (Card* c : deck.getCardsTable())
            if (deck.stateOf(c).owner != 1 && c->inFlight()) flying = c;
        return flying != nullptr;
    }));
    EXPECT_TRUE(flying->growing());
    EXPECT_FALSE(flying->backVisible());
    EXPECT_EQ(flying->flight()->to, layout::tableSlot(deck.stateOf(flying).order - 1, kWide, deck.scale()));
    EXPECT_DOUBLE_EQ(flying->zValue(), Deck::kFlyingZ);
    // Waits for moving() and not just for the flight, because the card must also have finished
    // growing to full scale.
    ASSERT_TRUE(runUntil(*table, [&] { return !flying->moving(); }));
    EXPECT_DOUBLE_EQ(flying->scale(), 1.0);
    EXPECT_DOUBLE_EQ(flying->zValue(), deck.stateOf(flying).order);
    EXPECT_EQ(flying->pos(), layout::tableSlot(deck.stateOf(flying).order - 1, kWide, deck.scale()));
}

// While the human thinks the frame loop may stop; while a worker computes it may not, although
// nothing need be moving on the table. The predicate looks at this each time it finds the game
// computing.
TEST_F(TableTest, FramesKeepRunningWhileTheDosVersionThinksOnItsWorker) {
    auto table = makeTable(kSmall, AiDifficulty::classicDos);
    bool sawComputing = false;
    int humanTurns = 0;
    ASSERT_TRUE(runUntil(*table, [&] {
        LocalGame* g = table->localGame();
        if (g->awaitingTutorial()) table->dismissTutorial();
        if (g->isComputing()) {
            sawComputing = true;
            EXPECT_TRUE(table->frameLoopRunning());
        }
        if (!table->deck().inputLocked() && !table->session()->busy() && !table->deck().moving()) {
            ++humanTurns;
            playFirstLegal(*table);
        }
        return humanTurns == 3;
    }));
    // Without this the test would pass even if no computation had ever been seen, since the check
    // inside the predicate would not have run.
    EXPECT_TRUE(sawComputing);
}

TEST_F(TableTest, ChangingTheHandOrderResortsTheHandAtOnce) {
    auto table = makeTable(kWide);
    ASSERT_TRUE(untilHumanTurn(*table));
    Deck& deck = table->deck();
    const auto before = deck.handLayout().places;
    // No clock is advanced after this call, so the new order has to be in place when the setter
    // returns.
    GameSettings::instance().setHandOrder(HandOrder::descending);
    const auto& after = deck.handLayout().places;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 1; i < after.size(); ++i) {
        // Neighbours of different suits are skipped, as the setting is checked within a suit:
        // there 13 must now come before 10, and 10 before 7.
        if (after[i].card.type != after[i - 1].card.type) continue;
        EXPECT_GT(after[i - 1].card.num, after[i].card.num);
        // The layout and the items are separate things, so the cards themselves must stand in the
        // new order too.
        EXPECT_LT(deck.card(after[i - 1].card.num, after[i - 1].card.type)->pos().x(),
                  deck.card(after[i].card.num, after[i].card.type)->pos().x());
    }
}

// The table follows the setting without being loaded again. The queen's face depends on the
// language and the ten's does not, so one must change and the other stay the same, pixel for
// pixel.
TEST_F(TableTest, ChangingTheLanguageSwapsNamesTitleAndCourtFaces) {
    auto table = makeTable(kWide);
    Deck& deck = table->deck();
    const QImage queenBefore = deck.card(12, 4)->sprite(Card::face).image;
    const QImage tenBefore = deck.card(10, 4)->sprite(Card::face).image;
    GameSettings::instance().setLanguage(AppLanguage::russian);
    EXPECT_EQ(table->loadedLanguage(), AppLanguage::russian);
    EXPECT_EQ(table->seatNames().front(), QStringLiteral("Вы"));
    EXPECT_EQ(deck.title()->text(), QStringLiteral("Раунд 1 из 14 — Без взяток"));
    EXPECT_EQ(deck.reminder()->text(), QStringLiteral("Старайтесь не брать взятки. Каждая взятка — минус 2 очка."));
    EXPECT_EQ(table->seatNames()[1], QStringLiteral("Бот 1 · Обычный"));
    EXPECT_NE(deck.card(12, 4)->sprite(Card::face).image, queenBefore);
    EXPECT_EQ(deck.card(10, 4)->sprite(Card::face).image, tenBefore);
    // The faces drawn for the new language take the place of the old ones; the number of pictures
    // does not grow with a switch.
    EXPECT_EQ(table->deckArt().size(), 54);
    GameSettings::instance().setLanguage(AppLanguage::english);
    EXPECT_EQ(table->seatNames().front(), QStringLiteral("You"));
    // Going back must give the first picture again, not merely one that differs from the Russian
    // face.
    EXPECT_EQ(deck.card(12, 4)->sprite(Card::face).image, queenBefore);
}

// Having nothing to resume is an ordinary case and no failure: the requested difficulty is used,
// round 1 is dealt and nothing about a failed restore is logged.
TEST_F(TableTest, ResumingWithoutASaveStartsANewGame) {
    auto table = makeTable(kWide, AiDifficulty::easy, true);
    EXPECT_EQ(table->localGame()->round(), 1);
    EXPECT_EQ(table->gameDifficulty(), AiDifficulty::easy);
    EXPECT_EQ(logs->count(QStringLiteral("Failed to restore")), 0);
}

// Hover lifts the cards of the hand one by one, since any of them may be the one that reaches the
// badge or the title.
TEST_F(TableTest, ALiftedCardLeavesTheBadgeAndTheRoundTitleReadable) {
    for (const QSizeF size : {kWide, QSizeF(1000, 600), kSmall}) {
        auto table = makeTable(size);
        ASSERT_TRUE(untilHumanTurn(*table));
        Deck& deck = table->deck();
        const QGraphicsItem* infos[] = {deck.badge(1), deck.title()};
        for (Card* c : deck.cards()) {
            if (deck.stateOf(c).player != 1) continue;
            table->onHover(handPoint(*c));
            ASSERT_TRUE(c->isUp());
            // The card's own outline, 90 by 135 units, is mapped to the scene, so the lift is
            // already in it when it is compared with the boxes.
            const QRectF lifted = c->mapRectToScene(QRectF(0, 0, 90 * c->unit(), 135 * c->unit()));
            for (const QGraphicsItem* info : infos) {
                const QRectF box = info->sceneBoundingRect();
                // Overlap is allowed on small tables as long as the text is drawn above the card;
                // a card over the text is not.
                EXPECT_TRUE(!lifted.intersects(box) || info->zValue() > c->zValue())
                    << size.width() << "x" << size.height() << " " << c->toString().toStdString();
            }
        }
        // Where there is room, they stay clear of it altogether.
        if (size == kWide) {
            const double liftedTop = deck.handLayout().baseY - layout::kRaise * deck.scale();
            EXPECT_LT(deck.badge(1)->pos().y() + deck.badge(1)->height(), liftedTop);
            // The title's box may reach up to 2 units past the line; the badge above gets no such
            // allowance.
            EXPECT_LT(deck.title()->sceneBoundingRect().bottom() - 2, liftedTop);
        }
    }
}

// Goes through the life of a trick in order: complete and marked, swept early by a key, looked at
// again by key and by button, and finally replaced by the next one. Later steps use the cards
// noted down in the first.
TEST_F(TableTest, AFinishedTrickShowsWhoPlayedEachCardWhichWinsAndCanBeLookedAtAgain) {
    auto table = makeTable(kWide);
    Deck& deck = table->deck();
    // Stops at a complete trick that has come to rest, the moment when the names and the frame are
    // to be seen. It is used again for the second trick.
    auto playUntilTrickShown = [&] {
        return runUntil(*table, [&] {
            if (table->localGame()->awaitingTutorial()) table->dismissTutorial();
            if (!deck.inputLocked() && !table->session()->busy() && !deck.moving()) playFirstLegal(*table);
            return table->localGame()->state().trickOnTable() && !deck.moving();
        });
    };
    ASSERT_TRUE(playUntilTrickShown());
    EXPECT_FALSE(deck.lastTrickButton()->isVisible()); // no trick taken yet this round
    std::vector<Card*> trick = deck.getCardsTable();
    std::sort(trick.begin(), trick.end(), [&deck](Card* a, Card* b) { return deck.stateOf(a).order < deck.stateOf(b).order; });
    std::vector<GameCard> cards;
    for (Card* c : trick) {
        // Marks are numbered by play order and not by seat: the second mark names whoever played
        // second. As a child of its card, a mark keeps its place on it.
        const TableNote* mark = deck.seatMark(deck.stateOf(c).order);
        ASSERT_TRUE(mark->isVisible());
        EXPECT_EQ(mark->parentItem(), c);
        EXPECT_EQ(mark->text(), deck.badge(deck.stateOf(c).owner)->name());
        // Copied as plain values, because the sweep changes what the deck says about these cards,
        // and they are needed again to check the last trick.
        cards.push_back({c->num(), c->type(), kOnTable, deck.stateOf(c).owner, deck.stateOf(c).order});
    }
    // The frame is on the card the rules say wins.
    ASSERT_TRUE(deck.winnerFrame()->isVisible());
    const Card* framed = static_cast<const Card*>(deck.winnerFrame()->parentItem());
    EXPECT_EQ(deck.stateOf(framed).owner, DravelRules::trickWinner(cards));
    // It stays a second, and a key ends the wait at once.
    clock->clock().advance(500);
    EXPECT_TRUE(table->localGame()->state().trickOnTable());
    // 500 ms have passed of the second the trick stays, so its end here is the key's doing and not
    // the clock's.
    EXPECT_TRUE(table->onKey(Qt::Key_Space));
    EXPECT_FALSE(table->localGame()->state().trickOnTable());
    EXPECT_FALSE(deck.winnerFrame()->isVisible());
    for (int order = 1; order <= 4; ++order) EXPECT_FALSE(deck.seatMark(order)->isVisible());

    // During the next trick: the button and the key L show the last trick, in play order.
    ASSERT_TRUE(deck.lastTrickButton()->isVisible());
    EXPECT_EQ(deck.lastTrick().size(), 4u);
    EXPECT_TRUE(table->onKey(Qt::Key_L));
    ASSERT_NE(deck.lastTrickView(), nullptr);
    std::vector<const Card*> shown;
    // The view has children besides cards, which the cast leaves out. Qt returns child items in
    // stacking order, so the comparison below also says that later cards lie over earlier ones.
    for (const QGraphicsItem* i : deck.lastTrickView()->childItems())
        if (const auto* c = dynamic_cast<const Card*>(i)) shown.push_back(c);
    ASSERT_EQ(shown.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) EXPECT_TRUE(cards[j].sameCard(shown[j]->num(), shown[j]->type()));
    table->onKey(Qt::Key_L);
    EXPECT_EQ(deck.lastTrickView(), nullptr);
    const QPointF button = deck.lastTrickButton()->sceneBoundingRect().center();
    // The button is reached through the same release as the cards, so the table has to look for it
    // under the point as well.
    table->onTapUp(button);
    EXPECT_NE(deck.lastTrickView(), nullptr);
    // The next sweep puts the newer trick in its place.
    ASSERT_TRUE(playUntilTrickShown());
    ASSERT_TRUE(runUntil(*table, [&] { return !table->localGame()->state().trickOnTable(); }));
    EXPECT_EQ(deck.lastTrickView(), nullptr);
    // One card is enough to tell the tricks apart, since a card taken in the first trick cannot
    // come again in the same round.
    EXPECT_FALSE(cards[0].sameCard(deck.lastTrick().front()));
}

// The z values are compared at each look while cards are being swept, not once at the end, because
// an overlap would last only as long as the flight.
TEST_F(TableTest, ASweptTrickPassesUnderTheHand) {
    auto table = makeTable(kWide);
    Deck& deck = table->deck();
    int sweeps = 0;
    ASSERT_TRUE(runUntil(*table, [&] {
        if (table->localGame()->awaitingTutorial()) table->dismissTutorial();
        if (!deck.inputLocked() && !table->session()->busy() && !deck.moving()) playFirstLegal(*table);
        // The two limits start beyond any real z value. With an empty hand lowestHand stays at 1e9
        // and the comparison holds; highestSwept still at -1e9 means that nothing is being swept
        // just now.
        double lowestHand = 1e9, highestSwept = -1e9;
        for (Card* c : deck.cards()) {
            if (deck.stateOf(c).player == 1) lowestHand = std::min(lowestHand, c->zValue());
            if (deck.stateOf(c).player == kTaken && c->inFlight()) highestSwept = std::max(highestSwept, c->zValue());
        }
        if (highestSwept > -1e9) {
            // Counts the looks that found a swept card in flight, not the tricks, so one sweep
            // adds to it several times.
            ++sweeps;
            EXPECT_LT(highestSwept, lowestHand);
        }
        return sweeps >= 30;
    }));
}

TEST_F(TableTest, AResumedGameDrawsEachOpponentStackLeftUnderRight) {
    {
        // The inner block ends the first table before the second is made; what passes between them
        // is the saved game alone.
        auto first = makeTable(kWide);
        ASSERT_TRUE(playUntil(*first, [&] { return modelHand(*first).size() == 5; }));
    }
    // Another seed: the fresh deal the save is laid over differs from the saved one.
    auto table = makeTable(kWide, AiDifficulty::normal, true, 99);
    ASSERT_TRUE(untilHumanTurn(*table));
    for (int seat = 2; seat <= 4; ++seat) {
        std::vector<Card*> stack;
        for (Card* c : table->deck().cards())
            if (table->deck().stateOf(c).player == seat) stack.push_back(c);
        // A stack of fewer than two cards would leave the loop below with no pair to compare.
        ASSERT_GE(stack.size(), 3u);
        // Sorted by position and then checked by z: a card further right must lie strictly above
        // its left neighbour, equal values not being enough.
        std::sort(stack.begin(), stack.end(), [](Card* a, Card* b) { return a->x() < b->x(); });
        for (std::size_t k = 1; k < stack.size(); ++k)
            EXPECT_GT(stack[k]->zValue(), stack[k - 1]->zValue()) << "seat " << seat << " card " << k;
    }
}

TEST_F(TableTest, ResumingTakesTheSavedDifficulty) {
    {
        auto first = makeTable(kWide);
        ASSERT_TRUE(playUntil(*first, [&] { return modelHand(*first).size() == 6; }));
        // Playing on to a human turn has left a save behind. Only its difficulty is altered, to
        // one that neither this table nor the next asks for, so finding it later can only come
        // from the save.
        nlohmann::ordered_json saved = *Storage::loadGameState();
        saved["difficulty"] = "hard";
        Storage::saveGameState(saved);
    }
    auto table = makeTable(kWide, AiDifficulty::easy, true);
    // The save wins over the argument: easy was asked for, hard was stored.
    EXPECT_EQ(table->gameDifficulty(), AiDifficulty::hard);
    EXPECT_EQ(modelHand(*table).size(), 6u);
    // The resumed hand is laid out for play at once.
    ASSERT_TRUE(untilHumanTurn(*table));
    EXPECT_EQ(table->deck().handLayout().places.size(), 6u);
}

TEST_F(TableTest, HidingSavesOnlyAnIdleTable) {
    auto table = makeTable(kWide);
    ASSERT_TRUE(untilHumanTurn(*table));
    // Removes what was saved during play, so that a save found afterwards must have been written
    // by the hiding itself.
    Storage::clearGameState();
    table->lifecycleStateChange(AppLifecycleState::hidden);
    EXPECT_TRUE(Storage::hasGameState());
    EXPECT_TRUE(table->enginePaused());
    table->lifecycleStateChange(AppLifecycleState::resumed);
    EXPECT_FALSE(table->enginePaused());

    playFirstLegal(*table); // the computers are to move now
    Storage::clearGameState();
    table->lifecycleStateChange(AppLifecycleState::hidden);
    // With the computers still to move the table is not idle, so hiding writes nothing; the save
    // cleared just before stays absent.
    EXPECT_FALSE(Storage::hasGameState());
}

TEST_F(TableTest, APausedTableHandsOutNoActionsAndResumesLaidOut) {
    auto table = makeTable(kWide);
    ASSERT_TRUE(untilHumanTurn(*table));
    playFirstLegal(*table);
    // Hidden right after the play, with the card still on its way, so that the resume has an
    // unfinished flight to deal with.
    table->lifecycleStateChange(AppLifecycleState::hidden);
    clock->clock().advance(2000); // the game goes on after the human's card and queues steps
    const LocalGame& game = *table->localGame();
    // Pausing stops the handing out of steps and not the queueing: the engine has gone on, and its
    // steps wait. Without any waiting, the comparison after the next two seconds would prove
    // nothing.
    ASSERT_FALSE(game.queue().pending().empty());
    const std::size_t waiting = game.queue().pending().size();
    EXPECT_FALSE(table->frameLoopRunning());
    clock->clock().advance(2000);
    EXPECT_EQ(game.queue().pending().size(), waiting);

    table->lifecycleStateChange(AppLifecycleState::resumed);
    EXPECT_FALSE(table->deck().moving()); // every flight snapped to its end
    clock->clock().advance(GameSettings::instance().turnPause());
    EXPECT_DOUBLE_EQ(table->deck().root()->zValue(), Deck::kResumeZ);
    ASSERT_TRUE(untilHumanTurn(*table));
    // Eight were dealt and one was played: the pause has neither lost a card nor played another.
    EXPECT_EQ(modelHand(*table).size(), 7u);
}

TEST_F(TableTest, ContinueDealsTheNextRoundOnce) {
    auto table = makeTable(kWide);
    ASSERT_TRUE(runUntil(*table, [&] {
        LocalGame* g = table->localGame();
        if (g->awaitingTutorial()) table->dismissTutorial();
        if (!table->deck().inputLocked() && !table->session()->busy() && !table->deck().moving())
            playFirstLegal(*table);
        return g->awaitingContinue();
    }));
    EXPECT_TRUE(table->overlayShown(TableController::kRoundStats));
    EXPECT_TRUE(table->modalOpen());
    ASSERT_TRUE(table->summary().has_value());
    EXPECT_EQ(table->summary()->rounds.size(), 1u);
    for (Card* c : table->deck().cards()) EXPECT_FALSE(c->cardVisible()); // the board was cleared

    // Connected only now, so that the opening of the statistics is not counted and the changes
    // seen come from continuing.
    int modalChanges = 0;
    QObject::connect(table.get(), &TableController::modalOpenChanged, [&](bool) { ++modalChanges; });
    table->continueToNextRound();
    EXPECT_FALSE(table->overlayShown(TableController::kRoundStats));
    EXPECT_EQ(table->localGame()->round(), 2);
    // A full hand of eight shows that the new round was really dealt, not just counted.
    EXPECT_EQ(modelHand(*table).size(), 8u);
    EXPECT_EQ(table->deck().title()->text(), QStringLiteral("Round 2 of 14 — No Hearts"));
    EXPECT_EQ(table->deck().reminder()->text(),
              QStringLiteral("Avoid hearts: each heart card in a trick you take costs 2 points."));
    for (Card* c : table->deck().cards()) EXPECT_TRUE(c->cardVisible());
    // The tutorial of round 2 comes next; a second continue changes nothing.
    EXPECT_TRUE(table->overlayShown(TableController::kTutorial));
    EXPECT_EQ(table->tutorialRound(), 2);
    // The round is no longer waiting to be continued, so a doubled press on the button must not
    // skip round 2.
    table->continueToNextRound();
    EXPECT_EQ(table->localGame()->round(), 2);
    EXPECT_GE(modalChanges, 1);
}

TEST_F(TableTest, FramesStopWhileTheHumanThinksAndStartOnAMove) {
    auto table = makeTable(kWide);
    ASSERT_TRUE(untilHumanTurn(*table));
    // Gives the loop time to notice that nothing moves any more and to stop by itself.
    clock->clock().advance(100);
    EXPECT_FALSE(table->frameLoopRunning());
    // The count is compared across ten seconds, which would also catch a loop that stops and
    // starts again between two looks.
    const qint64 frames = table->framesRun();
    clock->clock().advance(10000);
    EXPECT_EQ(table->framesRun(), frames);
    EXPECT_EQ(clock->clock().pendingCount(), 0); // nothing at all is scheduled
    playFirstLegal(*table);
    // The loop must be running when the play returns, before the clock moves; otherwise nothing
    // would carry the card's flight forward.
    EXPECT_TRUE(table->frameLoopRunning());
    clock->clock().advance(100);
    EXPECT_GT(table->framesRun(), frames);
}

TEST_F(TableTest, AResizeLaysEverythingOutAgain) {
    auto table = makeTable(kWide);
    ASSERT_TRUE(untilHumanTurn(*table));
    table->onGameResize(kSmall);
    Deck& deck = table->deck();
    const double s = 400 / 420.0; // a table lower than 420: the cards shrink with it
    EXPECT_DOUBLE_EQ(deck.scale(), s);
    // Here the deck's hand size and suit count of the deal are passed on, so that the hand is
    // spaced as the deck itself does it after a resize.
    const layout::HandLayout expected = layout::layoutHand(
        modelHand(*table), kSmall, s, deck.initialHandSize(), deck.initialSuitCount(),
        HandOrder::ascending, false);
    for (const layout::HandSlot& place : expected.places)
        EXPECT_DOUBLE_EQ(deck.card(place.card.num, place.card.type)->pos().x(), place.x);
    for (Card* c : deck.cards()) {
        if (deck.stateOf(c).player != 1) continue;
        // At this scale a card is 90 * 400 / 420, about 85.7 wide. The drawn layers must shrink
        // with it, not only the positions.
        EXPECT_DOUBLE_EQ(c->layer(Card::cover).rect.width(), 90 * s);
    }
    EXPECT_EQ(table->background()->size(), kSmall);
}

// The controller is still alive after onRemove, so the silence comes from the removal and not from
// a destroyed object. A settings change and five seconds of clock time are offered as occasions to
// speak: one tries the listeners, the other any timer left over.
TEST_F(TableTest, RemovedTableTellsNobody) {
    auto table = makeTable(kWide);
    int told = 0;
    QObject::connect(table.get(), &TableController::modalOpenChanged, [&](bool) { ++told; });
    QObject::connect(table.get(), &TableController::summaryChanged, [&] { ++told; });
    table->onRemove();
    GameSettings::instance().setHandOrder(HandOrder::descending); // no listener left
    clock->clock().advance(5000);
    EXPECT_EQ(told, 0);
}

} // namespace
} // namespace dravel::test
