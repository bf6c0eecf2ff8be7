// A whole local game played through the real widget: mouse clicks on the cards where the layout
// put them, from the deal to the game-over request; and screenshots of the table mid-trick at
// the two reference sizes in both languages, written to the build folder for review.

#include "table_test_support.h"

#include "engine/queue.h"

#include "dravel/rules.h"
#include "texts/texts.h"

#include <QtCore/QDir>
#include <QtTest/QTest>

namespace dravel::test {
namespace {

using WholeGameTest = TableTest;

bool humansTurn(TableController& table) {
    return !table.deck().inputLocked() && !table.session()->busy() && !table.deck().moving();
}

TEST_F(WholeGameTest, ClicksPlayAGameFromTheDealToTheEnd) {
    TableController table(TableController::Options{AiDifficulty::normal, false, 2024});
    TableView view(table);
    view.resize(1480, 840);
    view.show();
    ASSERT_TRUE(table.loaded());
    EXPECT_EQ(table.deck().screenSize(), QSizeF(1480, 840));

    int gameOvers = 0;
    QObject::connect(&table, &TableController::overlayAdded, [&](const QString& name) {
        if (name == TableController::kGameOver) ++gameOvers;
    });
    int clicks = 0, refused = 0, rounds = 0;
    Random pick(5);
    while (!table.overlayShown(TableController::kGameOver)) {
        ASSERT_LT(clock->clock().nowMs(), 4 * 3600 * 1000) << "the game does not end";
        if (table.overlayShown(TableController::kTutorial)) {
            table.dismissTutorial();
            continue;
        }
        if (table.overlayShown(TableController::kRoundStats)) {
            ++rounds;
            table.continueToNextRound();
            continue;
        }
        if (!humansTurn(table)) {
            clock->clock().advance(TableController::kFrameMs);
            continue;
        }
        // Now and then first a card the rules refuse: nothing may change.
        const std::vector<GameCard> illegal = illegalCards(table);
        if (!illegal.empty() && pick.nextInt(3) == 0) {
            const Card* bad = table.deck().card(illegal.front().num, illegal.front().type);
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, handPoint(*bad).toPoint());
            ASSERT_EQ(table.deck().stateOf(bad).player, 1);
            ASSERT_TRUE(table.deck().note()->isVisible());
            ASSERT_FALSE(table.deck().note()->text().isEmpty());
            ASSERT_FALSE(table.deck().inputLocked());
            ++refused;
        }
        const std::vector<GameCard> legal = legalCards(table);
        const GameCard choice = legal[static_cast<std::size_t>(pick.nextInt(static_cast<int>(legal.size())))];
        const Card* card = table.deck().card(choice.num, choice.type);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, handPoint(*card).toPoint());
        ASSERT_EQ(table.deck().stateOf(card).player, kOnTable) << card->toString();
        ++clicks;
    }
    EXPECT_EQ(gameOvers, 1);
    EXPECT_EQ(rounds, 13);
    ASSERT_TRUE(table.summary().has_value());
    EXPECT_TRUE(table.summary()->isFinal);
    EXPECT_EQ(table.summary()->rounds.size(), 14u);
    EXPECT_TRUE(table.localGame()->isGameOver());
    EXPECT_TRUE(table.modalOpen());
    EXPECT_GE(clicks, 14);
    EXPECT_GT(refused, 0);
    // Leaving the finished game clears its save.
    EXPECT_TRUE(Storage::hasGameState());
    table.clearSavedGame();
    EXPECT_FALSE(Storage::hasGameState());
}

class ScreenshotTest : public TableTest {
protected:
    void shoot(QSize size, AppLanguage language, const QString& code) {
        GameSettings::instance().setLanguage(language);
        S::load(GameSettings::instance().effectiveLocale());
        auto owned = makeTable(size, AiDifficulty::normal, false, 31);
        TableController& table = *owned;
        // Mid-trick: the human to move with two cards already on the table.
        ASSERT_TRUE(playUntil(table, [&] { return table.deck().getCardsTable().size() == 2; }));
        TableView view(table);
        view.resize(size);
        view.show();
        // A card lifted as the pointer would, and the scores of a round under way.
        Card* raised = table.deck().card(legalCards(table).front().num, legalCards(table).front().type);
        table.onHover(handPoint(*raised));
        table.deck().setScore({-12, 0, -6, 24}, {-2, 0, -4, 0});
        const QImage shot = view.grab().toImage();
        const QString folder = QStringLiteral(DRAVEL_BINARY_DIR "/screenshots");
        QDir().mkpath(folder);
        const QString file = QStringLiteral("%1/table-%2x%3-%4.png")
                                 .arg(folder).arg(size.width()).arg(size.height()).arg(code);
        ASSERT_TRUE(shot.save(file)) << file.toStdString();
        EXPECT_EQ(shot.size(), size * shot.devicePixelRatio());
        // The felt fills the picture and the trick's cards are drawn on it.
        const double s = table.deck().scale();
        const QPointF slot = layout::tableSlot(0, size, s);
        EXPECT_GT(shot.pixelColor((slot + QPointF(45 * s, 2)).toPoint()).lightness(), 200);
        EXPECT_GT(shot.pixelColor(2, size.height() / 2).green(), shot.pixelColor(2, size.height() / 2).red());
    }
};

TEST_F(ScreenshotTest, MidTrickInBothLanguagesAtBothSizes) {
    shoot({1480, 840}, AppLanguage::english, QStringLiteral("en"));
    shoot({700, 400}, AppLanguage::english, QStringLiteral("en"));
    shoot({1480, 840}, AppLanguage::russian, QStringLiteral("ru"));
    shoot({700, 400}, AppLanguage::russian, QStringLiteral("ru"));
}

} // namespace
} // namespace dravel::test
