#pragma once
// The sprite atlas: the twelve court figures (jack, queen and king of each suit) and the card
// shadow, drawn by code and packed into one bitmap with its frame list (deck.json).
//
// A court figure is the upper half of a double-headed court card: 76 × 61 units. The table
// draws it at the top of the card and once more turned by 180° below it, and lays the face with
// the corner indices over both, so the figure keeps its top-left corner clear for the index.

#include "generated_file.h"
#include "suits.h"

#include <QImage>
#include <QRect>
#include <vector>

namespace dravel::assetgen {

inline constexpr double kFigureWidth = 76;
inline constexpr double kFigureHeight = 61;
inline constexpr double kShadowWidth = 10;
inline constexpr double kShadowHeight = 135;
// Atlas pixels per unit: the table shows a figure at most 1.2 × 3 = 3.6 pixels per unit.
inline constexpr int kAtlasScale = 4;

QByteArray courtFigureSvg(Suit suit, int rank);

struct AtlasFrame {
    QString name;
    QRect rect;
};

// Where every frame sits in the atlas, and the atlas's size.
std::vector<AtlasFrame> atlasLayout();
QSize atlasSize();

// deck.json for the layout.
QByteArray atlasJson();
// The atlas bitmap: the figures rasterised with Qt SVG, the shadow drawn pixel by pixel.
QImage atlasImage();

} // namespace dravel::assetgen
