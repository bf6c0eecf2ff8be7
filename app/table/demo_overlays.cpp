/*
 * Shows the table's modal panels over the game: a round's tutorial, the scores after a round and
 * the final result. The table's state drives everything: a change in its overlays or in modalOpen
 * leads to _rebuild(), which empties the panel and fills it again for the overlay that is open.
 * The buttons call back into the table and do not touch the panel themselves, so the panel changes
 * when the table reports its new state. Two members tie the parts together: _layout, which the
 * _show functions fill, and _primary, the button that the keyboard triggers.
 */
#include "demo_overlays.h"

#include "table/deck.h"
#include "table/dravel.h"

#include "engine/game_settings.h"

#include "dravel/rules.h"
#include "dravel/texts.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace dravel {

namespace {

const char* const kGold = "#FFC940";
const char* const kText = "#F3F1E9";
const char* const kMuted = "#9DB0A6";

// An empty key from roundRuleKey() gives an empty string instead of a text lookup. The size is
// passed along because a string_view need not end in a zero byte.
QString ruleFor(int round) {
    const std::string_view key = roundRuleKey(round);
    return key.empty() ? QString()
                       : S::current().text(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
}

// Only positive values need a sign added: 5 gives "+5", 0 gives "0" and -3 keeps its own minus.
QString signedPoints(int v) { return v >= 1 ? QStringLiteral("+%1").arg(v) : QString::number(v); }

QString pointsColour(int v) {
    return v < 0 ? QStringLiteral("#EF7A7A") : v == 0 ? QString::fromLatin1(kMuted) : QStringLiteral("#8FD9A8");
}

} // namespace

DemoOverlays::DemoOverlays(Dravel& table, std::function<void()> onLeave, QWidget* parent)
    : QWidget(parent), _table(table), _onLeave(std::move(onLeave)) {
    // Until something modal is open, clicks pass through to the table beneath; _rebuild() switches
    // this with the modal state.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("panel"));
    _panel->setStyleSheet(QStringLiteral(
        "#panel { background: #1E2A24; border: 1.5px solid #41594C; border-radius: 18px; }"));
    _layout = new QVBoxLayout(_panel);
    _layout->setContentsMargins(28, 24, 28, 24);
    _layout->setSpacing(12);
    _panel->hide();
    connect(&table, &Dravel::overlayAdded, this, [this] { _rebuild(); });
    connect(&table, &Dravel::overlayRemoved, this, [this] { _rebuild(); });
    table.modalOpen.subscribe([this](bool) { _rebuild(); });
    // The overlay is a plain child in no layout, so it watches its parent's resizes to keep
    // covering it.
    if (parent) parent->installEventFilter(this);
    // Picks up an overlay the table had already opened before the connections above were made.
    _rebuild();
}

bool DemoOverlays::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // The panel's size and centre depend on the overlay's size, so both are worked out again
        // after the new geometry is set.
        setGeometry(parentWidget()->rect());
        _rebuild();
    }
    // The event is only observed; returning true would keep the parent from handling its own
    // resize.
    return false;
}

void DemoOverlays::paintEvent(QPaintEvent*) {
    if (!_table.modalOpen.value()) return;
    QPainter p(this);
    // fromRgba() keeps the alpha byte, so the table stays visible but dimmed; building a QColor
    // from the bare number would paint it opaque.
    p.fillRect(rect(), QColor::fromRgba(0xA3000000));
}

// Works because _rebuild() gives the overlay the focus while it is modal. Keys other than these
// three, or any key when no primary button exists, take the default route.
void DemoOverlays::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (_primary && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space))
        _primary->click();
    else
        QWidget::keyPressEvent(event);
}

QLabel* DemoOverlays::_label(const QString& text, const QString& style) {
    auto* label = new QLabel(text, _panel);
    // Wrapping makes a label's height depend on its width, which is why _rebuild() fixes the width
    // before it asks for the height.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style);
    return label;
}

