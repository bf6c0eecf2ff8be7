/*
 * Builds the framed boxes, titled sections and tappable rows of a settings-style screen. A section
 * stacks a header above an AppPanel, which nests the content in a PanelFrame that paints the
 * rounded box and masks its children to it. Colours and fonts come from GameSkin::of, looked up
 * through the parent chain. Painting code asks for the skin on each paint, while the header fixes
 * its font and colour at construction, so a later skin change reaches the two differently.
 */
#include "morvane/panels.h"

#include "morvane/label_and_value.h"
#include "morvane/skin.h"
#include "morvane/table_strings.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QVBoxLayout>

namespace morvane {

namespace {

// The painted box of an AppPanel: gradient, border, and its children clipped to the shape.
class PanelFrame : public QWidget {
public:
    explicit PanelFrame(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const GameSkin& s = GameSkin::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset is half of the 1.5 pen width, so the stroke, which is centred on its path,
        // stays inside the widget instead of being cut at the edges.
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QLinearGradient grad(r.topLeft(), r.bottomLeft());
        grad.setColorAt(0, s.panelGradient[0]);
        grad.setColorAt(1, s.panelGradient[1]);
        p.setBrush(grad);
        p.setPen(QPen(s.borderColor, 1.5));
        p.drawRoundedRect(r, AppPanel::kRadius, AppPanel::kRadius);
    }
    // Hooks child widgets as they are added, which happens when the inner layout reparents the
    // content into this frame. The filter is thus in place before the layout first sizes the
    // child.
    void childEvent(QChildEvent* e) override {
        if (e->added() && e->child()->isWidgetType()) e->child()->installEventFilter(this);
        QWidget::childEvent(e);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Children are clipped to the rounded shape, inside the border.
        if (e->type() == QEvent::Resize || e->type() == QEvent::Move) {
            auto* child = static_cast<QWidget*>(watched);
            QPainterPath path;
            // Inset by the full border width, with the radius reduced by the same 1.5 so the inner
            // corner stays concentric with the painted one.
            path.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5),
                                AppPanel::kRadius - 1.5, AppPanel::kRadius - 1.5);
            // A mask is in the child's own coordinates, so the frame's shape is shifted back by
            // the child's position: for a child at (0, 4), the shape starts 4 pixels higher.
            path.translate(-child->pos());
            child->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
        // The filter just observes; returning true would keep the child from getting its own
        // resize and move events.
        return false;
    }
};

QGraphicsDropShadowEffect* makeShadow(QObject* parent, double alpha, double offsetY, double blur) {
    auto* effect = new QGraphicsDropShadowEffect(parent);
    // Alpha is given as a fraction and truncated to a byte: 0.45 * 255 = 114.75 becomes 114.
    effect->setColor(QColor(0, 0, 0, static_cast<int>(alpha * 255)));
    effect->setOffset(0, offsetY);
    effect->setBlurRadius(blur);
    return effect;
}

} // namespace

// ---- AppPanel --------------------------------------------------------------------------------

AppPanel::AppPanel(QWidget* child, QMargins innerPadding, QMargins outerMargin, QWidget* parent)
    : QWidget(parent), _frame(new PanelFrame(this)), _child(child), _outer(outerMargin) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(outerMargin);
    outer->setSpacing(0);
    outer->addWidget(_frame);
    auto* inner = new QVBoxLayout(_frame);
    inner->setContentsMargins(innerPadding);
    inner->setSpacing(0);
    // Adding the child to the frame's layout hands its ownership to the frame. A null child leaves
    // an empty box with its padding.
    if (child) inner->addWidget(child);
    // The effect sits on the frame, not on the panel, so the shadow follows the visible box and
    // not the outer margin around it.
    _frame->setGraphicsEffect(makeShadow(_frame, 0.45, 12, 24));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// In the panel's own coordinates, without the outer margin. It is meaningful once the layout has
// placed the frame.
QRectF AppPanel::boxRect() const { return QRectF(_frame->geometry()); }

// ---- PanelSectionHeader ----------------------------------------------------------------------

PanelSectionHeader::PanelSectionHeader(const QString& title, QWidget* parent)
    : QWidget(parent), _title(title) {
    const GameSkin& s = GameSkin::of(parent);
    _label = new TextLabel(title.toUpper(), s.display(13, 900, 1.4), s.accent);
    // Assistive tools get the title as written, not the upper-case form that is drawn.
    _label->setAccessibleName(title);
    // The layout arranges a label and a value; a header has no value, so a zero-sized widget fills
    // that place.
    auto* empty = new QWidget;
    empty->setFixedSize(0, 0);
    _layout = new LabelAndValueLayout(this);
    _layout->setContentsMargins(24, 20, 24, 8);
    _layout->setCrossAxisAlignment(CrossAxisAlignment::start);
    _layout->setValueAlignment(ValueAlignment::start);
    _layout->setWidgets(_label, empty);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(title);
}

