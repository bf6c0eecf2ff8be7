/*
 * A single-line label that shortens its text with an ellipsis while painting, to fit the width it
 * was given; the full text stays available as the accessible name.
 */
#include "morvane/elided_label.h"

#include <QtGui/QPainter>

namespace morvane {

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color,
                         Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), _text(text), _color(color), _alignment(alignment) {
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(_text) + 2, m.height() + 4};
}

// The small width lets a layout squeeze the label well below its text.
QSize ElidedLabel::minimumSizeHint() const { return {24, QFontMetrics(font()).height() + 4}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(_color);
    p.drawText(rect(), static_cast<int>(_alignment),
               QFontMetrics(font()).elidedText(_text, Qt::ElideRight, width()));
}

} // namespace morvane
