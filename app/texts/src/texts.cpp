/*
 * Serves the interface texts in English and Russian from two JSON tables built into the program.
 * S::load stores the canonical locale name as the shared default, and every later lookup resolves
 * that name to a table at the moment of the call, so S objects obtained earlier switch language
 * too. A text comes from the default locale's table, then from the English one, and is otherwise
 * empty. Messages with arguments pass through fillTemplate after the lookup.
 */
#include "texts/texts.h"

#include "i18n/locale_codes.h"
#include "log/log.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>

#include <optional>

// Resources of a static library are registered by hand, outside any namespace.
static void registerTextResources() { Q_INIT_RESOURCE(dravel_texts); }

namespace dravel {

namespace {

Q_LOGGING_CATEGORY(textsLog, "dravel.texts")

using Table = QHash<QString, QString>;

// `registered` holds names that have a table, such as "en", while `defaultLocale` keeps the name
// asked for, such as "en_US" or even "de_DE". Before the first load nothing is registered, so
// lookups use English.
struct Catalogue {
    Table english;
    Table russian;
    QSet<QString> registered;   // locales registered in the message lookup
    QString defaultLocale;      // set by S::load
};

// A table that cannot be read is logged and becomes an empty one, so the program keeps running:
// without the Russian table each Russian text falls back to English.
Table readTable(const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        morvane::logFailure(textsLog(), "read message table", resource);
        return {};
    }
    QString error;
    const auto table = messageTableFromJson(file.readAll(), &error);
    if (!table) {
        morvane::logFailure(textsLog(), "read message table " + resource, error);
        return {};
    }
    return *table;
}

// Built on first use and kept until the program ends, which lets the functions below hand out
// plain pointers to its tables.
Catalogue& catalogue() {
    static Catalogue c = [] {
        // Must precede the reads: the ":/dravel/texts" paths cannot be opened until the resources
        // are registered.
        registerTextResources();
        Catalogue made;
        made.english = readTable(QStringLiteral(":/dravel/texts/en.json"));
        made.russian = readTable(QStringLiteral(":/dravel/texts/ru_RU.json"));
        return made;
    }();
    return c;
}

// Matches the exact spelling only; verifiedLocale does the normalising. A further language needs a
// branch here, a table in Catalogue and an entry in S::availableLocales.
const Table* findExact(const QString& name) {
    if (name == QLatin1String("en")) return &catalogue().english;
    if (name == QLatin1String("ru_RU")) return &catalogue().russian;
    return nullptr;
}

bool messagesExistFor(const QString& name) { return findExact(name) != nullptr; }

// The first of the name itself, its canonical form and its language alone that has a table.
std::optional<QString> verifiedLocale(const QString& name) {
    // "ru-ru" matches in its canonical form "ru_RU", and "en_GB" matches as "en". "ru_UA" shortens
    // to "ru", which is not the name of a table, so it yields nothing.
    for (const QString& candidate :
         {name, morvane::canonicalLocaleName(name), morvane::shortLocaleName(name)}) {
        if (messagesExistFor(candidate)) return candidate;
    }
    return std::nullopt;
}

const Table* findGeneratedMessagesFor(const QString& name) {
    const auto verified = verifiedLocale(name);
    return verified ? findExact(*verified) : nullptr;
}

// The table of the current default locale, when it has been registered.
const Table* currentTable() {
    // The default has to be reduced in the same way as the registered names before the two are
    // compared: "en_US" is registered as "en".
    const auto verified = verifiedLocale(catalogue().defaultLocale);
    if (!verified || !catalogue().registered.contains(*verified)) return nullptr;
    return findGeneratedMessagesFor(*verified);
}

// The fallback works key by key, so a single message absent from the Russian table appears in
// English while its neighbours stay Russian. A key absent from both gives an empty string.
QString lookup(const QString& key) {
    if (const Table* table = currentTable()) {
        const auto it = table->constFind(key);
        if (it != table->constEnd()) return *it;
    }
    return catalogue().english.value(key);
}

} // namespace

// Yields nothing unless the document is a JSON object; `error` may be null. Entries that are not
// strings are dropped, so {"a":"x","b":3} gives one message and "b" counts as missing.
std::optional<QHash<QString, QString>> messageTableFromJson(const QByteArray& json,
                                                            QString* error) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        if (error) *error = parseError.errorString();
        return std::nullopt;
    }
    Table table;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString()) table.insert(it.key(), it.value().toString());
    return table;
}

