#pragma once
// Shared set-up for the kit's widget tests: one QApplication on the offscreen platform, a virtual
// clock per test, and small helpers to tap and to let a frame be drawn.

#include "clock/clock.h"
#include "morvane/skin.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace kittest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "morvane_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        // The shipped fonts, under the family names the skin asks for (as the application maps
        // them); without them the skin falls back to DejaVu Sans.
        const QStringList families =
            morvane::registerFontsIn(QStringLiteral(DRAVEL_SOURCE_DIR "/assets/fonts"));
        if (families.contains(QStringLiteral("PT Sans")))
            QFont::insertSubstitution(QStringLiteral("Ropa"), QStringLiteral("PT Sans"));
        if (families.contains(QStringLiteral("Play")))
            QFont::insertSubstitution(QStringLiteral("Aeromatics"), QStringLiteral("Play"));
        return a;
    }();
    return *instance;
}

class KitTest : public ::testing::Test {
protected:
    KitTest() { app(); }
    ~KitTest() override {
        // Let deleteLater() of closed dialogs run while the clock still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void advance(qint64 ms) { clock->advance(ms); }
public:
    // Processes pending events (layouts, deferred deletes) without moving time.
    static void pump() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    morvane::ScopedVirtualClock clock;
};

// Where the keyboard goes: the focused widget of the active window.
inline QWidget* keyboardTarget() {
    if (QWidget* f = QApplication::focusWidget()) return f;
    QWidget* active = QApplication::activeWindow();
    return active && active->focusWidget() ? active->focusWidget() : active;
}

inline void key(Qt::Key k) { QTest::keyClick(keyboardTarget(), k); }

inline void tap(QWidget* w, QPoint at = QPoint(-1, -1)) {
    if (at == QPoint(-1, -1)) at = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
}

// A top-level window of a given size, shown offscreen.
inline std::unique_ptr<QWidget> window(int w = 480, int h = 640) {
    auto win = std::make_unique<QWidget>();
    win->resize(w, h);
    win->show();
    QApplication::setActiveWindow(win.get());
    return win;
}

} // namespace kittest
