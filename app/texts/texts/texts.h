#pragma once
// The application's localised texts: the accessor `S` over two message tables, "en" and "ru_RU",
// compiled into the program as JSON resources.
//
// `S::load(locale)` picks the table for a locale and makes it the global default; every `S`
// instance reads that global state, so the most recent load decides the language everywhere.
// A key missing from a table, or a locale without a table, gives the English text.

#include "texts/message_keys.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <initializer_list>
#include <optional>
#include <utility>

namespace dravel {

class S {
public:
    // Loads the texts for a locale name ("en", "en_US", "ru-ru") or a QLocale, makes the locale
    // the default and returns the new current instance. The tables are part of the program, so
    // this completes at once.
    static S load(const QString& localeName);
    static S load(const QLocale& locale);
    // The instance made by the latest load (an English one before any load).
    static S current();
    // The default locale name set by the latest load ("" before any load).
    static QString defaultLocale();

    // Registers the table for a name when one exists (the name, its canonical form or its
    // language alone); false, and nothing changed, when none does.
    static bool initializeMessages(const QString& localeName);
    // Locale names that have a table: "en", "ru_RU".
    static QStringList availableLocales();

    // The text of a plain message, or a template with named arguments inserted as text.
    QString text(const QString& key) const;
    QString format(const QString& key,
                   std::initializer_list<std::pair<QString, QString>> args) const;

#define DRAVEL_TEXT_ACCESSOR(key) \
    QString key() const { return text(QStringLiteral(#key)); }
    DRAVEL_PLAIN_MESSAGES(DRAVEL_TEXT_ACCESSOR)
#undef DRAVEL_TEXT_ACCESSOR

    QString aboutVersion(const QString& version) const;
    // A seat badge's tooltip: its name, the round's score and the game total.
    QString badgeTooltip(const QString& name, const QString& round, const QString& total) const;
    QString gameOverWinner(const QString& name) const;
    QString mpRoomTitle(const QString& code) const;
    QString mpSeatComputer(const QString& label) const;
    // "Round 5 of 14 — No Queens": the table's round header.
    QString roundHeader(int round, const QString& contract) const;
    // A saved game that could not be restored was copied to `path`.
    QString savedGameSetAside(const QString& path) const;
    // The chart of the last games on the statistics page: `count` games.
    QString statisticsRecentDesc(int count) const;
    // A computer seat's name: its number among the computer seats and its strength.
    QString seatComputer(int number, const QString& difficulty) const;
    // "Round 5 of 14": the total is always the fourteen rounds of a game.
    QString tutorialTitle(int round) const;

private:
    S() = default;
};

// Tells the interface which locales the application speaks and loads their texts.
class AppLocalizationDelegate {
public:
    // English ("en") and Russian ("ru_RU"), in that order.
    static QStringList supportedLocales();
    // True when the language (retired codes replaced) is English or Russian; the country is
    // ignored.
    static bool isSupported(const QLocale& locale);
    static bool isSupported(const QString& localeName);
    static S load(const QLocale& locale) { return S::load(locale); }
    static bool shouldReload() { return false; }
};

// A message table from its JSON text: an object of key to text, other values skipped. None,
// with the parser's complaint in `error`, when the text is not a JSON object.
std::optional<QHash<QString, QString>> messageTableFromJson(const QByteArray& json,
                                                            QString* error = nullptr);

// Inserts {name} arguments into a template in one pass: inserted text is never scanned again,
// and an unknown {placeholder} is left as it stands.
QString fillTemplate(const QString& pattern,
                     std::initializer_list<std::pair<QString, QString>> args);

} // namespace dravel
