#include "kit_test_support.h"
#include "morvane/hinted_scroll_view.h"

#include <QtWidgets/QScrollBar>

using namespace morvane;

class HintedScrollViewTest : public kittest::KitTest {};

TEST_F(HintedScrollViewTest, ChevronOnlyWhenMoreThanSixUnitsAreHidden) {
    for (auto [extra, expected] : {std::pair{0, false}, {6, false}, {7, true}, {200, true}}) {
        auto* content = new QWidget;
        content->setFixedHeight(300 + extra);
        HintedScrollView view(content);
        view.resize(200, 300);
        view.show();
        advance(1);   // after the first frame
        pump();
        advance(1);
        // Overflowing content gets the chevron's strip below it, which it scrolls past too.
        EXPECT_EQ(view.verticalScrollBar()->maximum(), extra + (expected ? HintedScrollView::kStrip : 0)) << extra;
        EXPECT_EQ(view.moreBelow(), expected) << extra;
        advance(HintedScrollView::kFadeMs);
        EXPECT_EQ(view.chevronOpacity() > 0.3, expected) << extra;
        EXPECT_TRUE(view.chevron()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}

TEST_F(HintedScrollViewTest, ScrollingToTheEndHidesTheChevronAndStopsThePulse) {
    auto* content = new QWidget;
    content->setFixedHeight(800);
    HintedScrollView view(content);
    view.resize(200, 300);
    view.show();
    pump();
    advance(1);
    int changes = 0;
    QObject::connect(&view, &HintedScrollView::moreBelowChanged, [&] { ++changes; });
    ASSERT_TRUE(view.moreBelow());
    // Once faded in, the chevron bobs and pulses between 35 % and 100 %.
    advance(HintedScrollView::kFadeMs);
    double lo = 1, hi = 0, bob = 0;
    for (int t = 0; t < 1800; t += 16) {
        advance(16);
        lo = std::min(lo, view.chevronOpacity());
        hi = std::max(hi, view.chevronOpacity());
        bob = std::max(bob, view.chevronBob());
    }
    EXPECT_NEAR(lo, 0.35, 0.03);
    EXPECT_NEAR(hi, 1.0, 0.03);
    EXPECT_NEAR(bob, 5.0, 0.1);

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() - 6);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_FALSE(view.moreBelow());
    EXPECT_EQ(changes, 1);   // only a change of the value is announced
    advance(HintedScrollView::kFadeMs + 16);
    EXPECT_DOUBLE_EQ(view.chevronOpacity(), 0.0);
    EXPECT_EQ(clock->pendingCount(), 0);   // nothing keeps ticking
}

// The chevron used to pulse for as long as the view was open (a third of a core on the game-over
// view) and to sit over the last lines of the content.
TEST_F(HintedScrollViewTest, ChevronRestsAfterAFewPulsesAndNeverCoversTheContent) {
    auto* content = new QWidget;
    content->setFixedHeight(800);
    HintedScrollView view(content);
    view.resize(200, 300);
    view.show();
    pump();
    advance(1);
    pump();
    ASSERT_TRUE(view.moreBelow());
    EXPECT_EQ(view.reservedStrip(), HintedScrollView::kStrip);
    const QRect viewport = view.viewport()->geometry();
    EXPECT_FALSE(view.chevron()->geometry().intersects(viewport));
    EXPECT_TRUE(view.rect().contains(view.chevron()->geometry()));

    advance((2 * HintedScrollView::kPulses - 1) * HintedScrollView::kPulseMs + 100);
    EXPECT_EQ(clock->pendingCount(), 0) << "nothing ticks once the pulses are over";
    EXPECT_NEAR(view.chevronOpacity(), 1.0, 1e-9) << "the resting chevron is plainly visible";

    // Scrolling away from the end and back brings the pulses back, and they end again.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    advance(HintedScrollView::kFadeMs + 16);
    view.verticalScrollBar()->setValue(0);
    EXPECT_GT(clock->pendingCount(), 0);
    advance((2 * HintedScrollView::kPulses - 1) * HintedScrollView::kPulseMs + 100);
    EXPECT_EQ(clock->pendingCount(), 0);

    // Content that fits keeps no strip.
    content->setFixedHeight(250);
    pump();
    advance(1);
    pump();
    EXPECT_EQ(view.reservedStrip(), 0);
    EXPECT_EQ(view.viewport()->geometry().height(), view.height());
}

TEST_F(HintedScrollViewTest, ShortContentIsCentred) {
    auto* content = new QWidget;
    content->setFixedHeight(100);
    HintedScrollView view(content, QMargins(0, 10, 0, 10));
    view.resize(200, 300);
    view.show();
    pump();
    EXPECT_EQ(content->mapTo(&view, QPoint(0, 0)).y(), 100);
}
