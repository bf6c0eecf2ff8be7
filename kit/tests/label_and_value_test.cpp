/*
 * Checks the arithmetic that puts a label and its value on one line or stacks them. The first
 * three tests call measureLabelAndValue with plain sizes, so the expected numbers follow from a 12
 * gap between the two on one line and a 6 gap when stacked. The last test puts real widgets in a
 * LabelAndValue and checks that its layout reaches the same geometry, in whole pixels, through
 * Qt's size hints and setGeometry.
 */
#include "kit_test_support.h"
#include "morvane/label_and_value.h"

using namespace morvane;

namespace {
// The defaults are start, end and left to right, so a case names just what differs from them.
LabelAndValueParams params(CrossAxisAlignment cross = CrossAxisAlignment::start,
                           ValueAlignment align = ValueAlignment::end,
                           Qt::LayoutDirection dir = Qt::LeftToRight) {
    LabelAndValueParams p;
    p.crossAxisAlignment = cross;
    p.alignment = align;
    p.textDirection = dir;
    return p;
}
} // namespace

TEST(LabelAndValueMeasure, SideBySideUntilItNoLongerFits) {
    auto g = measureLabelAndValue({100, 20}, {80, 20}, 192, params());
    EXPECT_TRUE(g.sideBySide);
    EXPECT_EQ(g.size, QSizeF(192, 20));
    EXPECT_EQ(g.valueOffset, QPointF(112, 0));
    g = measureLabelAndValue({100, 20}, {80, 20}, 191.9, params());
    EXPECT_FALSE(g.sideBySide);
    EXPECT_EQ(g.size, QSizeF(191.9, 46));
    EXPECT_EQ(g.labelOffset, QPointF(0, 0));
    // 191.9 has no exact binary form, so the difference 191.9 - 80 is compared with a tolerance.
    EXPECT_NEAR(g.valueOffset.x(), 111.9, 1e-9);
    EXPECT_EQ(g.valueOffset.y(), 26);
}

// The stacked cases need 250 + 12 + 100 = 362 and have 300. Right to left mirrors both children:
// the label starts at 300 - 250 = 50, and an end-aligned value goes to x = 0. On one line the
// shorter child is shifted within the taller one's height, by (40 - 20) / 2 = 10 for centre and 20
// for end. Without a bound the size shrinks to the content, 100 + 12 + 50 = 162.
TEST(LabelAndValueMeasure, AlignmentsAndDirections) {
    struct Case {
        const char* name;
        QSizeF label, value;
        double width;
        LabelAndValueParams p;
        QPointF labelAt, valueAt;
        QSizeF size;
    };
    const Case cases[] = {
        {"stacked centre", {250, 20}, {100, 10}, 300,
         params(CrossAxisAlignment::start, ValueAlignment::center), {0, 0}, {100, 26}, {300, 36}},
        {"stacked start rtl", {250, 20}, {100, 10}, 300,
         params(CrossAxisAlignment::start, ValueAlignment::start, Qt::RightToLeft), {50, 0},
         {200, 26}, {300, 36}},
        {"stacked end rtl", {250, 20}, {100, 10}, 300,
         params(CrossAxisAlignment::start, ValueAlignment::end, Qt::RightToLeft), {50, 0},
         {0, 26}, {300, 36}},
        {"side by side rtl", {100, 20}, {50, 20}, 400,
         params(CrossAxisAlignment::start, ValueAlignment::end, Qt::RightToLeft), {300, 0},
         {0, 0}, {400, 20}},
        {"cross centre", {100, 20}, {50, 40}, 400, params(CrossAxisAlignment::center), {0, 10},
         {350, 0}, {400, 40}},
        {"cross end", {100, 20}, {50, 40}, 400, params(CrossAxisAlignment::end), {0, 20},
         {350, 0}, {400, 40}},
        {"unbounded", {100, 20}, {50, 40}, kUnbounded, params(), {0, 0}, {112, 0}, {162, 40}},
    };
    for (const Case& c : cases) {
        const auto g = measureLabelAndValue(c.label, c.value, c.width, c.p);
        EXPECT_EQ(g.labelOffset, c.labelAt) << c.name;
        EXPECT_EQ(g.valueOffset, c.valueAt) << c.name;
        EXPECT_EQ(g.size, c.size) << c.name;
    }
}

// A zero-width value still takes its gap: 188 + 12 = 200 fits, while 189 + 12 = 201 stacks and
// gives 16 + 6 + 0 = 22.
TEST(LabelAndValueMeasure, EmptyValueStillCountsTheSpacing) {
    // A section header: one line while lw + 12 <= W, else stacked with 6 below the label.
    auto g = measureLabelAndValue({188, 16}, {0, 0}, 200, params());
    EXPECT_TRUE(g.sideBySide);
    EXPECT_EQ(g.size.height(), 16);
    g = measureLabelAndValue({189, 16}, {0, 0}, 200, params());
    EXPECT_FALSE(g.sideBySide);
    EXPECT_EQ(g.size.height(), 22);
}

class LabelAndValueLayoutTest : public kittest::KitTest {};

TEST_F(LabelAndValueLayoutTest, LaysOutRealWidgetsWithHeightForWidthAndIntrinsics) {
    auto* label = new QWidget;
    label->setFixedSize(100, 20);
    auto* value = new QWidget;
    value->setFixedSize(80, 40);
    LabelAndValue row(label, value);
    auto* layout = row.labelAndValueLayout();
    layout->setCrossAxisAlignment(CrossAxisAlignment::center);

    EXPECT_EQ(layout->sizeHint(), QSize(192, 40));        // maximum intrinsic width
    EXPECT_EQ(layout->minimumSize().width(), 100);        // the wider child
    EXPECT_EQ(layout->heightForWidth(192), 40);
    // One pixel short of 192 stacks the pair: 20 + 6 + 40 = 66.
    EXPECT_EQ(layout->heightForWidth(191), 66);
    EXPECT_TRUE(row.hasHeightForWidth());

    row.resize(300, 40);
    row.show();
    kittest::KitTest::pump();
    EXPECT_TRUE(layout->sideBySide());
    EXPECT_EQ(label->geometry(), QRect(0, 10, 100, 20));
    EXPECT_EQ(value->geometry(), QRect(220, 0, 80, 40));

    row.setLayoutDirection(Qt::RightToLeft);
    // The layout is given its rectangle directly, so the new direction takes effect without
    // waiting for an event.
    layout->setGeometry(QRect(0, 0, 300, 40));
    EXPECT_EQ(label->geometry().topLeft(), QPoint(200, 10));
    EXPECT_EQ(value->geometry().topLeft(), QPoint(0, 0));

    row.setLayoutDirection(Qt::LeftToRight);
    layout->setValueAlignment(ValueAlignment::center);
    // 150 is below 192, so the pair stacks; the centred value starts at (150 - 80) / 2 = 35.
    layout->setGeometry(QRect(0, 0, 150, 66));
    EXPECT_FALSE(layout->sideBySide());
    EXPECT_EQ(label->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(value->geometry().topLeft(), QPoint(35, 26));

    // A third child is refused.
    layout->addWidget(new QWidget);
    EXPECT_EQ(layout->count(), 2);
}
