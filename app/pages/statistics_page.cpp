/*
 * Builds the statistics page from the stored record. The constructor and a confirmed reset both go
 * through rebuild(), which loads the record into _statistics and then has _overall(),
 * _byDifficulty() and _recent() turn that one copy into panels, so the three agree with each
 * other. The figures share a few formatting helpers that use the current locale, and their labels
 * carry object names by which figure() finds them again. Texts and skin are fetched anew during
 * each build, so the page must be rebuilt to show a change in either.
 */
#include "pages/statistics_page.h"

#include "engine/settings_enums.h"
#include "morvane/dialogs.h"
#include "morvane/label_and_value.h"
#include "morvane/line_chart.h"
#include "morvane/panels.h"
#include "pages/pages_log.h"
#include "pages/ui/widgets.h"
#include "table/background.h"
#include "texts/texts.h"

#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace dravel {

namespace {

constexpr int kStatisticsColumnWidth = 720;
// Stands for a figure that does not exist, as opposed to one that is zero.
const QString kNone = QStringLiteral("—");

// The object name is the key that figure() looks up, so within one build each value label needs
// its own.
void named(const QString& name, QLabel* label) { label->setObjectName(name); }

// A figure of the overall panel: its name on the left, the value on the right (stacked when the
// window is too narrow for both).
QWidget* figureRow(const QString& label, const QString& value, const QString& name,
                   const morvane::GameSkin& skin) {
    auto* row = new QWidget;
    auto* layout = new morvane::LabelAndValueLayout(row);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->setCrossAxisAlignment(morvane::CrossAxisAlignment::center);
    auto* valueLabel = new morvane::TextLabel(value, skin.body(17, 800), skin.textColor,
                                              Qt::AlignRight | Qt::AlignVCenter);
    named(name, valueLabel);
    layout->setWidgets(new morvane::TextLabel(label, skin.body(16, 500), skin.textColor), valueLabel);
    // The row grows taller when label and value are stacked, so its height has to follow from its
    // width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    return row;
}

// The share of wins is rounded to whole percent, halves upwards: 2 won of 3 gives "2 (67 %)", 1 of
// 8 (12.5) gives "1 (13 %)". With nothing played there is no share, and the early return also
// avoids dividing by zero.
QString wonText(const DifficultyRecord& r) {
    if (r.played == 0) return QStringLiteral("0");
    const qlonglong percent = std::llround(100.0 * r.won / r.played);
    return QStringLiteral("%1 (%2 %)").arg(QLocale().toString(r.won), QLocale().toString(percent));
}

QString bestText(const DifficultyRecord& r) { return r.best ? formatScore(*r.best) : kNone; }

} // namespace

// During construction the virtual call resolves to this class's rebuild(); an override in a
// subclass would not run here.
StatisticsPage::StatisticsPage(QWidget* parent) : Page(parent) { rebuild(); }

QString StatisticsPage::formatAverage(std::optional<double> average) {
    if (!average) return kNone;
    // Rounded first, so a small negative average does not read "-0.0".
    const double rounded = std::round(*average * 10) / 10;
    // Only the magnitude is formatted, because the sign is put in front by hand: -3.26 is rounded
    // to -3.3 and becomes "-" and "3.3". -0.04 is rounded to minus zero, which is neither above
    // nor below 0, and so stays "0.0" without a sign.
    const QString text = QLocale().toString(std::abs(rounded), 'f', 1);
    if (rounded > 0) return QStringLiteral("+") + text;
    if (rounded < 0) return QStringLiteral("-") + text;
    return text;
}

// Searches the whole tree below the page, since the labels sit deep inside the panels. An unknown
// name gives an empty string, not the dash, so a missing label can be told from a figure without a
// value.
QString StatisticsPage::figure(const QString& name) const {
    // The latest build's label: one a rebuild replaced may not be deleted yet.
    const QList<QLabel*> labels = findChildren<QLabel*>(name);
    return labels.isEmpty() ? QString() : labels.last()->text();
}

