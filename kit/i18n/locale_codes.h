#pragma once
// Locale names as the kit and the texts use them: "en", "ru_RU". A small value type instead of
// QLocale because a locale may lack a country ("en"), which QLocale cannot express.

#include <QtCore/QLocale>
#include <QtCore/QString>

namespace morvane {

// The current ISO code for a language code that has been retired ("iw" -> "he", "in" -> "id",
// "ji" -> "yi", "jw" -> "jv", "mo" -> "ro", ...); other codes are returned lower-cased.
QString currentLanguageCode(const QString& code);

struct LocaleId {
    QString language;   // "en", "ru"
    QString country;    // "US", "RU", or empty

    // Parses "en", "en_US", "en-us", "ru_RU.UTF-8"; an empty or malformed name gives language "".
    static LocaleId parse(const QString& name);
    // Language and territory codes of a QLocale (a QLocale always carries a territory, except C).
    static LocaleId from(const QLocale& locale);

    // The language code alone when there is no country, else language + "_" + country.
    QString name() const;
    bool operator==(const LocaleId&) const = default;
};

// "-" becomes "_" and the country part is upper-cased: "en-us" -> "en_US".
QString canonicalLocaleName(const QString& name);
// The language part only: "en_US" -> "en".
QString shortLocaleName(const QString& name);

} // namespace morvane
