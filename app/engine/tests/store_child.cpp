// A second process for the storage tests: writes settings for another process to read, or saves
// game states in a loop until it is killed.
//   engine_store_child <dir> write-settings
//   engine_store_child <dir> save-loop

#include "engine/game_settings.h"
#include "engine/storage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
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
    return 2;
}
