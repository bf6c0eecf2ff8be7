// dravel-contact-sheet: draws every card the way the table puts it together (shadows, body,
// court figures from the atlas, face; or body and back) through the app's own loaders, and
// saves one PNG: the 32 game cards with Russian and with English faces, a hand as the player
// holds it, the back, the spare ranks 2 to 6, and the raw atlas frames.
//
//   dravel-contact-sheet --out sheet.png [--ratio 1|2|3] [--scale 1.0..1.2]

#include "art/app_fonts.h"
#include "art/asset_resolver.h"
#include "art/card_art_utils.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <cstdio>

using namespace dravel;

namespace {

constexpr double kCardW = 90, kCardH = 135;
// Spacing in table units. It grows with the pixel ratio but not with the table scale, unlike the
// cards.
constexpr double kGap = 12, kMargin = 24, kTitle = 30;
const QColor kFelt(0x1d, 0x5a, 0x3c);

// Holds the atlas sprites shared by both decks, while the faces are passed to drawCard separately.
// The map is held by reference and must outlive the sheet.
struct Sheet {
    const SpriteMap& sprites;
    double s; // table scale
};

void drawSprite(QPainter& p, const Sprite& sprite, const QRectF& target, bool turned = false,
                bool mirrored = false, double opacity = 1) {
    p.save();
    p.setOpacity(opacity);
    p.translate(target.center());
    // The origin is now the target's centre, so a flip stays inside the target. Turned negates
    // both axes, which is a half turn; mirrored alone negates only x. With turned set, mirrored
    // changes nothing.
    p.scale(turned || mirrored ? -1 : 1, turned ? -1 : 1);
    sprite.draw(p,
                QRectF(-target.width() / 2, -target.height() / 2, target.width(), target.height()));
    p.restore();
}

// One card at `at`, layer by layer as the table's card component stacks them.
void drawCard(QPainter& p, const Sheet& sheet, const SpriteMap& art, const QString& key, QPointF at,
              bool back) {
    const double s = sheet.s;
    p.save();
    p.translate(at);
    const Sprite shadow = sheet.sprites.value("shadow");
    // The shadows go down first, so the body covers all but what sticks out. At scale 1 the strips
    // span -3 to 7 and 83 to 93, leaving 3 units beyond each side of the 90-wide body. Their width
    // of 10 does not follow the scale.
    drawSprite(p, shadow, QRectF(-3 * s, 0, 10, 135 * s), false, false, 0.7);
    drawSprite(p, shadow, QRectF(93 * s - 10, 0, 10, 135 * s), false, true, 0.7);
    drawSprite(p, art.value("cover"), QRectF(0, 0, 90 * s, 135 * s));
    if (!back) {
        // A key is the rank followed by one suit letter: "12s" gives 12. Backs pass an empty key,
        // which is never parsed.
        const int rank = key.left(key.size() - 1).toInt();
        if (rank >= 11 && rank <= 13) {
            const Sprite figure = sheet.sprites.value(key);
            drawSprite(p, figure, QRectF(7 * s, 6 * s, 76 * s, 61 * s));
            // The halves cover 6 to 67 and 68 to 129, leaving one unit open around the middle,
            // 67.5. The line that faceSvg draws at 64.5 lands there once the face is laid 3 units
            // in, so the face must come after the figures.
            drawSprite(p, figure, QRectF(7 * s, 68 * s, 76 * s, 61 * s), true);
        }
        drawSprite(p, art.value(key), QRectF(3 * s, 3 * s, 84 * s, 129 * s));
    } else {
        drawSprite(p, art.value("back"), QRectF(0, 0, 90 * s, 135 * s));
    }
    p.restore();
}

void title(QPainter& p, double x, double y, const QString& text) {
    p.setPen(QColor(0xf3, 0xf1, 0xe9));
    QFont font(kBodyFontFamily);
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    // The baseline is 20 below y, which leaves 10 of the kTitle height before the cards.
    p.drawText(QPointF(x, y + 20), text);
}

} // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QGuiApplication is constructed, so this has to come
    // first. Offscreen lets the tool run without a display; a value already set in the environment
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Draws a contact sheet of Dravel's deck.");
    parser.addHelpOption();
    parser.addOption({"out", "The PNG to write.", "file", "contact-sheet.png"});
    parser.addOption({"ratio", "Pixel ratio (1 is table size, 3 the densest screens).", "r", "1"});
    parser.addOption({"scale", "Table scale of the cards, 1.0 to 1.2.", "s", "1"});
    parser.addOption({"crop", "Save only this part, in table units: x,y,w,h.", "rect"});
    parser.process(app);
    // Text that is not a number converts to 0, so it ends up as the lower bound: ratio 1.0, and
    // scale 0.3 below.
    const double ratio = std::clamp(parser.value("ratio").toDouble(), 1.0, 3.0);
    const double s = std::clamp(parser.value("scale").toDouble(), 0.3, 1.2);

    // Fonts can be registered only once the application object exists, and title() asks for one by
    // family name.
    registerAppFonts();
    CardArt::setPixelRatio(ratio);
    SpriteMap sprites, russian, english;
    try {
        sprites = loadDeckSprites();
        russian = loadDeckArt(QLocale("ru_RU"));
        english = loadDeckArt(QLocale("en_US"));
    } catch (const ArtError& error) {
        std::fprintf(stderr, "dravel-contact-sheet: %s (assets: %s)\n", error.what(),
                     qPrintable(AssetResolver::root()));
        return 1;
    }
    const Sheet sheet{sprites, s};
    const double cw = kCardW * s, ch = kCardH * s;
    const double pitchX = cw + kGap, pitchY = ch + kGap;
    const double blockH = kTitle + 4 * pitchY;
    const double width = kMargin * 2 + 8 * pitchX - kGap;
    // Adds up the sections in the order they are drawn below, so a new section needs its own term
    // here. At scale 1, pitchY is 147 and blockH 618, giving 48 + 1236 + 354 + 30 + 61 = 1729,
    // with a width of 852.
    const double height = kMargin * 2 + 2 * blockH + (kTitle + pitchY) * 2 + kTitle + 61 * s;

    QImage image(int(std::ceil(width * ratio)), int(std::ceil(height * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(kFelt);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                     QPainter::TextAntialiasing);
    // From here on everything is placed in table units; only the image size and the crop deal in
    // pixels.
    p.scale(ratio, ratio);

    const char* suits[] = {"s", "c", "d", "h"};
    double y = kMargin;
    const std::pair<const SpriteMap*, QString> decks[] = {
        {&russian, QStringLiteral("Русская колода (В Д К Т)")},
        {&english, QStringLiteral("English faces (J Q K A)")}};
    for (const auto& [art, name] : decks) {
        title(p, kMargin, y, name);
        y += kTitle;
        for (int row = 0; row < 4; ++row) {
            for (int rank = 7; rank <= 14; ++rank)
                drawCard(p, sheet, *art, QString::number(rank) + suits[row],
                         QPointF(kMargin + (rank - 7) * pitchX, y + row * pitchY), false);
        }
        // Together with the title step this advances y by blockH, as the height calculation
        // expects.
        y += 4 * pitchY;
    }

    // A hand as the player holds it (cards overlapping), then backs.
    title(p, kMargin, y, QStringLiteral("A hand, and the back"));
    y += kTitle;
    const char* hand[] = {"7s", "10s", "12s", "14c", "9d", "11d", "13h", "14h"};
    // Each card starts 0.42 of a card width after the last and is painted over it, leaving the
    // left index visible. At scale 1 the hand ends 354.6 from the margin, well before the backs at
    // 510.
    for (int i = 0; i < 8; ++i)
        drawCard(p, sheet, english, hand[i], QPointF(kMargin + i * 0.42 * cw, y), false);
    for (int i = 0; i < 3; ++i)
        drawCard(p, sheet, english, {}, QPointF(kMargin + 5 * pitchX + i * pitchX, y), true);
    y += pitchY;

    title(p, kMargin, y, QStringLiteral("Spare ranks 2 to 6"));
    y += kTitle;
    for (int i = 0; i < 8; ++i) {
        // Eight columns for five ranks: 2 to 6 of hearts, then the count wraps to 2, 3 and 4 of
        // spades.
        const int rank = 2 + i % 5;
        drawCard(p, sheet, russian, QString::number(rank) + (i < 5 ? "h" : "s"),
                 QPointF(kMargin + i * pitchX, y), false);
    }
    y += pitchY;

    title(p, kMargin, y, QStringLiteral("Atlas frames"));
    y += kTitle;
    double x = kMargin;
    // Three-quarter size lets the whole row fit: at scale 1, twelve frames at a step of 61 take
    // 732 of the 804 units between the margins, leaving room for the shadow strip.
    const double fw = 76 * s * 0.75, fh = 61 * s * 0.75;
    for (const char* suit : suits) {
        for (int rank = 11; rank <= 13; ++rank) {
            const QRectF target(x, y, fw, fh);
            // A faint panel shows the full extent of the frame where the sprite is transparent.
            p.fillRect(target, QColor(255, 255, 255, 40));
            drawSprite(p, sprites.value(QString::number(rank) + suit), target);
            x += fw + 4;
        }
    }
    p.fillRect(QRectF(x, y, 10, fh), QColor(255, 255, 255));
    drawSprite(p, sprites.value("shadow"), QRectF(x, y, 10, fh));
    // Painting must finish before the image is replaced by its crop or saved.
    p.end();

    const QString out = parser.value("out");
    if (parser.isSet("crop")) {
        // Table units become pixels and are rounded outwards. At scale 1 and ratio 2,
        // "24,54,90,135" cuts out the first card as 48,108,180,270. Anything but four parts leaves
        // the sheet whole.
        const QStringList v = parser.value("crop").split(',');
        if (v.size() == 4)
            image = image.copy(QRectF(v[0].toDouble() * ratio, v[1].toDouble() * ratio,
                                      v[2].toDouble() * ratio, v[3].toDouble() * ratio)
                                   .toAlignedRect());
    }
    // The format follows from the file name's extension, so an unknown extension fails here just
    // as an unwritable path does.
    if (!image.save(out)) {
        std::fprintf(stderr, "dravel-contact-sheet: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s: %d x %d pixels\n", qPrintable(out), image.width(), image.height());
    return 0;
}
