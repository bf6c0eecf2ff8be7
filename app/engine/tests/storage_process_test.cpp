// What survives the end of a process: settings written by one process and read by another, a
// save interrupted by SIGKILL in the middle of writing, and a whole game killed again and again
// while the save writer works.

#include "engine_test_support.h"

#include "engine/saved_game.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QProcess>
#include <QtCore/QCryptographicHash>

#include <map>

#include <random>

namespace dravel::test {
namespace {

class StorageProcessTest : public EngineTest {
protected:
    // On the disk's file system, where a save really is a write, an fsync and a rename.
    QTemporaryDir diskDir{QDir::tempPath() + QStringLiteral("/dravel-engine-store-XXXXXX")};
    QProcess child;
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(diskDir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, diskDir.path());
    }
    void startChild(const char* mode) {
        child.start(QStringLiteral(DRAVEL_STORE_CHILD), {diskDir.path(), QString::fromLatin1(mode)});
        ASSERT_TRUE(child.waitForStarted(10000));
    }
};

TEST_F(StorageProcessTest, SettingsWrittenByOneProcessLoadInAnother) {
    startChild("write-settings");
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0);

    GameSettings& s = GameSettings::instance();
    s.load();
    EXPECT_EQ(s.animationSpeed(), AnimationSpeed::slow);
    EXPECT_EQ(s.tableFelt(), TableFelt::charcoal);
    EXPECT_EQ(s.language(), AppLanguage::russian);
    EXPECT_EQ(s.firstDealer(), FirstDealer::rotate);
    EXPECT_FALSE(s.soundOn());
    EXPECT_FALSE(s.tutorialMode());
    EXPECT_TRUE(s.hapticsOn()); // never written: default
    EXPECT_EQ(Storage::loadDifficulty(), AiDifficulty::hard);
}

TEST_F(StorageProcessTest, AKillInTheMiddleOfASaveLeavesACompleteValue) {
    std::mt19937 random(7);
    const QString lockFile = Storage::fileName() + QStringLiteral(".lock");
    int killedInsideAWrite = 0;
    for (int round = 0; round < 6; ++round) {
        startChild("save-loop");
        // Let it complete a few saves, then kill it the moment its next write takes the lock.
        const int savesWanted = std::uniform_int_distribution<int>(1, 4)(random);
        QByteArray out;
        while (!out.contains("saved " + QByteArray::number(savesWanted) + "\n")) {
            ASSERT_TRUE(child.waitForReadyRead(30000));
            out += child.readAllStandardOutput();
        }
        QFileSystemWatcher watcher({QFileInfo(Storage::fileName()).path()});
        QEventLoop loop;
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
            if (QFileInfo::exists(lockFile)) {
                child.kill(); // SIGKILL, inside the write
                loop.quit();
            }
        });
        if (QFileInfo::exists(lockFile))
            child.kill();
        else
            loop.exec();
        ASSERT_TRUE(child.waitForFinished(30000));
        out += child.readAllStandardOutput();
        int lastDone = 0;
        for (const QByteArray& line : out.trimmed().split('\n'))
            if (line.startsWith("saved ")) lastDone = line.mid(6).toInt();

        // QSettings holds the lock only while it writes: still there, the kill hit a write.
        const QFileInfo lock(lockFile);
        killedInsideAWrite += lock.exists();
        if (lock.exists() && lock.size() == 0) {
            // Killed before it could write its owner into the lock. Age it as a restart would.
            QFile f(lockFile);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-5),
                                      QFileDevice::FileModificationTime));
        }

        const std::optional<nlohmann::ordered_json> saved = Storage::loadGameState();
        ASSERT_TRUE(saved.has_value()) << "round " << round;
        const int n = (*saved)["n"].get<int>();
        EXPECT_EQ((*saved)["end"].get<int>(), n);
        EXPECT_EQ((*saved)["pad"].get<std::string>(),
                  std::string(256 * 1024, static_cast<char>('a' + n % 26)));
        // Every save the child reported as done is on disk; at most one newer one got through.
        EXPECT_GE(n, lastDone);
        EXPECT_LE(n, lastDone + 1);
        EXPECT_FALSE(logs->contains("Discarding corrupted game state: "));

        // A lock left by the killed writer does not hold up the next save (QLockFile would wait
        // up to 30 s for an empty one).
        QElapsedTimer elapsed;
        elapsed.start();
        Storage::saveGameState({{"n", -round}, {"pad", ""}, {"end", -round}});
        EXPECT_LT(elapsed.elapsed(), 15000);
        EXPECT_EQ((*Storage::loadGameState())["n"].get<int>(), -round);
    }
    EXPECT_GT(killedInsideAWrite, 0);
}

// A game played to its end by a child process that is killed at random moments (after a random
// number of its reports) and started again on the stored game each time. After every kill the
// store holds a complete save, one the child handed over, and none older than the last one the
// writer reported as written.
TEST_F(StorageProcessTest, KillsAtRandomMomentsOfAWholeGameLeaveTheLastWrittenSave) {
    std::mt19937 random(11);
    const QString key = QString::fromLatin1(keys::gameState);
    int kills = 0;
    bool over = false;
    std::optional<QByteArray> storedBefore;
    for (int run = 0; run < 80 && !over; ++run) {
        child.start(QStringLiteral(DRAVEL_STORE_CHILD),
                    {diskDir.path(), QStringLiteral("play"), QString::number(run)});
        ASSERT_TRUE(child.waitForStarted(10000));
        const int linesWanted = std::uniform_int_distribution<int>(1, 80)(random);
        QByteArray out;
        while (out.count('\n') < linesWanted && !out.contains("over\n")) {
            if (!child.waitForReadyRead(30000)) break; // finished
            out += child.readAllStandardOutput();
        }
        if (!out.contains("over\n")) {
            child.kill();
            ++kills;
        }
        ASSERT_TRUE(child.waitForFinished(30000));
        out += child.readAllStandardOutput();
        over = out.contains("over\n");

        std::map<std::uint64_t, QByteArray> handed;
        std::uint64_t lastWritten = 0;
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 3 && words[0] == "handed") handed[words[1].toULongLong()] = words[2];
            if (words.size() == 2 && words[0] == "written") lastWritten = words[1].toULongLong();
        }
        const std::optional<QString> stored = Storage::getString(key);
        if (!stored) { // killed before the first save reached the disk
            EXPECT_EQ(lastWritten, 0u);
            EXPECT_FALSE(storedBefore.has_value());
            continue;
        }
        const QByteArray text = stored->toUtf8();
        EXPECT_NO_THROW(SavedGame::parse(nlohmann::ordered_json::parse(text.toStdString())))
            << "run " << run;
        const QByteArray sha = QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex();
        std::uint64_t storedNumber = 0;
        for (const auto& [n, s] : handed)
            if (s == sha) storedNumber = n;
        if (lastWritten > 0 || storedNumber > 0) {
            EXPECT_GT(storedNumber, 0u) << "run " << run << ": a save this run never handed over";
            EXPECT_GE(storedNumber, lastWritten) << "run " << run;
        } else {
            EXPECT_EQ(storedBefore, text) << "run " << run; // nothing written yet: the last run's
        }
        storedBefore = text;
    }
    EXPECT_TRUE(over);
    EXPECT_GE(kills, 5);
    const auto last = Storage::loadGameState();
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE((*last)["gameOver"].get<bool>());
    EXPECT_FALSE(logs->contains("Discarding corrupted game state: "));
}

} // namespace
} // namespace dravel::test
