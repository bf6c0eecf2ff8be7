#pragma once
// The card drawings: 52 faces with Russian court and ace letters at the top level, the 16
// English court and ace faces under cards_en/, the card body (cover.svg) and the back.
//
// Faces are drawn in the face area of the card, 84 × 129 units, which the table lays over the
// white body (90 × 135) 3 units in from its edges. Number cards carry the classic pip layouts;
// court faces carry only their corner indices and leave the middle clear for the court figure
// that the table takes from the sprite atlas and puts under the face.

#include "generated_file.h"
#include "glyphs.h"
#include "suits.h"

namespace dravel::assetgen {

inline constexpr double kFaceWidth = 84;
inline constexpr double kFaceHeight = 129;
inline constexpr double kBodyWidth = 90;
inline constexpr double kBodyHeight = 135;

enum class Language { russian, english };

// The index text of a rank: "2" … "10", then В Д К Т or J Q K A.
QString rankLabel(int rank, Language language);

QByteArray faceSvg(Suit suit, int rank, Language language, const GlyphFont& indexFont);
QByteArray coverSvg();
QByteArray backSvg();

// All 70 drawings, with their paths below the assets folder.
GeneratedFiles cardDrawings(const GlyphFont& indexFont);

} // namespace dravel::assetgen
