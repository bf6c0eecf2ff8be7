/*
 * Arranges two widgets, a label and its value, on one line when both fit and on two rows when they
 * don't. measureLabelAndValue is arithmetic on sizes and touches no widget. LabelAndValueLayout
 * feeds it the measured items, through geometryFor for height queries and directly in setGeometry,
 * so the height it reports and the real placement follow the same rule. TextLabel supplies
 * wrapping text whose hint is its one-line width, and LabelAndValue packs the layout into a
 * widget.
 */
#include "morvane/label_and_value.h"

#include "log/log.h"

#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace morvane {

// Offsets are relative to the content box, without margins. Example: a 60x20 label and a 50x16
// value with spacing 8 need 118. At maxWidth 200 they share a line and, left to right, the value
// starts at x = 150. At maxWidth 100 they stack: with runSpacing 4 the value starts at y = 24 and
// the height is 40.
LabelAndValueGeometry measureLabelAndValue(QSizeF label, QSizeF value, double maxWidth,
                                           const LabelAndValueParams& params, QSizeF minSize,
                                           double maxHeight) {
    const double lw = label.width(), lh = label.height();
    const double vw = value.width(), vh = value.height();
    const double need = lw + params.spacing + vw;
    const bool finite = std::isfinite(maxWidth);
    LabelAndValueGeometry g;
    g.sideBySide = need <= maxWidth;
    // A finite limit is filled completely, which pushes the value to the far edge. An infinite
    // limit has no far edge to align to, so the width shrinks to the content and the offsets stay
    // finite.
    const double width = finite ? maxWidth : (g.sideBySide ? need : std::max(lw, vw));
    const bool rtl = params.textDirection == Qt::RightToLeft;
    double height;
    if (g.sideBySide) {
        height = std::max(lh, vh);
        // Captures height by reference, so height must be set before the first call. Centred, a 16
        // high value beside a 20 high label gets y = (20 - 16) / 2 = 2.
        auto y = [&](double h) {
            switch (params.crossAxisAlignment) {
            case CrossAxisAlignment::start: return 0.0;
            case CrossAxisAlignment::end: return height - h;
            case CrossAxisAlignment::center: return (height - h) / 2;
            }
            return 0.0;
        };
        g.labelOffset = QPointF(rtl ? width - lw : 0.0, y(lh));
        g.valueOffset = QPointF(rtl ? 0.0 : width - vw, y(vh));
    } else {
        height = lh + params.runSpacing + vh;
        g.labelOffset = QPointF(rtl ? width - lw : 0.0, 0.0);
        double x;
        switch (params.alignment) {
        // Start and end follow the reading direction, so they swap sides under right-to-left;
        // centre is the same in both.
        case ValueAlignment::start: x = rtl ? width - vw : 0.0; break;
        case ValueAlignment::center: x = (width - vw) / 2; break;
        default: x = rtl ? 0.0 : width - vw; break;
        }
        g.valueOffset = QPointF(x, lh + params.runSpacing);
    }
    // std::clamp requires its lower bound not to exceed the upper one. The inner std::max
    // guarantees that, and makes the minimum size win when it is larger than the limit.
    g.size = QSizeF(std::clamp(width, minSize.width(), std::max(minSize.width(), maxWidth)),
                    std::clamp(height, minSize.height(), std::max(minSize.height(), maxHeight)));
    return g;
}

// ---- LabelAndValueLayout ---------------------------------------------------------------------

LabelAndValueLayout::LabelAndValueLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
}

// Qt leaves deleting the items to the layout subclass that stores them. The widgets inside belong
// to their parent widget and are not deleted here.
LabelAndValueLayout::~LabelAndValueLayout() {
    for (QLayoutItem*& item : _items) {
        delete item;
        item = nullptr;
    }
}

// The order matters: addItem fills the first free slot, and the geometry code treats slot 0 as the
// label and slot 1 as the value.
void LabelAndValueLayout::setWidgets(QWidget* label, QWidget* value) {
    addWidget(label);
    addWidget(value);
}

