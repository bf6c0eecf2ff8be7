#pragma once
// The four suit symbols, drawn by hand as Bézier outlines in a 100 × 100 box centred on the
// origin (x and y from -50 to 50, the point of the heart and the diamond at the bottom).

#include <QColor>
#include <QPainterPath>

namespace dravel::assetgen {

enum class Suit { spades, clubs, diamonds, hearts };

inline constexpr Suit kSuits[] = {Suit::spades, Suit::clubs, Suit::diamonds, Suit::hearts};

char suitLetter(Suit suit);
bool isRed(Suit suit);
// The ink of a suit: a deep card red or a soft black.
QColor suitInk(Suit suit);
QPainterPath suitPath(Suit suit);
// Width of the symbol in its 100 box (the diamond is slimmer than the others).
double suitWidth(Suit suit);

} // namespace dravel::assetgen
