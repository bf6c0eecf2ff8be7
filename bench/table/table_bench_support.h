#pragma once
// Shared by the table benchmarks: a GUI application, a throw-away preferences file, and a table
// brought to a given moment of a local game on the real clock.

#include "table/table_controller.h"
#include "table/table_view.h"

#include "engine/game_settings.h"
#include "engine/queue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <functional>
#include <sys/resource.h>

namespace dravel::bench {

// A fresh, empty store; the fastest animations so the table reaches a moment quickly; no
// tutorials in the way.
inline void quietSettings(QTemporaryDir& dir) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    GameSettings& settings = GameSettings::instance();
    settings.load();
    settings.setAnimationSpeed(AnimationSpeed::instant);
    settings.setTutorialMode(false);
    settings.setSoundOn(false);
}

// Runs the real event loop until `done` holds (or `limitMs` passes).
inline bool runEvents(const std::function<bool()>& done, qint64 limitMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

inline bool humansTurn(TableController& table) {
    return !table.deck().inputLocked() && !table.session()->busy() && !table.deck().moving();
}

// Process CPU time (user + system) in seconds.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace dravel::bench
