#include "card_faces.h"

#include "svg.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace dravel::assetgen {
namespace {

// Corner index: rank above a small suit symbol, centred on one column at the left edge.
constexpr double kIndexX = 9.4;         // centre of the index column
constexpr double kIndexTop = 4.6;       // top of the rank's capitals
constexpr double kIndexCap = 14.2;      // cap height of the rank
constexpr double kIndexMaxWidth = 14.6; // "10" is narrowed to this
constexpr double kIndexPip = 10.6;      // width of the suit symbol under the rank
constexpr double kIndexGap = 2.4;       // between the rank's lowest point and the symbol

// Pips of the number cards.
constexpr double kPipSize = 15.6; // width of a pip (the 100 box scaled to this)
constexpr double kColumnLeft = 25.8;
constexpr double kColumnRight = kFaceWidth - kColumnLeft;
constexpr double kColumnMid = kFaceWidth / 2;
constexpr double kRowTop = 19.5; // centre of the top row
constexpr double kRowBottom = kFaceHeight - kRowTop;

constexpr double kAcePip = 44.0;

struct Pip {
    double x;
    double row; // 0 top … 1 bottom of the pip area
};

std::vector<Pip> pipLayout(int rank) {
    const double L = kColumnLeft, C = kColumnMid, R = kColumnRight;
    std::vector<Pip> pips;
    auto sides = [&](std::initializer_list<double> rows) {
        for (double row : rows) {
            pips.push_back({L, row});
            pips.push_back({R, row});
        }
    };
    switch (rank) {
    case 2:
        pips = {{C, 0}, {C, 1}};
        break;
    case 3:
        pips = {{C, 0}, {C, 0.5}, {C, 1}};
        break;
    case 4:
        sides({0, 1});
        break;
    case 5:
        sides({0, 1});
        pips.push_back({C, 0.5});
        break;
    case 6:
        sides({0, 0.5, 1});
        break;
    case 7:
        sides({0, 0.5, 1});
        pips.push_back({C, 0.25});
        break;
    case 8:
        sides({0, 0.5, 1});
        pips.push_back({C, 0.25});
        pips.push_back({C, 0.75});
        break;
    case 9:
        sides({0, 1.0 / 3, 2.0 / 3, 1});
        pips.push_back({C, 0.5});
        break;
    case 10:
        sides({0, 1.0 / 3, 2.0 / 3, 1});
        pips.push_back({C, 1.0 / 6});
        pips.push_back({C, 5.0 / 6});
        break;
    default:
        break;
    }
    return pips;
}

QString useSymbol(const QString& id, double x, double y, double size, bool turned) {
    const double k = size / 100.0;
    QString transform = QStringLiteral("translate(%1 %2)").arg(num(x), num(y));
    if (turned) transform += QStringLiteral(" rotate(180)");
    // The scale multiplies the whole symbol, so it keeps more digits than positions do.
    transform += QStringLiteral(" scale(%1)").arg(QString::number(k, 'g', 5));
    return QStringLiteral("<use xlink:href=\"#%1\" transform=\"%2\"/>\n").arg(id, transform);
}

QString suitSymbolDef(Suit suit) {
    return QStringLiteral("<path id=\"pip\" d=\"%1\"/>\n").arg(pathData(suitPath(suit)));
}

// The rank's outline placed in the index column, capitals from kIndexTop down.
QPainterPath indexRank(int rank, Language language, const GlyphFont& font) {
    QPainterPath text = font.text(rankLabel(rank, language), kIndexCap, rank == 10 ? -0.6 : 0);
    const QRectF box = text.boundingRect();
    const double squeeze = box.width() > kIndexMaxWidth ? kIndexMaxWidth / box.width() : 1.0;
    QTransform place;
    place.translate(kIndexX, kIndexTop + kIndexCap);
    place.scale(squeeze, 1);
    place.translate(-box.center().x(), 0);
    return place.map(text);
}

QString indexGroup(Suit suit, int rank, Language language, const GlyphFont& font) {
    const QPainterPath label = indexRank(rank, language, font);
    // Below the baseline or below a descender (the tail of a Q), whichever is lower.
    const double labelBottom = std::max(kIndexTop + kIndexCap, label.boundingRect().bottom());
    const double pipHeight = kIndexPip * (suit == Suit::diamonds ? 1.25 : 1.0);
    const double pipY = labelBottom + kIndexGap + pipHeight / 2;
    QString group = QStringLiteral("<g id=\"index\">\n");
    group += pathElement(label, QString());
    group += useSymbol(QStringLiteral("pip"), kIndexX, pipY,
                       suit == Suit::diamonds ? pipHeight : kIndexPip, false);
    group += QStringLiteral("</g>\n");
    return group;
}

QString turnedIndex() {
    return QStringLiteral("<use xlink:href=\"#index\" transform=\"rotate(180 %1 %2)\"/>\n")
        .arg(num(kFaceWidth / 2), num(kFaceHeight / 2));
}

// The ace: one large symbol inside a fine double ring.
QString aceCentre(Suit suit) {
    const double cx = kFaceWidth / 2, cy = kFaceHeight / 2;
    QString out;
    const QString gold = QStringLiteral("#c39a3e");
    out += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"29\" fill=\"none\" stroke=\"%3\" "
                          "stroke-width=\"0.8\"/>\n")
               .arg(num(cx), num(cy), gold);
    out += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"31.2\" fill=\"none\" "
                          "stroke=\"%3\" stroke-width=\"0.4\"/>\n")
               .arg(num(cx), num(cy), gold);
    // Four small gold diamonds on the ring, at the quarters.
    for (const auto& [dx, dy] : {std::pair{0.0, -30.1}, {30.1, 0.0}, {0.0, 30.1}, {-30.1, 0.0}})
        out += QStringLiteral("<path d=\"M%1,%2l1.5,2.2l-1.5,2.2l-1.5,-2.2z\" fill=\"%3\"/>\n")
                   .arg(num(cx + dx), num(cy + dy - 2.2), gold);
    // The ace of spades is the deck's showpiece: a larger symbol.
    const double size = suit == Suit::diamonds ? kAcePip * 1.1
                        : suit == Suit::spades ? kAcePip * 1.14
                                               : kAcePip;
    out += useSymbol(QStringLiteral("pip"), cx, cy, size, false);
    return out;
}

} // namespace

