// Seat badges (score boxes, the shortened name, the glow) and the felt (its gradient, the grain's
// size, values and the 220 ms debounce), plus the screens' backdrops.

#include "table_test_support.h"

#include "table/background.h"
#include "table/player_info.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace dravel::test {
namespace {

using BadgeTest = TableTest;

// The name starts after both boxes and a 4 pixel gap, so every position follows from the box
// widths. The expected values come from the badge's own measurements, which keeps the test
// independent of the font. round0 and name0 are copies taken at score zero, for comparison after
// the score changes.
TEST_F(BadgeTest, BoxesHoldTheScoresAndPushTheName) {
    PlayerInfo badge(QStringLiteral("Player 1"));
    const QRectF round0 = badge.roundBox();
    EXPECT_EQ(badge.roundText(), QStringLiteral("0"));
    EXPECT_EQ(badge.totalText(), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(round0.x(), 0);
    EXPECT_DOUBLE_EQ(badge.totalBox().x(), round0.width());
    EXPECT_DOUBLE_EQ(badge.height(), round0.height());
    const double name0 = badge.namePos().x();
    EXPECT_DOUBLE_EQ(name0, round0.width() + badge.totalBox().width() + 4);
    EXPECT_DOUBLE_EQ(badge.width(), name0 + badge._textWidth(QStringLiteral("Player 1")));
    // The glow reaches 6 pixels past each side and 3 past top and bottom, hence twice that in the
    // size.
    EXPECT_EQ(badge.glowRect(), QRectF(-6, -3, badge.width() + 12, badge.height() + 6));

    // The total comes first and the round second: -24 lands in the total box, 16 in the round box.
    badge.setScore(-24, 16);
    EXPECT_EQ(badge.roundText(), QStringLiteral("16"));
    EXPECT_EQ(badge.totalText(), QStringLiteral("-24"));
    EXPECT_GT(badge.roundBox().width(), round0.width());
    EXPECT_DOUBLE_EQ(badge.roundBox().width(), badge._textWidth(QStringLiteral("16")) + 4);
    EXPECT_GT(badge.namePos().x(), name0);
    EXPECT_DOUBLE_EQ(badge.totalBox().x(), badge.roundBox().width());
}

TEST_F(BadgeTest, LongNamesAreShortenedWithAnEllipsis) {
    // 20 characters; the cut after ten leaves a trailing space, which is dropped.
    const QString name = QStringLiteral("Alexandra  Wellingto");
    ASSERT_EQ(name.size(), 20);
    PlayerInfo badge(name);
    const double boxes = badge.roundBox().width() + badge.totalBox().width() + 4;
    const QString tenWithEllipsis = QStringLiteral("Alexandra \u2026");
    // The limit covers the whole badge, boxes included, so the name gets what is left. Here that
    // is exactly the room for ten characters and the ellipsis.
    badge.setMaxNameWidth(boxes + badge._textWidth(tenWithEllipsis));
    badge._layoutName();
    EXPECT_EQ(badge.shownName(), QStringLiteral("Alexandra\u2026"));
    EXPECT_LE(badge.width(), *badge.maxNameWidth());

    // Room for nothing beyond the boxes: no name at all.
    badge.setMaxNameWidth(boxes - 1);
    badge._layoutName();
    EXPECT_EQ(badge.shownName(), QString());
    // The boxes and the gap are never given up: the badge stays one pixel wider than its limit.
    EXPECT_DOUBLE_EQ(badge.width(), boxes);

    // Enough room: unchanged.
    badge.setMaxNameWidth(boxes + badge._textWidth(name) + 1);
    badge._layoutName();
    EXPECT_EQ(badge.shownName(), name);

    EXPECT_EQ(badge._ellipsised(name, 0), QString());
    EXPECT_EQ(badge._ellipsised(name, 1), QString()); // not even one letter and the ellipsis
}

TEST_F(BadgeTest, HighlightColour) {
    PlayerInfo badge(QStringLiteral("You"));
    EXPECT_EQ(badge.highlight().alpha(), 0);
    // fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor would replace with
    // full opacity.
    badge.setHighlight(QColor::fromRgba(PlayerInfo::kHighlightColour));
    EXPECT_EQ(badge.highlight().rgba(), 0x99FFD54Fu);
}

class FeltTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        // The grain is one shared instance, so without the reset its image and its generation
        // count would carry over from the test before.
        FeltGrain::instance().reset();
    }
};

TEST_F(FeltTest, GrainIsCappedAndStretched) {
    // Each side is limited to 1600 on its own, so the proportions are not kept. Sides are rounded
    // to whole pixels and never fall below 1.
    EXPECT_EQ(FeltGrain::targetFor({3000, 900}), QSize(1600, 900));
    EXPECT_EQ(FeltGrain::targetFor({0.2, 5000}), QSize(1, 1600));
    EXPECT_EQ(FeltGrain::targetFor({700.4, 399.6}), QSize(700, 400));
    Background felt;
    felt.setScreenSize({3000, 900});
    EXPECT_EQ(FeltGrain::instance().size(), QSize(1600, 900)); // the first one at once
    EXPECT_EQ(FeltGrain::instance().generations(), 1);

    // Drawn over the whole felt: the grain changes pixels in the far right too.
    QImage plain(3000, 900, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&plain);
    // The same gradient without grain, so that a pixel that differs below can only come from the
    // grain.
    p.fillRect(plain.rect(), felt.gradient());
    p.end();
    QImage grained(3000, 900, QImage::Format_ARGB32_Premultiplied);
    QPainter q(&grained);
    felt.render(q);
    q.end();
    int differing = 0;
    // These columns lie beyond the grain's 1600 pixels, so they change only if it is stretched.
    // Row 450 is the middle of the felt.
    for (int x = 2900; x < 3000; ++x)
        if (plain.pixel(x, 450) != grained.pixel(x, 450)) ++differing;
    EXPECT_GT(differing, 10);
}

