#pragma once
// The program's own pictures: the app icon (scalable SVG, and the splash icon bitmap made from
// it), the "DRAVEL" wordmark (SVG source and the 1280 × 463 bitmap), and the desktop entry.

#include "generated_file.h"
#include "glyphs.h"

#include <QImage>

namespace dravel::assetgen {

QByteArray appIconSvg();
QByteArray logoSvg(const GlyphFont& displayFont);
QByteArray desktopEntry();

// Rasterises an SVG into a transparent bitmap of the given size.
QImage rasterise(const QByteArray& svg, const QSize& size);

} // namespace dravel::assetgen
