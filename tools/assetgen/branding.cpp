/*
 * Builds the app icon and the wordmark as SVG bytes, supplies the desktop entry as fixed text, and
 * paints SVG bytes into a bitmap. Both drawings put their gradients in the defs and then add
 * elements from back to front, because SVG paints in document order. Fills refer to the gradients
 * by id, so an id has to change in both places at once. No state is kept between calls.
 */
#include "branding.h"

#include "suits.h"
#include "svg.h"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

namespace dravel::assetgen {
namespace {

QString suitAt(Suit suit, double cx, double cy, double size, const QString& fill,
               double angle = 0) {
    // Qt applies the last call to a point first: the outline is scaled, then turned about its own
    // origin, then moved to (cx, cy). A size of 128 gives a scale of 1.28.
    QTransform t;
    t.translate(cx, cy);
    t.rotate(angle);
    t.scale(size / 100, size / 100);
    return pathElement(suitPath(suit), fill, QString(), t);
}

} // namespace

QByteArray appIconSvg() {
    SvgDocument svg(512, 512);
    svg.defs(QStringLiteral(
        "<radialGradient id=\"felt\" cx=\"256\" cy=\"200\" r=\"360\" "
        "gradientUnits=\"userSpaceOnUse\">"
        "<stop offset=\"0\" stop-color=\"#2b8a5a\"/><stop offset=\"1\" stop-color=\"#0f4029\"/>"
        "</radialGradient>\n"
        "<linearGradient id=\"card\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
        "<stop offset=\"0\" stop-color=\"#fffefa\"/><stop offset=\"1\" stop-color=\"#efe9dc\"/>"
        "</linearGradient>\n"));
    svg.add(QStringLiteral(
        "<rect x=\"16\" y=\"16\" width=\"480\" height=\"480\" rx=\"96\" fill=\"url(#felt)\"/>\n"));
    svg.add(QStringLiteral(
        "<rect x=\"30\" y=\"30\" width=\"452\" height=\"452\" rx=\"84\" fill=\"none\" "
        "stroke=\"#d6b25e\" stroke-width=\"5\" stroke-opacity=\"0.8\"/>\n"));
    // Two cards fanned: a spade behind, a heart in front.
    auto card = [&](double angle, Suit suit) {
        // The pivot (256, 420) lies 8 units below the card's lower edge at 412, so different
        // angles spread the cards like a held hand. Shadow and symbols sit inside the group and
        // turn with the card.
        QString g = QStringLiteral("<g transform=\"rotate(%1 256 420)\">\n").arg(num(angle));
        g += QStringLiteral(
            "<rect x=\"150\" y=\"112\" width=\"212\" height=\"300\" rx=\"22\" "
            "fill=\"#000000\" fill-opacity=\"0.25\" transform=\"translate(6 8)\"/>\n");
        g += QStringLiteral("<rect x=\"150\" y=\"112\" width=\"212\" height=\"300\" rx=\"22\" "
                            "fill=\"url(#card)\" stroke=\"#b9b2a3\" stroke-width=\"3\"/>\n");
        g += suitAt(suit, 256, 262, 128, hex(suitInk(suit)));
        // The corner symbols mirror each other through the card's centre (256, 262): 184 + 328 =
        // 512 and 154 + 370 = 524. Moving one means moving the other.
        g += suitAt(suit, 184, 154, 36, hex(suitInk(suit)));
        g += suitAt(suit, 328, 370, 36, hex(suitInk(suit)), 180);
        g += QStringLiteral("</g>\n");
        return g;
    };
    svg.add(card(-16, Suit::spades));
    svg.add(card(12, Suit::hearts));
    return svg.bytes();
}

QByteArray logoSvg(const GlyphFont& displayFont) {
    constexpr double kWidth = 1280, kHeight = 463;
    SvgDocument svg(kWidth, kHeight);
    svg.defs(QStringLiteral(
        "<linearGradient id=\"gold\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
        "<stop offset=\"0\" stop-color=\"#fff1c4\"/><stop offset=\"0.5\" stop-color=\"#f2c75c\"/>"
        "<stop offset=\"1\" stop-color=\"#c8922b\"/></linearGradient>\n"));
    QPainterPath word = displayFont.text(QStringLiteral("DRAVEL"), 230, 30);
    // Fit the word into the width with a margin, keeping its cap height where it fits.
    const QRectF natural = word.boundingRect();
    // The limit of 1120 leaves 80 units free on each side of 1280. A word 1400 wide gets k = 0.8;
    // a narrower one stays as it is, since k never exceeds 1.
    const double k = std::min(1.0, 1120 / natural.width());
    word = QTransform::fromScale(k, k).map(word);
    const QRectF box = word.boundingRect();
    QTransform place;
    // Uses the box measured after scaling, so the word's centre lands on (640, 190).
    place.translate(kWidth / 2 - box.center().x(), 190 - box.center().y());
    // The shadow is the same outline moved a further 8 right and 10 down, added first so that the
    // gold word covers it.
    svg.add(pathElement(word, QStringLiteral("#000000"), QStringLiteral("fill-opacity=\"0.35\""),
                        place * QTransform::fromTranslate(8, 10)));
    svg.add(pathElement(
        word, QStringLiteral("url(#gold)"),
        QStringLiteral("stroke=\"#5a3a0c\" stroke-width=\"5\" stroke-linejoin=\"round\""), place));
    // A rule with the four suits under the word.
    const double y = 372;
    const QString cream = QStringLiteral("#f4e7c5");
    // Two strokes leave the span from 490 to 790 open for the suits. Adding place.dx() to the box
    // edges is enough to find the word's sides because place only translates.
    svg.add(QStringLiteral("<path d=\"M%1,%2H%3M%4,%2H%5\" stroke=\"%6\" stroke-width=\"5\" "
                           "stroke-linecap=\"round\"/>\n")
                .arg(num(box.left() + place.dx() + 10), num(y), num(kWidth / 2 - 150),
                     num(kWidth / 2 + 150), num(box.right() + place.dx() - 10),
                     QStringLiteral("#d6b25e")));
    const Suit order[] = {Suit::spades, Suit::hearts, Suit::clubs, Suit::diamonds};
    for (int i = 0; i < 4; ++i) {
        const Suit suit = order[i];
        // Centres fall at 535, 605, 675 and 745, evenly about 640. A change of count or step needs
        // a new start offset and perhaps a wider opening in the rule.
        svg.add(suitAt(suit, kWidth / 2 - 105 + i * 70, y, suit == Suit::diamonds ? 52 : 46,
                       isRed(suit) ? QStringLiteral("#e0475a") : cream));
    }
    return svg.bytes();
}

QByteArray desktopEntry() {
    // Exec and Icon are bare names, which the desktop looks up in its search path and icon theme.
    // The [ru] keys apply in a Russian locale; others fall back to the plain keys.
    return QByteArrayLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=Dravel\n"
        "Name[ru]=Дравел\n"
        "GenericName=Trick-taking card game\n"
        "GenericName[ru]=Карточная игра на взятки\n"
        "Comment=Fourteen rounds of tricks against three computer players or online\n"
        "Comment[ru]=Четырнадцать раздач против компьютера или по сети\n"
        "Exec=dravel\n"
        "Icon=dravel\n"
        "Terminal=false\n"
        "Categories=Game;CardGame;\n"
        "Keywords=cards;tricks;game;\n");
}

QImage rasterise(const QByteArray& svg, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before the drawing is blended
    // over it.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The drawing is stretched to fill the whole target, so the caller's size should have the
    // SVG's proportions.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    // Painting uses premultiplied alpha; callers receive straight alpha. The painter is ended
    // first so that it no longer holds the image.
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace dravel::assetgen