// ---- PanelDivider ----------------------------------------------------------------------------

PanelDivider::PanelDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clicks on the line go to whatever lies beneath it, so a divider takes no input of its own.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PanelDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The line is inset by 18 on both sides. Below a width of 36 the difference would be negative,
    // so it is held at 0 and nothing is drawn.
    p.fillRect(QRect(18, 0, std::max(0, width() - 36), 1), GameSkin::of(this).borderColor);
}

// ---- PanelSection ----------------------------------------------------------------------------

PanelSection::PanelSection(const QString& title, const QList<QWidget*>& rows, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Dividers go between rows, not around them: three rows get two dividers, and one row or
        // none gets no divider.
        if (i > 0) layout->addWidget(new PanelDivider);
        layout->addWidget(rows[i]);
    }
    build(title, column);
}

PanelSection::PanelSection(const QString& title, QWidget* child, QWidget* parent)
    : QWidget(parent) {
    build(title, child);
}

// Shared by both constructors and meant to run once per section, since it installs the layout and
// creates the header and panel. The content may be null, which AppPanel accepts.
void PanelSection::build(const QString& title, QWidget* content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _header = new PanelSectionHeader(title, this);
    _panel = new AppPanel(content, QMargins(0, 4, 0, 4), QMargins(16, 4, 16, 12), this);
    layout->addWidget(_header);
    layout->addWidget(_panel);
    // Maximum keeps the section from growing taller than its size hint when the surrounding layout
    // has height to spare.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int PanelSection::dividerCount() const {
    // The search is recursive, so dividers nested inside the content count as well.
    return static_cast<int>(findChildren<PanelDivider*>().size());
}

// ---- SettingsLinkRow -------------------------------------------------------------------------

SettingsLinkRow::SettingsLinkRow(const QString& title, Glyph trailingIcon,
                                 std::function<void()> onTap, bool destructive, QWidget* parent)
    : InkButton(title, std::move(onTap), parent), _icon(trailingIcon), _destructive(destructive) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // This row has no layout of its own, so the flag is what makes a parent layout call
    // heightForWidth and give wrapped titles more height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QColor SettingsLinkRow::color() const {
    const GameSkin& s = GameSkin::of(this);
    return _destructive ? QColor(0xFFEF7A7A) : s.textColor;
}

QSize SettingsLinkRow::sizeHint() const {
    const QFontMetrics fm(GameSkin::of(this).body(16, 500));
    // The sum is left padding, gap, icon and right padding, 74 in all, and must match the
    // arithmetic in heightForWidth and paintEvent. A width of -1 asks for the unwrapped height.
    return {fm.horizontalAdvance(text()) + 18 + 14 + 24 + 18, heightForWidth(-1)};
}

int SettingsLinkRow::heightForWidth(int width) const {
    const QFontMetrics fm(GameSkin::of(this).body(16, 500));
    const int textWidth = width < 0 ? 10000 : std::max(40, width - 18 - 14 - 24 - 18);
    const int h = fm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text()).height();
    // Adds 28 to the text height, with a floor of 52: text 20 high gives 52, while text 40 high
    // gives 68.
    return std::max(52, h + 28);
}

void SettingsLinkRow::paintEvent(QPaintEvent*) {
    const GameSkin& s = GameSkin::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (inked()) {
        QColor ink = s.textColor;
        ink.setAlpha(isDown() ? 30 : 14);
        p.fillRect(rect(), ink);
    }
    if (hasKeyboardFocus(this)) {
        p.setPen(QPen(QColor(255, 255, 255, 180), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 3, -4, -3), 10, 10);
    }
    // At a width of 300 the text spans 18 to 244 and the icon 258 to 282, leaving the gap of 14
    // between them and 18 at the right.
    const QRect textRect(18, 0, width() - 18 - 14 - 24 - 18, height());
    p.setFont(s.body(16, 500));
    p.setPen(color());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
    const QRectF iconRect(width() - 18 - 24, (height() - 24) / 2.0, 24, 24);
    paintGlyph(p, _icon, iconRect, _destructive ? color() : s.mutedText);
}

RestoreDefaultsRow::RestoreDefaultsRow(std::function<void()> onTap, QWidget* parent)
    : SettingsLinkRow(TableStrings::of(parent).resetSettings, Glyph::restore, std::move(onTap),
                      true, parent) {}

ApplicationPanel::ApplicationPanel(std::function<void()> onAbout, QWidget* parent)
    : PanelSection(TableStrings::of(parent).application,
                   QList<QWidget*>{new SettingsLinkRow(TableStrings::of(parent).about, Glyph::info,
                                                       std::move(onAbout))},
                   parent) {}

} // namespace morvane