TEST_F(FeltTest, GrainValuesAreFaintAndFixed) {
    FeltGrain& grain = FeltGrain::instance();
    grain.generate({64, 32});
    const QImage first = grain.image();
    int white = 0, black = 0, clear = 0;
    // The loop reads raw 32-bit pixels, so the channel checks hold for this format alone.
    ASSERT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // Premultiplied: white at opacity d is (d, d, d, d), black is (0, 0, 0, d).
            const QRgb px = reinterpret_cast<const QRgb*>(first.constScanLine(y))[x];
            const int a = qAlpha(px);
            EXPECT_LE(a, 7);
            // Clear has to be tested first: with a == 0 all channels are 0, which would also pass
            // as white.
            if (a == 0) ++clear;
            else if (qRed(px) == a && qGreen(px) == a && qBlue(px) == a) ++white;
            else if (qRed(px) == 0 && qGreen(px) == 0 && qBlue(px) == 0) ++black;
        }
    EXPECT_GT(white, 0);
    EXPECT_GT(black, 0);
    EXPECT_GT(clear, 0);
    // A pixel of another colour is counted nowhere, so the sum falls short of 2048 if there is
    // one.
    EXPECT_EQ(white + black + clear, 64 * 32);
    grain.generate({64, 32});
    EXPECT_EQ(grain.image(), first); // the seed is fixed
}

TEST_F(FeltTest, FeltColourChangeRecoloursWithoutANewGrain) {
    Background felt;
    felt.setScreenSize({1480, 840});
    EXPECT_EQ(felt.gradient().stops().front().second, QColor(0xFF0DB24A));
    EXPECT_EQ(felt.gradient().stops().back().second, QColor(0xFF087F32));
    EXPECT_EQ(felt.gradient().center(), QPointF(740, 200));
    EXPECT_DOUBLE_EQ(felt.gradient().radius(), 1480 / 1.7);
    GameSettings::instance().setTableFelt(TableFelt::crimson);
    // Setting the same size again rebuilds the gradient from the current setting; as the size is
    // unchanged, the grain is kept.
    felt.setScreenSize({1480, 840});
    EXPECT_EQ(felt.gradient().stops().front().second, QColor(0xFFB0203A));
    EXPECT_EQ(felt.gradient().stops().back().second, QColor(0xFF7A0F22));
    EXPECT_EQ(FeltGrain::instance().generations(), 1);
    felt.setScreenSize({700, 400});
    // 700 / 1.7 is about 412, so the lower limit of 600 applies.
    EXPECT_DOUBLE_EQ(felt.gradient().radius(), 600);
}

TEST_F(FeltTest, ContinuousResizeMakesOneGrain220msAfterTheLastChange) {
    Background felt;
    felt.setScreenSize({800, 500});
    ASSERT_EQ(FeltGrain::instance().generations(), 1);
    morvane::VirtualClock& c = clock->clock();
    // The changes go on for 1000 ms, but each comes 50 ms after the last and restarts the 220 ms
    // wait. The final size is 1000 × 600.
    for (int i = 1; i <= 20; ++i) {
        felt.setScreenSize({800.0 + 10 * i, 500.0 + 5 * i});
        c.advance(50);
    }
    EXPECT_EQ(FeltGrain::instance().generations(), 1);
    EXPECT_TRUE(felt.grainPending());
    // The loop already let 50 ms pass after the last change, so this reaches 219 ms and the next
    // step 220.
    c.advance(219 - 50);
    EXPECT_EQ(FeltGrain::instance().generations(), 1);
    c.advance(1);
    EXPECT_EQ(FeltGrain::instance().generations(), 2);
    EXPECT_EQ(FeltGrain::instance().size(), QSize(1000, 600));
    // Back to the grain's own size: nothing to do.
    felt.setScreenSize({1000, 600});
    EXPECT_FALSE(felt.grainPending());
}

TEST_F(FeltTest, RemovedFeltCancelsItsPendingGrain) {
    {
        Background felt;
        felt.setScreenSize({800, 500});
        // The first size made its grain at once; only this second one leaves a grain waiting when
        // the felt is destroyed at the end of the block.
        felt.setScreenSize({900, 500});
        EXPECT_TRUE(felt.grainPending());
    }
    clock->clock().advance(1000);
    EXPECT_EQ(FeltGrain::instance().generations(), 1);
}

TEST_F(FeltTest, ScreenBackdrops) {
    const QImage& grain = screenGrain();
    EXPECT_EQ(grain.size(), QSize(960, 540));
    EXPECT_EQ(&screenGrain(), &grain); // made once
    const QRadialGradient options = FeltBackground::gradientFor({800, 600});
    // The centre sits 45% of the half height above the middle: 300 - 135 = 165.
    EXPECT_EQ(options.center(), QPointF(400, 300 - 0.45 * 300));
    EXPECT_DOUBLE_EQ(options.radius(), 1.25 * 600);
    EXPECT_EQ(options.stops().front().second, QColor(0xFF25362E));

    GradientNoiseBackground menu;
    menu.resize(400, 300);
    const QImage shot = menu.grab().toImage();
    // grab() renders in device pixels, so the expected size is multiplied by the ratio.
    EXPECT_EQ(shot.size(), QSize(400, 300) * shot.devicePixelRatio());
    // Brighter towards the gradient's centre (x / 2, 0.3 h) than in the corner.
    EXPECT_GT(shot.pixelColor(200, 90).lightness(), shot.pixelColor(2, 298).lightness());
}

} // namespace
} // namespace dravel::test
