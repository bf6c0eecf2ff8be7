/*
 * Loads the bundled font files and lets each alias in the table stand for the family name Qt
 * reports for its files.
 */
#include "art/app_fonts.h"

#include "art/asset_resolver.h"

#include <QFont>
#include <QFontDatabase>

namespace dravel {
namespace {

struct FontFiles {
    QString alias;
    QStringList files;
};

const FontFiles kFonts[] = {
    {kBodyFontFamily, {"fonts/PTS55F.ttf", "fonts/PTS75F.ttf"}},
    {kDisplayFontFamily, {"fonts/Play-Regular.ttf", "fonts/Play-Bold.ttf"}},
};

} // namespace

QStringList registerAppFonts() {
    QStringList problems;
    for (const FontFiles& font : kFonts) {
        QString family;
        for (const QString& file : font.files) {
            const int id = QFontDatabase::addApplicationFont(AssetResolver::path(file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            // A file that fails adds one line to the list and the loop goes on, so an alias still
            // works when just one of its files loads.
            if (id < 0 || families.isEmpty()) {
                problems << QStringLiteral("Failed to load font %1").arg(file);
                continue;
            }
            family = families.first();
        }
        // With no usable file the alias gets no substitution.
        if (!family.isEmpty()) QFont::insertSubstitution(font.alias, family);
    }
    return problems;
}

} // namespace dravel