void StatisticsPage::rebuild() {
    _statistics = GameStatistics::load();
    // Read before _scroll is pointed at the new area further down, so that a rebuild keeps the
    // reader's place. The first build has no area yet and starts at 0.
    const int scroll = _scroll ? _scroll->verticalScrollBar()->value() : 0;
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const S s = S::current();

    QVBoxLayout* outer = freshPageColumn(this);
    _bar = new TopBar(s.statisticsTitle(), [this] { handleBack(); });
    outer->addWidget(_bar);

    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 4, 0, 24);
    column->setSpacing(0);
    // The notice is placed above the panels and does not replace them; an empty record still gets
    // its tables and chart.
    if (_statistics.empty()) {
        auto* empty = makeLabel(s.statisticsEmpty(), skin.body(16), skin.textColor, Qt::AlignCenter);
        empty->setObjectName(QStringLiteral("empty"));
        column->addWidget(new morvane::AppPanel(empty, {20, 18, 20, 18}, {16, 16, 16, 4}));
    }
    column->addWidget(new morvane::PanelSection(s.statisticsOverall(), _overall()));
    column->addWidget(new morvane::PanelSection(s.statisticsByDifficulty(), _byDifficulty()));
    column->addWidget(new morvane::PanelSection(s.statisticsRecent(), _recent()));
    auto* note = makeLabel(s.statisticsNote(), skin.body(14), skin.mutedText);
    note->setContentsMargins(24, 0, 24, 8);
    column->addWidget(note);
    auto* reset = new morvane::SettingsLinkRow(s.statisticsReset(), morvane::Glyph::restore,
                                               [this] { _askToReset(); }, true);
    reset->setObjectName(QStringLiteral("resetStatistics"));
    // Decided anew in each build, so the row is disabled as soon as a rebuild loads an empty
    // record.
    reset->setEnabled(!_statistics.empty());
    _reset = reset;
    column->addWidget(new morvane::AppPanel(reset, QMargins(0, 4, 0, 4), QMargins(16, 12, 16, 12)));
    column->addStretch(1);

    QWidget* centred = centredColumn(list, kStatisticsColumnWidth);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("statisticsList"));
    _scroll->setWidget(centred);
    _scroll->setWidgetResizable(true);
    styleScrollArea(_scroll);
    outer->addWidget(new FeltBackground(_scroll), 1);
    _scroll->verticalScrollBar()->setValue(scroll);
}

QWidget* StatisticsPage::_overall() {
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const S s = S::current();
    const DifficultyRecord all = _statistics.overall();
    // The rows have no parent yet; adding them to the layout of box below makes box their owner.
    const QList<QWidget*> rows{
        figureRow(s.statisticsPlayed(), QLocale().toString(all.played), QStringLiteral("played"), skin),
        figureRow(s.statisticsWon(), wonText(all), QStringLiteral("won"), skin),
        figureRow(s.statisticsAverage(), formatAverage(all.average()), QStringLiteral("average"), skin),
        figureRow(s.statisticsBest(), bestText(all), QStringLiteral("best"), skin),
        figureRow(s.statisticsCurrentStreak(), QLocale().toString(_statistics.currentStreak),
                  QStringLiteral("currentStreak"), skin),
        figureRow(s.statisticsBestStreak(), QLocale().toString(_statistics.bestStreak),
                  QStringLiteral("bestStreak"), skin),
    };
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        // Dividers stand between rows only: six rows get five.
        if (i > 0) layout->addWidget(new morvane::PanelDivider);
        layout->addWidget(rows[i]);
    }
    return box;
}

