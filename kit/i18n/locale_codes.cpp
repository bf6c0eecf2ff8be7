/*
 * Brings locale names written in different ways into one form: a lower-case language, followed by
 * an underscore and an upper-case country if there is one. Text goes through LocaleId::parse() and
 * a QLocale through from(); name() writes the result, and the two free functions at the end
 * combine these steps. currentLanguageCode() stands apart: parsing does not call it, so a retired
 * code stays as it is unless the caller maps it.
 */
#include "locale_codes.h"

#include <QtCore/QHash>

namespace morvane {

// Expects a bare language code: "IW" gives "he", and an unlisted code such as "DE" comes back as
// "de". There is a single lookup, so a replacement in the table must not itself be a retired code.
QString currentLanguageCode(const QString& code) {
    static const QHash<QString, QString> retired = {
        {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
        {"aam", "aas"}, {"adp", "dz"}, {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"},
        {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"},
        {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"},
        {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"}, {"hrr", "jal"},
        {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
        {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"},
        {"kxe", "tvd"}, {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"},
        {"meg", "cir"}, {"mst", "mry"}, {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"},
        {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"}, {"oun", "vaj"}, {"pcr", "adx"},
        {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"}, {"pry", "prt"},
        {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
        {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"},
        {"tne", "kak"}, {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"},
        {"xia", "acn"}, {"xkh", "waw"}, {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"},
        {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
    };
    const QString lower = code.toLower();
    return retired.value(lower, lower);
}

LocaleId LocaleId::parse(const QString& name) {
    QString n = name.trimmed();
    const qsizetype cut = n.indexOf(QLatin1Char('.')); // drop an encoding suffix
    if (cut >= 0) n.truncate(cut);
    const qsizetype at = n.indexOf(QLatin1Char('@'));
    if (at >= 0) n.truncate(at);
    n.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QStringList parts = n.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    LocaleId id;
    // Empty or blank input ends here with both fields empty.
    if (parts.isEmpty()) return id;
    id.language = parts[0].toLower();
    // The country is the first two-letter or three-digit part after the language; a script
    // ("Latn") in between is skipped.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& p = parts[i];
        // "zh-Hans-CN" skips "Hans" and takes "CN"; "es-419" takes "419". A three-letter part is
        // passed over because it does not start with a digit.
        if (p.size() == 2 || (p.size() == 3 && p[0].isDigit())) {
            id.country = p.toUpper();
            break;
        }
    }
    return id;
}

LocaleId LocaleId::from(const QLocale& locale) {
    LocaleId id;
    // The C locale names no real language, so it is treated as English without a country.
    if (locale.language() == QLocale::C) return LocaleId{QStringLiteral("en"), QString()};
    id.language = QLocale::languageToCode(locale.language()).toLower();
    if (locale.territory() != QLocale::AnyTerritory)
        id.country = QLocale::territoryToCode(locale.territory()).toUpper();
    return id;
}

// Leaves out the underscore when there is no country, so "de" does not become "de_".
QString LocaleId::name() const {
    return country.isEmpty() ? language : language + QLatin1Char('_') + country;
}

// Drops script and encoding on the way: "sr-Latn-RS.UTF-8" becomes "sr_RS".
QString canonicalLocaleName(const QString& name) { return LocaleId::parse(name).name(); }

QString shortLocaleName(const QString& name) { return LocaleId::parse(name).language; }

} // namespace morvane
