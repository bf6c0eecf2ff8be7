#pragma once
// Shared set-up of the screen tests: one QApplication on the offscreen platform with the
// program's fonts and skin, a fresh preferences file per test, a virtual clock, texts in a
// chosen language, and PNG snapshots of widgets written to the build folder for review.

#include "art/app_fonts.h"
#include "clock/clock.h"
#include "texts/texts.h"
#include "engine/game_settings.h"
#include "engine/save_writer.h"
#include "engine/storage.h"
#include "morvane/skin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace pagestest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "dravel_pages_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        dravel::registerAppFonts();
        a->setPalette(morvane::GameSkin{}.palette());
        a->setFont(morvane::GameSkin{}.body(14));
        return a;
    }();
    return *instance;
}

// Processes pending events (layouts, deferred deletes, zero timers) without moving time.
inline void pump() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline void tap(QWidget* w, QPoint at = QPoint(-1, -1)) {
    if (at == QPoint(-1, -1)) at = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
}

// Writes `widget` as "<build>/screenshots/<name>.png".
inline QString snapshot(QWidget* widget, const QString& name) {
    const QString folder = QStringLiteral(DRAVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

class PagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app(); }
    PagesTest() {
        app();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        dravel::GameSettings::instance().load();
        dravel::S::load(QStringLiteral("en"));
        QLocale::setDefault(QLocale(QStringLiteral("en")));
    }
    ~PagesTest() override {
        pump();
        dravel::SaveWriter::instance().flush(); // into this test's store, before its folder goes
        dravel::S::load(QStringLiteral("en"));
    }
    void advance(qint64 ms) {
        clock->advance(ms);
        pump();
    }
    static void useLanguage(const char* locale) { dravel::S::load(QString::fromLatin1(locale)); }

    QTemporaryDir dir;
    morvane::ScopedVirtualClock clock;
};

// A top-level host window of a given size, shown offscreen.
inline std::unique_ptr<QWidget> window(int w, int h) {
    auto win = std::make_unique<QWidget>();
    win->resize(w, h);
    win->setAutoFillBackground(true);
    QPalette palette = win->palette();
    palette.setColor(QPalette::Window, QColor(0xFF087F32));
    win->setPalette(palette);
    win->show();
    QApplication::setActiveWindow(win.get());
    return win;
}

} // namespace pagestest
