#pragma once
// The program's two font families, shipped in assets/fonts/ and known to the program by the
// names the screens use: "Ropa" for body and table texts, "Aeromatics" for headings.

#include <QString>
#include <QStringList>

namespace dravel {

inline const QString kBodyFontFamily = QStringLiteral("Ropa");
inline const QString kDisplayFontFamily = QStringLiteral("Aeromatics");

// Adds the font files to the application's font database and makes "Ropa" and "Aeromatics"
// stand for their real family names. Needs a QGuiApplication. Returns the problems found (one
// line each, empty when all went well); a missing font only falls back to the default font.
QStringList registerAppFonts();

} // namespace dravel
