/*
 * Builds the tutorial panel shown for a round: a scrolling part with emblem, titles and, in round
 * 1, an introduction, then the round's rule and two buttons that stay in place. Both buttons end
 * in the caller's onDismiss; the second also switches tutorial mode off. The constructor keeps
 * pointers to the parts whose heights preferredHeight() later adds up, so spacing changed in one
 * must be changed in the other.
 */
#include "pages/tutorial_overlay.h"

#include "texts/texts.h"
#include "engine/game_settings.h"
#include "morvane/buttons.h"
#include "morvane/hinted_scroll_view.h"
#include "morvane/panels.h"
#include "morvane/skin.h"
#include "pages/ui/widgets.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace dravel {

namespace {

// The tutorial's medallion: a gold-rimmed dark disc with an open book.
class Medallion : public QWidget {
public:
    Medallion() { setFixedSize(72, 72); }

protected:
    void paintEvent(QPaintEvent*) override {
        const morvane::GameSkin& skin = morvane::GameSkin::of(this);
        const QColor gold = skin.accent;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 2 px pen straddles the outline, so the inset keeps the rim inside the widget: the
        // disc is 68 across and its rim reaches 35 from the centre, with 36 available.
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(gold, 2));
        p.setBrush(skin.emblemFill);
        p.drawEllipse(disc);
        // An open book: two pages meeting at the spine.
        const QPointF c = disc.center();
        QPen pen(gold, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        QColor pageFill = gold;
        pageFill.setAlpha(40);
        p.setBrush(pageFill);
        // One outline serves both pages: side is -1 for the left and 1 for the right and mirrors
        // every x offset. Each page runs from the spine to 17 px out.
        for (int side : {-1, 1}) {
            QPainterPath page;
            page.moveTo(c.x(), c.y() - 9);
            page.cubicTo(c.x() + side * 6, c.y() - 13, c.x() + side * 13, c.y() - 13, c.x() + side * 17, c.y() - 11);
            page.lineTo(c.x() + side * 17, c.y() + 11);
            page.cubicTo(c.x() + side * 13, c.y() + 9, c.x() + side * 6, c.y() + 9, c.x(), c.y() + 13);
            page.closeSubpath();
            p.drawPath(page);
        }
        p.drawLine(QPointF(c.x(), c.y() - 9), QPointF(c.x(), c.y() + 13));
        QColor lines = gold;
        lines.setAlpha(150);
        p.setPen(QPen(lines, 1.4, Qt::SolidLine, Qt::RoundCap));
        // Three lines of text per page, at 5 px above the centre, on it and 5 px below, each
        // rising 1.5 px towards the outer edge.
        for (int side : {-1, 1})
            for (int line = 0; line < 3; ++line) {
                const double y = c.y() - 5 + line * 5;
                p.drawLine(QPointF(c.x() + side * 4, y), QPointF(c.x() + side * 13, y - 1.5));
            }
    }
};

} // namespace

TutorialOverlay::TutorialOverlay(int round, std::function<void()> onDismiss, QWidget* parent)
    : ModalScrim(0.64, 0.95, 240, 420, parent), _round(round) {
    setObjectName(QStringLiteral("tutorial"));
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const S s = S::current();
    auto* panel = new morvane::OverlayPanel;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(22, 22, 22, 14);
    column->setSpacing(0);

    // Everything added to this widget scrolls; what goes straight into the column does not.
    auto* text = new QWidget;
    auto* inner = new QVBoxLayout(text);
    inner->setContentsMargins(0, 0, 0, 4);
    inner->setSpacing(0);
    inner->addWidget(new Medallion, 0, Qt::AlignHCenter);
    inner->addSpacing(14);
    auto* caption = makeLabel(s.tutorialTitle(round).toUpper(), skin.body(13, 700, 2.2), skin.mutedText, Qt::AlignCenter);
    caption->setObjectName(QStringLiteral("caption"));
    inner->addWidget(caption);
    inner->addSpacing(6);
    auto* title = makeLabel(roundTitleFor(round), skin.display(26, 900), skin.accent, Qt::AlignCenter);
    title->setObjectName(QStringLiteral("title"));
    inner->addWidget(title);
    if (round == 1) {
        inner->addSpacing(14);
        _intro = makeLabel(s.gameIntro(), skin.body(15), skin.textColor, Qt::AlignLeft | Qt::AlignTop);
        _intro->setObjectName(QStringLiteral("intro"));
        inner->addWidget(_intro);
        inner->addSpacing(12);
        inner->addWidget(new morvane::PanelDivider);
    }
    _scroll = new morvane::HintedScrollView(text);
    styleScrollArea(_scroll);
    _scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The only stretching item in the column, so it takes spare height and is the first to shrink.
    column->addWidget(_scroll, 1);
    // The rule stays put under the scrolling part: on a small window the medallion and the
    // intro give way, never the one sentence the player needs for this deal.
    column->addSpacing(12);
    _rule = makeLabel(roundRuleFor(round), skin.body(16), skin.textColor, Qt::AlignLeft | Qt::AlignTop);
    _rule->setObjectName(QStringLiteral("rule"));
    column->addWidget(_rule);
    column->addSpacing(14);

    // The callback is captured by value because it outlives the constructor's parameter. This
    // button expects a future, and a finished one tells it there is nothing to wait for.
    _gotIt = new morvane::AccentButton(s.tutorialGotIt(), [onDismiss] {
        if (onDismiss) onDismiss();
        return QtFuture::makeReadyFuture();
    });
    column->addWidget(_gotIt);
    // The setting is written before onDismiss runs, so the code called there already finds
    // tutorial mode off.
    _disable = new morvane::TextButton(s.tutorialDisable(), [onDismiss] {
        GameSettings::instance().setTutorialMode(false);
        if (onDismiss) onDismiss();
    });
    column->addWidget(_disable, 0, Qt::AlignHCenter);

    _text = text;
    setPanel(panel);
    setDefaultButton(_gotIt);
}

// Repeats the constructor's layout in numbers: 44 is the left and right margin of 22 each, and the
// sum takes the top margin, the gaps of 12 and 14 around the rule, the bottom margin of 14 and 8
// spare. With a text of 300, a rule of 40 and buttons of 48 and 36 it gives 494.
int TutorialOverlay::preferredHeight(int width) const {
    // Tall enough for the whole text when there is room; the scroll view takes what is left.
    const int inner = width - 44;
    // Wrapped labels grow taller as the width shrinks, so the height is asked for the inner width;
    // the size hint serves only when the content does not depend on width.
    const int textHeight = _text->hasHeightForWidth() ? _text->heightForWidth(inner) : _text->sizeHint().height();
    const int ruleHeight = _rule->heightForWidth(inner);
    return 22 + textHeight + 12 + ruleHeight + 14 + _gotIt->sizeHint().height() + _disable->sizeHint().height() + 14 + 8;
}

} // namespace dravel
