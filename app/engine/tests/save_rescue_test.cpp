// Damaged saves and torn preferences files: nothing is dropped unseen.

#include "engine/save_rescue.h"
#include "engine_test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace dravel::test {
namespace {

class SaveRescueTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SaveRescue::instance().takePendingNotice();
    }
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The copies set aside so far, by file name.
    QStringList copies() const {
        return QDir(QFileInfo(Storage::fileName()).absolutePath())
            .entryList({QStringLiteral("dravel-damaged-*")}, QDir::Files, QDir::Name);
    }
    // A store as the program writes it: settings on both sides of the saved game (QSettings sorts
    // its keys, so "game_state" sits between "ai_difficulty" and every "set_" key).
    QByteArray writtenStore() {
        Storage::saveDifficulty(AiDifficulty::hard);
        Storage::saveGameState(savedGame(3, 1, {}));
        Storage::putString(QStringLiteral("mp_display_name"), QStringLiteral("Ёжик \"в\" тумане; 1, 2"));
        GameSettings& s = GameSettings::instance();
        s.setTableFelt(TableFelt::crimson);
        s.setSoundOn(false);
        s.setLanguage(AppLanguage::russian);
        s.setConfirmQuit(false);
        SaveWriter::instance().flush(); // the save is written in the background
        return readFile(Storage::fileName());
    }
};

// Every line QSettings writes must read on its own: a false alarm would throw settings away.
TEST_F(SaveRescueTest, AFileWrittenByTheProgramIsWhole) {
    const QByteArray text = writtenStore();
    ASSERT_TRUE(text.contains("game_state="));
    const PreferencesSalvage salvage = salvagePreferences(text);
    EXPECT_FALSE(salvage.damaged()) << salvage.dropped.join('\n').toStdString();
    EXPECT_EQ(salvage.text, text);
}

TEST_F(SaveRescueTest, TornFilesKeepEveryLineThatStillReads) {
    const QByteArray text = writtenStore();
    const qsizetype save = text.indexOf("game_state=");
    const qsizetype saveEnd = text.indexOf('\n', save);
    const QByteArray zeros(300, '\0');
    const struct {
        const char* what;
        QByteArray torn;
        bool saveLost;
    } cases[] = {
        // The saved game's line cut short: its open quote used to swallow every later line.
        {"saved game cut", text.left(save + 80) + '\n' + text.mid(saveEnd + 1), true},
        // A block of zeros written over the middle of the saved game (a crash during a write).
        {"zeros in the save", text.left(save + 40) + zeros + text.mid(save + 40 + 300), true},
        // Garbage in place of one setting.
        {"garbage line", text.left(saveEnd + 1) + "\x01\x02\"\xff\n" + text.mid(saveEnd + 1), false},
        // The file ends in the middle of the last line's quoted value.
        {"truncated", text + "set_zz_extra=\"half", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PreferencesSalvage salvage = salvagePreferences(c.torn);
        EXPECT_TRUE(salvage.damaged());
        EXPECT_EQ(salvage.savedGameDropped, c.saveLost);

        // On a real file: without mending, QSettings loses what follows the tear.
        writeFile(Storage::fileName(), c.torn);
        ASSERT_TRUE(SaveRescue::instance().repairPreferences().has_value());
        GameSettings& s = GameSettings::instance();
        s.load();
        EXPECT_EQ(s.tableFelt(), TableFelt::crimson);
        EXPECT_FALSE(s.soundOn());
        EXPECT_EQ(s.language(), AppLanguage::russian);
        EXPECT_FALSE(s.confirmQuit());
        EXPECT_EQ(Storage::loadDifficulty(), AiDifficulty::hard);
        EXPECT_EQ(Storage::hasGameState(), !c.saveLost);
        EXPECT_EQ(SaveRescue::instance().takePendingNotice().has_value(), c.saveLost);
        // The torn file is kept as it was, byte for byte.
        ASSERT_FALSE(copies().isEmpty());
        const QString copy = QFileInfo(Storage::fileName()).absolutePath() + '/' + copies().last();
        EXPECT_EQ(readFile(copy), c.torn);
        // Mended once, the file is whole: nothing more to do at the next start.
        EXPECT_FALSE(SaveRescue::instance().repairPreferences().has_value());
        for (const QString& name : copies()) QFile::remove(QFileInfo(Storage::fileName()).absolutePath() + '/' + name);
        writeFile(Storage::fileName(), text);
    }
}

TEST_F(SaveRescueTest, AnUnreadableSaveIsCopiedClearedAndAnnouncedOnce) {
    int announced = 0;
    const QMetaObject::Connection watch =
        QObject::connect(&SaveRescue::instance(), &SaveRescue::saveSetAside, [&] { ++announced; });
    Storage::putString(QString::fromLatin1(keys::gameState), QStringLiteral("{\"round\": 3,"));
    const std::optional<QString> copy = SaveRescue::instance().rescueUnreadableSave();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(readFile(*copy), QByteArray("{\"round\": 3,"));
    EXPECT_FALSE(Storage::getString(QString::fromLatin1(keys::gameState)).has_value());
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(SaveRescue::instance().takePendingNotice(), copy);
    EXPECT_FALSE(SaveRescue::instance().takePendingNotice().has_value()) << "shown once";
    // Nothing stored, or a readable save: nothing to do.
    EXPECT_FALSE(SaveRescue::instance().rescueUnreadableSave().has_value());
    Storage::saveGameState(savedGame(3, 1, {}));
    EXPECT_FALSE(SaveRescue::instance().rescueUnreadableSave().has_value());
    EXPECT_EQ(announced, 1);
    QObject::disconnect(watch);
}

// "Resume game" then a fresh round 1, and the old save gone for good: now a copy is kept.
TEST_F(SaveRescueTest, ASaveThatCannotBeRestoredIsKeptBesideThePreferences) {
    nlohmann::ordered_json broken = savedGame(3, 1, {});
    broken["cards"][5]["num"] = 15;
    Storage::putString(QString::fromLatin1(keys::gameState), QString::fromStdString(broken.dump()));
    auto game = makeGame(AiDifficulty::normal, /*resume=*/true);
    EXPECT_EQ(game->round(), 1);
    const std::optional<QString> copy = SaveRescue::instance().takePendingNotice();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(QFileInfo(*copy).absolutePath(), QFileInfo(Storage::fileName()).absolutePath());
    EXPECT_EQ(nlohmann::ordered_json::parse(readFile(*copy).toStdString()), broken);
}

TEST_F(SaveRescueTest, CopiesNeverOverwriteEachOther) {
    const auto a = SaveRescue::keepCopy("one", QStringLiteral("save"), QStringLiteral("json"));
    const auto b = SaveRescue::keepCopy("two", QStringLiteral("save"), QStringLiteral("json"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(readFile(*a), QByteArray("one"));
    EXPECT_EQ(readFile(*b), QByteArray("two"));
}

} // namespace
} // namespace dravel::test
