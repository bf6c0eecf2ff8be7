#pragma once
// The statistics page ("/statistics"): the player's record over the local games played to the
// end (GameStatistics): games played and won, average and best total and the winning streaks,
// the same per difficulty in a small table, the totals of the last games as a line chart, what
// counts as a win, and "Reset statistics" behind a confirmation.

#include "engine/game_statistics.h"
#include "pages/navigator.h"

class QAbstractButton;
class QScrollArea;

namespace morvane {
class LineChart;
}

namespace dravel {

class TopBar;

class StatisticsPage : public Page {
    Q_OBJECT
public:
    explicit StatisticsPage(QWidget* parent = nullptr);
    void rebuild() override;

    const GameStatistics& statistics() const { return _statistics; }
    QScrollArea* scrollArea() const { return _scroll; }
    morvane::LineChart* chart() const { return _chart; }
    QAbstractButton* resetButton() const { return _reset; }
    // The text shown for a figure: "played", "won", "average", "best", "currentStreak",
    // "bestStreak", and per difficulty "<name>.played", "<name>.won", … ("all.played" for the
    // whole); empty when it is not on the page.
    QString figure(const QString& name) const;

    // "+12.5", "0.0", "-3.3" in the current locale; "—" for none.
    static QString formatAverage(std::optional<double> average);

    // Asks, then forgets the whole record and shows it empty.
    void _askToReset();

private:
    QWidget* _overall();
    QWidget* _byDifficulty();
    QWidget* _recent();

    GameStatistics _statistics;
    TopBar* _bar = nullptr;
    QScrollArea* _scroll = nullptr;
    morvane::LineChart* _chart = nullptr;
    QAbstractButton* _reset = nullptr;
};

} // namespace dravel
