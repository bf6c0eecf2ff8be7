#pragma once
// What the window's Help menu opens beside the rules page: the keyboard shortcuts panel and the
// about panel (the options page's "About" row opens the same one).
//
// The shortcuts are gathered from where they are defined, so the panel cannot drift from what
// the keys do: the shortcuts of the window menu's actions, the table's key list (kTableKeys),
// the window's back key and the kit's default-button keys.

#include <QtCore/QFuture>
#include <QtCore/QList>
#include <QtCore/QString>

class QMenuBar;
class QWidget;

namespace dravel {

struct ShortcutRow {
    QString keys; // "Ctrl+N", "← / Shift+Tab"
    QString what;
    friend bool operator==(const ShortcutRow&, const ShortcutRow&) = default;
};

struct ShortcutGroup {
    QString title;
    QList<ShortcutRow> rows;
};

// A key as the panel names it: arrows as ←/→, Space in the current language, the rest as Qt
// writes it on this platform.
QString keyName(int key);

// The groups of the panel: the window menu (every action of `menuBar`'s menus that has a
// shortcut, in menu order), the table, and the keys that work everywhere.
QList<ShortcutGroup> keyboardShortcuts(const QMenuBar* menuBar);

// The panel over `host`'s window; closes with OK, Escape or a click outside.
QFuture<void> showKeyboardShortcuts(QWidget* host, const QList<ShortcutGroup>& groups);

// The about panel: the icon, the product name, the version with its build number and the
// website link.
QFuture<void> showAbout(QWidget* host);

} // namespace dravel
