/*
 * Gives loader tests a temporary assets folder filled with generated drawings. SetUp points the
 * program-wide resolver at it and fixes the pixel ratio at 1; TearDown resets both, so that no
 * test inherits them. The folder starts with just a deck.json without frames, so a test writes its
 * drawings before it calls a loader.
 */
#include "art_fixture.h"

#include "art/asset_resolver.h"
#include "art/card_art.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

namespace dravel::testing {

void ensureGuiApp() {
    if (QGuiApplication::instance() != nullptr) return;
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "art_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives for the whole test run
}

QByteArray solidSvg(double width, double height, const QColor& color) {
    // One arg call replaces each place its number appears: 84 fills the width, the view box and
    // the rectangle together.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                          "viewBox=\"0 0 %1 %2\"><rect width=\"%1\" height=\"%2\" "
                          "fill=\"%3\"/></svg>")
        .arg(width)
        .arg(height)
        .arg(color.name())
        .toUtf8();
}

void ArtFolder::SetUp() {
    ensureGuiApp();
    ASSERT_TRUE(dir.isValid());
    write("deck.json", R"({"frames": []})");
    AssetResolver::setRoot(dir.path());
    CardArt::setPixelRatio(1);
}

void ArtFolder::TearDown() {
    AssetResolver::setRoot({});
    CardArt::setPixelRatio(0);
}

void ArtFolder::write(const QString& relative, const QByteArray& content) {
    const QString path = dir.filePath(relative);
    // QFile does not create folders, which "cards_en/" needs.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

void ArtFolder::remove(const QString& relative) {
    QFile::remove(dir.filePath(relative));
}

void ArtFolder::writeDeck(const QColor& top, const QColor& english) {
    for (const char* suit : {"s", "c", "d", "h"}) {
        for (int rank = 2; rank <= 14; ++rank) {
            const QString name = QString::number(rank) + suit + ".svg";
            write(name, solidSvg(84, 129, top));
            // Ranks 11 to 14 in four suits make the 16 English files.
            if (rank >= 11) write("cards_en/" + name, solidSvg(84, 129, english));
        }
    }
    write("cover.svg", solidSvg(90, 135, top));
    write("back.svg", solidSvg(90, 135, top));
}

QColor centreColour(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace dravel::testing