// Takes ownership of the item in both outcomes: it is stored in a free slot or, when both are
// taken, deleted so that it doesn't leak.
void LabelAndValueLayout::addItem(QLayoutItem* item) {
    for (QLayoutItem*& slot : _items) {
        if (!slot) {
            slot = item;
            invalidate();
            return;
        }
    }
    qCWarning(kitLog) << "LabelAndValueLayout takes exactly two children; extra child ignored";
    delete item;
}

// The index counts occupied slots only, so an empty slot is skipped. Qt walks a layout by raising
// the index until it gets null, which is why running past the end must return nullptr.
QLayoutItem* LabelAndValueLayout::itemAt(int index) const {
    int seen = 0;
    for (QLayoutItem* item : _items)
        if (item && seen++ == index) return item;
    return nullptr;
}

// Hands ownership to the caller; the item is removed but not deleted. After the label is taken,
// the value moves to slot 0 and is from then on measured and placed as the label.
QLayoutItem* LabelAndValueLayout::takeAt(int index) {
    int seen = 0;
    for (QLayoutItem*& item : _items) {
        if (item && seen++ == index) {
            QLayoutItem* taken = item;
            item = nullptr;
            // Keep the remaining child in the first slot.
            if (!_items[0] && _items[1]) std::swap(_items[0], _items[1]);
            invalidate();
            return taken;
        }
    }
    return nullptr;
}

int LabelAndValueLayout::count() const { return (_items[0] ? 1 : 0) + (_items[1] ? 1 : 0); }

void LabelAndValueLayout::setSpacing(double spacing) {
    _params.spacing = spacing;
    invalidate();
}

void LabelAndValueLayout::setRunSpacing(double runSpacing) {
    _params.runSpacing = runSpacing;
    invalidate();
}

void LabelAndValueLayout::setCrossAxisAlignment(CrossAxisAlignment alignment) {
    if (_params.crossAxisAlignment == alignment) return;
    _params.crossAxisAlignment = alignment;
    invalidate();
    // Alignment moves the children without changing the measured size, so the current rectangle is
    // laid out again at once instead of waiting for a resize.
    if (parentWidget()) setGeometry(geometry());
}

void LabelAndValueLayout::setValueAlignment(ValueAlignment alignment) {
    _params.alignment = alignment;
    invalidate();
    if (parentWidget()) setGeometry(geometry());
}

// An explicit direction wins over the parent widget's until unsetTextDirection is called.
void LabelAndValueLayout::setTextDirection(Qt::LayoutDirection direction) {
    _directionSet = true;
    _params.textDirection = direction;
    invalidate();
    if (parentWidget()) setGeometry(geometry());
}

void LabelAndValueLayout::unsetTextDirection() {
    _directionSet = false;
    invalidate();
}

// The parent's direction is looked up at each call and not stored in _params, so a later change of
// the parent takes effect at the next measurement.
LabelAndValueParams LabelAndValueLayout::effectiveParams() const {
    LabelAndValueParams p = _params;
    if (!_directionSet)
        p.textDirection = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    return p;
}

// The width is the item's hint cut to maxWidth, and the height is then asked for that width, so
// wrapped text reports its taller form. A missing or empty item, such as a hidden widget, measures
// 0 by 0.
QSizeF LabelAndValueLayout::measureItem(const QLayoutItem* item, double maxWidth) const {
    if (!item || item->isEmpty()) return {0, 0};
    const QSize hint = item->sizeHint();
    const double w = std::min<double>(hint.width(), maxWidth);
    const int iw = static_cast<int>(std::floor(w));
    const double h = item->hasHeightForWidth() ? item->heightForWidth(iw) : hint.height();
    return {w, h};
}

LabelAndValueGeometry LabelAndValueLayout::geometryFor(double width) const {
    return measureLabelAndValue(measureItem(_items[0], width), measureItem(_items[1], width),
                                width, effectiveParams());
}

