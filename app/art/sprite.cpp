/*
 * Draws a sprite's part of its bitmap or copies it out; a null sprite draws nothing and gives a
 * null image.
 */
#include "art/sprite.h"

#include <QPainter>

namespace dravel {

void Sprite::draw(QPainter& painter, const QRectF& target) const {
    if (!isNull()) painter.drawImage(target, image, source);
}

QImage Sprite::toImage() const {
    if (isNull()) return {};
    return image.copy(source.toAlignedRect());
}

} // namespace dravel
