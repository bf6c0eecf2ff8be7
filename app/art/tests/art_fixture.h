#pragma once
// A throw-away assets folder for the loader tests, and the GUI application they need.

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace dravel::testing {

// Makes sure a QGuiApplication exists (offscreen in the test runs).
void ensureGuiApp();

// A solid rectangle drawing of the given natural size.
QByteArray solidSvg(double width, double height, const QColor& color);

class ArtFolder : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file below the fixture folder, creating its folders.
    void write(const QString& relative, const QByteArray& content);
    void remove(const QString& relative);
    // All 52 faces and cover/back at the top level in `top`, the 16 English faces in `english`.
    void writeDeck(const QColor& top, const QColor& english);

    QTemporaryDir dir;
};

// The colour at the centre of an image.
QColor centreColour(const QImage& image);

} // namespace dravel::testing