QSize LabelAndValueLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    // The side-by-side case: the maximum intrinsic width.
    const QSizeF l = measureItem(_items[0], kUnbounded), v = measureItem(_items[1], kUnbounded);
    const auto p = effectiveParams();
    return QSize(static_cast<int>(std::ceil(l.width() + p.spacing + v.width())),
                 static_cast<int>(std::ceil(std::max(l.height(), v.height())))) +
           QSize(m.left() + m.right(), m.top() + m.bottom());
}

// The height has to match the minimum width, so it goes through heightForWidth with the margins
// added; that method takes them off again.
QSize LabelAndValueLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    // The stacked case: the wider of the children's minimum widths.
    int minW = 0;
    for (QLayoutItem* item : _items)
        if (item && !item->isEmpty()) minW = std::max(minW, item->minimumSize().width());
    return QSize(minW + m.left() + m.right(), heightForWidth(minW + m.left() + m.right()));
}

QSize LabelAndValueLayout::maximumSize() const { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }

int LabelAndValueLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Margins wider than the given width would make the inner width negative; it stops at 0.
    const double inner = std::max(0, width - m.left() - m.right());
    return static_cast<int>(std::ceil(geometryFor(inner).size.height())) + m.top() + m.bottom();
}

void LabelAndValueLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect r = rect.marginsRemoved(contentsMargins());
    // These sizes are needed twice, for the geometry and for placing the items, so the items are
    // measured here and not through geometryFor.
    const QSizeF l = measureItem(_items[0], r.width()), v = measureItem(_items[1], r.width());
    const LabelAndValueGeometry g =
        measureLabelAndValue(l, v, r.width(), effectiveParams());
    _lastSideBySide = g.sideBySide;
    // Offsets and sizes are rounded to the nearest pixel, not cut off: a centred offset of 1.5
    // becomes 2. The offsets are shifted by the rectangle's corner because the geometry starts at
    // 0, 0.
    auto place = [&](QLayoutItem* item, QPointF offset, QSizeF size) {
        if (!item) return;
        item->setGeometry(QRect(QPoint(r.left() + static_cast<int>(std::lround(offset.x())),
                                       r.top() + static_cast<int>(std::lround(offset.y()))),
                                QSize(static_cast<int>(std::lround(size.width())),
                                      static_cast<int>(std::lround(size.height())))));
    };
    place(_items[0], g.labelOffset, l);
    place(_items[1], g.valueOffset, v);
}

TextLabel::TextLabel(const QString& text, const QFont& font, const QColor& color,
                     Qt::Alignment alignment, QWidget* parent)
    : QLabel(text, parent) {
    // Plain text keeps markup in the string from being interpreted, so it appears as typed.
    setTextFormat(Qt::PlainText);
    setFont(font);
    setWordWrap(true);
    setAlignment(alignment);
    // Starts from a copy of the current palette so that only the text colour changes.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    setAccessibleName(text);
}

QSize TextLabel::sizeHint() const {
    // Measured the way QLabel lays its text out, so the label keeps one line at this width.
    const QFontMetrics fm(font());
    // The rectangle is far wider than usual text, so lines break only where the text itself
    // contains a break.
    int w = fm.boundingRect(QRect(0, 0, 100000, 100000),
                            static_cast<int>(alignment()) | Qt::TextWordWrap, text())
                .width();
    const QMargins m = contentsMargins();
    w += m.left() + m.right() + 2 * margin() + 2;
    // The height comes from the same width, so text with its own line breaks gets room for all its
    // lines.
    return {w, heightForWidth(w)};
}

LabelAndValue::LabelAndValue(QWidget* label, QWidget* value, QWidget* parent)
    : QWidget(parent), _layout(new LabelAndValueLayout(this)) {
    _layout->setWidgets(label, value);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Two rows are taller than one, so the policy declares that the height depends on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

} // namespace morvane
