/*
 * Builds the rules screen from the texts and two lists of deals: an introduction panel, then a
 * headed panel for each list, in a centred column that scrolls. rebuild() does the work both for
 * the constructor and for later calls. It reads the current skin and texts afresh, so a call after
 * either has changed shows the new ones, and it carries the scroll position over to the new list.
 */
#include "pages/rules_page.h"

#include "texts/texts.h"
#include "morvane/panels.h"
#include "pages/ui/widgets.h"
#include "table/background.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <span>

namespace dravel {

namespace {

constexpr int kRulesColumnWidth = 720;

// One deal: its number in a narrow column, then the title over the rule sentence.
QWidget* roundRule(int deal, const morvane::GameSkin& skin) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("roundRule%1").arg(deal));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->setSpacing(10);
    auto* number = makeLabel(QString::number(deal), skin.display(17, 700), skin.mutedText,
                             Qt::AlignLeft | Qt::AlignTop, false);
    // The fixed width lines up the titles of all rows, whether the number has one digit or two.
    number->setFixedWidth(26);
    layout->addWidget(number, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(makeLabel(roundTitleFor(deal), skin.display(18, 900), skin.accent));
    texts->addWidget(makeLabel(roundRuleFor(deal), skin.body(14), skin.mutedText));
    layout->addLayout(texts, 1);
    return row;
}

// A panel of deals with a divider between two neighbours and none after the last.
QWidget* roundPanel(std::span<const int> deals, const morvane::GameSkin& skin) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < deals.size(); ++i) {
        // The divider goes before each row but the first, so three deals get two dividers and an
        // empty list gets none.
        if (i > 0) layout->addWidget(new morvane::PanelDivider);
        layout->addWidget(roundRule(deals[i], skin));
    }
    return new morvane::AppPanel(content, {}, {16, 4, 16, 12});
}

} // namespace

RulesPage::RulesPage(QWidget* parent) : Page(parent) { rebuild(); }

void RulesPage::rebuild() {
    // Read before freshPageColumn, while _scroll still refers to the old area; without an earlier
    // area the list starts at 0.
    const int scroll = _scroll ? _scroll->verticalScrollBar()->value() : 0;
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const S s = S::current();

    QVBoxLayout* outer = freshPageColumn(this);
    _bar = new TopBar(s.menuRules(), [this] { handleBack(); });
    outer->addWidget(_bar);

    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 12, 0, 24);
    column->setSpacing(0);
    auto* intro = makeLabel(s.gameIntro(), skin.body(16), skin.textColor);
    intro->setObjectName(QStringLiteral("gameIntro"));
    column->addWidget(new morvane::AppPanel(intro, {20, 18, 20, 18}, {16, 4, 16, 12}));
    column->addWidget(new morvane::PanelSectionHeader(s.rulesPenaltyRounds()));
    column->addWidget(roundPanel(kPenaltyRounds, skin));
    column->addWidget(new morvane::PanelSectionHeader(s.rulesBonusRounds()));
    column->addWidget(roundPanel(kBonusRounds, skin));
    // Takes up the spare height of a tall window, so the panels stay together at the top.
    column->addStretch(1);

    QWidget* centred = centredColumn(list, kRulesColumnWidth);

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("rulesList"));
    _scroll->setWidget(centred);
    _scroll->setWidgetResizable(true);
    styleScrollArea(_scroll);
    outer->addWidget(new FeltBackground(_scroll), 1);
    _scroll->verticalScrollBar()->setValue(scroll);
}

} // namespace dravel
