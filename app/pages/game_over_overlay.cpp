/*
 * Shows the result of a finished four-seat game and reveals it in stages. The constructor only
 * works out names and the result line; the widgets are made at the first show, because the layout
 * depends on the size. One clock then drives the reveal: its ticks run _applyStages, which turns
 * the clock value into a trophy scale and a progress per staged widget. A resize across a layout
 * threshold rebuilds the widget tree under _content while the clock keeps its value. _staged,
 * _trophy, _menu and _chart point into that tree, so they are valid only until the next _build.
 */
#include "pages/game_over_overlay.h"

#include "texts/texts.h"
#include "morvane/buttons.h"
#include "morvane/elided_label.h"
#include "morvane/hinted_scroll_view.h"
#include "morvane/line_chart.h"
#include "morvane/modal_keys.h"
#include "morvane/panels.h"
#include "morvane/reveal.h"
#include "morvane/skin.h"
#include "pages/round_score_table.h"
#include "pages/ui/widgets.h"

#include <QtCore/QtMath>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace dravel {

namespace {

// The game-over trophy: a 96 px dark disc, 2 px gold rim, a gold glow and a cup; scaled by the
// reveal.
class Trophy : public QWidget {
public:
    // The glow has a radius of 74, so at scale 1 it leaves one pixel free on each side of the 150
    // px square.
    Trophy() { setFixedSize(150, 150); }
    void setScale(double scale) {
        _scale = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The scale is 0 until the trophy's part of the reveal begins, so there is nothing to draw
        // yet.
        if (_scale <= 0.001) return;
        const morvane::GameSkin& skin = morvane::GameSkin::of(this);
        const QColor gold = skin.accent;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        // From here on the origin is the middle of the disc and lengths are multiplied by the
        // scale, so the shapes below use coordinates relative to the centre.
        p.translate(c);
        p.scale(_scale, _scale);
        QRadialGradient glow(QPointF(0, 0), 74);
        QColor halo = gold;
        halo.setAlpha(90);
        // The first stop lies at 0.55 × 74 ≈ 41 px, under the disc of radius 47 drawn later. Only
        // the fading outer part of the glow shows around the rim.
        glow.setColorAt(0.55, halo);
        halo.setAlpha(0);
        glow.setColorAt(1.0, halo);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(0, 0), 74, 74);
        p.setPen(QPen(gold, 2));
        p.setBrush(skin.emblemFill);
        p.drawEllipse(QPointF(0, 0), 47, 47);
        // The cup.
        QLinearGradient cup(QPointF(0, -24), QPointF(0, 26));
        cup.setColorAt(0, QColor(0xFFFFE08A));
        cup.setColorAt(0.5, gold);
        cup.setColorAt(1, skin.accentDeep);
        p.setPen(QPen(gold, 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This one runs from the top through the left to the bottom, the left handle; the next
        // runs from the bottom through the right, mirroring it.
        p.drawArc(QRectF(-27, -20, 16, 18), 90 * 16, 180 * 16);
        p.drawArc(QRectF(11, -20, 16, 18), -90 * 16, 180 * 16);
        p.setPen(Qt::NoPen);
        // Bowl, stem and both base plates share one gradient, which spans y -24 to 26 and so
        // covers them from -22 to 25. The shading runs on from piece to piece instead of starting
        // anew in each.
        p.setBrush(cup);
        QPainterPath bowl;
        bowl.moveTo(-19, -22);
        bowl.lineTo(19, -22);
        bowl.cubicTo(19, 0, 10, 8, 0, 8);
        bowl.cubicTo(-10, 8, -19, 0, -19, -22);
        p.drawPath(bowl);
        p.drawRect(QRectF(-3.5, 7, 7, 9));
        p.drawRoundedRect(QRectF(-13, 15, 26, 6), 2, 2);
        p.drawRoundedRect(QRectF(-16, 20, 32, 5), 2, 2);
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawRoundedRect(QRectF(-13, -19, 5, 16), 2.5, 2.5);
    }

private:
    double _scale = 0;
};

// The place disc of a standing: the place colour at 18 % with a 1.5 rim of the full colour.
class PlaceDisc : public QWidget {
public:
    PlaceDisc(int place, const QFont& font) : _place(place) {
        setFixedSize(26, 26);
        setFont(font);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& places = morvane::GameSkin::of(this).placeColors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour index is clamped to 0..3, but the number drawn below is the unclamped place
        // plus one.
        const QColor colour = places[static_cast<std::size_t>(std::clamp(_place, 0, 3))];
        QColor fill = colour;
        fill.setAlphaF(0.18f);
        p.setPen(QPen(colour, 1.5));
        p.setBrush(fill);
        // The 1.5 px pen is centred on the outline, so an inset of half its width keeps the whole
        // rim inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        p.setPen(colour);
        p.drawText(rect(), Qt::AlignCenter, QString::number(_place + 1));
    }

private:
    int _place;
};

// A column that is at most `maxWidth` wide, centred.
QWidget* capped(QWidget* child, int maxWidth) {
    // The child's stretch of 100 against 1 on each side gives it nearly the full width until it
    // reaches its maximum; the two side stretches then share the rest. With 1000 px and a cap of
    // 460, that leaves 270 px on each side. The cap is set on the child itself and replaces its
    // earlier maximum width.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    child->setMaximumWidth(maxWidth);
    row->addWidget(child, 100);
    row->addStretch(1);
    return box;
}

// The seats' line colours: the player in the skin's gold, the others in hues apart from it and
// from one another.
std::array<QColor, 4> seatColours(const morvane::GameSkin& skin) {
    // The order is by seat, not by place, so a seat's line colour doesn't depend on who won.
    return {skin.accent, QColor(0xFF6FB7FF), QColor(0xFFE58AD6), QColor(0xFF7FD8C8)};
}

} // namespace


GameOverView::GameOverView(const GameSummary& summary, const QStringList& seatNames,
                           std::function<QFuture<void>()> onMainMenu, QWidget* parent)
    : QWidget(parent), _summary(summary), _names(playerNames(seatNames)),
      _onMainMenu(std::move(onMainMenu)) {
    setObjectName(QStringLiteral("game_over"));
    setAttribute(Qt::WA_NoMousePropagation);
    // Needs _names, which the initialiser list has already filled with either the table's names or
    // the default ones.
    _resultText = resultLine(_summary, _names);
    setFocusPolicy(Qt::StrongFocus);
    _clock.onTick([this] { _applyStages(); });
    // Once revealed, Main Menu takes the focus (and its ring) for a player on the keyboard.
    _clock.onFinished([this] {
        // Focus moves only if the view itself still holds it, so a control the player has reached
        // in the meantime doesn't lose it. _menu is read when the clock ends, so a rebuild during
        // the reveal still leads to the current button.
        if (hasFocus()) morvane::focusOpenedLayer(this, _menu);
    });
}

void GameOverView::keyPressEvent(QKeyEvent* e) {
    // The view's one way out: Return, Space and Escape all lead to the main menu.
    morvane::handleModalKey(this, e, _menu, [this] { morvane::pressButton(_menu); });
}

bool GameOverView::focusNextPrevChild(bool next) { return morvane::focusNextWithin(this, next); }

QStringList GameOverView::playerNames(const QStringList& seatNames) {
    // The names are taken only as a full set of four; a list of any other length is replaced as a
    // whole, not filled up. A list returned from here passes through unchanged, so resultLine and
    // standings can call this again on names already resolved.
    if (seatNames.size() == 4) return seatNames;
    const S s = S::current();
    return {s.player1(), s.player2(), s.player3(), s.player4()};
}

QString GameOverView::resultLine(const GameSummary& summary, const QStringList& names) {
    const S s = S::current();
    // An empty winner means a tie. Seat 0 is the player at this screen and gets the "you" wording;
    // the other seats are named.
    const std::optional<int> winner = summary.winnerIndex();
    if (!winner) return s.gameOverTie();
    if (*winner == 0) return s.gameOverYouWin();
    return s.gameOverWinner(playerNames(names).value(*winner));
}

// Totals of 40, 55, 55, 10 give the seats in the order 1, 2, 0, 3 with places 0 to 3, so equal
// totals still get different places. A seat without a total counts as 0.
QList<Standing> GameOverView::standings(const GameSummary& summary, const QStringList& names) {
    const QStringList shown = playerNames(names);
    QList<Standing> rows;
    for (int seat = 0; seat < 4; ++seat) {
        const int total = seat < static_cast<int>(summary.totals.size()) ? summary.totals[static_cast<std::size_t>(seat)] : 0;
        rows.append({0, seat, shown.value(seat), total, false});
    }
    // The sort must be stable: std::sort could swap seats with equal totals.
    std::stable_sort(rows.begin(), rows.end(), [](const Standing& a, const Standing& b) { return a.score > b.score; });
    const std::optional<int> winner = summary.winnerIndex();
    for (int i = 0; i < rows.size(); ++i) {
        rows[i].place = i;
        // The winner comes from the summary, not from place 0, so in a tie no row is marked
        // although one still stands first.
        rows[i].isWinner = winner && *winner == rows[i].seat;
    }
    return rows;
}

// Each line starts with 0 before the first round, so n rounds give n + 1 points: scores of 20,
// -10, 30 become 0, 20, 10, 40. A round without a score for a seat repeats its last total, which
// keeps the four lines equally long.
std::array<std::vector<double>, 4> GameOverView::runningTotals(const GameSummary& summary) {
    std::array<std::vector<double>, 4> lines;
    for (std::size_t seat = 0; seat < lines.size(); ++seat) {
        double total = 0;
        lines[seat].push_back(total);
        for (const RoundResult& round : summary.rounds) {
            if (seat < round.scores.size()) total += round.scores[seat];
            lines[seat].push_back(total);
        }
    }
    return lines;
}

// The curve starts at 0, swings past 1 and settles there. At t = 0.2 the power is 0.25 and the
// sine is 1, which gives 1.25. The formula would end slightly above 1 at t = 1, so both ends are
// returned as exact values.
double GameOverView::elasticOut(double t) {
    constexpr double period = 0.4;
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const double s = period / 4.0;
    return std::pow(2.0, -10.0 * t) * std::sin((t - s) * (2.0 * M_PI) / period) + 1.0;
}

// Maps the window to 0..1 before easing and holds the ends outside it: with a window of 0.35 to
// 0.60, a clock value of 0.475 enters the curve as 0.5. b must be greater than a, or the division
// fails.
double GameOverView::stage(double t, double a, double b) {
    return morvane::curves::easeOutCubic.transform(std::clamp((t - a) / (b - a), 0.0, 1.0));
}

void GameOverView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The layout flags are set before _build because it reads them to choose the columns and the
    // chart's position.
    if (!_content) {
        _wide = width() >= kWideFrom;
        _chartBeside = _wide && height() >= kChartBesideFrom;
        _build();
    }
    // This comes before the early return, so the view asks for the keyboard again each time it is
    // shown, even when the reveal has already run.
    setFocus(Qt::OtherFocusReason);
    if (_started) return;
    // The clock runs once per appearance.
    _started = true;
    _clock.setValue(0);
    _clock.animateTo(1, kRevealMs);
    _applyStages();
}

