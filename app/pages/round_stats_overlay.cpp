/*
 * Builds the panel once and afterwards changes just the parts that can differ. A new summary goes
 * to the progress label and the table in place, while a change of the waiting flag rebuilds the
 * bottom area, which holds either the Continue button or a spinner with a text. The overlay keeps
 * the continue callback and runs it from the button.
 */
#include "pages/round_stats_overlay.h"

#include "dravel/rules.h"
#include "texts/texts.h"
#include "morvane/buttons.h"
#include "morvane/skin.h"
#include "morvane/spinner.h"
#include "pages/round_score_table.h"
#include "pages/ui/widgets.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace dravel {

RoundStatsOverlay::RoundStatsOverlay(const GameSummary& summary, std::function<void()> onContinue,
                                     QWidget* parent)
    : ModalScrim(0.62, 0.94, 260, 460, parent), _summary(summary), _onContinue(std::move(onContinue)) {
    setObjectName(QStringLiteral("round_stats"));
    _build();
}

QString RoundStatsOverlay::progressText() const {
    return QStringLiteral("%1 / %2").arg(_summary.rounds.size()).arg(kRounds);
}

void RoundStatsOverlay::_build() {
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const S s = S::current();
    auto* panel = new morvane::OverlayPanel;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 22, 18, 18);
    column->setSpacing(6);
    column->addWidget(makeLabel(s.statsRoundComplete(), skin.display(26, 900), skin.accent, Qt::AlignCenter));
    _progress = makeLabel(progressText(), skin.body(15, 600), skin.mutedText, Qt::AlignCenter);
    _progress->setObjectName(QStringLiteral("progress"));
    column->addWidget(_progress);
    column->addSpacing(6);
    _table = new ScrollableRoundTable(_summary);
    column->addWidget(_table, 1);
    column->addSpacing(10);
    // This holder stays in the column, so its content can be swapped later without touching the
    // rest of the panel.
    _bottom = new QWidget;
    new QVBoxLayout(_bottom);
    _bottom->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_bottom);
    _buildBottom();
    setPanel(panel);
}

void RoundStatsOverlay::_buildBottom() {
    QLayout* layout = _bottom->layout();
    // Deleting a layout item does not delete its widget, so both are deleted here. On the first
    // call the layout is still empty.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // An earlier button was just deleted with its item, so the pointer must not keep its address;
    // while waiting it stays null.
    _continue = nullptr;
    if (_waiting) {
        const morvane::GameSkin& skin = morvane::GameSkin::of(this);
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        col->setSpacing(8);
        col->addWidget(new morvane::Spinner, 0, Qt::AlignHCenter);
        col->addWidget(makeLabel(S::current().mpWaitingRound(), skin.body(15), skin.mutedText, Qt::AlignCenter));
        layout->addWidget(box);
    } else {
        _continue = new morvane::AccentButton(S::current().statsContinue(), [this] {
            // An empty callback is allowed and does nothing. The action has to return a future,
            // and this one is already finished.
            if (_onContinue) _onContinue();
            return QtFuture::makeReadyFuture();
        });
        layout->addWidget(_continue);
    }
    // Online, while waiting for the others, Return has nothing to press.
    setDefaultButton(_continue);
}

void RoundStatsOverlay::setSummary(const GameSummary& summary) {
    _summary = summary;
    _progress->setText(progressText());
    _table->table()->setSummary(summary);
}

void RoundStatsOverlay::setWaitingForRound(bool waiting) {
    // A repeated call with the same value keeps the present widgets, so a running spinner is not
    // replaced by a new one.
    if (waiting == _waiting) return;
    _waiting = waiting;
    _buildBottom();
}

} // namespace dravel
