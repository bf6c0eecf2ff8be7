// A second process for the storage tests: writes settings for another process to read, saves
// game states in a loop until it is killed, or plays a whole game through the save writer.
//   engine_store_child <dir> write-settings
//   engine_store_child <dir> save-loop
//   engine_store_child <dir> play <seed>
// "play" resumes the stored game if there is one and plays it to its end, the human's card chosen
// only once the writer has caught up. For each save handed to the writer it prints
// "handed <n> <sha1 of the text>", whenever the writer has stored more "written <n>", and at the
// end "over".

#include "engine/game_settings.h"
#include "engine/local_game.h"
#include "engine/save_writer.h"
#include "engine/storage.h"

#include "clock/clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QSettings>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromLocal8Bit(argv[1]));
    const std::string mode = argv[2];
    using namespace dravel;
    if (mode == "write-settings") {
        GameSettings& s = GameSettings::instance();
        s.load();
        s.setAnimationSpeed(AnimationSpeed::slow);
        s.setTableFelt(TableFelt::charcoal);
        s.setLanguage(AppLanguage::russian);
        s.setFirstDealer(FirstDealer::rotate);
        s.setSoundOn(false);
        s.setTutorialMode(false);
        Storage::saveDifficulty(AiDifficulty::hard);
        return 0;
    }
    if (mode == "save-loop") {
        for (int n = 1;; ++n) {
            // Big enough that a kill lands in the middle of a write most of the time.
            const std::string pad(256 * 1024, static_cast<char>('a' + n % 26));
            const nlohmann::ordered_json state = {{"n", n}, {"pad", pad}, {"end", n}};
            const QString text = QString::fromStdString(state.dump());
            Storage::putString(QString::fromLatin1(keys::gameState), text);
            std::printf("saved %d\n", n);
            std::fflush(stdout);
        }
    }
    if (mode == "play" && argc == 4) {
        morvane::ScopedVirtualClock clock;
        GameSettings::instance().load();
        SaveWriter& writer = SaveWriter::instance();
        std::uint64_t reported = 0;
        const auto reportWritten = [&] {
            if (const std::uint64_t n = writer.written(); n != reported) {
                reported = n;
                std::printf("written %llu\n", static_cast<unsigned long long>(n));
                std::fflush(stdout);
            }
        };
        LocalGame::Options options;
        options.resume = true;
        options.seed = std::stoull(argv[3]);
        LocalGame game(options);
        QObject::connect(&game, &LocalGame::saveHandedOver, [&](quint64 number) {
            const QByteArray text = QByteArray::fromStdString(game.toJson().dump());
            std::printf("handed %llu %s\n", static_cast<unsigned long long>(number),
                        QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().constData());
            std::fflush(stdout);
        });
        game.load();
        // The stand-in human thinks longer than a write takes, as a person does.
        HeadlessDriver driver(game, clock.clock(), [&](const CardList& legal) {
            writer.flush();
            reportWritten();
            return legal[0];
        });
        driver.run([&] {
            reportWritten();
            return false;
        });
        writer.flush();
        reportWritten();
        std::printf("over\n");
        std::fflush(stdout);
        return 0;
    }
    return 2;
}