QPushButton* DemoOverlays::_button(const QString& text, bool accent) {
    auto* button = new QPushButton(text, _panel);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        accent ? QStringLiteral("QPushButton { background: #FFC940; color: #3A2A05; border: none;"
                                " border-radius: 22px; padding: 10px 28px; font: bold 17px 'Aeromatics'; }"
                                "QPushButton:hover { background: #FFD45E; }")
               : QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                " font: 14px 'Ropa'; } QPushButton:hover { color: %2; }")
                     .arg(QLatin1String(kMuted), QLatin1String(kText)));
    return button;
}

// takeAt() hands over the layout item, which is deleted at once, but its widget is deleted later:
// a rebuild can be set off from within the clicked handler of one of these very buttons.
void DemoOverlays::_clear() {
    while (QLayoutItem* item = _layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

void DemoOverlays::_rebuild() {
    _clear();
    // The old button is now due for deletion, so the pointer must not outlive this call; the _show
    // function that runs sets it again.
    _primary = nullptr;
    const bool modal = _table.modalOpen.value();
    setAttribute(Qt::WA_TransparentForMouseEvents, !modal);
    // One panel is shown at a time. If several overlays are open, game over wins over the round
    // scores, and those over the tutorial, which also needs a round number.
    if (_table.overlayShown(Dravel::kGameOver))
        _showGameOver();
    else if (_table.overlayShown(Dravel::kRoundStats))
        _showRoundStats();
    else if (_table.overlayShown(Dravel::kTutorial) && _table.tutorialRound.value())
        _showTutorial(*_table.tutorialRound.value());
    _panel->setVisible(modal);
    if (modal) {
        // At most 460 wide, with 20 left free on each side of a narrow window: an overlay 400 wide
        // gives a panel of 360. The height is capped in the same way, so 400 high allows 376.
        const int width = std::min(460, this->width() - 40);
        _panel->setFixedWidth(width);
        _layout->activate();
        const int height = std::min(_layout->totalHeightForWidth(width), this->height() - 24);
        _panel->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
        raise();
        setFocusPolicy(Qt::StrongFocus);
        setFocus();
    } else if (parentWidget()) {
        // Hands the keyboard back to the table's view once nothing modal is left.
        parentWidget()->setFocus();
    }
    update();
}

void DemoOverlays::_showTutorial(int round) {
    const S s = S::current();
    _layout->addWidget(_label(s.tutorialTitle(round).toUpper(),
                              QStringLiteral("color: %1; font: 12px 'Ropa'; letter-spacing: 2px;").arg(QLatin1String(kMuted))));
    _layout->addWidget(_label(roundTitleFor(round),
                              QStringLiteral("color: %1; font: bold 26px 'Aeromatics';").arg(QLatin1String(kGold))));
    // The introduction to the whole game appears only with the first round's rule.
    if (round == 1)
        _layout->addWidget(_label(s.gameIntro(), QStringLiteral("color: %1; font: 14px 'Ropa';").arg(QLatin1String(kMuted))));
    _layout->addWidget(_label(ruleFor(round), QStringLiteral("color: %1; font: 16px 'Ropa';").arg(QLatin1String(kText))));
    QPushButton* gotIt = _button(s.tutorialGotIt(), true);
    connect(gotIt, &QPushButton::clicked, this, [this] { _table.dismissTutorial(); });
    _layout->addWidget(gotIt, 0, Qt::AlignHCenter);
    QPushButton* never = _button(s.tutorialDisable(), false);
    connect(never, &QPushButton::clicked, this, [this] {
        // Turned off before the dismissal, so the setting already holds for whatever dismissing
        // leads to.
        GameSettings::instance().setTutorialMode(false);
        _table.dismissTutorial();
    });
    _layout->addWidget(never, 0, Qt::AlignHCenter);
    _primary = gotIt;
}

namespace {
QString scoreTable(const GameSummary& summary, const QStringList& names) {
    // Before the final summary, or when there is no single winner, this is -1, which matches no
    // column, so no column turns gold.
    const int winner = summary.isFinal ? summary.winnerIndex().value_or(-1) : -1;
    QString html = QStringLiteral("<table width='100%' cellspacing='0' cellpadding='3' style='color:%1; font-family:Ropa; font-size:14px'>")
                       .arg(QLatin1String(kText));
    html += QStringLiteral("<tr><td style='color:%1'><b>%2</b></td>").arg(QLatin1String(kMuted), S::current().statsRoundHeader());
    // The first column carries the name of seat 0; the others are headed 1, 2 and 3.
    for (int i = 0; i < 4; ++i)
        html += QStringLiteral("<td align='right' style='color:%1'><b>%2</b></td>")
                    .arg(winner == i ? QLatin1String(kGold) : QLatin1String(kMuted),
                         i == 0 ? names.value(0) : QString::number(i));
    html += QStringLiteral("</tr>");
    for (const RoundResult& r : summary.rounds) {
        html += QStringLiteral("<tr><td style='color:%1; font-size:12px'>%2. %3</td>")
                    .arg(QLatin1String(kMuted)).arg(r.round).arg(roundTitleFor(r.round).toHtmlEscaped());
        for (int i = 0; i < 4; ++i) {
            // A round with fewer than four scores shows 0 in the missing columns; the totals below
            // are treated likewise.
            const int v = i < static_cast<int>(r.scores.size()) ? r.scores[static_cast<std::size_t>(i)] : 0;
            html += QStringLiteral("<td align='right' style='color:%1'>%2</td>").arg(pointsColour(v), signedPoints(v));
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("<tr><td><b>%1</b></td>").arg(S::current().statsTotal());
    for (int i = 0; i < 4; ++i) {
        const int v = i < static_cast<int>(summary.totals.size()) ? summary.totals[static_cast<std::size_t>(i)] : 0;
        html += QStringLiteral("<td align='right' style='font-size:16px; color:%1'><b>%2</b></td>")
                    .arg(winner == i ? QLatin1String(kGold) : QLatin1String(kText), signedPoints(v));
    }
    return html + QStringLiteral("</tr></table>");
}
} // namespace

void DemoOverlays::_showRoundStats() {
    const auto& summary = _table.summary.value();
    if (!summary) return;
    const S s = S::current();
    _layout->addWidget(_label(s.statsRoundComplete(),
                              QStringLiteral("color: %1; font: bold 26px 'Aeromatics';").arg(QLatin1String(kGold))));
    // Counts the rounds in the summary, so five finished rounds read "5 / 14".
    _layout->addWidget(_label(QStringLiteral("%1 / 14").arg(summary->rounds.size()),
                              QStringLiteral("color: %1; font: 14px 'Ropa';").arg(QLatin1String(kMuted))));
    QLabel* table = _label(scoreTable(*summary, _table.seatNames()), QString());
    table->setTextFormat(Qt::RichText);
    _layout->addWidget(table);
    QPushButton* next = _button(s.statsContinue(), true);
    connect(next, &QPushButton::clicked, this, [this] { _table.continueToNextRound(); });
    _layout->addWidget(next, 0, Qt::AlignHCenter);
    _primary = next;
}

void DemoOverlays::_showGameOver() {
    const auto& summary = _table.summary.value();
    if (!summary) return;
    const S s = S::current();
    const QStringList names = _table.seatNames();
    const std::optional<int> winner = summary->winnerIndex();
    // No winner index means a tie; index 0 is the human, and any other index is looked up in the
    // seat names.
    const QString result = !winner ? s.gameOverTie()
                           : *winner == 0 ? s.gameOverYouWin()
                                          : s.gameOverWinner(names.value(*winner));
    _layout->addWidget(_label(s.gameOverTitle(),
                              QStringLiteral("color: %1; font: bold 30px 'Aeromatics';").arg(QLatin1String(kGold))));
    _layout->addWidget(_label(result, QStringLiteral("color: %1; font: bold 20px 'Ropa';").arg(QLatin1String(kText))));
    QLabel* table = _label(scoreTable(*summary, names), QString());
    table->setTextFormat(Qt::RichText);
    _layout->addWidget(table);
    QPushButton* leave = _button(s.gameOverMenu(), true);
    // The saved game is cleared before leaving. The window's callback only schedules the new game,
    // because starting it deletes this overlay, whose handler is still running here.
    connect(leave, &QPushButton::clicked, this, [this] {
        _table.clearSavedGame();
        if (_onLeave) _onLeave();
    });
    _layout->addWidget(leave, 0, Qt::AlignHCenter);
    _primary = leave;
}

} // namespace dravel