QString rankLabel(int rank, Language language) {
    if (rank <= 10) return QString::number(rank);
    static const QString russian[] = {QStringLiteral("В"), QStringLiteral("Д"), QStringLiteral("К"),
                                      QStringLiteral("Т")};
    static const QString english[] = {QStringLiteral("J"), QStringLiteral("Q"), QStringLiteral("K"),
                                      QStringLiteral("A")};
    return language == Language::russian ? russian[rank - 11] : english[rank - 11];
}

QByteArray faceSvg(Suit suit, int rank, Language language, const GlyphFont& indexFont) {
    SvgDocument svg(kFaceWidth, kFaceHeight);
    svg.defs(suitSymbolDef(suit));
    svg.defs(indexGroup(suit, rank, language, indexFont));
    const QString ink = hex(suitInk(suit));
    svg.add(QStringLiteral("<g fill=\"%1\">\n").arg(ink));
    svg.add(QStringLiteral("<use xlink:href=\"#index\"/>\n"));
    svg.add(turnedIndex());
    if (rank >= 11 && rank <= 13) {
        // The line where the court figure meets its turned copy, across the figure's panel.
        svg.add(QStringLiteral("<path d=\"M15,64.5H69\" stroke=\"%1\" stroke-width=\"1.1\"/>\n")
                    .arg(ink));
    } else if (rank == 14) {
        svg.add(aceCentre(suit));
    } else if (rank <= 10) {
        const double size = suit == Suit::diamonds ? kPipSize * 1.15 : kPipSize;
        for (const Pip& pip : pipLayout(rank)) {
            const double y = kRowTop + (kRowBottom - kRowTop) * pip.row;
            svg.add(useSymbol(QStringLiteral("pip"), pip.x, y, size, pip.row > 0.5));
        }
    }
    svg.add(QStringLiteral("</g>\n"));
    return svg.bytes();
}

QByteArray coverSvg() {
    SvgDocument svg(kBodyWidth, kBodyHeight);
    svg.add(QStringLiteral("<rect x=\"0.35\" y=\"0.35\" width=\"89.3\" height=\"134.3\" rx=\"7.2\" "
                           "fill=\"#fffdf8\" stroke=\"#bdb8ad\" stroke-width=\"0.7\"/>\n"));
    return svg.bytes();
}

