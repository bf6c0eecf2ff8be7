// The card atlas's frame list (deck.json) over an atlas bitmap of the shipped size. It either
// loads, every sprite inside the bitmap, or is refused with ArtError; nothing partial.

#include "art/card_art_utils.h"

#include <QtGui/QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dravel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QImage atlas = [] {
        QImage image(1276, 744, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    SpriteMap sprites;
    try {
        sprites = deckSpritesFrom(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), atlas);
    } catch (const ArtError&) {
        return 0;
    }
    const QRectF bounds = QRectF(atlas.rect()).adjusted(0, 0, 1e-3, 1e-3);
    for (const Sprite& sprite : sprites) {
        if (!bounds.contains(sprite.source)) std::abort();
        if (!sprite.isNull() && sprite.toImage().isNull()) std::abort();
    }
    return 0;
}
