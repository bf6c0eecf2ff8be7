// The court figures: a king, a queen and a jack for each suit, drawn as flat shapes with a fine
// outline, in the manner of a classic double-headed court card. Each drawing is the upper half
// (76 × 61 units); the bottom edge is the card's middle line, where the turned copy meets it.

#include "court_figures.h"
#include "svg.h"

namespace dravel::assetgen {
namespace {

constexpr double kCentre = 38;
constexpr double kPanelLeft = 11;
constexpr double kPanelRight = 65;
constexpr double kPanelTop = 3;
constexpr double kBottom = 61;

struct Palette {
    QString robe;     // the main garment
    QString robeDark; // its folds
    QString trim;     // bands and borders
    QString accent;   // a second colour for details
};

const QString kLine = QStringLiteral("#2a2320");
const QString kGold = QStringLiteral("#e2b33c");
const QString kGoldDark = QStringLiteral("#b7861f");
const QString kSkin = QStringLiteral("#f7dcc0");
const QString kCream = QStringLiteral("#fbf4e2");
const QString kWhite = QStringLiteral("#fffdf6");
const QString kRed = QStringLiteral("#c0263a");
const QString kBlue = QStringLiteral("#2d4f93");

Palette paletteFor(Suit suit) {
    switch (suit) {
    case Suit::spades:
        return {kBlue, QStringLiteral("#213b70"), kGold, kRed};
    case Suit::hearts:
        return {kRed, QStringLiteral("#951b2c"), kGold, kBlue};
    case Suit::diamonds:
        return {QStringLiteral("#e0a32e"), QStringLiteral("#b97f1c"), kRed, kBlue};
    case Suit::clubs:
        return {QStringLiteral("#2f6e4f"), QStringLiteral("#22523a"), kGold, kRed};
    }
    return {};
}

// A shape with the common outline.
QString shape(const QString& d, const QString& fill, double line = 0.45) {
    return QStringLiteral("<path d=\"%1\" fill=\"%2\" stroke=\"%3\" stroke-width=\"%4\" "
                          "stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n")
        .arg(d, fill, kLine, num(line));
}

QString stroke(const QString& d, const QString& colour, double width) {
    return QStringLiteral("<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"%3\" "
                          "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n")
        .arg(d, colour, num(width));
}

QString ellipse(double cx, double cy, double rx, double ry, const QString& fill,
                double line = 0.45) {
    return QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"%5\" "
                          "stroke=\"%6\" stroke-width=\"%7\"/>\n")
        .arg(num(cx), num(cy), num(rx), num(ry), fill, kLine, num(line));
}

QString dot(double cx, double cy, double r, const QString& fill) {
    return QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n")
        .arg(num(cx), num(cy), num(r), fill);
}

QString suitSymbol(Suit suit, double cx, double cy, double size) {
    QTransform t;
    t.translate(cx, cy);
    t.scale(size / 100, size / 100);
    return pathElement(suitPath(suit), hex(suitInk(suit)), QString(), t);
}

// The panel: a cream field with a fine border in the suit's ink, open at the bottom. The border
// is drawn last, over the figure's edges.
QString panelField() {
    return QStringLiteral("<path d=\"M%1,%2V%3Q%1,%4 %5,%4H%6Q%7,%4 %7,%3V%2Z\" fill=\"%8\"/>\n")
        .arg(num(kPanelLeft), num(kBottom), num(kPanelTop + 2.5), num(kPanelTop),
             num(kPanelLeft + 2.5), num(kPanelRight - 2.5), num(kPanelRight), kCream);
}

QString panelBorder(Suit suit) {
    return QStringLiteral("<path d=\"M%1,%2V%3Q%1,%4 %5,%4H%6Q%7,%4 %7,%3V%2\" fill=\"none\" "
                          "stroke=\"%8\" stroke-width=\"0.7\"/>\n")
        .arg(num(kPanelLeft), num(kBottom), num(kPanelTop + 2.5), num(kPanelTop),
             num(kPanelLeft + 2.5), num(kPanelRight - 2.5), num(kPanelRight), hex(suitInk(suit)));
}

// Shoulders and garment down to the middle line, filling the panel's width there. Shapes that
// reach the middle line run a little past it, so their outline is cut off there and the turned
// copy joins without a double line.
QString robe(const Palette& p) {
    QString out;
    out += shape(
        QStringLiteral("M11,61.6 L11,47 C11,41 16,37.5 23,35.5 L30,33.2 C34,32.2 42,32.2 46,33.2 "
                       "L53,35.5 C60,37.5 65,41 65,47 L65,61.6 Z"),
        p.robe);
    out += stroke(QStringLiteral("M17.5,45 C16.5,50 16.5,56 17,61.6"), p.robeDark, 1.2);
    out += stroke(QStringLiteral("M58.5,45 C59.5,50 59.5,56 59,61.6"), p.robeDark, 1.2);
    return out;
}

// An arm: a bell sleeve from the shoulder down to the wrist, a cuff and a hand at (hx, hy)
// closing round whatever the figure holds there.
QString arm(bool left, double hx, double hy, const QString& sleeve, const QString& cuff) {
    QTransform side; // the right arm is the left one mirrored about the centre line
    if (!left) {
        side.translate(2 * kCentre, 0);
        side.scale(-1, 1);
    }
    const double x = left ? hx : 2 * kCentre - hx; // hand position on the left side
    QPainterPath sleevePath;
    sleevePath.moveTo(x - 5.5, 37.5);
    sleevePath.cubicTo(x - 7.5, 41, x - 6.5, hy - 4, x - 4.5, hy - 1.5);
    sleevePath.lineTo(x + 4.5, hy - 2.8);
    sleevePath.cubicTo(x + 5, hy - 7, x + 4, 39.5, x + 1.5, 36.2);
    sleevePath.closeSubpath();
    QPainterPath cuffPath;
    cuffPath.moveTo(x - 4.6, hy - 1.4);
    cuffPath.lineTo(x + 4.6, hy - 2.8);
    cuffPath.lineTo(x + 4.9, hy - 0.6);
    cuffPath.lineTo(x - 4.3, hy + 0.8);
    cuffPath.closeSubpath();
    QString out;
    out += shape(pathData(sleevePath, side), sleeve);
    out += shape(pathData(cuffPath, side), cuff, 0.35);
    // A fist round the shaft: a rounded block with two finger creases.
    out +=
        QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"5.4\" height=\"4\" rx=\"1.7\" fill=\"%3\" "
                       "stroke=\"%4\" stroke-width=\"0.4\"/>\n")
            .arg(num(hx - 2.7), num(hy + 0.3), kSkin, kLine);
    out += stroke(QStringLiteral("M%1,%2 H%3 M%1,%4 H%3")
                      .arg(num(hx - 1.6), num(hy + 1.7), num(hx + 1.6), num(hy + 3.0)),
                  QStringLiteral("#c9a58a"), 0.3);
    return out;
}