void GameOverView::resizeEvent(QResizeEvent*) {
    const bool wide = width() >= kWideFrom;
    const bool chartBeside = wide && height() >= kChartBesideFrom;
    // Within the same layout only the geometry changes, so the widgets and their state survive.
    // Going from 700 to 900 px in width crosses kWideFrom and takes the rebuild below.
    if (_content && wide == _wide && chartBeside == _chartBeside) {
        _content->setGeometry(rect());
        return;
    }
    _wide = wide;
    _chartBeside = chartBeside;
    // Before the first show there is neither content nor visibility, so only the flags are updated
    // and showEvent does the building.
    if (isVisible() || _content) _build();
}

void GameOverView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The backdrop: a radial gradient centred a little above the middle, radius 1.1 of the
    // shorter side.
    const QPointF centre(width() / 2.0, height() / 2.0 - 0.3 * height() / 2.0);
    QRadialGradient gradient(centre, 1.1 * std::min(width(), height()));
    const auto& curtain = morvane::GameSkin::of(this).curtain;
    gradient.setColorAt(0, curtain[0]);
    gradient.setColorAt(1, curtain[1]);
    p.fillRect(rect(), gradient);
}

void GameOverView::_build() {
    // Deleting the old content also deletes its descendants, among them the widgets listed in
    // _staged. The list has to be emptied with it, or the next tick would write to freed widgets.
    // On the first build _content is null and the delete does nothing.
    delete _content;
    _staged.clear();
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const S s = S::current();
    _content = new QWidget(this);
    _content->setGeometry(rect());

    auto* trophy = new Trophy;
    _trophy = trophy;
    auto* caption = makeLabel(s.gameOverTitle().toUpper(), skin.body(14, 700, 3), skin.mutedText, Qt::AlignCenter);
    auto* result = makeLabel(_resultText, skin.display(34, 900), skin.accent, Qt::AlignCenter);
    result->setObjectName(QStringLiteral("result"));

    // The standings: one row per seat, a divider, then the whole score table.
    auto* standingsBox = new QWidget;
    auto* standingsColumn = new QVBoxLayout(standingsBox);
    standingsColumn->setContentsMargins(8, 10, 8, 8);
    standingsColumn->setSpacing(2);
    // This call has to stay above the local variable `standings` further down, which hides the
    // member function from its declaration on.
    for (const Standing& standing : standings(_summary, _names)) {
        auto* row = new QWidget;
        // The object name carries the place, not the seat: standing0 is the top row.
        row->setObjectName(QStringLiteral("standing%1").arg(standing.place));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 3, 14, 3);
        line->setSpacing(12);
        line->addWidget(new PlaceDisc(standing.place, skin.body(13, 800)));
        const QColor colour = standing.isWinner ? skin.accent : skin.textColor;
        auto* name = new morvane::ElidedLabel(standing.name, skin.body(standing.isWinner ? 18 : 16, standing.isWinner ? 800 : 500), colour);
        name->setObjectName(QStringLiteral("name"));
        line->addWidget(name, 1);
        auto* score = makeLabel(formatScore(standing.score), skin.body(standing.isWinner ? 20 : 17, standing.isWinner ? 900 : 700),
                                colour, Qt::AlignRight | Qt::AlignVCenter, false);
        score->setObjectName(QStringLiteral("score"));
        line->addWidget(score);
        standingsColumn->addWidget(row);
    }
    standingsColumn->addSpacing(6);
    standingsColumn->addWidget(new morvane::PanelDivider);
    standingsColumn->addSpacing(6);
    // All fourteen rounds under the standings fit a default window (1280 × 800, and its 150 %
    // scaled equivalent) without scrolling.
    auto* table = new RoundScoreTable(_summary);
    table->setRowHeight(RoundScoreTable::kCompactRowHeight);
    standingsColumn->addWidget(table);
    auto* standings = new morvane::AppPanel(standingsBox);

    // The score chart: each seat's running total, round by round, the player's line on top.
    auto* chartBox = new QWidget;
    auto* chartColumn = new QVBoxLayout(chartBox);
    chartColumn->setContentsMargins(14, 10, 14, 10);
    chartColumn->setSpacing(4);
    chartColumn->addWidget(makeLabel(s.gameOverChart(), skin.body(13, 700), skin.mutedText, Qt::AlignLeft | Qt::AlignVCenter, false));
    _chart = new morvane::LineChart;
    _chart->setObjectName(QStringLiteral("scoreChart"));
    // Matches runningTotals, whose first point is the 0 before round one.
    _chart->setFirstStep(0);
    _chart->setMinimumHeight(150);
    _chart->setMaximumHeight(240);
    _chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    {
        const std::array<std::vector<double>, 4> lines = runningTotals(_summary);
        const std::array<QColor, 4> colours = seatColours(skin);
        QList<morvane::LineChart::Series> series;
        for (std::size_t seat = 0; seat < lines.size(); ++seat)
            series.append({_names.value(static_cast<int>(seat)), colours[seat], lines[seat], seat == 0});
        _chart->setSeries(series);
    }
    chartColumn->addWidget(_chart, 1);
    auto* chartPanel = new morvane::AppPanel(chartBox);
    chartPanel->setObjectName(QStringLiteral("scoreChartPanel"));

    // Without a callback the button gets a future that is already finished, so there is nothing
    // for it to wait on.
    _menu = new morvane::AccentButton(s.gameOverMenu(), [this] { return _onMainMenu ? _onMainMenu() : QtFuture::makeReadyFuture(); });
    _menu->setObjectName(QStringLiteral("mainMenu"));

    auto* trophyReveal = new QWidget;
    auto* trophyRow = new QHBoxLayout(trophyReveal);
    trophyRow->setContentsMargins(0, 0, 0, 0);
    trophyRow->addWidget(trophy, 0, Qt::AlignHCenter);

    auto* captionReveal = new morvane::Reveal(caption);
    auto* resultReveal = new morvane::Reveal(result);
    auto* standingsReveal = new morvane::Reveal(standings);
    // The windows are fractions of kRevealMs and overlap on purpose: at 1400 ms the caption runs
    // from 490 to 840 ms, the result from 630 to 980 and the standings from 840 to 1190. Only
    // Reveal widgets may go in this list, because _applyStages casts its entries without a check.
    _staged = {{captionReveal, 0.35, 0.60}, {resultReveal, 0.45, 0.70}, {standingsReveal, 0.60, 0.85}};

    if (_wide) {
        auto* row = new QHBoxLayout(_content);
        row->setContentsMargins(32, 12, 32, 12);
        row->setSpacing(24);
        auto* left = new QWidget;
        auto* leftColumn = new QVBoxLayout(left);
        leftColumn->setSpacing(8);
        leftColumn->addStretch(1);
        leftColumn->addWidget(trophyReveal);
        leftColumn->addWidget(captionReveal);
        leftColumn->addWidget(resultReveal);
        auto* chartReveal = new morvane::Reveal(capped(chartPanel, 460));
        _staged.append({chartReveal, 0.65, 0.90});
        // The chart goes either here or into the right column under the opposite condition below.
        // The two tests must stay exact opposites, or chartReveal ends up in no layout or is added
        // to both.
        if (_chartBeside) {
            leftColumn->addSpacing(12);
            // The stretch of 3 against 1 above and 1 below gives the chart most of the spare
            // height, up to the chart's own maximum of 240 px.
            leftColumn->addWidget(chartReveal, 3);
            leftColumn->addSpacing(16);
        } else {
            leftColumn->addSpacing(24);
        }
        auto* menuReveal = new morvane::Reveal(capped(_menu, 360));
        _staged.append({menuReveal, 0.80, 1.00});
        leftColumn->addWidget(menuReveal);
        leftColumn->addStretch(1);
        row->addWidget(left, 5);
        auto* right = new QWidget;
        auto* rightColumn = new QVBoxLayout(right);
        rightColumn->setContentsMargins(0, 0, 0, 0);
        rightColumn->setSpacing(12);
        rightColumn->addWidget(standingsReveal);
        if (!_chartBeside) {
            chartPanel->setMinimumHeight(200);
            rightColumn->addWidget(chartReveal);
        }
        // Only the right column scrolls; trophy, result and menu button stay in place beside it.
        auto* scroll = new morvane::HintedScrollView(capped(right, 460), QMargins(0, 4, 0, 4));
        styleScrollArea(scroll);
        row->addWidget(scroll, 6);
    } else {
        auto* column = new QVBoxLayout(_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* inner = new QWidget;
        auto* innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(16, 8, 16, 8);
        innerColumn->setSpacing(6);
        innerColumn->addWidget(trophyReveal);
        innerColumn->addWidget(captionReveal);
        innerColumn->addWidget(resultReveal);
        innerColumn->addSpacing(10);
        innerColumn->addWidget(capped(standingsReveal, 460));
        chartPanel->setMinimumHeight(200);
        auto* chartReveal = new morvane::Reveal(capped(chartPanel, 460));
        _staged.append({chartReveal, 0.65, 0.90});
        innerColumn->addWidget(chartReveal);
        auto* scroll = new morvane::HintedScrollView(inner);
        styleScrollArea(scroll);
        // The scroll view takes the spare height and the button bar sits below it, outside the
        // scrolled content, so Main Menu stays in view however long the table is.
        column->addWidget(scroll, 1);
        // The bottom bar: fades from transparent to near-black behind the button.
        class BottomBar : public QWidget {
        protected:
            void paintEvent(QPaintEvent*) override {
                QColor edge = morvane::GameSkin::of(this).curtain[1];
                QPainter p(this);
                QLinearGradient g(0, 0, 0, height());
                // The transparent end uses the same colour with alpha 0, so only the opacity
                // changes along the fade. From 45 % of the height downwards it holds at 0xF2,
                // about 95 % opaque.
                edge.setAlpha(0);
                g.setColorAt(0, edge);
                edge.setAlpha(0xF2);
                g.setColorAt(0.45, edge);
                g.setColorAt(1, edge);
                p.fillRect(rect(), g);
            }
        };
        auto* bar = new BottomBar;
        auto* barRow = new QVBoxLayout(bar);
        barRow->setContentsMargins(16, 18, 16, 12);
        barRow->addWidget(capped(_menu, 460));
        auto* barReveal = new morvane::Reveal(bar);
        _staged.append({barReveal, 0.80, 1.00});
        column->addWidget(barReveal);
    }
    _content->show();
    // Brings the new widgets to the current clock value. After a rebuild once the reveal is over
    // no further tick comes, and the new trophy would stay at scale 0, unseen.
    _applyStages();
}

void GameOverView::_applyStages() {
    const double t = _clock.value();
    if (_trophy)
        static_cast<Trophy*>(_trophy)->setScale(std::clamp(elasticOut(std::clamp((t - 0.10) / 0.45, 0.0, 1.0)), 0.0, 1.2));
    for (const Staged& staged : _staged) static_cast<morvane::Reveal*>(staged.widget)->setProgress(stage(t, staged.from, staged.to));
}

} // namespace dravel
