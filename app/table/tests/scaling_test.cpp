// The table under fractional display scaling (run with QT_SCALE_FACTOR set; CTest runs it at
// 1.25 and 1.5). Cards moving over the felt repaint only the parts of the window they touched;
// afterwards the window must hold exactly what a full repaint draws, with no thin lines left
// where cards used to be.

#include "table_test_support.h"

#include "dravel/random.h"

#include <QtCore/QDir>
#include <QtGui/QScreen>
#include <QtTest/QTest>

namespace dravel::test {
namespace {

using ScalingTest = TableTest;

// What the window shows now, as the screen has it (the backing store, not a fresh paint).
QImage onScreen(QWidget& w) {
    QCoreApplication::processEvents();
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(ScalingTest, PlayedAndSweptTricksLeaveNoTrailsOnTheFelt) {
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    ASSERT_GT(factor, 1.0) << "run with QT_SCALE_FACTOR set";
    GameSettings::instance().setTutorialMode(false);
    TableController table(TableController::Options{AiDifficulty::normal, false, 2024});
    TableView view(table);
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_DOUBLE_EQ(view.devicePixelRatioF(), factor);

    // Three tricks, every frame painted as it comes (only what changed is repainted).
    Random pick(3);
    auto taken = [&] {
        int n = 0;
        for (const GameCard& c : table.session()->cards()) n += c.player == kTaken;
        return n;
    };
    while (taken() < 12) {
        ASSERT_LT(clock->clock().nowMs(), 600000);
        const bool humanToMove =
            !table.deck().inputLocked() && !table.session()->busy() && !table.deck().moving();
        if (humanToMove) {
            const std::vector<GameCard> legal = legalCards(table);
            const GameCard c = legal[static_cast<std::size_t>(pick.nextInt(static_cast<int>(legal.size())))];
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                              handPoint(*table.deck().card(c.num, c.type)).toPoint());
        }
        clock->clock().advance(TableController::kFrameMs);
        QCoreApplication::processEvents();
    }
    settle(table);
    const QImage incremental = onScreen(view);
    view.viewport()->repaint();
    const QImage fresh = onScreen(view);
    ASSERT_EQ(incremental.size(), fresh.size());

    int differing = 0;
    for (int y = 0; y < fresh.height(); ++y)
        for (int x = 0; x < fresh.width(); ++x)
            differing += incremental.pixel(x, y) != fresh.pixel(x, y);
    // For review: the table at this scaling, and what was left behind if anything was.
    QDir().mkpath(QStringLiteral(DRAVEL_BINARY_DIR "/screenshots"));
    fresh.save(QStringLiteral(DRAVEL_BINARY_DIR "/screenshots/table-scaled-%1.png").arg(factor));
    if (differing > 0)
        incremental.save(QStringLiteral(DRAVEL_BINARY_DIR "/screenshots/trails-%1.png").arg(factor));
    EXPECT_EQ(differing, 0) << "pixels left behind at scale " << factor;
}

} // namespace
} // namespace dravel::test
