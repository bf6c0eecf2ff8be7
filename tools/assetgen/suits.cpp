/*
 * Defines each suit's letter, ink and outline. The outlines share one coordinate system, centred
 * on the origin with y pointing down and about 100 units tall, so a caller scales by size / 100
 * and moves the result to where the centre belongs.
 */
#include "suits.h"

namespace dravel::assetgen {

// The letters end up in the atlas frame names and are matched back to a suit from there, so they
// must stay distinct, and changing one renames its frames.
char suitLetter(Suit suit) {
    switch (suit) {
    case Suit::spades:
        return 's';
    case Suit::clubs:
        return 'c';
    case Suit::diamonds:
        return 'd';
    case Suit::hearts:
        return 'h';
    }
    return '?';
}

bool isRed(Suit suit) {
    return suit == Suit::diamonds || suit == Suit::hearts;
}

QColor suitInk(Suit suit) {
    return isRed(suit) ? QColor(0xC8, 0x1D, 0x2E) : QColor(0x1B, 0x1B, 0x1F);
}

// The diamond runs from x = -40 to 40, narrower than the rest. The 100 is a nominal width for the
// others: the clubs, for one, span 96.
double suitWidth(Suit suit) {
    return suit == Suit::diamonds ? 80 : 100;
}

QPainterPath suitPath(Suit suit) {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    switch (suit) {
    case Suit::hearts:
        // Starts at the notch, goes down the left lobe to the point and back up the right, the
        // opposite turn to the other suits. That is harmless for a single outline, but a clockwise
        // piece laid over it would cancel out under the winding rule.
        p.moveTo(0, -27);
        p.cubicTo(-5, -42, -15, -49, -27, -49);
        p.cubicTo(-41, -49, -50, -38, -50, -24);
        p.cubicTo(-50, -3, -29, 15, 0, 49);
        p.cubicTo(29, 15, 50, -3, 50, -24);
        p.cubicTo(50, -38, 41, -49, 27, -49);
        p.cubicTo(15, -49, 5, -42, 0, -27);
        p.closeSubpath();
        break;
    case Suit::diamonds:
        p.moveTo(0, -50);
        p.cubicTo(11, -31, 24, -15, 40, 0);
        p.cubicTo(24, 15, 11, 31, 0, 50);
        p.cubicTo(-11, 31, -24, 15, -40, 0);
        p.cubicTo(-24, -15, -11, -31, 0, -50);
        p.closeSubpath();
        break;
    case Suit::spades:
        p.moveTo(0, -50);
        p.cubicTo(12, -33, 48, -16, 49, 9);
        p.cubicTo(50, 25, 38, 34, 25, 34);
        p.cubicTo(15, 34, 8, 29, 4, 22);
        p.cubicTo(5, 35, 10, 44, 19, 50);
        // The flat foot of the stem; from here on the curves mirror the right half with x negated.
        p.lineTo(-19, 50);
        p.cubicTo(-10, 44, -5, 35, -4, 22);
        p.cubicTo(-8, 29, -15, 34, -25, 34);
        p.cubicTo(-38, 34, -50, 25, -49, 9);
        p.cubicTo(-48, -16, -12, -33, 0, -50);
        p.closeSubpath();
        break;
    case Suit::clubs: {
        // Three leaves and a flared stem; every outline turns the same way, so their overlaps
        // fill under the non-zero rule.
        const double r = 22;
        p.addEllipse(QPointF(0, -27), r, r);
        p.addEllipse(QPointF(-26, 9), r, r);
        p.addEllipse(QPointF(26, 9), r, r);
        // Centre and stem, turning the same way as the leaves (clockwise on screen).
        QPainterPath centre;
        // Covers the gap between the leaves: (0, -3), for example, is 24 units from the top leaf's
        // centre and over 28 from the others, outside their radius of 22. Its lower tip at y = 16
        // overlaps the stem, which starts at y = 10.
        centre.moveTo(0, -20);
        centre.lineTo(20, 8);
        centre.lineTo(0, 16);
        centre.lineTo(-20, 8);
        centre.closeSubpath();
        QPainterPath stem;
        stem.moveTo(-4, 10);
        stem.lineTo(4, 10);
        stem.cubicTo(4, 30, 9, 42, 19, 50);
        stem.lineTo(-19, 50);
        stem.cubicTo(-9, 42, -4, 30, -4, 10);
        stem.closeSubpath();
        p.addPath(centre);
        p.addPath(stem);
        break;
    }
    }
    return p;
}

} // namespace dravel::assetgen