// Replaces {name} in one pass from left to right and never rescans inserted values, so braces
// inside an argument stay as they are. "Room {code}" with code ABCD gives "Room ABCD". If two
// arguments share a name, the first is used.
QString fillTemplate(const QString& pattern,
                     std::initializer_list<std::pair<QString, QString>> args) {
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('{')) {
            const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 1);
            // Without a closing brace indexOf returns -1, and the opening brace is copied as
            // ordinary text.
            if (close > i) {
                const QStringView name = QStringView(pattern).mid(i + 1, close - i - 1);
                bool replaced = false;
                for (const auto& [argName, value] : args) {
                    if (name == argName) {
                        out += value;
                        replaced = true;
                        break;
                    }
                }
                if (replaced) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // After an unknown name only the brace is copied and the scan goes on right behind it.
        // "{{name}" with name Ann therefore gives "{Ann".
        out += c;
        ++i;
    }
    return out;
}

// Registers the table's own name, not the one given, and leaves the default locale alone. False
// means that no table fits and nothing was changed.
bool S::initializeMessages(const QString& localeName) {
    const auto verified = verifiedLocale(localeName);
    if (!verified) return false;
    catalogue().registered.insert(*verified);
    return true;
}

QStringList S::availableLocales() { return {QStringLiteral("en"), QStringLiteral("ru_RU")}; }

S S::load(const QString& localeName) {
    const QString name = morvane::canonicalLocaleName(localeName);
    // The result is deliberately not needed: a locale without a table still becomes the default,
    // and lookup then answers in English.
    initializeMessages(name);
    catalogue().defaultLocale = name;
    return S();
}

S S::load(const QLocale& locale) { return load(morvane::LocaleId::from(locale).name()); }

S S::current() { return S(); }

QString S::defaultLocale() { return catalogue().defaultLocale; }

QString S::text(const QString& key) const { return lookup(key); }

QString S::format(const QString& key,
                  std::initializer_list<std::pair<QString, QString>> args) const {
    // A missing key gives an empty pattern and so an empty text. An argument name that differs
    // from the placeholder leaves the placeholder visible in the result.
    return fillTemplate(lookup(key), args);
}

QString S::aboutVersion(const QString& version) const {
    return format(QStringLiteral("aboutVersion"), {{QStringLiteral("version"), version}});
}

QString S::badgeTooltip(const QString& name, const QString& round, const QString& total) const {
    return format(QStringLiteral("badgeTooltip"), {{QStringLiteral("name"), name},
                                                   {QStringLiteral("round"), round},
                                                   {QStringLiteral("total"), total}});
}

QString S::gameOverWinner(const QString& name) const {
    return format(QStringLiteral("gameOverWinner"), {{QStringLiteral("name"), name}});
}

QString S::mpRoomTitle(const QString& code) const {
    return format(QStringLiteral("mpRoomTitle"), {{QStringLiteral("code"), code}});
}

QString S::mpSeatComputer(const QString& label) const {
    return format(QStringLiteral("mpSeatComputer"), {{QStringLiteral("label"), label}});
}

QString S::roundHeader(int round, const QString& contract) const {
    return format(QStringLiteral("roundHeader"), {{QStringLiteral("round"), QString::number(round)},
                                                  {QStringLiteral("total"), QString::number(14)},
                                                  {QStringLiteral("contract"), contract}});
}

QString S::seatComputer(int number, const QString& difficulty) const {
    return format(QStringLiteral("seatComputer"), {{QStringLiteral("number"), QString::number(number)},
                                                   {QStringLiteral("difficulty"), difficulty}});
}

QString S::savedGameSetAside(const QString& path) const {
    return format(QStringLiteral("savedGameSetAside"), {{QStringLiteral("path"), path}});
}

QString S::statisticsRecentDesc(int count) const {
    return format(QStringLiteral("statisticsRecentDesc"), {{QStringLiteral("count"), QString::number(count)}});
}

QString S::tutorialTitle(int round) const {
    return format(QStringLiteral("tutorialTitle"),
                  {{QStringLiteral("round"), QString::number(round)},
                   {QStringLiteral("total"), QString::number(14)}});
}

QStringList AppLocalizationDelegate::supportedLocales() { return S::availableLocales(); }

// Compares languages only, so "ru_UA" is supported because of "ru_RU". This is wider than the
// table search in verifiedLocale, which finds nothing for "ru_UA".
bool AppLocalizationDelegate::isSupported(const QString& localeName) {
    const QString language =
        morvane::currentLanguageCode(morvane::LocaleId::parse(localeName).language);
    for (const QString& supported : supportedLocales())
        if (morvane::shortLocaleName(supported) == language) return true;
    return false;
}

bool AppLocalizationDelegate::isSupported(const QLocale& locale) {
    return isSupported(morvane::LocaleId::from(locale).name());
}

} // namespace dravel
