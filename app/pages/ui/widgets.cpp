/*
 * Supplies the small shared pieces of the screens: plain-text labels coloured through their
 * palette, signed score text with its colour, a see-through scroll area, a centred column and the
 * top bar with its painted arrow. The functions keep no state; they build something new or change
 * the widget they are handed. New labels and columns come back without a parent, so the caller's
 * layout or scroll area has to take them over. TopBar combines makeLabel with the private
 * BackArrow button, whose click runs the callback given to the bar.
 */
#include "pages/ui/widgets.h"

#include "dravel/rules.h"
#include "texts/texts.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace dravel {

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color,
                  Qt::Alignment alignment, bool wrap) {
    auto* label = new QLabel(text);
    // Left on automatic detection, a text that looks like markup would be rendered as rich text;
    // this shows it exactly as passed in.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setAlignment(alignment);
    setLabelColor(label, color);
    return label;
}

void setLabelColor(QWidget* label, const QColor& color) {
    // The palette is copied, changed and set back, so the label's other colours stay. Both text
    // roles are set because widgets differ in which of the two they draw their text with.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

QString formatScore(int value) {
    // Only positive numbers need a sign added, since negative ones bring their own: 16 becomes
    // "+16", while 0 and -8 pass through as "0" and "-8".
    return value >= 1 ? QStringLiteral("+%1").arg(value) : QString::number(value);
}

QColor scoreColor(int value) {
    const morvane::GameSkin& skin = morvane::GameSkin::of(nullptr);
    return value < 0 ? skin.danger : value == 0 ? skin.mutedText : skin.positive;
}

void styleScrollArea(QScrollArea* area, bool alwaysShowBar) {
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(alwaysShowBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    area->setAutoFillBackground(false);
    // The area, its viewport and its content each fill their own background, so all three are
    // switched off for the page behind to show through.
    area->viewport()->setAutoFillBackground(false);
    // Call this after setWidget(): without a content widget this step is skipped, and setWidget()
    // turns the content's background filling on.
    if (area->widget()) area->widget()->setAutoFillBackground(false);
    // The zero-height line rules remove the arrow buttons at the bar's ends, and min-height keeps
    // the handle large enough to grab in a very long list.
    area->setStyleSheet(QStringLiteral(
        "QScrollArea{background:transparent;border:none;}"
        "QScrollBar:vertical{background:rgba(0,0,0,0.18);width:8px;margin:2px;border-radius:4px;}"
        "QScrollBar::handle:vertical{background:rgba(157,176,166,0.55);border-radius:3px;"
        "min-height:28px;}"
        "QScrollBar::handle:vertical:hover{background:rgba(255,201,64,0.75);}"
        "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
        "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}"));
}

QWidget* centredColumn(QWidget* list, int maxWidth) {
    auto* centred = new QWidget;
    auto* row = new QHBoxLayout(centred);
    row->setContentsMargins(0, 0, 0, 0);
    // The scroll area sizes the list by its height for the width; the minimum of wrapped labels
    // at their narrowest would add empty space below the last panel.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    // A minimum set by hand takes precedence over the one the layout would report. It must be
    // above zero, because 0 counts as not set.
    centred->setMinimumSize(1, 1);
    row->addStretch(1);
    list->setMaximumWidth(maxWidth);
    // With stretch 100 against 1 on each side the list takes nearly all the width until it reaches
    // its maximum; then the sides share the rest. For maxWidth 600, a 1000 px area leaves about
    // 200 px on each side, a 510 px area about 5.
    row->addWidget(list, 100);
    row->addStretch(1);
    return centred;
}

QVBoxLayout* freshPageColumn(QWidget* page) {
    // Direct children are enough, as each takes its own descendants along when it is deleted.
    for (QWidget* old : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Deletion waits for the event loop, so without hiding them the old widgets would still be
        // seen together with the new ones.
        old->hide();
        old->deleteLater();
    }
    // A widget holds one layout at a time, and a new one is not installed while the old one is
    // there. Deleting the layout leaves its widgets alive, and a page without a layout is fine
    // too.
    delete page->layout();
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    return outer;
}

namespace {

// The round back arrow of the top bar.
class BackArrow : public QAbstractButton {
public:
    explicit BackArrow(std::function<void()> onBack) : _onBack(std::move(onBack)) {
        setCursor(Qt::PointingHandCursor);
        // Focus comes by the Tab key and not by a click, so the focus disc drawn in paintEvent
        // does not linger after a mouse press.
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(44, 44);
        // The button is only painted and has no text, so a screen reader needs this name.
        setAccessibleName(QStringLiteral("Back"));
        connect(this, &QAbstractButton::clicked, this, [this] { if (_onBack) _onBack(); });
    }

protected:
    void enterEvent(QEnterEvent*) override { _hover = true; update(); }
    void leaveEvent(QEvent*) override { _hover = false; update(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The disc marks hover, press and keyboard focus alike; a press is told apart by the
        // stronger alpha, 46 instead of 26.
        if (_hover || isDown() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, isDown() ? 46 : 26));
            p.drawEllipse(rect().adjusted(2, 2, -2, -2));
        }
        QPen pen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        const QPointF c = QRectF(rect()).center();
        // In the 44 px square the centre is 22, so the shaft runs from x = 14 to 31 and the head's
        // two strokes meet at its left end, x = 14.
        p.drawLine(QPointF(c.x() - 8, c.y()), QPointF(c.x() + 9, c.y()));
        QPainterPath head;
        head.moveTo(c.x() - 1, c.y() - 7);
        head.lineTo(c.x() - 8, c.y());
        head.lineTo(c.x() - 1, c.y() + 7);
        p.drawPath(head);
    }

private:
    std::function<void()> _onBack;
    bool _hover = false;
};

} // namespace

TopBar::TopBar(const QString& title, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 16, 0);
    layout->setSpacing(8);
    // Made without a parent; addWidget below gives it to the bar, which then owns and deletes it.
    _back = new BackArrow(std::move(onBack));
    layout->addWidget(_back);
    _title = makeLabel(title, morvane::GameSkin::of(this).display(22, 700), Qt::white,
                       Qt::AlignLeft | Qt::AlignVCenter, false);
    // The title takes all the width left over, which keeps the arrow at the left edge whatever the
    // text's length.
    layout->addWidget(_title, 1);
}

void TopBar::setTitle(const QString& title) { _title->setText(title); }

void TopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x12, 0x1A, 0x16, 235));
    // A one-pixel line along the bottom edge, drawn after the fill so that it stays visible.
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor(0xFF41594C));
}

} // namespace dravel
