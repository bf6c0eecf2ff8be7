#pragma once
// The end of a game, opened by the table controller as "game_over": GameOverView shows the
// trophy, caption, result line, standings, the chart of each seat's running total over the
// rounds and "Main Menu", revealed in stages over 1400 ms; two columns from 720 px up. It
// swallows all pointer input.

#include "clock/animation.h"
#include "dravel/scoring.h"

#include <QtCore/QFuture>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <vector>

namespace morvane {
class AccentButton;
class LineChart;
} // namespace morvane

namespace dravel {

// One standing: place (0 = first), name, total.
struct Standing {
    int place = 0;
    int seat = 0; // 0..3
    QString name;
    int score = 0;
    bool isWinner = false;
};

class GameOverView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kRevealMs = 1400;
    static constexpr int kWideFrom = 720;
    // From this height the wide layout has room for the score chart in its left column, under
    // the result line; below it the chart follows the standings in the scrolling column.
    static constexpr int kChartBesideFrom = 600;

    // `onMainMenu` is awaited by the "Main Menu" button.
    GameOverView(const GameSummary& summary, const QStringList& seatNames,
                 std::function<QFuture<void>()> onMainMenu, QWidget* parent = nullptr);

    // Seats by total, highest first; equal totals keep seat order.
    static QList<Standing> standings(const GameSummary& summary, const QStringList& names);
    // "You win!", "<name> wins!" or "It's a tie!".
    static QString resultLine(const GameSummary& summary, const QStringList& names);
    // The names shown: "You", "Player 1".. unless the table gave four of its own.
    static QStringList playerNames(const QStringList& seatNames);
    // Progress of an element with stage window (a, b) at clock value t, ease-out cubic.
    static double stage(double t, double a, double b);
    // The elastic-out curve of the trophy.
    static double elasticOut(double t);
    // Per seat its total before the first round (0) and after each finished round: the lines of
    // the score chart.
    static std::array<std::vector<double>, 4> runningTotals(const GameSummary& summary);

    bool wide() const { return _wide; }
    bool chartBeside() const { return _chartBeside; }
    double clockValue() const { return _clock.value(); }
    morvane::AccentButton* menuButton() const { return _menu; }
    morvane::LineChart* chart() const { return _chart; }
    QString resultText() const { return _resultText; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _build();
    void _applyStages();

    GameSummary _summary;
    QStringList _names;
    std::function<QFuture<void>()> _onMainMenu;
    QString _resultText;
    bool _wide = false;
    bool _chartBeside = false;
    bool _started = false;
    morvane::ClockAnimation _clock;
    QWidget* _content = nullptr;
    morvane::AccentButton* _menu = nullptr;
    morvane::LineChart* _chart = nullptr;
    struct Staged {
        QWidget* widget;
        double from, to;
    };
    QList<Staged> _staged;
    QWidget* _trophy = nullptr;
};

class GameOverOverlay : public GameOverView {
    Q_OBJECT
public:
    using GameOverView::GameOverView;
};

} // namespace dravel
