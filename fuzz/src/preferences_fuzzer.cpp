// The preferences file as a crash or a damaged disk may leave it: whatever its bytes, reading
// every preference gives a value or the default, and a write afterwards lands and reads back.

#include "qt_fuzz_support.h"

#include "engine/game_settings.h"
#include "engine/storage.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace dravel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dravel::fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // QSettings keeps one cached copy per file and may not notice a rewrite within the same
    // clock tick, so every input gets a store of its own.
    static int run = 0;
    const QString folder = dravel::fuzz::storeFolder() + QStringLiteral("/%1").arg(run++);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    const QString file = Storage::fileName();
    QDir().mkpath(QFileInfo(file).path());
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) std::abort();
        out.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    GameSettings::instance().load();
    (void)Storage::loadDifficulty();
    (void)Storage::loadGameState();
    (void)Storage::getString(QString::fromLatin1(keys::mpDisplayName));
    (void)Storage::getBool(QString::fromLatin1(keys::soundOn));

    try {
        Storage::putString(QString::fromLatin1(keys::mpDisplayName), QStringLiteral("Ann"));
        Storage::saveGameState(nlohmann::ordered_json{{"round", 3}});
    } catch (const StorageError& e) {
        std::fprintf(stderr, "a write over a damaged file failed: %s\n", e.what());
        std::abort();
    }
    if (Storage::getString(QString::fromLatin1(keys::mpDisplayName)) != QStringLiteral("Ann"))
        std::abort();
    const auto state = Storage::loadGameState();
    if (!state || (*state)["round"] != 3) std::abort();

    QDir(folder).removeRecursively();
    return 0;
}