QByteArray backSvg() {
    // Amber: far from every felt (green, blue, crimson, charcoal) in hue and lightness. A red
    // back vanished on the crimson felt.
    const QString cream = QStringLiteral("#f4e7c5");
    const QString gold = cream;
    const QString deep = QStringLiteral("#9a6414");
    const QString lattice = QStringLiteral("#b07a24");
    SvgDocument svg(kBodyWidth, kBodyHeight);
    svg.add(QStringLiteral("<rect x=\"0.35\" y=\"0.35\" width=\"89.3\" height=\"134.3\" rx=\"7.2\" "
                           "fill=\"#fffdf8\" stroke=\"#bdb8ad\" stroke-width=\"0.7\"/>\n"));
    const double inset = 5;
    const QRectF panel(inset, inset, kBodyWidth - 2 * inset, kBodyHeight - 2 * inset);
    svg.add(
        QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"3.5\" "
                       "fill=\"%5\"/>\n")
            .arg(num(panel.x()), num(panel.y()), num(panel.width()), num(panel.height()), deep));

    // A lattice of small diamonds with dots where their corners meet, kept clear of the edge.
    const double cell = 6.0;
    const QRectF field = panel.adjusted(2.2, 2.2, -2.2, -2.2);
    const int columns = int(std::floor(field.width() / cell));
    const int rows = int(std::floor(field.height() / cell));
    const double left = field.center().x() - columns * cell / 2;
    const double top = field.center().y() - rows * cell / 2;
    QPainterPath diamonds;
    QPainterPath dots;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const double x = left + (c + 0.5) * cell, y = top + (r + 0.5) * cell;
            const double h = cell * 0.42;
            diamonds.moveTo(x, y - h);
            diamonds.lineTo(x + h, y);
            diamonds.lineTo(x, y + h);
            diamonds.lineTo(x - h, y);
            diamonds.closeSubpath();
        }
    }
    for (int r = 1; r < rows; ++r)
        for (int c = 1; c < columns; ++c)
            dots.addEllipse(QPointF(left + c * cell, top + r * cell), 0.55, 0.55);
    svg.add(pathElement(diamonds, lattice));
    svg.add(pathElement(dots, QStringLiteral("#e4c27a")));

    // Fine gold frame, then the medallion with the four suits.
    svg.add(QStringLiteral("<rect x=\"8\" y=\"8\" width=\"74\" height=\"119\" rx=\"2.5\" "
                           "fill=\"none\" stroke=\"%1\" stroke-width=\"0.8\"/>\n")
                .arg(gold));
    const double cx = kBodyWidth / 2, cy = kBodyHeight / 2;
    svg.add(QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"20\" ry=\"26\" fill=\"%3\" "
                           "stroke=\"%4\" stroke-width=\"0.9\"/>\n")
                .arg(num(cx), num(cy), deep, gold));
    svg.add(QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"17.5\" ry=\"23.5\" fill=\"none\" "
                           "stroke=\"%3\" stroke-width=\"0.4\"/>\n")
                .arg(num(cx), num(cy), gold));
    struct Placed {
        Suit suit;
        double dx, dy;
    };
    const Placed rosette[] = {{Suit::spades, 0, -11},
                              {Suit::hearts, 0, 11},
                              {Suit::clubs, -9, 0},
                              {Suit::diamonds, 9, 0}};
    for (const Placed& p : rosette) {
        QTransform t;
        t.translate(cx + p.dx, cy + p.dy);
        const double k = (p.suit == Suit::diamonds ? 9.5 : 8.5) / 100.0;
        t.scale(k, k);
        svg.add(pathElement(suitPath(p.suit), cream, QString(), t));
    }
    return svg.bytes();
}

GeneratedFiles cardDrawings(const GlyphFont& indexFont) {
    GeneratedFiles files;
    for (Suit suit : kSuits) {
        for (int rank = 2; rank <= 14; ++rank) {
            const QString name = QString::number(rank) + suitLetter(suit) + QStringLiteral(".svg");
            files.push_back({name, faceSvg(suit, rank, Language::russian, indexFont)});
            if (rank >= 11)
                files.push_back({QStringLiteral("cards_en/") + name,
                                 faceSvg(suit, rank, Language::english, indexFont)});
        }
    }
    files.push_back({QStringLiteral("cover.svg"), coverSvg()});
    files.push_back({QStringLiteral("back.svg"), backSvg()});
    return files;
}

} // namespace dravel::assetgen
