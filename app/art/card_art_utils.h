#pragma once
// The loaders of the table's two image maps and the table's regular text style.
//
// Deck art: one bitmap per card face (keys 2s … 14h, all 52), plus "cover" (the card's body)
// and "back". Faces come from "<rank><suit>.svg"; for any language other than Russian the court
// and ace faces (ranks 11 to 14) come from "cards_en/". Deck sprites: the frames of the atlas
// "deck.json" cut out of "images/deck.png" ("shadow" and the court figures 11s … 13h).
//
// Both loads are all or nothing: any failure throws ArtError and no map is returned.

#include "art/card_art.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QLocale>
#include <QSizeF>
#include <QString>

namespace dravel {

using SpriteMap = QHash<QString, Sprite>;

// "s", "c", "d", "h" for suits 1 to 4; empty for anything else.
QString suitLetter(int type);

// Face file of a card, relative to the assets folder: "cards_en/12h.svg" for an English queen
// of hearts, "12h.svg" for a Russian one, "10h.svg" for a ten in either language.
QString cardFaceAsset(int rank, const QString& suitLetter, const QLocale& locale);

// The table scale the art is drawn for unless the table asks for more (its cards grow with the
// window; see table_layout.h).
inline constexpr double kDefaultArtScale = 1.2;
// Raster sizes: the face area (84 × 129) and the body (90 × 135) at a table scale.
QSizeF faceSize(double tableScale = kDefaultArtScale);
QSizeF bodySize(double tableScale = kDefaultArtScale);

// The 52 faces for `locale` and "cover" and "back", loaded one after another, drawn for cards
// at `tableScale`.
SpriteMap loadDeckArt(const QLocale& locale, double tableScale = kDefaultArtScale);

// The atlas frames by name. A later frame with the same name replaces an earlier one.
SpriteMap loadDeckSprites();
// The frames listed in `text` (deck.json's contents) cut out of `atlas`; what loadDeckSprites
// does once both files are read.
SpriteMap deckSpritesFrom(const QByteArray& text, const QImage& atlas);

// The table's regular text: white, size 15, family "Ropa".
struct TextPaint {
    QColor color;
    double size = 0;
    QString family;

    QFont font() const;
};
TextPaint regularTextPaint();

} // namespace dravel