QString head(double cy, bool beard, bool smile) {
    QString out;
    out +=
        shape(QStringLiteral("M34.8,%1 L34.8,34 L41.2,34 L41.2,%1 Z").arg(num(cy + 5)), kSkin, 0.4);
    out += ellipse(kCentre, cy, 6.6, 8.0, kSkin);
    out +=
        QStringLiteral("<ellipse cx=\"34.4\" cy=\"%1\" rx=\"1.3\" ry=\"0.8\" fill=\"#f2b8a6\"/>\n"
                       "<ellipse cx=\"41.6\" cy=\"%1\" rx=\"1.3\" ry=\"0.8\" fill=\"#f2b8a6\"/>\n")
            .arg(num(cy + 2.2));
    out += dot(35.5, cy - 0.7, 0.6, kLine);
    out += dot(40.5, cy - 0.7, 0.6, kLine);
    out += stroke(QStringLiteral("M34.2,%1 Q35.5,%2 36.8,%1").arg(num(cy - 2.5), num(cy - 3.2)),
                  kLine, 0.38);
    out += stroke(QStringLiteral("M39.2,%1 Q40.5,%2 41.8,%1").arg(num(cy - 2.5), num(cy - 3.2)),
                  kLine, 0.38);
    out += stroke(QStringLiteral("M38.2,%1 L37.5,%2 L38.5,%2").arg(num(cy - 0.3), num(cy + 2.2)),
                  kLine, 0.32);
    if (!beard) {
        out += stroke(
            smile ? QStringLiteral("M36.5,%1 Q38,%2 39.5,%1").arg(num(cy + 4.0), num(cy + 4.9))
                  : QStringLiteral("M36.7,%1 L39.3,%1").arg(num(cy + 4.2)),
            kRed, 0.5);
    }
    return out;
}

