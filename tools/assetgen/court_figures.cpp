/*
 * Packs the court figures and the card shadow into one transparent bitmap and describes the same
 * packing as JSON. The bitmap, its size and the JSON are each worked out from atlasLayout(), so a
 * frame moved there moves in all of them. Frame names also carry data: atlasImage() reads the rank
 * and suit back out of them to choose the drawing.
 */
#include "court_figures.h"

#include "svg.h"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace dravel::assetgen {
namespace {

constexpr int kPadding = 2; // transparent pixels around every frame, against bleeding

QSize figurePixels() {
    return {int(kFigureWidth) * kAtlasScale, int(kFigureHeight) * kAtlasScale};
}
QSize shadowPixels() {
    return {int(kShadowWidth) * kAtlasScale, int(kShadowHeight) * kAtlasScale};
}

QImage shadowImage() {
    // Dark towards the card (right), fading out over the few units that show beside it; the
    // ends fade too, following the card's rounded corners.
    const QSize size = shadowPixels();
    QImage image(size, QImage::Format_ARGB32);
    const double unit = kAtlasScale;
    for (int y = 0; y < size.height(); ++y) {
        const double v = (y + 0.5) / unit;
        const double ends = std::clamp(std::min(v, kShadowHeight - v) / 7.0, 0.0, 1.0);
        for (int x = 0; x < size.width(); ++x) {
            const double u = (x + 0.5) / unit; // 0 at the far left, 10 at the card side
            const double t = std::clamp(u / 3.4, 0.0, 1.0);
            // A smoothstep across the width, at full strength from x = 14 on, multiplied by a fade
            // that still leaves 35% at the very ends. At mid-height alpha peaks at 0.42 × 255 =
            // 107; in the top row it peaks at about 39.
            const double alpha = 0.42 * t * t * (3 - 2 * t) * (0.35 + 0.65 * ends);
            image.setPixelColor(x, y, QColor(0, 0, 0, int(std::lround(alpha * 255))));
        }
    }
    return image;
}

} // namespace

std::vector<AtlasFrame> atlasLayout() {
    std::vector<AtlasFrame> frames;
    const QSize figure = figurePixels();
    int row = 0;
    for (int rank = 11; rank <= 13; ++rank, ++row) {
        int column = 0;
        for (Suit suit : kSuits) {
            // Every figure has its own padding on all four sides: 304 × 244 pixels become a pitch
            // of 308 × 248, which leaves 4 clear pixels between neighbours.
            const QPoint at(kPadding + column * (figure.width() + 2 * kPadding),
                            kPadding + row * (figure.height() + 2 * kPadding));
            frames.push_back({QString::number(rank) + suitLetter(suit), QRect(at, figure)});
            ++column;
        }
    }
    // The 4 has to match the number of suits in kSuits, or the shadow would overlap a figure
    // column or leave a gap.
    const int shadowX = kPadding + 4 * (figure.width() + 2 * kPadding);
    frames.push_back({QStringLiteral("shadow"), QRect(QPoint(shadowX, kPadding), shadowPixels())});
    return frames;
}

QSize atlasSize() {
    QRect all;
    for (const AtlasFrame& frame : atlasLayout())
        all = all.united(frame.rect);
    // QRect::right() is x + width - 1, hence the + 1. The shadow sets the width, 1274 + 2 = 1276,
    // and the last row of figures the height, 742 + 2 = 744.
    return {all.right() + 1 + kPadding, all.bottom() + 1 + kPadding};
}

QByteArray atlasJson() {
    nlohmann::ordered_json frames = nlohmann::ordered_json::array();
    for (const AtlasFrame& frame : atlasLayout()) {
        const QRect r = frame.rect;
        frames.push_back(
            {{"filename", frame.name.toStdString()},
             {"frame", {{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}}},
             {"rotated", false},
             {"trimmed", false},
             {"sourceSize", {{"w", r.width()}, {"h", r.height()}}}});
    }
    const QSize size = atlasSize();
    nlohmann::ordered_json document = {{"frames", frames},
                                       {"meta",
                                        {{"app", "dravel-assetgen"},
                                         {"image", "deck.png"},
                                         {"format", "RGBA8888"},
                                         {"size", {{"w", size.width()}, {"h", size.height()}}},
                                         {"scale", kAtlasScale}}}};
    return QByteArray::fromStdString(document.dump(2) + "\n");
}

QImage atlasImage() {
    QImage atlas(atlasSize(), QImage::Format_ARGB32_Premultiplied);
    atlas.fill(Qt::transparent);
    QPainter painter(&atlas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    for (const AtlasFrame& frame : atlasLayout()) {
        if (frame.name == QLatin1String("shadow")) {
            painter.drawImage(frame.rect.topLeft(), shadowImage());
            continue;
        }
        // Undoes the naming in atlasLayout(): "11s" gives rank 11 and letter 's'.
        const int rank = frame.name.left(frame.name.size() - 1).toInt();
        const char letter = frame.name.back().toLatin1();
        Suit suit = Suit::spades;
        for (Suit s : kSuits)
            if (suitLetter(s) == letter) suit = s;
        QSvgRenderer figure(courtFigureSvg(suit, rank));
        painter.save();
        // Some shapes run down to y = 61.6 in a 61-unit figure, about 2.4 pixels below the frame,
        // so they are cut off here. The restore matters for the shadow, which comes last and would
        // otherwise be clipped to the last figure's frame.
        painter.setClipRect(frame.rect);
        figure.render(&painter, QRectF(frame.rect));
        painter.restore();
    }
    painter.end();
    return atlas.convertToFormat(QImage::Format_ARGB32);
}

} // namespace dravel::assetgen
