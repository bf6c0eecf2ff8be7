#pragma once
// The round-by-round score table of the round statistics and the game-over standings:
// a header row (short seat names), one row per finished round, and the totals.
//
// Numbers: "+16" for 1 and more, "0", "-8"; round cells red, muted or green by sign. The winner's
// column is tinted gold, and its head and total are gold, only in a final summary with a single
// leader.

#include "dravel/scoring.h"

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

namespace dravel {

class RoundScoreTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 32;
    static constexpr int kRowHeight = 28;
    static constexpr int kTotalHeight = 40;
    static constexpr int kCompactRowHeight = 22; // the game-over standings, which show all 14

    explicit RoundScoreTable(const GameSummary& summary, QWidget* parent = nullptr);
    void setSummary(const GameSummary& summary);
    const GameSummary& summary() const { return _summary; }
    void setRowHeight(int height);
    int rowHeight() const { return _rowHeight; }

    // The highlighted column (seat index), only for a final summary with a single leader.
    std::optional<int> highlightedSeat() const;
    // Column heads: "You", "1", "2", "3".
    static QStringList shortPlayerNames();

    // What a cell shows, for tests: row 0 is the header, 1..n the rounds, n+1 the totals;
    // column 0 the first cell, 1..4 the seats.
    QString cellText(int row, int column) const;
    QColor cellColor(int row, int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return contentHeight(); }
    int contentHeight() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF cellRect(int row, int column) const;
    GameSummary _summary;
    int _rowHeight = kRowHeight;
};

// The table in a vertical scroll view that jumps to its end after the first frame, so the
// latest rounds are in view.
class ScrollableRoundTable : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollableRoundTable(const GameSummary& summary, QWidget* parent = nullptr);
    RoundScoreTable* table() const { return _table; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, 96}; }

protected:
    void showEvent(QShowEvent*) override;

private:
    RoundScoreTable* _table;
    bool _jumped = false;
};

} // namespace dravel