// A vertical band down the middle of the garment, edged and dotted.
QString band(const QString& fill, const QString& dots, double top) {
    QString out =
        shape(QStringLiteral("M34,%1 L42,%1 L43.5,61.6 L32.5,61.6 Z").arg(num(top)), fill, 0.4);
    for (double y = top + 4; y < 60; y += 4.5)
        out += dot(38, y, 0.7, dots);
    return out;
}

const QString kSteel = QStringLiteral("#cfd3da");
const QString kWood = QStringLiteral("#9a6a3a");

// What the king holds in his right hand, on the left of the picture, different for each suit:
// a sceptre with a fleur (spades), a sceptre with an orb and cross (clubs), a battle-axe
// (diamonds), a sword (hearts).
QString kingAttribute(Suit suit, const Palette& p) {
    QString out;
    switch (suit) {
    case Suit::hearts:
        out += shape(QStringLiteral("M19,41 L21,41 L21,61.6 L19,61.6 Z"), kWood, 0.35); // grip
        out +=
            shape(QStringLiteral("M18.6,40.2 L18.6,8 L20,3.2 L21.4,8 L21.4,40.2 Z"), kSteel, 0.4);
        out += stroke(QStringLiteral("M20,9 L20,39"), QStringLiteral("#a9aeb8"), 0.35);
        out += shape(QStringLiteral("M14.5,40 L25.5,40 L25.5,41.8 L14.5,41.8 Z"), kGold, 0.35);
        out += dot(20, 40.9, 0.6, kRed);
        break;
    case Suit::diamonds:
        out += shape(QStringLiteral("M19.2,5 L20.8,5 L20.8,61.6 L19.2,61.6 Z"), kWood, 0.35);
        out +=
            shape(QStringLiteral("M19.2,7 C15.5,6 13,8 12.6,12.5 C12.9,16.5 15.5,18.6 19.2,17.6 Z"),
                  kSteel, 0.4);
        out += shape(QStringLiteral("M20.8,9.5 L23.6,11 L23.6,13.6 L20.8,15 Z"), kSteel, 0.35);
        out += shape(QStringLiteral("M20,2 L21.2,5.2 L18.8,5.2 Z"), kGold, 0.35);
        break;
    case Suit::clubs:
        out += shape(QStringLiteral("M19.2,12 L20.8,12 L20.8,61.6 L19.2,61.6 Z"), kGold, 0.35);
        out += ellipse(20, 9.4, 2.8, 2.8, p.accent, 0.4);
        out += stroke(QStringLiteral("M17.4,9.4 H22.6"), kGold, 0.6);
        out += stroke(QStringLiteral("M20,6.6 V2.2 M18.6,3.6 H21.4"), kGold, 0.8);
        break;
    case Suit::spades:
        out += shape(QStringLiteral("M19.2,12 L20.8,12 L20.8,61.6 L19.2,61.6 Z"), kGold, 0.35);
        out += ellipse(20, 10.2, 2.3, 2.3, kGold, 0.4);
        out += shape(QStringLiteral("M20,2.8 C21.6,4.8 21.6,6.6 20,8 C18.4,6.6 18.4,4.8 20,2.8 Z"),
                     p.accent, 0.35);
        break;
    }
    return out;
}

// The jack's weapon, on the left: a halberd for the black suits, a pike with a pennant in the
// garment's colour for the red ones.
QString jackWeapon(Suit suit, const Palette& p) {
    QString out;
    out += shape(QStringLiteral("M19.2,8 L20.8,8 L20.8,61.6 L19.2,61.6 Z"), kWood, 0.35);
    out += shape(QStringLiteral("M20,1.8 L21.7,8.4 L18.3,8.4 Z"), kSteel, 0.35);
    if (isRed(suit)) {
        out += shape(QStringLiteral("M20.8,9.4 L29.5,11.6 L20.8,15.4 Z"), p.accent, 0.35);
        out += stroke(QStringLiteral("M20.8,12.3 L26,12"), p.trim, 0.6);
    } else {
        out += shape(QStringLiteral(
                         "M19.2,9.2 C15.4,9.2 13,11.8 12.8,15.8 C15.2,14.6 17.2,14.6 19.2,15.4 Z"),
                     kSteel, 0.35);
        out += shape(QStringLiteral("M20.8,10.4 L24,11.6 L20.8,12.6 Z"), kSteel, 0.3);
    }
    return out;
}

