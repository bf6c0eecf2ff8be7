#pragma once
// A sprite: a rectangle cut out of a bitmap. Card art sprites cover their whole bitmap; atlas
// sprites share the one atlas bitmap (QImage is implicitly shared, so no pixels are copied).

#include <QImage>
#include <QRectF>

class QPainter;

namespace dravel {

struct Sprite {
    QImage image;  // the source bitmap
    QRectF source; // the part of it that is the sprite, in pixels

    bool isNull() const { return image.isNull() || source.isEmpty(); }
    QSizeF sourceSize() const { return source.size(); }
    // Draws the sprite stretched over target (logical units of the painter).
    void draw(QPainter& painter, const QRectF& target) const;
    // The sprite as a bitmap of its own (a copy of the source rectangle, rounded outwards).
    QImage toImage() const;
};

} // namespace dravel
