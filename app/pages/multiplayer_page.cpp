#include "pages/multiplayer_page.h"

#include "dravel/texts.h"
#include "morvane/panels.h"
#include "morvane/skin.h"
#include "pages/ui/widgets.h"
#include "table/background.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace dravel {

MultiplayerPage::MultiplayerPage(QWidget* parent) : Page(parent) { rebuild(); }

void MultiplayerPage::rebuild() {
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const S s = S::current();
    QVBoxLayout* outer = freshPageColumn(this);
    _bar = new TopBar(s.mpTitle(), [this] { handleBack(); });
    outer->addWidget(_bar);

    auto* message = new QWidget;
    auto* column = new QVBoxLayout(message);
    column->setContentsMargins(24, 28, 24, 28);
    column->setSpacing(10);
    auto* title = makeLabel(s.mpErrUnreachable(), skin.display(20, 900), skin.accent, Qt::AlignCenter);
    title->setObjectName(QStringLiteral("notice"));
    column->addWidget(title);
    column->addWidget(makeLabel(s.mpErrGeneric(), skin.body(15), skin.mutedText, Qt::AlignCenter));
    auto* panel = new morvane::AppPanel(message, {}, {16, 16, 16, 16});
    panel->setMaximumWidth(520);

    auto* body = new QWidget;
    auto* centre = new QVBoxLayout(body);
    centre->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(panel, 100);
    row->addStretch(1);
    centre->addLayout(row);
    centre->addStretch(2);
    outer->addWidget(new FeltBackground(body), 1);
}

} // namespace dravel
