/*
 * Turns key bindings into readable rows, shows them in a dialog, and opens the about panel.
 * Gathering and drawing are separate steps: keyboardShortcuts builds the groups, and
 * showKeyboardShortcuts lays out whatever groups it is handed. Texts are looked up when a function
 * runs, so a list of groups kept across a change of language still holds the old words.
 */
#include "pages/help.h"

#include "art/asset_resolver.h"
#include "engine/game_settings.h"
#include "morvane/dialogs.h"
#include "morvane/modal_keys.h"
#include "morvane/panels.h"
#include "morvane/skin.h"
#include "morvane/table_strings.h"
#include "pages/app.h"
#include "pages/routes.h"
#include "pages/ui/widgets.h"
#include "table/table_keys.h"
#include "texts/texts.h"

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

namespace dravel {

namespace {

QString keyList(const QList<int>& keys) {
    QStringList names;
    for (int key : keys) names << keyName(key);
    return names.join(QStringLiteral(" / "));
}

// The switch has no default, so the compiler can warn when a new TableCommand lacks a text. The
// empty string at the end covers a value outside the enum's list.
QString tableCommandText(TableCommand command) {
    const S s = S::current();
    switch (command) {
    case TableCommand::raisePrevious: return s.keyRaisePrevious();
    case TableCommand::raiseNext: return s.keyRaiseNext();
    case TableCommand::playRaised: return s.keyPlayRaised();
    case TableCommand::lowerHand: return s.keyLowerHand();
    case TableCommand::toggleLastTrick: return s.keyToggleLastTrick();
    case TableCommand::toggleSound: return s.keyToggleSound();
    case TableCommand::hint: return s.keyHint();
    case TableCommand::undo: return s.keyUndo();
    }
    return {};
}

// A key cap: the key's name in a rounded box.
QLabel* keyCap(const QString& text, const morvane::GameSkin& skin) {
    QLabel* cap = makeLabel(text, skin.body(14, 700), skin.accent, Qt::AlignCenter, false);
    cap->setStyleSheet(QStringLiteral("QLabel{border:1px solid %1;border-radius:6px;padding:2px 8px;"
                                      "background:rgba(0,0,0,0.22);}")
                           .arg(skin.borderColor.name()));
    return cap;
}

} // namespace

QString keyName(int key) {
    switch (key) {
    case Qt::Key_Left: return QStringLiteral("←");
    case Qt::Key_Right: return QStringLiteral("→");
    // Qt reports Shift+Tab as a key of its own, Key_Backtab. Writing it as the combination shows
    // the keys the player really presses.
    case Qt::Key_Backtab: return QKeySequence(Qt::SHIFT | Qt::Key_Tab).toString(QKeySequence::NativeText);
    case Qt::Key_Space: return S::current().keySpace();
    default: return QKeySequence(key).toString(QKeySequence::NativeText);
    }
}

QList<ShortcutGroup> keyboardShortcuts(const QMenuBar* menuBar) {
    const S s = S::current();
    QList<ShortcutGroup> groups;

    ShortcutGroup window{s.shortcutsWindow(), {}};
    if (menuBar)
        for (const QAction* entry : menuBar->actions()) {
            const QMenu* menu = entry->menu();
            // One level deep: an entry without a menu is passed over, and the actions inside a
            // submenu are not visited.
            if (!menu) continue;
            for (const QAction* action : menu->actions()) {
                if (action->isSeparator() || action->shortcut().isEmpty()) continue;
                QString what = action->text();
                // The mnemonic mark goes first, then the ellipsis, which is a single QChar:
                // "&Options…" becomes "Options".
                what.remove(QLatin1Char('&'));
                if (what.endsWith(QStringLiteral("…"))) what.chop(1);
                window.rows.append({action->shortcut().toString(QKeySequence::NativeText), what});
            }
        }
    // With a null menu bar, or menus without shortcuts, the window group is left out rather than
    // shown as a bare heading.
    if (!window.rows.isEmpty()) groups.append(window);

    ShortcutGroup table{s.shortcutsTable(), {}};
    for (const TableCommandKeys& command : tableCommands())
        table.rows.append({keyList(command.keys), tableCommandText(command.command)});
    // This row stands for no TableCommand, so it is added by hand after the loop.
    table.rows.append({s.keyAnyKey(), s.keySkipPause()});
    groups.append(table);

    QList<int> pressKeys(morvane::kDefaultButtonKeys.begin(), morvane::kDefaultButtonKeys.end());
    groups.append({s.shortcutsEverywhere(),
                   {{keyName(App::kBackKey), s.keyBack()},
                    {keyList(pressKeys), s.keyPressButton()},
                    {keyList({Qt::Key_Tab, Qt::Key_Backtab}), s.keyNextControl()}}});
    return groups;
}

// The dialog's result is dropped at the end of the chain, so the returned future tells the caller
// no more than that the dialog has finished.
QFuture<void> showKeyboardShortcuts(QWidget* host, const QList<ShortcutGroup>& groups) {
    const morvane::TableStrings& ts = morvane::TableStrings::of(host);
    const morvane::GameSkin& skin = morvane::GameSkin::of(host);
    const QString title = S::current().helpShortcuts();
    // The builder captures title, groups and skin by reference, so it has to run before this
    // function returns.
    return morvane::showSkinnedDialog(host, [&](morvane::DialogScrim& route) {
               auto* content = new QWidget;
               content->setObjectName(QStringLiteral("shortcuts"));
               auto* grid = new QGridLayout(content);
               grid->setContentsMargins(0, 0, 0, 0);
               grid->setHorizontalSpacing(12);
               grid->setVerticalSpacing(6);
               grid->setColumnStretch(1, 1);
               // One row counter runs through all groups, because they share one grid and so one
               // width for the key column. Row 0 also marks the first heading, which gets no space
               // above it.
               int row = 0;
               for (const ShortcutGroup& group : groups) {
                   QLabel* heading = makeLabel(group.title.toUpper(), skin.display(13, 900, 1.4), skin.accent);
                   heading->setContentsMargins(0, row == 0 ? 0 : 12, 0, 2);
                   grid->addWidget(heading, row++, 0, 1, 2);
                   for (const ShortcutRow& shortcut : group.rows) {
                       grid->addWidget(keyCap(shortcut.keys, skin), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
                       grid->addWidget(makeLabel(shortcut.what, skin.body(14), skin.textColor), row, 1);
                       ++row;
                   }
               }
               auto* ok = new morvane::PillButton(ts.ok, [&route] { route.close(QVariant()); });
               route.setDefaultButton(ok);
               return new morvane::DialogPanel(title, content, {ok});
           })
        .then(QtFuture::Launch::Sync, [](const QVariant&) {});
}

QFuture<void> showAbout(QWidget* host) {
    const S s = S::current();
    const QImage icon(AssetResolver::path(QStringLiteral("icon/dravel_splash_icon.png")));
    QString link = website();
    // Cuts the scheme for display: with a five-letter scheme indexOf gives 5, and 5 + 3 = 8
    // characters go, up to the host name.
    link.remove(0, link.indexOf(QStringLiteral("://")) + 3);
    // The text shown comes from website(), but a click opens the address for the language in use
    // at that moment: the first two characters of the locale, so "de_AT" gives "de".
    return morvane::showAboutGame(
        host, icon, s.aboutAppName(),
        [] { openUrl(websiteFor(GameSettings::instance().effectiveLocale().left(2))); },
        s.aboutVersion(QStringLiteral(DRAVEL_VERSION " (" DRAVEL_BUILD_NUMBER ")")), link);
}

} // namespace dravel
