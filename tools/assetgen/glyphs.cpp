/*
 * Turns a string into one filled outline by placing the font's glyph paths side by side along the
 * baseline. Glyphs are mapped one by one from their characters, without kerning or ligatures.
 */
#include "glyphs.h"

#include <stdexcept>

namespace dravel::assetgen {

namespace {
constexpr double kDesignSize = 1000; // outlines are taken large, unhinted, then scaled
}

GlyphFont::GlyphFont(const QString& file) : font_(file, kDesignSize, QFont::PreferNoHinting) {
    if (!font_.isValid()) throw std::runtime_error("cannot load font " + file.toStdString());
}

QPainterPath GlyphFont::text(const QString& text, double capHeight, double tracking) const {
    const QList<quint32> glyphs = font_.glyphIndexesForString(text);
    const QList<QPointF> advances = font_.advancesForGlyphIndexes(glyphs);
    const double scale = capHeight / font_.capHeight();
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    double x = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        QPainterPath glyph = font_.pathForGlyph(glyphs[i]);
        QTransform place;
        // The scale acts on the glyph first and the shift second, so x is already in output units.
        // With a font cap height of 700 and capHeight 14, an advance of 600 moves x by 12 plus
        // tracking.
        place.translate(x, 0);
        place.scale(scale, scale);
        out.addPath(place.map(glyph));
        x += advances[i].x() * scale + tracking;
    }
    return out;
}

} // namespace dravel::assetgen
