#pragma once
// Vector card art rasterised once into bitmaps at the size and pixel density at which the table
// shows it. Each drawing is read, parsed, drawn into its bitmap and released before the next one
// is read, so only one vector picture is alive at a time.

#include "art/sprite.h"

#include <QSizeF>
#include <QString>
#include <stdexcept>

class QSvgRenderer;

namespace dravel {

// A failed art or atlas load. The loaders throw it and hand back no partial result.
class ArtError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class CardArt {
  public:
    // Pixel density cap: more would only cost memory.
    static constexpr double kMaxPixelRatio = 3.0;

    // Reads the asset file (a path relative to the assets folder), parses it as SVG and
    // rasterises it at `size` logical units; the sprite covers the whole bitmap.
    // Throws ArtError when the file is missing or unreadable, or does not parse as SVG.
    static Sprite load(const QString& file, const QSizeF& size);

    // Draws `picture` into a bitmap of ceil(size × ratio) pixels: scaled by the pixel ratio,
    // fitted into `size` keeping its aspect ratio and centred. Transparent outside the picture.
    static QImage _rasterize(QSvgRenderer& picture, const QSizeF& size);

    // The pixel ratio used by _rasterize: the ratio given to setPixelRatio, or else the device
    // pixel ratio of the application's screen; capped at 3, and 1 when not a positive number.
    static double pixelRatio();
    // Sets the ratio (the table passes its view's ratio); 0 returns to the screen's ratio.
    static void setPixelRatio(double ratio);
};

} // namespace dravel