QWidget* StatisticsPage::_byDifficulty() {
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const S s = S::current();
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(18, 10, 18, 10);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(8);
    // The name column takes all the spare width, which keeps the figures together at the right
    // edge.
    grid->setColumnStretch(0, 1);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const QStringList heads{s.statisticsDifficulty(), s.statisticsPlayedShort(), s.statisticsWonShort(),
                            s.statisticsAverageShort(), s.statisticsBestShort()};
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(makeLabel(heads[c], skin.body(13, 700), skin.mutedText,
                                  c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : right, false),
                        0, c);
    // Row 0 holds the headings. addRow captures this counter by reference and moves it on, so the
    // divider and the total land below however many difficulties there are.
    int row = 1;
    auto addRow = [&](const QString& key, const QString& name, const DifficultyRecord& r, bool total) {
        const QFont font = skin.body(15, total ? 800 : 500);
        // The condition covers both parts, since || binds tighter than ?:. A difficulty without
        // games is muted, but the total keeps the normal colour even at zero.
        const QColor colour = r.played > 0 || total ? skin.textColor : skin.mutedText;
        grid->addWidget(makeLabel(name, font, colour, Qt::AlignLeft | Qt::AlignVCenter, false), row, 0);
        // Cells and names are paired by index and follow the order of the headings, so a new
        // column has to be added to all three lists. The total's second cell, for example, is
        // named "all.won".
        const QStringList cells{QLocale().toString(r.played), wonText(r), formatAverage(r.average()), bestText(r)};
        const QStringList names{QStringLiteral("played"), QStringLiteral("won"), QStringLiteral("average"),
                                QStringLiteral("best")};
        for (int c = 0; c < cells.size(); ++c) {
            QLabel* cell = makeLabel(cells[c], font, colour, right, false);
            named(key + QLatin1Char('.') + names[c], cell);
            grid->addWidget(cell, row, c + 1);
        }
        ++row;
    };
    for (int i = 0; i < kDifficultyCount; ++i) {
        // Relies on the enum's values running from 0 to kDifficultyCount - 1 without gaps.
        const auto d = static_cast<AiDifficulty>(i);
        addRow(enumName(d), difficultyLabel(d), _statistics.of(d), false);
    }
    grid->addWidget(new morvane::PanelDivider, row++, 0, 1, static_cast<int>(heads.size()));
    addRow(QStringLiteral("all"), s.statisticsAll(), _statistics.overall(), true);
    return box;
}

QWidget* StatisticsPage::_recent() {
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const S s = S::current();
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->setSpacing(8);
    layout->addWidget(makeLabel(s.statisticsRecentDesc(static_cast<int>(GameStatistics::kRecentGames)),
                                skin.body(14), skin.mutedText));
    _chart = new morvane::LineChart;
    _chart->setObjectName(QStringLiteral("recentChart"));
    _chart->setMinimumHeight(180);
    _chart->setMarkers(true);
    _chart->setEmptyText(s.statisticsEmpty());
    std::vector<double> totals;
    // The order is kept as stored; the numbering below needs the newest game to stand last.
    for (const RecentGame& g : _statistics.recent) totals.push_back(g.total);
    // Numbered as the games were: the last one is the player's game number `played`.
    const int played = _statistics.overall().played;
    // With 37 games played and 10 totals kept, the first point is number 28 and the last 37. The
    // lower bound of 1 keeps the numbering from starting at zero or below.
    _chart->setFirstStep(std::max(1, played - static_cast<int>(totals.size()) + 1));
    _chart->setSeries({{s.statsTotal(), skin.accent, totals, true}});
    layout->addWidget(_chart);
    return box;
}

void StatisticsPage::_askToReset() {
    const S s = S::current();
    // The answer comes after this method has returned, and the page may have been destroyed by
    // then; the QPointer is null in that case.
    QPointer<StatisticsPage> self(this);
    morvane::showAppConfirm(this, s.statisticsResetTitle(), s.statisticsResetMessage(), s.statisticsResetConfirm())
        .then(this, [self](bool confirmed) {
            // If the page is gone or no longer mounted, even a confirmed reset is dropped and the
            // record stays.
            if (!confirmed || !self || !self->isMounted()) return;
            try {
                GameStatistics::reset();
            } catch (const std::exception& e) {
                logFailure(pagesLog(), "reset the statistics", e.what());
            }
            // Runs after a failed reset too: the record is loaded again, so the page shows what is
            // stored and does not assume that it was emptied.
            self->rebuild();
        });
}

} // namespace dravel
