#pragma once
// A small line chart painted in the skin: a few series over the same numbered steps, a y axis
// with round ticks and its zero line stressed, step numbers along the bottom, and a legend of
// colour swatches above when there is more than one series.
//
//   LineChart chart;
//   chart.setSteps(0);                                   // the first value sits at step 0
//   chart.setSeries({{"You", gold, {0, -8, 4, …}, true}, {"Player 2", blue, {…}}});
//
// Painted with QPainter rather than Qt Charts: a chart of a few dozen points needs no scene
// graph, it takes the skin's fonts and colours as every other kit piece does, and the kit keeps
// to Qt Widgets alone.

#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <vector>

namespace morvane {

class LineChart : public QWidget {
    Q_OBJECT
public:
    struct Series {
        QString name;
        QColor colour;
        std::vector<double> values; // one per step, from the first step on
        bool emphasised = false;    // drawn thicker, over the others
        friend bool operator==(const Series&, const Series&) = default;
    };

    explicit LineChart(QWidget* parent = nullptr);

    void setSeries(const QList<Series>& series);
    const QList<Series>& series() const { return _series; }
    // The number of the first step (the x axis counts on from it). Default 1.
    void setFirstStep(int first);
    int firstStep() const { return _firstStep; }
    // Dots on every value (for a few scattered points rather than a running line).
    void setMarkers(bool markers);
    // Shown in place of the chart while no series has a value.
    void setEmptyText(const QString& text);

    // About `count` round tick values covering [lo, hi] (steps of 1, 2 or 5 × 10^n), lowest
    // first; the range is widened to include 0 and to be at least 1 wide.
    static std::vector<double> ticks(double lo, double hi, int count);
    // The step numbers to label on an axis of `steps` steps from `first`: every one while they
    // fit `room`, else every 2nd, 5th, 10th…, always the last.
    static std::vector<int> stepLabels(int first, int steps, int room);

    QSize sizeHint() const override { return {420, 220}; }
    QSize minimumSizeHint() const override { return {200, 140}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<Series> _series;
    QString _emptyText;
    int _firstStep = 1;
    bool _markers = false;
};

} // namespace morvane
