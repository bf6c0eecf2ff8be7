/*
 * Draws one or more series of numbers as lines over a shared step axis, with a legend, a grid and
 * labels. The setters store their value and request a repaint; paintEvent derives everything else
 * afresh from the stored series. It first finds the value range and the longest series, then gets
 * the value ticks from ticks and the step labels from stepLabels. The tick labels determine where
 * the plot area begins, so they must be known before a point can be mapped to the screen.
 */
#include "morvane/line_chart.h"

#include "morvane/skin.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

constexpr double kLegendHeight = 22;
constexpr double kGap = 8;

QString tickText(double value) {
    // Ticks are whole numbers; -0 reads as 0.
    const long long v = std::llround(value);
    return QString::number(v == 0 ? 0 : v);
}

} // namespace

LineChart::LineChart(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void LineChart::setSeries(const QList<Series>& series) {
    _series = series;
    update();
}

void LineChart::setFirstStep(int first) {
    _firstStep = first;
    update();
}

void LineChart::setMarkers(bool markers) {
    _markers = markers;
    update();
}

void LineChart::setEmptyText(const QString& text) {
    _emptyText = text;
    update();
}

// Returns evenly spaced whole-number ticks that enclose lo, hi and zero. The rough step is rounded
// up to 1, 2, 5 or 10 times a power of ten, so count is a target and not a promise. Example: 0 to
// 37 with count 5 gives a rough step of 9.25, a step of 10 and the ticks 0, 10, 20, 30, 40.
std::vector<double> LineChart::ticks(double lo, double hi, int count) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
    // Widens a flat range so that the logarithm below gets a positive number and there are at
    // least two ticks. All-zero data gives the ticks 0 and 1.
    if (hi - lo < 1) hi = lo + 1;
    const double raw = (hi - lo) / std::max(1, count - 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * magnitude >= raw) {
            step = factor * magnitude;
            break;
        }
    step = std::max(step, 1.0); // whole-number ticks
    std::vector<double> out;
    // Both ends are multiples of step and zero lies between them, so zero is itself a tick. For
    // -12 to 30 with step 20 the range becomes -20 to 40.
    const double start = std::floor(lo / step) * step;
    const double end = std::ceil(hi / step) * step;
    // The half step of slack keeps the last tick in even if the repeated addition drifts slightly.
    for (double v = start; v <= end + step / 2; v += step) out.push_back(v);
    return out;
}

// Picks which steps get a label, using the smallest interval of 1, 2, 5, 10, 20 and so on that
// fits room. Example: first 1, 23 steps and room 6 give interval 5, hence 1, 6, 11, 16, 21. The
// last step is 23, only 2 after 21, so 21 is dropped and the result is 1, 6, 11, 16, 23.
std::vector<int> LineChart::stepLabels(int first, int steps, int room) {
    std::vector<int> out;
    if (steps <= 0) return out;
    const int last = first + steps - 1;
    int every = 1;
    for (int base = 1;; base *= 10) {
        bool found = false;
        for (int factor : {1, 2, 5}) {
            every = base * factor;
            // The division rounds up and gives the number of labels at this interval. The search
            // ends because an interval of at least steps needs one label, and room counts as at
            // least 1.
            if ((steps + every - 1) / every <= std::max(1, room)) {
                found = true;
                break;
            }
        }
        if (found) break;
    }
    for (int v = first; v <= last; v += every) out.push_back(v);
    if (out.back() != last) {
        // The last step is always labelled; a label too close before it gives way.
        if (last - out.back() < (every + 1) / 2 && out.size() > 1) out.pop_back();
        out.push_back(last);
    }
    return out;
}

