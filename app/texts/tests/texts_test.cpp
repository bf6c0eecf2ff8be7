/*
 * Checks the message tables against the keys in the code, then the lookup, the templates and the
 * handling of locale names. The catalogue test reads the JSON files from the source folder, while
 * the tests of S go through the resources built into the program. The default locale is shared by
 * the whole process, so each test that reads texts loads its own locale first and relies on no
 * order between tests.
 */
#include "texts/texts.h"
#include "i18n/locale_codes.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using dravel::AppLocalizationDelegate;
using dravel::S;

namespace {

// A file that cannot be opened is reported without stopping the test; the empty object then fails
// the key comparison as well.
QJsonObject readTable(const char* name) {
    QFile file(QStringLiteral(DRAVEL_SOURCE_DIR "/app/texts/resources/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Expands the two message lists with a macro that turns each key into a string, so a message added
// to a list is covered here without further work. Sorting makes the result comparable with the
// keys of the files.
QStringList keysInCode() {
    QStringList keys;
#define COLLECT(key) keys << QStringLiteral(#key);
    DRAVEL_PLAIN_MESSAGES(COLLECT)
    DRAVEL_TEMPLATE_MESSAGES(COLLECT)
#undef COLLECT
    keys.sort();
    return keys;
}

// The argument names each template must contain. A key that is not listed here is expected to have
// no placeholder, so a new template needs an entry.
const std::map<QString, QStringList> kTemplateArgs = {
    {"aboutVersion", {"version"}}, {"badgeTooltip", {"name", "round", "total"}}, {"gameOverWinner", {"name"}}, {"mpRoomTitle", {"code"}},
    {"mpSeatComputer", {"label"}}, {"savedGameSetAside", {"path"}}, {"statisticsRecentDesc", {"count"}},
    {"tutorialTitle", {"round", "total"}}, {"roundHeader", {"round", "total", "contract"}},
    {"seatComputer", {"number", "difficulty"}},
};

} // namespace

TEST(Catalogue, BothTablesHoldExactlyTheKeysOfTheCodeWithRealTexts) {
    const QJsonObject en = readTable("en.json");
    const QJsonObject ru = readTable("ru_RU.json");
    const QStringList keys = keysInCode();
    // Has to be adjusted by hand when a message is added or removed. It notices a key that
    // disappeared from the code and both tables at once, which the comparisons below would accept.
    EXPECT_EQ(keys.size(), 223);
    QStringList enKeys = en.keys(), ruKeys = ru.keys();
    enKeys.sort();
    ruKeys.sort();
    EXPECT_EQ(enKeys, keys);
    EXPECT_EQ(ruKeys, keys);

    // Only lower-case letters count as a placeholder name, so "{Round}" would not be found and its
    // argument would be reported as missing.
    static const QRegularExpression placeholder(QStringLiteral("\\{([a-z]+)\\}"));
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    for (const QString& key : keys) {
        const QString e = en.value(key).toString(), r = ru.value(key).toString();
        EXPECT_FALSE(e.trimmed().isEmpty()) << key.toStdString();
        EXPECT_FALSE(r.trimmed().isEmpty()) << key.toStdString();
        EXPECT_NE(e, r) << "untranslated: " << key.toStdString();
        // One Cyrillic letter is enough, which leaves room for Latin names and placeholders inside
        // a Russian text.
        EXPECT_TRUE(r.contains(cyrillic)) << "not Russian: " << key.toStdString();
        // Placeholders: exactly the template's arguments, in both languages; none elsewhere.
        for (const QString& text : {e, r}) {
            QStringList found;
            for (auto it = placeholder.globalMatch(text); it.hasNext();)
                found << it.next().captured(1);
            // Sorted because the word order may differ between languages. Repeats are kept: a text
            // using {round} twice would give round, round, total and fail against round, total.
            found.sort();
            QStringList expected;
            if (auto t = kTemplateArgs.find(key); t != kTemplateArgs.end()) expected = t->second;
            expected.sort();
            EXPECT_EQ(found, expected) << key.toStdString() << ": " << text.toStdString();
        }
    }
}

TEST(Texts, EnglishUnitedStatesUsesTheEnglishTable) {
    EXPECT_TRUE(S::initializeMessages(QStringLiteral("en_US")));
    const S s = S::load(QLocale(QLocale::English, QLocale::UnitedStates));
    // The default keeps the region although the texts come from the table named "en".
    EXPECT_EQ(S::defaultLocale(), QStringLiteral("en_US"));
    EXPECT_EQ(s.appTitle(), QStringLiteral("Dravel"));
    EXPECT_EQ(s.aboutAppName(), s.appTitle()) << "one product name: window title and About";
    EXPECT_EQ(s.gameNothing(), QStringLiteral("Don't Take Anything"));
    EXPECT_EQ(s.mpYouSuffix(), QStringLiteral(" (you)"));
}

// An S carries no language of its own, so `before`, obtained under English, has to answer in
// Russian after the second load.
TEST(Texts, RussianSwitchesEveryInstanceIncludingEarlierOnes) {
    const S before = S::load(QStringLiteral("en"));
    EXPECT_EQ(before.settingsTitle(), QStringLiteral("Settings"));
    const S after = S::load(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(S::defaultLocale(), QStringLiteral("ru_RU"));
    for (const S& s : {before, after, S::current()}) {
        EXPECT_EQ(s.settingsTitle(), QStringLiteral("Настройки"));
        EXPECT_EQ(s.aboutAppName(), QStringLiteral("Дравел")) << "the product's one name, in Russian";
        EXPECT_EQ(s.appTitle(), s.aboutAppName());
        EXPECT_EQ(s.gameEverything(), QStringLiteral("Брать всё"));
    }
    // Switching back checks the other direction on the same old instance.
    S::load(QStringLiteral("en"));
    EXPECT_EQ(before.settingsTitle(), QStringLiteral("Settings"));
}

// The expected texts show that only the pattern is translated: "Player 2" is passed in as an
// argument and stays the same in the Russian sentence.
TEST(Texts, TemplatesInBothLanguages) {
    struct Case {
        const char* locale;
        QString round5, winner, version, room, seat;
    };
    const Case cases[] = {
        {"en", "Round 5 of 14", "Player 2 wins!", "Version 1.2.0 (7)", "Room ABCD", "Computer 3"},
        {"ru_RU", "Раунд 5 из 14", "Player 2 побеждает!", "Версия 1.2.0 (7)", "Комната ABCD",
         "Компьютер 3"},
    };
    for (const Case& c : cases) {
        const S s = S::load(QString::fromLatin1(c.locale));
        EXPECT_EQ(s.tutorialTitle(5), c.round5) << c.locale;
        EXPECT_EQ(s.gameOverWinner(QStringLiteral("Player 2")), c.winner) << c.locale;
        EXPECT_EQ(s.aboutVersion(QStringLiteral("1.2.0 (7)")), c.version) << c.locale;
        EXPECT_EQ(s.mpRoomTitle(QStringLiteral("ABCD")), c.room) << c.locale;
        EXPECT_EQ(s.mpSeatComputer(QStringLiteral("3")), c.seat) << c.locale;
    }
    // Arguments go in as text: braces inside a name are not read as placeholders.
    const S s = S::load(QStringLiteral("en"));
    // The value contains the very placeholder it replaces. A second pass over the output would
    // expand {name} again, so this fails if fillTemplate ever rescans.
    EXPECT_EQ(s.gameOverWinner(QStringLiteral("{name} {total}")),
              QStringLiteral("{name} {total} wins!"));
}

// Each row gives a name, the default it must lead to, whether a table was found and a text that
// shows which table answered. The default is set even where no table is found, as for "de_DE".
TEST(Texts, LocaleNamesAreCanonicalisedAndUnknownOnesFallBackToEnglish) {
    struct Case {
        const char* given;
        const char* defaultName;
        bool registered;
        const char* quitConfirm;
    };
    const Case cases[] = {
        {"ru-ru", "ru_RU", true, "Выйти"},
        {"ru_RU.UTF-8", "ru_RU", true, "Выйти"},
        {"en-gb", "en_GB", true, "Quit"},
        {"ru", "ru", false, "Quit"},     // Russian has a table only as ru_RU
        {"ru_UA", "ru_UA", false, "Quit"},
        {"de_DE", "de_DE", false, "Quit"},
    };
    for (const Case& c : cases) {
        // "en-gb" succeeds through its language alone, since "en" is a table name, whereas "ru"
        // fails because the Russian table is known only as "ru_RU". The earlier Russian rows have
        // already registered that table, and "ru" must still not reach it.
        EXPECT_EQ(S::initializeMessages(QString::fromLatin1(c.given)), c.registered) << c.given;
        const S s = S::load(QString::fromLatin1(c.given));
        EXPECT_EQ(S::defaultLocale(), QString::fromLatin1(c.defaultName)) << c.given;
        // fromUtf8 is needed here because the expected texts include Cyrillic; the locale names
        // above are plain ASCII.
        EXPECT_EQ(s.quitConfirm(), QString::fromUtf8(c.quitConfirm)) << c.given;
    }
    // The last row left "de_DE" as the default, so this key goes straight to the English table,
    // and failing there gives an empty string.
    EXPECT_EQ(S::current().text(QStringLiteral("noSuchKey")), QString());
}

TEST(LocalizationDelegate, SupportedLocalesAndLanguageMatching) {
    EXPECT_EQ(AppLocalizationDelegate::supportedLocales(),
              (QStringList{QStringLiteral("en"), QStringLiteral("ru_RU")}));
    EXPECT_TRUE(AppLocalizationDelegate::isSupported(QLocale(QLocale::English, QLocale::Canada)));
    EXPECT_FALSE(AppLocalizationDelegate::isSupported(QLocale(QLocale::German, QLocale::Germany)));
    // Supported by language, although the test above shows that loading "ru_UA" gives English
    // texts.
    EXPECT_TRUE(AppLocalizationDelegate::isSupported(QStringLiteral("ru_UA")));
    // The language is matched regardless of letter case.
    EXPECT_TRUE(AppLocalizationDelegate::isSupported(QStringLiteral("EN")));
    EXPECT_FALSE(AppLocalizationDelegate::isSupported(QStringLiteral("uk")));
    EXPECT_FALSE(AppLocalizationDelegate::shouldReload());
}

TEST(LocaleCodes, ParsingAndRetiredLanguageCodes) {
    using morvane::LocaleId;
    EXPECT_EQ(LocaleId::parse("en").name(), QStringLiteral("en"));
    // The script part is dropped and the region put in upper case, so the name keeps only language
    // and region.
    EXPECT_EQ(LocaleId::parse("sr-Latn-rs").name(), QStringLiteral("sr_RS"));
    EXPECT_EQ(LocaleId::parse("").name(), QString());
    // Qt's C locale has no real language, and it is mapped to plain English without a region.
    EXPECT_EQ(LocaleId::from(QLocale::c()).name(), QStringLiteral("en"));
    // Retired codes are replaced by their successors, also when written in upper case as in the
    // next check; a current code such as "ru" passes through unchanged.
    EXPECT_EQ(morvane::currentLanguageCode("iw"), QStringLiteral("he"));
    EXPECT_EQ(morvane::currentLanguageCode("IN"), QStringLiteral("id"));
    EXPECT_EQ(morvane::currentLanguageCode("ru"), QStringLiteral("ru"));
}