QString king(Suit suit, const Palette& p) {
    QString out = robe(p);
    out += band(p.trim, p.accent, 40);
    // Ermine cape over the shoulders.
    out +=
        shape(QStringLiteral(
                  "M18,40 C22,35.5 30,33.6 38,35.5 C46,33.6 54,35.5 58,40 C53,44.5 46,44 38,42.6 "
                  "C30,44 23,44.5 18,40 Z"),
              kWhite);
    for (double x : {23.0, 29.0, 35.0, 41.0, 47.0, 53.0})
        out += shape(
            QStringLiteral("M%1,38.6 L%2,40.6 L%3,40.6 Z").arg(num(x), num(x - 0.6), num(x + 0.6)),
            kLine, 0.2);
    out += kingAttribute(suit, p);
    out += arm(true, 20, 46, p.robeDark, p.trim);
    // Hair and beard.
    const QString grey = QStringLiteral("#9aa0aa");
    out += shape(QStringLiteral("M31.2,16 C29.5,21 30,27 31.8,31 L33.5,23 Z"), grey);
    out += shape(QStringLiteral("M44.8,16 C46.5,21 46,27 44.2,31 L42.5,23 Z"), grey);
    out += head(19.5, true, false);
    out += shape(QStringLiteral("M31.8,21 C31.6,28 34,34.5 38,36.5 C42,34.5 44.4,28 44.2,21 "
                                "C42.5,24.2 40.3,24.6 38,23.9 C35.7,24.6 33.5,24.2 31.8,21 Z"),
                 QStringLiteral("#e3e5ea"));
    out += stroke(QStringLiteral("M35.4,24 Q38,22.8 40.6,24"), grey, 0.8);
    out += stroke(QStringLiteral("M37,26 L39,26"), kRed, 0.5);
    out += stroke(QStringLiteral("M36,29 Q38,33 40,29"), QStringLiteral("#b9bdc6"), 0.35);
    // Crown: five points with pearls, a jewelled band.
    out += shape(QStringLiteral("M30.2,12.5 L29,4.5 L33,8.2 L35.5,2.8 L38,7.4 L40.5,2.8 L43,8.2 "
                                "L47,4.5 L45.8,12.5 Z"),
                 kGold);
    out += shape(QStringLiteral("M30,10.8 L46,10.8 L45.8,13.6 L30.2,13.6 Z"), kGoldDark, 0.35);
    out += dot(38, 12.2, 0.85, kRed);
    out += dot(33.8, 12.2, 0.6, kBlue);
    out += dot(42.2, 12.2, 0.6, kBlue);
    for (double x : {29.0, 35.5, 40.5, 47.0})
        out += dot(x, x == 29.0 || x == 47.0 ? 4.5 : 2.8, 0.75, kWhite);
    out += suitSymbol(suit, 57.5, 9.5, 7.5);
    return out;
}

QString queen(Suit suit, const Palette& p) {
    QString out;
    const QString hair = suit == Suit::hearts || suit == Suit::diamonds ? QStringLiteral("#c98a3c")
                                                                        : QStringLiteral("#6b4428");
    // Long hair falling behind the shoulders.
    out += shape(
        QStringLiteral("M30.5,15 C26,21 26.5,31 24,39 C28.5,40.5 31,37.5 32.5,33.5 L43.5,33.5 "
                       "C45,37.5 47.5,40.5 52,39 C49.5,31 50,21 45.5,15 Z"),
        hair);
    out += robe(p);
    // Bodice with a laced front, neckline and necklace.
    out += shape(QStringLiteral("M32,40 L44,40 L42.5,61.6 L33.5,61.6 Z"), p.trim, 0.4);
    for (double y = 44; y < 60; y += 4)
        out +=
            stroke(QStringLiteral("M35.5,%1 L40.5,%2 M40.5,%1 L35.5,%2").arg(num(y), num(y + 2.5)),
                   p.robeDark, 0.4);
    out +=
        shape(QStringLiteral("M27.5,35.2 C31.5,33.6 35,33.2 38,33.2 C41,33.2 44.5,33.6 48.5,35.2 "
                             "C45.5,40.5 41.5,42.5 38,42.5 C34.5,42.5 30.5,40.5 27.5,35.2 Z"),
              kSkin);
    out += stroke(QStringLiteral("M31,36.4 Q38,42.4 45,36.4"), kWhite, 0.9);
    out += suitSymbol(suit, kCentre, 40.2, 3.6);
    // A rose in her left hand, on the right of the picture.
    out += stroke(QStringLiteral("M55,46 C55,40 56,33 57.5,27"), QStringLiteral("#3d7a45"), 0.9);
    out += shape(QStringLiteral("M56.8,32 C53.5,31 53,28.2 54.6,27 C55.2,30.8 56.8,31.4 56.8,32 Z"),
                 QStringLiteral("#4f9a58"), 0.3);
    out += ellipse(57.6, 24.6, 3.2, 2.9, kRed, 0.4);
    out += stroke(QStringLiteral("M56.1,24.4 Q57.6,22.5 59.1,24.4 M56.9,25.6 Q57.6,24.6 58.3,25.6"),
                  QStringLiteral("#8b1424"), 0.4);
    out += arm(false, 55, 44, p.robeDark, p.trim);
    out += head(20, false, true);
    // Hair framing the face, parted in the middle.
    out += shape(QStringLiteral("M31.3,21 C31,14.5 34,11.8 38,11.8 C42,11.8 45,14.5 44.7,21 "
                                "C43.5,17 41,15.2 38,16 C35,15.2 32.5,17 31.3,21 Z"),
                 hair);
    // Tiara with a jewel.
    out += shape(QStringLiteral("M32,13.2 L32.6,8 L35.3,10.6 L38,4.8 L40.7,10.6 L43.4,8 L44,13.2 "
                                "Q38,11.6 32,13.2 Z"),
                 kGold);
    out += dot(38, 9.2, 0.85, p.accent == kRed ? kRed : kBlue);
    out += dot(32.6, 8, 0.6, kWhite);
    out += dot(43.4, 8, 0.6, kWhite);
    out += suitSymbol(suit, 57.5, 9.5, 7.5);
    return out;
}