void LineChart::paintEvent(QPaintEvent*) {
    const GameSkin& skin = GameSkin::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = skin.body(12);
    const QFontMetricsF metrics(font);
    p.setFont(font);

    int steps = 0;
    double lo = 0, hi = 0;
    bool any = false;
    for (const Series& s : _series) {
        steps = std::max(steps, static_cast<int>(s.values.size()));
        for (double v : s.values) {
            // The first value seeds both limits, so the initial zeros do not count as data.
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
    }
    if (!any) {
        p.setPen(skin.mutedText);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, _emptyText);
        return;
    }

    // The legend: one swatch and name per series, sharing the width.
    double top = 4;
    if (_series.size() > 1) {
        // Each series gets an equal slot. Three series on a width of 300 have 100 each: the swatch
        // takes 4 to 18, the name 24 to 96, and a longer name is elided.
        const double slot = width() / static_cast<double>(_series.size());
        for (int i = 0; i < _series.size(); ++i) {
            const Series& s = _series[i];
            const double x = i * slot + 4;
            p.setPen(QPen(s.colour, s.emphasised ? 4 : 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(x, top + kLegendHeight / 2), QPointF(x + 14, top + kLegendHeight / 2));
            p.setPen(s.emphasised ? skin.textColor : skin.mutedText);
            const QRectF text(x + 20, top, slot - 28, kLegendHeight);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(s.name, Qt::ElideRight, text.width()));
        }
        top += kLegendHeight + kGap;
    }

    // Roughly one tick per 45 pixels of height, but at least 3 and at most 7: a height of 220 asks
    // for 4.
    const std::vector<double> yTicks = ticks(lo, hi, std::clamp(height() / 45, 3, 7));
    double labelWidth = 0;
    for (double t : yTicks) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(tickText(t)));
    // Only the left and top of this rectangle are used. Half a text height above the plot leaves
    // room for the topmost label, which is centred on its grid line.
    const QRectF plot(labelWidth + kGap + 2, top + metrics.height() / 2, 0, 0);
    const double right = width() - 10.0;
    const double bottom = height() - metrics.height() - 6;
    const QRectF area(plot.left(), plot.top(), std::max(1.0, right - plot.left()),
                      std::max(1.0, bottom - plot.top()));
    const double yLo = yTicks.front(), yHi = yTicks.back();
    // ticks returns at least two different values, so the divisor is not zero. Screen y grows
    // downwards, hence the subtraction from the bottom.
    auto yOf = [&](double v) { return area.bottom() - (v - yLo) / (yHi - yLo) * area.height(); };
    auto xOf = [&](int i) {
        // A single step has no interval to divide the width by, so it sits in the middle.
        return steps <= 1 ? area.center().x() : area.left() + i * area.width() / (steps - 1);
    };

    // The grid with its labels; the zero line stands out.
    QColor grid = skin.borderColor;
    grid.setAlphaF(0.55f);
    for (double t : yTicks) {
        const double y = yOf(t);
        // The exact comparison works because the ticks are whole numbers and pass through zero.
        p.setPen(t == 0 ? QPen(skin.mutedText, 1.2) : QPen(grid, 1, Qt::DashLine));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(skin.mutedText);
        p.drawText(QRectF(0, y - metrics.height() / 2, labelWidth + 2, metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, tickText(t));
    }
    const double labelSlot = metrics.horizontalAdvance(QString::number(_firstStep + steps)) + 10;
    // Labels are centred on their points and the first sits at the left edge, so n slots hold n +
    // 1 labels: a width of 300 with slots of 30 has room for 11.
    for (int label : stepLabels(_firstStep, steps, static_cast<int>(area.width() / labelSlot) + 1)) {
        const double x = xOf(label - _firstStep);
        p.drawText(QRectF(x - labelSlot, bottom + 4, 2 * labelSlot, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(label));
    }

    // The lines, the stressed series last so it lies on top.
    QList<const Series*> order;
    for (const Series& s : _series)
        if (!s.emphasised) order << &s;
    for (const Series& s : _series)
        if (s.emphasised) order << &s;
    for (const Series* s : order) {
        if (s->values.empty()) continue;
        QPainterPath line;
        for (std::size_t i = 0; i < s->values.size(); ++i) {
            const QPointF point(xOf(static_cast<int>(i)), yOf(s->values[i]));
            if (i == 0)
                line.moveTo(point);
            else
                line.lineTo(point);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(s->colour, s->emphasised ? 3 : 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(line);
        // A path with a single point draws no line, so a series of one value gets its dot even
        // when markers are off.
        if (_markers || s->values.size() == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(s->colour);
            for (std::size_t i = 0; i < s->values.size(); ++i)
                p.drawEllipse(QPointF(xOf(static_cast<int>(i)), yOf(s->values[i])), 3.5, 3.5);
        }
    }
}

} // namespace morvane
