#pragma once
// Letters as outlines: text is turned into path data from a font file shipped in assets/fonts,
// so the drawings need no font at run time and look the same everywhere.

#include <QPainterPath>
#include <QRawFont>
#include <QString>

namespace dravel::assetgen {

class GlyphFont {
  public:
    // Loads a TrueType file; throws std::runtime_error when it cannot.
    explicit GlyphFont(const QString& file);

    // The outline of `text` with its baseline at y = 0, starting at x = 0, scaled so that a
    // capital letter is `capHeight` tall. `tracking` adds space between letters (in the same
    // units as capHeight).
    QPainterPath text(const QString& text, double capHeight, double tracking = 0) const;

  private:
    QRawFont font_;
};

} // namespace dravel::assetgen
