/*
 * Checks the two text records, English and Russian: which one a locale selects, and that the
 * listed fields are filled and differ between the languages.
 */
#include "morvane/table_strings.h"

#include <gtest/gtest.h>

using morvane::TableStrings;

// Addresses are compared, so a copy with equal texts would fail. The language decides and the
// country does not: Russian in Ukraine selects the Russian record, Ukrainian in Ukraine the
// English one, which also serves German.
TEST(TableStrings, RecordByLanguage) {
    EXPECT_EQ(&TableStrings::forLocale(QLocale(QLocale::Russian, QLocale::Ukraine)),
              &TableStrings::russian());
    EXPECT_EQ(&TableStrings::forLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine)),
              &TableStrings::english());
    EXPECT_EQ(&TableStrings::forLocale(QStringLiteral("ru")), &TableStrings::russian());
    EXPECT_EQ(&TableStrings::forLocale(QStringLiteral("de_DE")), &TableStrings::english());
    EXPECT_EQ(TableStrings::russian().ok, QStringLiteral("ОК"));
    EXPECT_EQ(TableStrings::english().endGameConfirm, QStringLiteral("Change it and end the game"));
}

TEST(TableStrings, EveryFieldIsFilledAndTranslated) {
    const TableStrings& en = TableStrings::english();
    const TableStrings& ru = TableStrings::russian();
    // Pointers to members let one loop read the same field from both records. A field added to
    // TableStrings is checked only once it is listed here.
    const QString TableStrings::*fields[] = {
        &TableStrings::resumeGame, &TableStrings::newGame, &TableStrings::playOnline,
        &TableStrings::settings, &TableStrings::leaveGame, &TableStrings::about,
        &TableStrings::application, &TableStrings::data, &TableStrings::ok,
        &TableStrings::cancel, &TableStrings::gotIt, &TableStrings::reset,
        &TableStrings::resetSettings, &TableStrings::resetSettingsTitle,
        &TableStrings::resetSettingsMessage, &TableStrings::endGameTitle,
        &TableStrings::endGameMessage, &TableStrings::endGameConfirm,
        &TableStrings::networkLockedTitle, &TableStrings::networkLockedMessage,
        &TableStrings::close,
    };
    for (auto field : fields) {
        EXPECT_FALSE((en.*field).isEmpty());
        EXPECT_FALSE((ru.*field).isEmpty());
        EXPECT_NE(en.*field, ru.*field);
    }
}
