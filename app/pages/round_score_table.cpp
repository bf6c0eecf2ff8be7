/*
 * Paints the score table by hand in one widget, without child widgets or an item model. Cells are
 * addressed by row and column, and cellRect, cellText and cellColor read that pair by the same
 * scheme, so paintEvent just loops over it. The height follows from the number of rounds and the
 * row height, and a change of either calls updateGeometry so that the surroundings measure again.
 * The scrolling wrapper holds one table and moves to its end on the first show.
 */
#include "pages/round_score_table.h"

#include "texts/texts.h"
#include "morvane/skin.h"
#include "pages/ui/widgets.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace dravel {

namespace {

constexpr int kSidePadding = 12;

// Takes 14 % of the table's width within 44 to 76 pixels: 380 gives 53, 240 would give 33 and is
// raised to 44, 600 would give 84 and is cut to 76.
int scoreColumnWidth(int width) { return std::clamp(width * 14 / 100, 44, 76); }

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace

RoundScoreTable::RoundScoreTable(const GameSummary& summary, QWidget* parent)
    : QWidget(parent), _summary(summary) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RoundScoreTable::setSummary(const GameSummary& summary) {
    _summary = summary;
    // The new summary may have more rows, so the size has to be asked for again; update() repaints
    // even when the size stays the same.
    updateGeometry();
    update();
}

QStringList RoundScoreTable::shortPlayerNames() {
    return {S::current().player1(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
}

std::optional<int> RoundScoreTable::highlightedSeat() const {
    if (!_summary.isFinal) return std::nullopt;
    return _summary.winnerIndex();
}

// Five rounds at the normal row height give 32 + 5 * 28 + 40 = 212; fourteen compact rows give 32
// + 14 * 22 + 40 = 380.
int RoundScoreTable::contentHeight() const {
    return kHeaderHeight + static_cast<int>(_summary.rounds.size()) * _rowHeight + kTotalHeight;
}

QSize RoundScoreTable::sizeHint() const { return {380, contentHeight()}; }
QSize RoundScoreTable::minimumSizeHint() const { return {240, contentHeight()}; }

// Rows past the last round share the totals' place, so with no rounds row 1 is the totals row
// right under the header. At width 380 a score column is 53 wide and the first cell 380 - 24 - 212
// = 144, so column 2 starts at 12 + 144 + 53 = 209. Round row 3 at height 28 starts at 32 + 2 * 28
// = 88.
QRectF RoundScoreTable::cellRect(int row, int column) const {
    const int rounds = static_cast<int>(_summary.rounds.size());
    const double scoreWidth = scoreColumnWidth(width());
    const double firstWidth = width() - 2 * kSidePadding - 4 * scoreWidth;
    double top = 0, height = kHeaderHeight;
    if (row > 0 && row <= rounds) {
        top = kHeaderHeight + (row - 1) * _rowHeight;
        height = _rowHeight;
    } else if (row > rounds) {
        top = kHeaderHeight + rounds * _rowHeight;
        height = kTotalHeight;
    }
    const double left = column == 0 ? kSidePadding : kSidePadding + firstWidth + (column - 1) * scoreWidth;
    return {left, top, column == 0 ? firstWidth : scoreWidth, height};
}

// Row must be 0 or more. A seat without a score or total gives an empty text instead of reading
// past the end.
QString RoundScoreTable::cellText(int row, int column) const {
    const int rounds = static_cast<int>(_summary.rounds.size());
    const S s = S::current();
    if (row == 0) return column == 0 ? s.statsRoundHeader() : shortPlayerNames().value(column - 1);
    if (row <= rounds) {
        const RoundResult& result = _summary.rounds[static_cast<std::size_t>(row - 1)];
        if (column == 0) return QStringLiteral("%1. %2").arg(result.round).arg(roundTitleFor(result.round));
        const std::size_t seat = static_cast<std::size_t>(column - 1);
        return seat < result.scores.size() ? formatScore(result.scores[seat]) : QString();
    }
    if (column == 0) return s.statsTotal();
    const std::size_t seat = static_cast<std::size_t>(column - 1);
    return seat < _summary.totals.size() ? formatScore(_summary.totals[seat]) : QString();
}

void RoundScoreTable::setRowHeight(int height) {
    _rowHeight = height;
    updateGeometry();
    update();
}

// Seat 0 sits in column 1, hence column - 1. Round cells keep their sign colour in the winner's
// column too; a missing score takes the colour of 0, which does not show because its text is
// empty.
QColor RoundScoreTable::cellColor(int row, int column) const {
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const int rounds = static_cast<int>(_summary.rounds.size());
    const std::optional<int> winner = highlightedSeat();
    const bool winnerColumn = winner && column - 1 == *winner;
    if (row == 0) return column == 0 ? skin.mutedText : winnerColumn ? skin.accent : skin.mutedText;
    if (row <= rounds) {
        if (column == 0) return skin.mutedText;
        const RoundResult& result = _summary.rounds[static_cast<std::size_t>(row - 1)];
        const std::size_t seat = static_cast<std::size_t>(column - 1);
        return scoreColor(seat < result.scores.size() ? result.scores[seat] : 0);
    }
    return winnerColumn ? skin.accent : skin.textColor;
}

void RoundScoreTable::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const int rounds = static_cast<int>(_summary.rounds.size());
    const std::optional<int> winner = highlightedSeat();

    // The winner's column and total tints.
    if (winner) {
        // Drawn first so that the lines and texts lie on top; the total cell gets both tints, one
        // over the other.
        const QRectF head = cellRect(0, *winner + 1);
        const QRectF total = cellRect(rounds + 1, *winner + 1);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(skin.accent, 0.06));
        p.drawRoundedRect(QRectF(head.left(), head.top() + 2, head.width(), total.bottom() - head.top() - 2), 8, 8);
        p.setBrush(withAlpha(skin.accent, 0.12));
        p.drawRoundedRect(total.adjusted(2, 4, -2, -4), 8, 8);
    }

    // Lines under the header and over the totals.
    p.setPen(QPen(skin.borderColor, 1));
    // The half pixel centres the one-pixel line on a pixel row, which keeps it sharp under
    // antialiasing: 31.5 fills row 31, the last of the header.
    const double headBottom = kHeaderHeight - 0.5;
    p.drawLine(QPointF(kSidePadding, headBottom), QPointF(width() - kSidePadding, headBottom));
    const double totalTop = kHeaderHeight + rounds * _rowHeight + 0.5;
    p.drawLine(QPointF(kSidePadding, totalTop), QPointF(width() - kSidePadding, totalTop));

    const QFont headFont = skin.body(14, 700);
    const QFont roundFont = skin.body(12.5);
    const QFont scoreFont = skin.body(14, 600);
    const QFont totalLabelFont = skin.body(14, 900);
    const QFont totalFont = skin.body(16, 900);
    for (int row = 0; row <= rounds + 1; ++row) {
        for (int column = 0; column <= 4; ++column) {
            const QFont& font = row == 0 ? headFont
                                : row <= rounds ? (column == 0 ? roundFont : scoreFont)
                                                : (column == 0 ? totalLabelFont : totalFont);
            // The first column gives up 6 pixels on the right, so a long title is elided before it
            // reaches the first score.
            const QRectF cell = cellRect(row, column).adjusted(column == 0 ? 0 : 2, 0, column == 0 ? -6 : -2, 0);
            p.setFont(font);
            p.setPen(cellColor(row, column));
            const QString text = QFontMetrics(font).elidedText(cellText(row, column), Qt::ElideRight,
                                                               static_cast<int>(cell.width()));
            p.drawText(cell, (column == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, text);
        }
    }
}

ScrollableRoundTable::ScrollableRoundTable(const GameSummary& summary, QWidget* parent)
    : QScrollArea(parent), _table(new RoundScoreTable(summary)) {
    setWidget(_table);
    setWidgetResizable(true);
    styleScrollArea(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The overlay scrolls it by keys; a focus stop here would show nothing.
    setFocusPolicy(Qt::NoFocus);
}

QSize ScrollableRoundTable::sizeHint() const {
    return {_table->sizeHint().width(), _table->contentHeight() + 2};
}

void ScrollableRoundTable::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Only the first show jumps; a later one leaves the position the user scrolled to.
    if (_jumped) return;
    _jumped = true;
    // After the first frame: the layout has settled and the range is known.
    QTimer::singleShot(0, this, [this] { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); });
}

} // namespace dravel
