// Settings and the preferences store, on a real ini file in a temporary folder.

#include "engine_test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

namespace dravel::test {
namespace {

// Each test seeds the store through Storage, calls load() and checks the getters, or calls setters
// and reads the store back. The settings object is a process-wide singleton while the fixture is
// rebuilt for each test, so whatever a test attaches to it has to be detached before the test
// ends. Tests that count notifications call listen() themselves, after any seeding that should not
// be counted.
class SettingsTest : public EngineTest {
protected:
    GameSettings& settings = GameSettings::instance();

    // Every key/value pair on disk, read by a separate QSettings on the file itself.
    QStringList storedKeys() {
        // The file name is asked for at each call, so this follows the store when a test moves it
        // to another folder with QSettings::setPath. A file that does not exist yet gives an empty
        // list.
        QSettings file(Storage::fileName(), QSettings::IniFormat);
        return file.allKeys();
    }
    int notifications = 0;
    QMetaObject::Connection listener;
    void listen() {
        // The lambda holds this fixture's address, but the sender outlives the fixture; without
        // the disconnect in TearDown a later test's change would write into a destroyed counter.
        listener = QObject::connect(&settings, &GameSettings::changed, [this] { ++notifications; });
    }
    void TearDown() override {
        // In a test that did not call listen() the connection is default-constructed, and
        // disconnecting it does nothing.
        QObject::disconnect(listener);
        EngineTest::TearDown();
    }
};

TEST_F(SettingsTest, FirstRunTakesEveryDefaultNotifiesOnceAndWritesNothing) {
    listen();
    settings.load();
    // A load announces itself once for the whole pass, not once per setting, and does so even when
    // the store is empty.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(settings.animationSpeed(), AnimationSpeed::normal);
    EXPECT_EQ(settings.tableFelt(), TableFelt::green);
    EXPECT_EQ(settings.language(), AppLanguage::system);
    EXPECT_EQ(settings.firstDealer(), FirstDealer::random);
    EXPECT_EQ(settings.handOrder(), HandOrder::ascending);
    EXPECT_FALSE(settings.alternateSuitColours());
    EXPECT_TRUE(settings.soundOn());
    EXPECT_TRUE(settings.hapticsOn());
    EXPECT_FALSE(settings.highlightPlayable());
    EXPECT_TRUE(settings.confirmQuit());
    EXPECT_TRUE(settings.tutorialMode());
    EXPECT_TRUE(settings.crashReportsOn());
    EXPECT_EQ(settings.soundVolume(), 100);
    EXPECT_EQ(settings.cardSize(), CardSize::medium);
    EXPECT_TRUE(settings.playerName().isEmpty());
    EXPECT_TRUE(storedKeys().isEmpty());
}

// The volume, the card size and the player's name: what a store may hold and what is read.
TEST_F(SettingsTest, VolumeCardSizeAndNameReadOnlyWhatMakesSense) {
    const struct {
        const char* stored;
        int volume;
    } volumes[] = {{"0", 0}, {"35", 35}, {" 100 ", 100}, {"101", 100}, {"-5", 100}, {"loud", 100}, {"", 100}};
    // Out-of-range text is rejected, not clamped: "-5" reads as the default 100, where clamping
    // would give 0. Spaces around a number are tolerated, as " 100 " shows.
    for (const auto& v : volumes) {
        Storage::putString(QString::fromLatin1(keys::soundVolume), QString::fromLatin1(v.stored));
        settings.load();
        EXPECT_EQ(settings.soundVolume(), v.volume) << v.stored;
    }
    // The setter, unlike load(), clamps to 0..100: 250 becomes 100, and -3 becomes 0, which is
    // also what reaches the store.
    settings.setSoundVolume(250);
    EXPECT_EQ(settings.soundVolume(), 100);
    settings.setSoundVolume(-3);
    EXPECT_EQ(Storage::getString(QString::fromLatin1(keys::soundVolume)), QStringLiteral("0"));

    Storage::putString(QString::fromLatin1(keys::cardSize), QStringLiteral("huge"));
    settings.load();
    EXPECT_EQ(settings.cardSize(), CardSize::medium);
    settings.setCardSize(CardSize::large);
    EXPECT_EQ(Storage::getString(QString::fromLatin1(keys::cardSize)), QStringLiteral("large"));

    // The name is the multiplayer page's display name: trimmed, inner runs of spaces made one,
    // cut to what the server keeps (whole characters), gone when empty.
    settings.setPlayerName(QStringLiteral("  Ann   Lee "));
    EXPECT_EQ(Storage::getString(QString::fromLatin1(keys::mpDisplayName)), QStringLiteral("Ann Lee"));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two code units
    // The input is 25 characters but 27 code units. The limit counts characters, so 24 are kept:
    // 23 letters and one emoji, 25 code units. Cutting at 24 code units would leave half of a
    // surrogate pair.
    settings.setPlayerName(QString(23, QLatin1Char('x')) + emoji + emoji);
    EXPECT_EQ(settings.playerName(), QString(23, QLatin1Char('x')) + emoji);
    // Trimming leaves nothing, so the key is removed; the check is for an absent value, which is
    // different from a stored empty string.
    settings.setPlayerName(QStringLiteral("   "));
    EXPECT_FALSE(Storage::getString(QString::fromLatin1(keys::mpDisplayName)).has_value());
    // Written straight to the store, past the setter's clean-up, so the trimming seen here is done
    // by load().
    Storage::putString(QString::fromLatin1(keys::mpDisplayName), QStringLiteral(" Борис "));
    settings.load();
    EXPECT_EQ(settings.playerName(), QStringLiteral("Борис"));
    settings.resetToDefaults();
    EXPECT_EQ(settings.playerName(), QStringLiteral("Борис")) << "a reset keeps who plays";
    EXPECT_EQ(settings.cardSize(), CardSize::medium);
}

// A value typed into the file by hand, unquoted with commas, reads back as typed, not as nothing.
TEST_F(SettingsTest, HandTypedValuesWithCommasReadAsTyped) {
    // Storing a value first makes QSettings create the file with its section header, so the line
    // appended below falls inside a section the store reads.
    Storage::putString(QString::fromLatin1(keys::soundVolume), QStringLiteral("40"));
    {
        // The inner scope closes the file, which flushes the appended line to disk before the
        // store reads it.
        QFile file(Storage::fileName());
        ASSERT_TRUE(file.open(QIODevice::Append | QIODevice::Text));
        file.write("window_geometry=10,20,1280,800\n");
    }
    // QSettings parses unquoted commas as a string list, and a list of several items converts to
    // an empty string, so the store has to put the parts back together.
    EXPECT_EQ(Storage::getString(QString::fromLatin1(keys::windowGeometry)),
              QStringLiteral("10,20,1280,800"));
    settings.load();
    EXPECT_EQ(settings.soundVolume(), 40);
}

TEST_F(SettingsTest, StoredNamesLoadOnlyWhenExact) {
    const struct {
        const char* stored;
        AppLanguage expected;
    } cases[] = {{"russian", AppLanguage::russian}, {"english", AppLanguage::english},
                 {"Russian", AppLanguage::system},  {"german", AppLanguage::system},
                 {"", AppLanguage::system}};
    // The order matters: "Russian" comes after "english" has been loaded, so getting system shows
    // that an unknown name resets the setting to its default and does not keep the previous value.
    for (const auto& c : cases) {
        Storage::putString(QString::fromLatin1(keys::language), QString::fromLatin1(c.stored));
        settings.load();
        EXPECT_EQ(settings.language(), c.expected) << c.stored;
    }
    // Unreadable booleans fall back to the default too, and nothing is written back.
    Storage::putString(QString::fromLatin1(keys::soundOn), QStringLiteral("banana"));
    // The default here is false, so reading true proves the stored value was used, and that the
    // bad value beside it did not stop the load.
    Storage::putString(QString::fromLatin1(keys::highlightPlayable), QStringLiteral("true"));
    settings.load();
    EXPECT_TRUE(settings.soundOn());
    EXPECT_TRUE(settings.highlightPlayable());
    EXPECT_EQ(Storage::getString(QString::fromLatin1(keys::soundOn)), QStringLiteral("banana"));
}

TEST_F(SettingsTest, SetterWritesAndNotifiesOnlyOnChange) {
    listen();
    settings.setSoundOn(true); // already true
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(storedKeys().isEmpty());

    settings.setAnimationSpeed(AnimationSpeed::fast);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(Storage::getString(QString::fromLatin1(keys::animationSpeed)), QStringLiteral("fast"));
    // Setting the same value again is compared with the current one and ends there, so the count
    // stays at 1.
    settings.setAnimationSpeed(AnimationSpeed::fast);
    EXPECT_EQ(notifications, 1);
}

TEST_F(SettingsTest, ResetToDefaultsWritesOnlyWhatDiffers) {
    listen();
    settings.resetToDefaults();
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(storedKeys().isEmpty());

    settings.setSoundOn(false);
    // Drops the notification from the setter above, so the count below belongs to the reset alone.
    notifications = 0;
    // Move the store to an empty file to see exactly what the reset writes.
    QTemporaryDir other;
    // Only the file changes; the object in memory still has sound off. The reset therefore finds
    // one setting that differs from its default, and that key is the only one to appear in the
    // empty file.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, other.path());
    settings.resetToDefaults();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(storedKeys(), QStringList{QString::fromLatin1(keys::soundOn)});
    EXPECT_EQ(Storage::getBool(QString::fromLatin1(keys::soundOn)), true);
}

TEST_F(SettingsTest, CrashConsentFollowsLoadAndSetterAtOnce) {
    std::vector<bool> seen;
    // Installing the sink does not call it: the two recorded values come from load() and from the
    // setter. The lambda refers to a local vector, so the sink is emptied before the test returns.
    settings.setCrashConsentSink([&](bool on) { seen.push_back(on); });
    Storage::putBool(QString::fromLatin1(keys::crashReports), false);
    settings.load();
    settings.setCrashReportsOn(true);
    settings.setCrashConsentSink({});
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST_F(SettingsTest, ResolveLocaleLooksAtTheFirstPreferenceOnly) {
    const struct {
        AppLanguage language;
        QStringList preferred;
        const char* expected;
    } cases[] = {
        {AppLanguage::system, {"ru_UA", "en_US"}, "ru_RU"},
        {AppLanguage::system, {"uk_UA", "ru_RU"}, "en"},
        {AppLanguage::system, {}, "en"},
        {AppLanguage::system, {"ru-RU"}, "ru_RU"},
        {AppLanguage::system, {"iw_IL"}, "en"},
        {AppLanguage::english, {"ru_RU"}, "en"},
        {AppLanguage::russian, {"en_US"}, "ru_RU"},
    };
    // With system, any Russian locale first in the list gives "ru_RU", whether written "ru_UA" or
    // "ru-RU"; Russian in second place does not count, and an empty list gives "en". An explicit
    // language ignores the list.
    for (const auto& c : cases) {
        settings.setLanguage(c.language);
        EXPECT_EQ(settings.resolveLocale(c.preferred), QString::fromLatin1(c.expected))
            << c.preferred.join(',').toStdString();
    }
    // "iw" and "in" are the old ISO 639 codes for Hebrew and Indonesian; codes without a newer
    // form pass through unchanged.
    EXPECT_EQ(canonicalLanguageCode("iw"), "he");
    EXPECT_EQ(canonicalLanguageCode("in"), "id");
    EXPECT_EQ(canonicalLanguageCode("ru"), "ru");
}

TEST_F(SettingsTest, DerivedTimingsAndColours) {
    // Even instant keeps small non-zero delays and a turn pause of 120, below the 200 of fast.
    settings.setAnimationSpeed(AnimationSpeed::instant);
    EXPECT_DOUBLE_EQ(settings.animDelay(), 0.01);
    EXPECT_DOUBLE_EQ(settings.collectStagger(), 0.001);
    EXPECT_EQ(settings.turnPause(), 120);
    const std::pair<AnimationSpeed, int> pauses[] = {{AnimationSpeed::slow, 550},
                                                     {AnimationSpeed::normal, 350},
                                                     {AnimationSpeed::fast, 200}};
    for (auto [speed, ms] : pauses) {
        settings.setAnimationSpeed(speed);
        EXPECT_EQ(settings.turnPause(), ms);
    }
    settings.setAnimationSpeed(AnimationSpeed::slow);
    EXPECT_DOUBLE_EQ(settings.animDelayLong(), 1.6 * 0.28);
    settings.setTableFelt(TableFelt::crimson);
    EXPECT_EQ(settings.feltColors(), std::make_pair(0xFFB0203Au, 0xFF7A0F22u));
    // The base colour is the second of the two felt colours.
    EXPECT_EQ(settings.feltBaseColor(), 0xFF7A0F22u);
}

TEST_F(SettingsTest, DifficultyRoundTripsAndUnknownNamesLoadAsNormal) {
    EXPECT_EQ(Storage::loadDifficulty(), AiDifficulty::normal);
    Storage::saveDifficulty(AiDifficulty::classicDos);
    EXPECT_EQ(Storage::getString(QString::fromLatin1(keys::aiDifficulty)), "classicDos");
    EXPECT_EQ(Storage::loadDifficulty(), AiDifficulty::classicDos);
    // Names are matched with their case, and the fallback is normal, not the classicDos saved just
    // before.
    Storage::putString(QString::fromLatin1(keys::aiDifficulty), QStringLiteral("Hard"));
    EXPECT_EQ(Storage::loadDifficulty(), AiDifficulty::normal);
}

TEST_F(SettingsTest, CorruptedGameStateReadsAsNoGameAndStaysStored) {
    const QString key = QString::fromLatin1(keys::gameState);
    // The first text is broken JSON; the next three are valid JSON but not objects; in the last,
    // 1e999 does not fit a double, which the parser reports as a range error instead of a syntax
    // error. All five must count as no game.
    for (const char* text : {"{not json", "[1, 2, 3]", "42", "\"text\"", "{\"round\": 1e999}"}) {
        // Cleared on each pass so that the count of 1 applies to this text only.
        logs->clear();
        Storage::putString(key, QString::fromLatin1(text));
        EXPECT_FALSE(Storage::hasGameState()) << text;
        EXPECT_EQ(logs->count("Discarding corrupted game state: "), 1) << text;
        EXPECT_EQ(Storage::getString(key), QString::fromLatin1(text));
    }
    // No flush separates these calls, so the check has to see a save just handed over, and the
    // clear has to win over it.
    Storage::saveGameState({{"round", 3}});
    EXPECT_TRUE(Storage::hasGameState());
    Storage::clearGameState();
    EXPECT_FALSE(Storage::getString(key).has_value());
}

TEST_F(SettingsTest, AFailedWriteIsLoggedForTheGameAndSilentForSettings) {
    // The store's file is a folder: QSaveFile cannot replace it.
    ASSERT_TRUE(QDir().mkpath(Storage::fileName()));
    Storage::saveGameState({{"round", 1}}); // returns at once; the writer logs the failure
    // The failure is logged by the writer, so the count is reliable only once its queue has been
    // worked off.
    SaveWriter::instance().flush();
    EXPECT_EQ(logs->count("Failed to save game state: could not write the preferences store "), 1);
    listen();
    settings.setSoundOn(false); // not reported; the value stays changed
    EXPECT_FALSE(settings.soundOn());
    EXPECT_EQ(notifications, 1);
    QDir(Storage::fileName()).removeRecursively();
}

TEST_F(SettingsTest, AWriteOverADamagedFileLandsAndKeepsWhatWasReadable) {
    // A line without "=" (as a torn write leaves one) makes QSettings report a format error
    // for the whole file, even after the write has replaced it with a whole one.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Storage::fileName()).path()));
    QFile file(Storage::fileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first two settings are whole lines; the third stops inside its key. The checks below
    // expect the whole ones to survive the rewrite.
    file.write("[General]\nset_sound_on=false\nmp_display_name=Ann\nset_table_fe");
    file.close();

    EXPECT_NO_THROW(Storage::saveGameState({{"round", 3}}));
    EXPECT_TRUE(Storage::hasGameState());
    EXPECT_EQ(Storage::getBool(QString::fromLatin1(keys::soundOn)), false);
    EXPECT_EQ(Storage::getString(QString::fromLatin1(keys::mpDisplayName)), QStringLiteral("Ann"));
    // A fresh object judges the file as it now stands: NoError means the cut-off line is gone from
    // it.
    QSettings reread(Storage::fileName(), QSettings::IniFormat);
    EXPECT_EQ(reread.status(), QSettings::NoError);
}

} // namespace
} // namespace dravel::test
