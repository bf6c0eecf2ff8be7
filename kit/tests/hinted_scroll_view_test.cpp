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
        EXPECT_EQ(view.verticalScrollBar()->maximum(), extra) << extra;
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

TEST_F(HintedScrollViewTest, ShortContentIsCentred) {
    auto* content = new QWidget;
    content->setFixedHeight(100);
    HintedScrollView view(content, QMargins(0, 10, 0, 10));
    view.resize(200, 300);
    view.show();
    pump();
    EXPECT_EQ(content->mapTo(&view, QPoint(0, 0)).y(), 100);
}