QString jack(Suit suit, const Palette& p) {
    QString out;
    out += jackWeapon(suit, p);
    out += robe(p);
    // Tunic: a belt-less jerkin with two braid stripes and a white collar.
    out += stroke(QStringLiteral("M30.5,36 L28.5,61.6"), p.trim, 1.6);
    out += stroke(QStringLiteral("M45.5,36 L47.5,61.6"), p.trim, 1.6);
    for (double y = 44; y < 60; y += 5)
        out += dot(38, y, 0.8, p.trim);
    out += shape(
        QStringLiteral("M29.5,34.5 C34,32.8 42,32.8 46.5,34.5 L43.5,39.5 L38,36.6 L32.5,39.5 Z"),
        kWhite);
    out += arm(true, 20, 44, p.robeDark, p.trim);
    const QString hair = suit == Suit::clubs || suit == Suit::spades ? QStringLiteral("#4a3222")
                                                                     : QStringLiteral("#b5762f");
    // Curls below the cap.
    out += shape(QStringLiteral("M31.2,17 C30,21 30.5,26 32.3,28.6 C33.4,25.5 33.4,21 32.9,17 Z"),
                 hair);
    out += shape(QStringLiteral("M44.8,17 C46,21 45.5,26 43.7,28.6 C42.6,25.5 42.6,21 43.1,17 Z"),
                 hair);
    out += head(21, false, true);
    // Cap with a turned-up brim and a feather.
    out +=
        shape(QStringLiteral("M30.2,16.2 C30,10.6 33.8,7.8 38.6,7.8 C43.4,7.8 46.4,10.6 46.2,15.6 "
                             "C41,14.6 35,14.6 30.2,16.2 Z"),
              p.accent);
    out +=
        shape(QStringLiteral(
                  "M29.6,16.6 C35,14.4 41.2,14.2 46.8,15.8 L46.6,17.6 C41,16 35,16.2 29.8,18.4 Z"),
              p.trim, 0.35);
    out += shape(QStringLiteral("M43.5,9.6 C46,5 49,3.2 52,3.4 C49.4,4.9 47.4,7.3 45,11.2 Z"),
                 kWhite, 0.35);
    out += stroke(QStringLiteral("M44.3,10.3 C46.6,6.8 49,4.8 51.2,3.8"), QStringLiteral("#9aa0aa"),
                  0.3);
    out += suitSymbol(suit, 57.5, 9.5, 7.5);
    return out;
}

} // namespace

QByteArray courtFigureSvg(Suit suit, int rank) {
    const Palette palette = paletteFor(suit);
    SvgDocument svg(kFigureWidth, kFigureHeight);
    svg.add(panelField());
    switch (rank) {
    case 11:
        svg.add(jack(suit, palette));
        break;
    case 12:
        svg.add(queen(suit, palette));
        break;
    default:
        svg.add(king(suit, palette));
        break;
    }
    svg.add(panelBorder(suit));
    return svg.bytes();
}

} // namespace dravel::assetgen
