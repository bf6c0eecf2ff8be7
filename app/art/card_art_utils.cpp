/*
 * Builds the two maps from names to sprites, and the regular text style. loadDeckArt gives each
 * key a bitmap of its own through CardArt::load. loadDeckSprites only reads deck.json and the
 * atlas image; deckSpritesFrom does the checking, and its sprites share that one image. The maps
 * stay local until complete, so an ArtError on the way leaves the caller with nothing half filled.
 */
#include "art/card_art_utils.h"

#include "art/asset_resolver.h"

#include <QFile>
#include <QImageReader>
#include <cmath>
#include <nlohmann/json.hpp>

namespace dravel {
namespace {

// The order is the suit coding: suit 1 is index 0. suitLetter depends on it.
const QString kSuitLetters[] = {QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("d"),
                                QStringLiteral("h")};

[[noreturn]] void fail(const QString& message) {
    throw ArtError(message.toStdString());
}

double frameNumber(const nlohmann::json& frame, const char* member, const QString& name) {
    const auto it = frame.find(member);
    if (it == frame.end() || !it->is_number())
        fail(QStringLiteral("deck.json: frame \"%1\" has no number \"%2\"").arg(name, member));
    const double value = it->get<double>();
    // A NaN would slip through the range tests in deckSpritesFrom, since comparisons with it are
    // false.
    if (!std::isfinite(value))
        fail(QStringLiteral("deck.json: frame \"%1\" has a bad \"%2\"").arg(name, member));
    return value;
}

} // namespace

QString suitLetter(int type) {
    return type >= 1 && type <= 4 ? kSuitLetters[type - 1] : QString();
}

QString cardFaceAsset(int rank, const QString& suitLetter, const QLocale& locale) {
    const QString name = QString::number(rank) + suitLetter + QStringLiteral(".svg");
    // Only the language counts, so "ru" and "ru_RU" give the same files.
    const bool russian = QLocale::languageToCode(locale.language()) == QLatin1String("ru");
    if (!russian && rank >= 11 && rank <= 14) return QStringLiteral("cards_en/") + name;
    return name;
}

QSizeF faceSize(double tableScale) {
    // At scale 1.2 this is 100.8 × 154.8; the fraction is kept here and rounded up only when the
    // bitmap is made.
    return {84 * tableScale, 129 * tableScale};
}
QSizeF bodySize(double tableScale) {
    return {90 * tableScale, 135 * tableScale};
}

SpriteMap loadDeckArt(const QLocale& locale, double tableScale) {
    SpriteMap art;
    // 4 suits × 13 ranks + cover and back = 54.
    art.reserve(54);
    for (const QString& letter : kSuitLetters) {
        for (int rank = 2; rank <= 14; ++rank)
            art.insert(QString::number(rank) + letter,
                       CardArt::load(cardFaceAsset(rank, letter, locale), faceSize(tableScale)));
    }
    art.insert(QStringLiteral("cover"), CardArt::load(QStringLiteral("cover.svg"), bodySize(tableScale)));
    art.insert(QStringLiteral("back"), CardArt::load(QStringLiteral("back.svg"), bodySize(tableScale)));
    return art;
}

SpriteMap loadDeckSprites() {
    QFile file(AssetResolver::path(QStringLiteral("deck.json")));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read deck.json: %1").arg(file.errorString()));
    const QByteArray text = file.readAll();

    QImageReader reader(AssetResolver::path(QStringLiteral("images/deck.png")));
    const QImage atlas = reader.read();
    if (atlas.isNull())
        fail(QStringLiteral("cannot read images/deck.png: %1").arg(reader.errorString()));
    return deckSpritesFrom(text, atlas);
}

SpriteMap deckSpritesFrom(const QByteArray& text, const QImage& atlas) {
    const nlohmann::json document =
        nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!document.is_object()) fail(QStringLiteral("deck.json is not a JSON object"));
    const auto frames = document.find("frames");
    if (frames == document.end() || !frames->is_array())
        fail(QStringLiteral("deck.json has no \"frames\" list"));

    const QRectF bounds(QPointF(0, 0), QSizeF(atlas.size()));
    SpriteMap sprites;
    for (const nlohmann::json& entry : *frames) {
        // For an entry that is not an object the iterator is a mere filler; the is_object test
        // comes first in the condition below so that it is not read.
        const auto filename = entry.is_object() ? entry.find("filename") : entry.end();
        if (!entry.is_object() || filename == entry.end() || !filename->is_string())
            fail(QStringLiteral("deck.json: a frame has no \"filename\""));
        const QString name = QString::fromStdString(filename->get<std::string>());
        const auto frame = entry.find("frame");
        if (frame == entry.end() || !frame->is_object())
            fail(QStringLiteral("deck.json: frame \"%1\" has no \"frame\"").arg(name));
        const QRectF source(frameNumber(*frame, "x", name), frameNumber(*frame, "y", name),
                            frameNumber(*frame, "w", name), frameNumber(*frame, "h", name));
        // Negative sizes need their own test: x = 50 with w = -20 has its right edge at 30, inside
        // the atlas. The 1e-6 allows for rounding in sums of fractions, such as 0.1 + 0.2.
        if (source.width() < 0 || source.height() < 0 || source.left() < 0 || source.top() < 0 ||
            source.right() > bounds.right() + 1e-6 || source.bottom() > bounds.bottom() + 1e-6)
            fail(QStringLiteral("deck.json: frame \"%1\" lies outside the atlas").arg(name));
        // A frame with no width or no height would be a card that draws as nothing.
        if (source.isEmpty()) fail(QStringLiteral("deck.json: frame \"%1\" is empty").arg(name));
        sprites.insert(name, Sprite{atlas, source});
    }
    return sprites;
}

QFont TextPaint::font() const {
    QFont result(family);
    // A pixel size, unlike a point size, does not change with the screen's DPI. It must be whole,
    // so 14.6 becomes 15.
    result.setPixelSize(int(std::lround(size)));
    return result;
}

TextPaint regularTextPaint() {
    // "Ropa" is an alias that leads to the shipped font only after registerAppFonts has run.
    return {Qt::white, 15, QStringLiteral("Ropa")};
}

} // namespace dravel
