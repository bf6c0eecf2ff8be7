// The painted line chart: round ticks that cover the values, step labels that fit, and lines
// drawn where the values say.
#include "kit_test_support.h"
#include "morvane/line_chart.h"

#include <QtGui/QImage>

using morvane::LineChart;

namespace {

// The expected ticks share one round step; the first is at or below the lowest value and the last
// at or above the highest. For -37..52 a step of 50 gives -50 to 100, four ticks where five were
// asked for, so the count guides the step and is not met exactly.
TEST(LineChartTicks, CoverTheRangeAndZeroInRoundSteps) {
    struct Case {
        double lo, hi;
        int count;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {-37, 52, 5, {-50, 0, 50, 100}},
        {3, 9, 4, {0, 5, 10}},           // zero joins the range
        {-96, -4, 5, {-100, -50, 0}},
        {0, 0, 5, {0, 1}},               // a flat line still has an axis
        {0, 0.4, 5, {0, 1}},             // whole numbers only
        {-192, 192, 7, {-200, -100, 0, 100, 200}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineChart::ticks(c.lo, c.hi, c.count), c.expected) << c.lo << ".." << c.hi;
    }
}

// The stride grows until the labels fit the given number of places. Fifteen steps in eight places
// need a stride of 2, which ends on 14 by itself. Steps 1 to 20 in five places use a stride of 5,
// giving 1, 6, 11 and 16, and the last step, 20, is added although it lies closer than a stride.
TEST(LineChartSteps, LabelEveryStepWhileTheyFitAndAlwaysTheLast) {
    EXPECT_EQ(LineChart::stepLabels(0, 15, 20), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(LineChart::stepLabels(0, 15, 8), (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
    EXPECT_EQ(LineChart::stepLabels(1, 20, 5), (std::vector<int>{1, 6, 11, 16, 20}));
    EXPECT_EQ(LineChart::stepLabels(41, 20, 3), (std::vector<int>{41, 51, 60}));
    EXPECT_EQ(LineChart::stepLabels(1, 1, 4), (std::vector<int>{1}));
    EXPECT_TRUE(LineChart::stepLabels(1, 0, 4).empty());
}

class LineChartTest : public kittest::KitTest {};

// Pixels of exactly `colour` in the image's columns [x0, x1).
int pixelsOf(const QImage& image, QColor colour, int x0, int x1, int y0 = 0, int y1 = -1) {
    // A negative y1 stands for the bottom of the image, since a default argument cannot refer to
    // the image's height.
    if (y1 < 0) y1 = image.height();
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb()) ++n;
    return n;
}

// The two series mirror each other around zero, so zero lies near the middle of the chart. Just
// the last 60 columns are searched, where the lines are near +40 and -40. The checks for absent
// colour stay 20 rows away from the middle, which leaves room for the axis labels' effect on the
// plot's position.
TEST_F(LineChartTest, DrawsEachSeriesWhereItsValuesLie) {
    LineChart chart;
    chart.resize(400, 220);
    const QColor rising(0xFF, 0x00, 0xFF), falling(0x00, 0xFF, 0xFF);
    chart.setFirstStep(0);
    chart.setSeries({{"Up", rising, {0, 10, 20, 30, 40}, true}, {"Down", falling, {0, -10, -20, -30, -40}, false}});
    QImage image(chart.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    chart.render(&image);
    // The rising line ends high on the right, the falling one low.
    const int rightEdge = image.width() - 60;
    EXPECT_GT(pixelsOf(image, rising, rightEdge, image.width(), 0, image.height() / 2), 0);
    EXPECT_EQ(pixelsOf(image, rising, rightEdge, image.width(), image.height() / 2 + 20), 0);
    EXPECT_GT(pixelsOf(image, falling, rightEdge, image.width(), image.height() / 2), 0);
    EXPECT_EQ(pixelsOf(image, falling, rightEdge, image.width(), 0, image.height() / 2 - 20), 0);
}

// The series exists but holds no values, so its colour must not appear, while the text must light
// some pixels of the black image.
TEST_F(LineChartTest, WithoutValuesShowsItsEmptyText) {
    LineChart chart;
    chart.resize(300, 160);
    chart.setEmptyText("Nothing yet");
    chart.setSeries({{"Total", QColor(0xFF, 0x00, 0xFF), {}, false}});
    QImage image(chart.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    chart.render(&image);
    EXPECT_EQ(pixelsOf(image, QColor(0xFF, 0x00, 0xFF), 0, image.width()), 0);
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) lit += image.pixelColor(x, y) != Qt::black;
    EXPECT_GT(lit, 20) << "the text is drawn";
}

} // namespace
