// The shell: routes, the navigation table, the window menu, the main menu's entries and actions,
// quitting, and the options page's flows.
#include "pages/app.h"
#include "pages/game_page.h"
#include "pages/help.h"
#include "pages/main_menu_page.h"
#include "pages/options_page.h"
#include "pages/routes.h"
#include "pages/rules_page.h"
#include "pages/ui/widgets.h"
#include "pages_test_support.h"

#include "engine/save_rescue.h"
#include "table/table_keys.h"
#include "morvane/notice.h"

#include "morvane/boot_splash.h"
#include "morvane/buttons.h"
#include "morvane/dialogs.h"
#include "morvane/panels.h"

#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

using namespace dravel;
using pagestest::PagesTest;

namespace {

// Fixture for the window's tests. It owns one App, counts quits instead of ending the process, and
// collects the links that would have been opened. The base fixture supplies the clock, texts and
// preferences, so a test moves time with advance() and never sleeps.
class ShellTest : public PagesTest {
protected:
    ShellTest() {
        // Both handlers capture this fixture, so they must not outlive it; the destructor puts
        // empty ones in their place.
        setQuitHandler([this] { ++quits; });
        setUrlOpener([this](const QUrl& url) { opened << url.toString(); });
        // The online flag is static and would carry over from one test to the next, so it is
        // cleared on the way in and again on the way out.
        MultiplayerSession::setActive(false);
    }
    // The order matters. The window goes first, then pump() delivers its deferred deletes while
    // the handlers still point to a living fixture, and only then are they emptied. The base
    // destructor runs afterwards and flushes the save writer before the preferences folder is
    // removed.
    ~ShellTest() override {
        app.reset();
        pagestest::pump();
        setQuitHandler({});
        setUrlOpener({});
        MultiplayerSession::setActive(false);
    }

    // The application window, past its boot splash.
    App& start(QSize size = {1480, 840}) {
        MenuChannel::init();
        // The new App is constructed before the assignment destroys an earlier one, so for a
        // moment two windows can exist. Call app.reset() first where that matters.
        app = std::make_unique<App>();
        app->resize(size);
        app->show();
        QApplication::setActiveWindow(app.get());
        // Thirty steps of 100 ms make 3000 ms of virtual time. advance() pumps events after each
        // step, so whatever one stage of the splash queues can run before the clock moves on.
        for (int i = 0; i < 30; ++i) advance(100); // the boot splash: frame, hold, fade
        return *app;
    }
    // Dereferences app, so it needs a window: call start() or fill app beforehand.
    Navigator& nav() { return *app->navigator(); }
    // Gives nullptr when the top page is of another class, which lets a test check the kind of
    // page and fetch it in one go.
    template <typename T> T* top() { return qobject_cast<T*>(nav().top()); }
    // Lets every fade finish.
    void settle() { advance(400); }

    // Null when no dialog is open; the tests compare with nullptr to show that nothing was asked.
    morvane::DialogScrim* dialog() { return morvane::DialogScrim::top(app.get()); }
    // Answers the open confirmation: the destructive pill, or "Cancel".
    void answer(bool confirm) {
        // ASSERT_NE leaves only this helper, not the calling test. After a missing dialog the test
        // runs on and its later expectations fail too.
        morvane::DialogScrim* d = dialog();
        ASSERT_NE(d, nullptr);
        advance(600); // past the buttons' tap guard
        if (confirm) {
            // Takes the first pill button found in the dialog. In a panel with a single button,
            // such as the shortcuts or About, the same call presses OK.
            auto* pill = d->findChild<morvane::PillButton*>();
            ASSERT_NE(pill, nullptr);
            pagestest::tap(pill);
        } else {
            d->dismiss();
        }
        // Gives the answered dialog time to go, so that dialog() afterwards returns either null or
        // a following dialog, as when a confirmed reset is then blocked online.
        advance(400);
    }
    // An empty string stands for "no dialog", so a title comparison fails with a readable message
    // instead of crashing on a null pointer.
    QString dialogTitle() {
        morvane::DialogScrim* d = dialog();
        return d && d->panel() ? d->panel()->title() : QString();
    }
    // Two fields are enough for the menu to offer "Resume game". Tests that store a save after
    // start() and need the menu page to show it go through pushAndRemove() to get a fresh page.
    static void storeSave() {
        Storage::saveGameState({{"difficulty", "normal"}, {"round", 1}});
    }

    // Declared in this class, so it would be destroyed before the base's clock and folder in any
    // case; the destructor resets it earlier to control the order against the handlers.
    std::unique_ptr<App> app;
    int quits = 0;
    QStringList opened;
};

// Builds the window by hand because start() would already have run the splash to its end. No time
// has passed at the first check, so the splash must still cover the menu route, which is there
// from the beginning.
TEST_F(ShellTest, StartsAtTheMainMenuBehindTheSplash) {
    MenuChannel::init();
    app = std::make_unique<App>();
    app->resize(1480, 840);
    app->show();
    EXPECT_TRUE(app->splash()->showing());
    EXPECT_EQ(nav().routeNames(), QStringList{"/"});
    for (int i = 0; i < 30; ++i) advance(100);
    EXPECT_FALSE(app->splash()->showing());
    EXPECT_EQ(app->minimumSize(), QSize(700, 400));
    EXPECT_EQ(app->windowTitle(), "Dravel");
    EXPECT_FALSE(app->windowIcon().isNull()) << "the window has the game's icon";
    EXPECT_FALSE(app->windowIcon().pixmap(48).isNull());
    ASSERT_NE(top<MainMenuPage>(), nullptr);
}

// Full screen is the table alone; F11 still works with the menu bar gone.
TEST_F(ShellTest, FullScreenHidesTheMenuBar) {
    app = std::make_unique<App>();
    app->resize(1280, 800);
    app->show();
    QApplication::setActiveWindow(app.get());
    pagestest::pump();
    ASSERT_TRUE(app->menuBar()->isVisible());
    QTest::keyClick(app.get(), Qt::Key_F11);
    pagestest::pump();
    // windowState() is a set of flags, so the full-screen bit is tested on its own; comparing the
    // whole value would also depend on bits such as the active state.
    EXPECT_TRUE(app->windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(app->menuBar()->isVisible());
    QTest::keyClick(app.get(), Qt::Key_F11);
    pagestest::pump();
    EXPECT_FALSE(app->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(app->menuBar()->isVisible());
}

// A saved game set aside is announced once, in the player's language, over whatever is shown.
TEST_F(ShellTest, ASetAsideSaveIsAnnouncedOnce) {
    // SaveRescue is a single shared instance, so a notice left pending by an earlier test is taken
    // out first. Otherwise the window could announce that one.
    SaveRescue::instance().takePendingNotice();
    for (const char* locale : {"en", "ru_RU"}) {
        useLanguage(locale);
        app = std::make_unique<App>(App::Options{0, 0});
        app->resize(1280, 800);
        app->show();
        for (int i = 0; i < 20; ++i) advance(100); // past the boot splash
        Storage::putString(QString::fromLatin1(keys::gameState), QStringLiteral("{torn"));
        // The stored text is cut-off JSON and cannot be parsed, so the rescue sets it aside and
        // returns the text that the notice must contain.
        const std::optional<QString> copy = SaveRescue::instance().rescueUnreadableSave();
        ASSERT_TRUE(copy.has_value());
        auto* notice = morvane::Notice::current(app->centralWidget());
        ASSERT_NE(notice, nullptr) << locale;
        EXPECT_EQ(notice->text(), S::current().savedGameSetAside(*copy));
        EXPECT_TRUE(notice->text().contains(*copy));
        // Taking a pending notice empties it. Finding nothing here proves that the window took it,
        // which is what keeps it from being announced a second time.
        EXPECT_FALSE(SaveRescue::instance().takePendingNotice().has_value()) << "taken by the window";
        EXPECT_TRUE(app->centralWidget()->rect().contains(notice->geometry()));
        // Waits just past the fade-in so that the snapshot shows the notice at full strength.
        advance(morvane::Notice::kFadeMs + 50);
        pagestest::snapshot(app.get(), QStringLiteral("notice-save-set-aside-") + QString::fromLatin1(locale).left(2));
        // Counted with the wait before the snapshot, the time covers fade-in, showing and fade-out
        // with 100 ms to spare.
        advance(morvane::Notice::kShowMs + morvane::Notice::kFadeMs + 50);
        EXPECT_EQ(morvane::Notice::current(app->centralWidget()), nullptr) << "gone by itself";
        // Closes this window before the next language is loaded, so each pass builds its window
        // with its own texts.
        app.reset();
    }
}

TEST_F(ShellTest, RoutesAndTheirArguments) {
    start();
    struct Case { const char* name; const char* page; };
    // "/nowhere" is no known route and must fall back to the main menu instead of yielding no
    // page.
    for (const Case& c : {Case{"/rules", "dravel::RulesPage"}, Case{"/options", "dravel::OptionsPage"},
                          Case{"/multiplayer", "dravel::MultiplayerPage"}, Case{"/nowhere", "dravel::MainMenuPage"},
                          Case{"/", "dravel::MainMenuPage"}}) {
        // The built page has no parent here, so the unique_ptr owns it and deletes it at the end
        // of each pass.
        std::unique_ptr<Page> page(App::_buildRoute({QString::fromLatin1(c.name), {}}));
        // The meta-object's name gives the exact class with its namespace. A qobject_cast would
        // also accept a subclass.
        EXPECT_STREQ(page->metaObject()->className(), c.page) << c.name;
    }
    // Three forms of argument are accepted: nothing, a difficulty alone, or complete GameArgs.
    // Only the last can ask for a resume; the other two mean a new game.
    EXPECT_EQ(MainGamePage::argsFrom({}), (GameArgs{AiDifficulty::normal, false})) << "no argument: a new game at normal";
    EXPECT_EQ(MainGamePage::argsFrom(QVariant::fromValue(AiDifficulty::hard)), (GameArgs{AiDifficulty::hard, false}));
    EXPECT_EQ(MainGamePage::argsFrom(QVariant::fromValue(GameArgs{AiDifficulty::easy, true})), (GameArgs{AiDifficulty::easy, true}));
}

// Checks the two durations from both sides. Forward, the fade still runs at 100 ms and is over at
// 220; in reverse it still runs at 100 ms and is over at 160.
TEST_F(ShellTest, PushFadesInAndPopFadesOut) {
    start();
    nav().push(routes::rules);
    advance(100);
    EXPECT_TRUE(nav().transitioning());
    advance(120);
    EXPECT_FALSE(nav().transitioning()) << "200 ms forward";
    nav().pop();
    advance(100);
    EXPECT_TRUE(nav().transitioning());
    advance(60);
    EXPECT_FALSE(nav().transitioning()) << "150 ms in reverse";
    EXPECT_EQ(nav().routeNames(), QStringList{"/"});
}

TEST_F(ShellTest, MenuEntriesFollowTheMenuState) {
    start();
    auto* menu = top<MainMenuPage>();
    EXPECT_EQ(menu->entryLabels(), (QStringList{"New game", "Play online", "Settings"}));
    EXPECT_EQ(menu->menuState().toString(), "MenuState(none, save: false)");

    storeSave();
    // Clearing all routes and pushing the menu again creates a new page that reads the save. The
    // old pointer is stale afterwards, hence the new top<MainMenuPage>() call.
    nav().pushAndRemove(routes::menu, {}, Navigator::Remove::clear);
    settle();
    menu = top<MainMenuPage>();
    EXPECT_EQ(menu->entryLabels(), (QStringList{"Resume game", "New game", "Play online", "Settings"}));

    // Going online must change the entries of the page already shown: only events are pumped here,
    // with no route change and the same pointer. "Leave game" takes the place of both "New game"
    // and "Play online".
    MultiplayerSession::setActive(true);
    pagestest::pump();
    EXPECT_EQ(menu->entryLabels(), (QStringList{"Resume game", "Leave game", "Settings"}));
    EXPECT_TRUE(menu->menuState().canResume());
    EXPECT_EQ(menu->menuState(), (MenuState{RunningGame::online, true}));
}

TEST_F(ShellTest, TallAndShortArrangementsAtFiveHundredTwenty) {
    EXPECT_TRUE(MainMenuPage::tallFor(520));
    EXPECT_FALSE(MainMenuPage::tallFor(519));
    // The height is the smallest of three limits: the wanted height, the width's share at 463 to
    // 1280, and the free height. At width 256 the share is 256 * 463 / 1280 = 92.6, below 160, so
    // the width decides; with 40 free the room decides, and a negative room gives 0.
    EXPECT_DOUBLE_EQ(Wordmark::heightFor(160, 1280, 1000), 160);
    EXPECT_DOUBLE_EQ(Wordmark::heightFor(160, 256, 1000), 256 * 463.0 / 1280);
    EXPECT_DOUBLE_EQ(Wordmark::heightFor(160, 1280, 40), 40);
    EXPECT_DOUBLE_EQ(Wordmark::heightFor(160, 1280, -5), 0);
    MainMenuPage menu;
    menu.show();
    // The page leaves kBottomFree out before it picks an arrangement, so the test adds it back to
    // land exactly on 520 and then on 519.
    menu.resize(1000, 520 + MainMenuPage::kBottomFree);
    pagestest::pump();
    EXPECT_TRUE(menu.tallArrangement());
    menu.resize(1000, 519 + MainMenuPage::kBottomFree);
    pagestest::pump();
    EXPECT_FALSE(menu.tallArrangement());
}

// Walks the routes one after another and checks the whole stack each time, since the difference
// between pushing, keeping the first route and clearing everything shows only in what lies
// underneath.
TEST_F(ShellTest, NavigationTableFromTheMainMenu) {
    start();
    auto* menu = top<MainMenuPage>();
    // New game: "/game" keeping the first route.
    pagestest::tap(menu->entryButtons()[0]);
    // A route change is complete only after its fade, so the stack and the top page are read after
    // settle().
    settle();
    EXPECT_EQ(nav().routeNames(), (QStringList{"/", "/game"}));
    EXPECT_EQ(top<MainGamePage>()->args(), (GameArgs{AiDifficulty::normal, false}));

    // The table's menu button: "/" with everything cleared (the game page is gone).
    pagestest::tap(top<MainGamePage>()->scaffold()->menuAccess()->menuButton());
    settle();
    EXPECT_EQ(nav().routeNames(), QStringList{"/"});

    // Play online: "/multiplayer" keeping the first.
    menu = top<MainMenuPage>();
    // Calls the entry's action directly, so this step does not depend on the order of the buttons.
    menu->_newRoom();
    settle();
    EXPECT_EQ(nav().routeNames(), (QStringList{"/", "/multiplayer"}));
    // app->back() is the window's general back action. On a page above the menu it pops; on the
    // menu itself it asks about quitting, as the quitting test shows.
    app->back();
    settle();
    EXPECT_EQ(nav().routeNames(), QStringList{"/"});

    // Rules: pushed; the back action pops.
    top<MainMenuPage>()->_openRules();
    settle();
    EXPECT_EQ(nav().routeNames(), (QStringList{"/", "/rules"}));
    app->back();
    settle();
    EXPECT_EQ(nav().routeNames(), QStringList{"/"});
}

// The menu page stays on the stack below the options, so its pointer remains valid and can receive
// the result when the options page is popped.
TEST_F(ShellTest, SettingsReturnsTheChosenDifficultyToTheMenu) {
    start();
    auto* menu = top<MainMenuPage>();
    menu->_openSettings();
    settle();
    auto* options = top<OptionsPage>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->difficultyValue(), AiDifficulty::normal);
    options->_chooseDifficulty(AiDifficulty::hard); // no save: at once, no dialog
    pagestest::pump();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(Storage::loadDifficulty(), AiDifficulty::hard);
    // Goes through the real back button because the result travels with the pop; checking storage
    // alone would not show that the menu was told.
    pagestest::tap(options->findChild<TopBar*>()->backButton());
    settle();
    EXPECT_EQ(menu->difficulty(), AiDifficulty::hard) << "the back arrow returns the difficulty";
}

TEST_F(ShellTest, ResumeWhenTheSaveVanishedRemovesTheEntry) {
    // Stored before start(), so the very first menu page already offers to resume.
    storeSave();
    start();
    auto* menu = top<MainMenuPage>();
    ASSERT_EQ(menu->entryLabels().first(), "Resume game");
    // Breaks the save behind the menu's back: the entry is still there, but the data can no longer
    // be read when it is pressed.
    Storage::putString(QStringLiteral("game_state"), QStringLiteral("{not json"));
    menu->_resume();
    pagestest::pump();
    // A failed resume opens no table. The same page drops its "Resume game" entry, since the
    // pointer used below was not fetched again.
    EXPECT_EQ(nav().routeNames(), QStringList{"/"});
    EXPECT_EQ(menu->entryLabels(), (QStringList{"New game", "Play online", "Settings"}));
}

TEST_F(ShellTest, NewGameAsksOnlyWithASaveAndConfirmQuit) {
    start();
    // With a save and confirmQuit on, cancelling keeps the save.
    storeSave();
    // Replaces the menu page so that it notices the save stored after start().
    nav().pushAndRemove(routes::menu, {}, Navigator::Remove::clear);
    settle();
    top<MainMenuPage>()->_newGame();
    pagestest::pump();
    EXPECT_EQ(dialogTitle(), "Start a new game?");
    // Dismissing counts as "Cancel": the save must survive and no route may change.
    answer(false);
    EXPECT_TRUE(Storage::hasGameState());
    EXPECT_EQ(nav().routeNames(), QStringList{"/"});
    // Confirming removes it and starts.
    top<MainMenuPage>()->_newGame();
    pagestest::pump();
    answer(true);
    // answer() has already waited for the dialog; this wait is for the fade to the game page that
    // follows it.
    settle();
    EXPECT_EQ(nav().routeNames(), (QStringList{"/", "/game"}));
    EXPECT_FALSE(top<MainGamePage>()->args().resume);

    // confirmQuit off: at once, and the save is gone.
    GameSettings::instance().setConfirmQuit(false);
    storeSave();
    nav().pushAndRemove(routes::menu, {}, Navigator::Remove::clear);
    settle();
    // Makes sure the page really knows of a save. Without one, no dialog would be expected anyway
    // and the check below would prove nothing.
    ASSERT_TRUE(top<MainMenuPage>()->hasSave());
    top<MainMenuPage>()->_newGame();
    pagestest::pump();
    EXPECT_EQ(dialog(), nullptr);
    settle();
    EXPECT_EQ(nav().routeNames(), (QStringList{"/", "/game"}));
    EXPECT_FALSE(top<MainGamePage>()->args().resume) << "the old save was dropped, a new game dealt";
}

// Follows one handler from the bare call through the menu actions. The steps build on each other:
// the difficulty stored for "settings" is also the one the new game must start with.
TEST_F(ShellTest, WindowMenuCallsReachOneHandler) {
    // Before the window exists a call does nothing.
    MenuChannel::init();
    MenuChannel::invoke({QStringLiteral("newGame"), {}});
    // A null root proves that no window exists yet, so the call above had nothing to act on and
    // must return quietly.
    EXPECT_EQ(Navigator::root(), nullptr);

    start();
    // Unknown methods are ignored.
    MenuChannel::invoke({QStringLiteral("openFile"), QStringLiteral("x")});
    settle();
    EXPECT_EQ(nav().routeNames(), QStringList{"/"});

    // "settings" pushes the options with the stored difficulty.
    Storage::saveDifficulty(AiDifficulty::easy);
    app->settingsAction()->trigger();
    settle();
    EXPECT_EQ(nav().routeNames(), (QStringList{"/", "/options"}));
    EXPECT_EQ(top<OptionsPage>()->difficultyValue(), AiDifficulty::easy);

    // "newGame" without a save: at once, every other route cleared, stored difficulty.
    app->newGameAction()->trigger();
    settle();
    // Unlike "New game" on the main menu, which keeps "/" underneath, the window menu's action
    // leaves "/game" as the only route.
    EXPECT_EQ(nav().routeNames(), QStringList{"/game"});
    EXPECT_EQ(top<MainGamePage>()->args(), (GameArgs{AiDifficulty::easy, false}));

    // With a save and confirmQuit on it asks; cancelling keeps the save and the page.
    storeSave();
    // Remembers the page's address: after cancelling it must be the same object, after confirming
    // a different one. The route names could not tell these apart, as both read "/game".
    auto* game = top<MainGamePage>();
    app->newGameAction()->trigger();
    pagestest::pump();
    EXPECT_EQ(dialogTitle(), "Start a new game?");
    answer(false);
    EXPECT_TRUE(Storage::hasGameState());
    EXPECT_EQ(top<MainGamePage>(), game);
    app->newGameAction()->trigger();
    pagestest::pump();
    answer(true);
    settle();
    EXPECT_NE(top<MainGamePage>(), game) << "a new table";
    EXPECT_EQ(nav().routeNames(), QStringList{"/game"});

    // The shortcuts of the menu.
    EXPECT_EQ(app->newGameAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(app->settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(app->quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(app->fullScreenAction()->shortcut(), QKeySequence(Qt::Key_F11));
}

// Help → Rules, Keyboard shortcuts and About open what they say, in the player's language; the
// shortcuts panel lists the keys where they are defined: the window menu's actions, the table's
// key list and the back key.
TEST_F(ShellTest, HelpMenuOpensTheRulesTheShortcutsAndAbout) {
    start();
    ASSERT_NE(app->helpMenu(), nullptr);
    EXPECT_EQ(app->helpMenu()->title(), "Help");
    EXPECT_EQ(app->menuBar()->actions().last()->menu(), app->helpMenu());
    EXPECT_EQ(app->rulesAction()->text(), "Rules");
    EXPECT_EQ(app->shortcutsAction()->text(), "Keyboard shortcuts");
    EXPECT_EQ(app->aboutAction()->text(), "About Dravel");

    app->rulesAction()->trigger();
    settle();
    EXPECT_EQ(nav().routeNames(), (QStringList{"/", "/rules"}));
    // A second trigger while the rules are on top must not stack another copy, or one back action
    // would no longer return to the menu.
    app->rulesAction()->trigger();
    settle();
    EXPECT_EQ(nav().routeNames(), (QStringList{"/", "/rules"})) << "not twice";
    app->back();
    settle();
    QTest::keyClick(app.get(), Qt::Key_F1);
    settle();
    EXPECT_EQ(nav().routeNames(), (QStringList{"/", "/rules"})) << "F1";
    app->back();
    settle();

    // The panel's rows, from where the keys are defined.
    const QList<ShortcutGroup> groups = keyboardShortcuts(app->menuBar());
    ASSERT_EQ(groups.size(), 3);
    // Rebuilds the expected rows from the two menus in order. Actions without a shortcut are left
    // out, and the ellipsis is cut from the text, so an entry ending in "…" is listed without it.
    QList<ShortcutRow> menuRows;
    for (QMenu* menu : {app->gameMenu(), app->helpMenu()})
        for (QAction* action : menu->actions())
            if (!action->shortcut().isEmpty())
                menuRows.append({action->shortcut().toString(QKeySequence::NativeText), action->text().remove(QStringLiteral("…"))});
    EXPECT_EQ(groups[0].rows, menuRows);
    EXPECT_TRUE(groups[0].rows.contains(ShortcutRow{"Ctrl+N", "New game"}));
    EXPECT_TRUE(groups[0].rows.contains(ShortcutRow{"F1", "Rules"}));
    // One row may name several keys, as "← / Shift+Tab" does. Joining all key texts and searching
    // inside them finds each table key wherever it stands.
    QString tableKeys;
    for (const ShortcutRow& row : groups[1].rows) tableKeys += row.keys + QLatin1Char('\n');
    for (const TableKey& key : kTableKeys)
        EXPECT_TRUE(tableKeys.contains(keyName(key.key))) << keyName(key.key).toStdString();
    EXPECT_TRUE(groups[1].rows.contains(ShortcutRow{"L", "Show or hide the last trick"}));
    EXPECT_TRUE(groups[1].rows.contains(ShortcutRow{"← / Shift+Tab", "Raise the card to the left"}));
    EXPECT_EQ(groups[2].rows.first().keys, "Esc");

    app->shortcutsAction()->trigger();
    pagestest::pump();
    EXPECT_EQ(dialogTitle(), "Keyboard shortcuts");
    // Collects the labels actually on the panel, so the check below covers what is displayed and
    // not just the list it was made from.
    QStringList shown;
    for (QLabel* label : dialog()->findChildren<QLabel*>()) shown << label->text();
    for (const ShortcutGroup& group : groups)
        for (const ShortcutRow& row : group.rows) {
            EXPECT_TRUE(shown.contains(row.keys)) << row.keys.toStdString();
            EXPECT_TRUE(shown.contains(row.what)) << row.what.toStdString();
        }
    // The menu does nothing while a dialog is open.
    app->rulesAction()->trigger();
    app->aboutAction()->trigger();
    settle();
    // Neither the route nor the open dialog may change, although both actions were triggered.
    EXPECT_EQ(nav().routeNames(), QStringList{"/"});
    EXPECT_EQ(dialogTitle(), "Keyboard shortcuts");
    answer(true);
    EXPECT_EQ(dialog(), nullptr) << "OK closes it";

    // About: the product's name and its version, as the options page's About row shows it.
    for (const char* locale : {"en", "ru_RU"}) {
        useLanguage(locale);
        // The old window is removed before start() builds the next one, so its menus take their
        // texts from the language just loaded.
        app.reset();
        start();
        app->aboutAction()->trigger();
        pagestest::pump();
        ASSERT_NE(dialog(), nullptr) << locale;
        QStringList about;
        for (QLabel* label : dialog()->findChildren<QLabel*>()) about << label->text();
        const S s = S::current();
        EXPECT_TRUE(about.contains(s.aboutAppName())) << about.join(", ").toStdString();
        EXPECT_TRUE(about.contains(s.aboutVersion(QStringLiteral(DRAVEL_VERSION " (" DRAVEL_BUILD_NUMBER ")"))));
        // QStringList::count compares whole entries, so the name inside a longer text does not
        // count as a second one.
        EXPECT_EQ(about.count(s.aboutAppName()), 1) << "one product name";
        answer(true);
        if (QLatin1String(locale) == QLatin1String("ru_RU")) {
            EXPECT_EQ(app->helpMenu()->title(), "Справка");
            EXPECT_EQ(app->shortcutsAction()->text(), "Сочетания клавиш");
            EXPECT_EQ(s.aboutAppName(), "Дравел");
        }
    }
}

TEST_F(ShellTest, QuittingAsksWhenConfirmQuitIsOn) {
    start();
    // Escape on the main menu asks instead of leaving the page.
    app->back();
    pagestest::pump();
    EXPECT_EQ(dialogTitle(), "Quit Dravel?");
    // Cancelling must reach neither the quit handler nor the navigator.
    answer(false);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(nav().routeNames(), QStringList{"/"});
    pagestest::tap(top<MainMenuPage>()->quitButton());
    pagestest::pump();
    answer(true);
    // The handler only counts, so the window is still there and the next way of quitting can be
    // tried on it.
    EXPECT_EQ(quits, 1);
    // Closing the window asks too.
    app->close();
    pagestest::pump();
    EXPECT_EQ(dialogTitle(), "Quit Dravel?");
    answer(true);
    EXPECT_EQ(quits, 2);

    GameSettings::instance().setConfirmQuit(false);
    // The count is checked without pumping: with the question switched off, quitting happens
    // within the call itself.
    top<MainMenuPage>()->_onQuitPressed();
    EXPECT_EQ(quits, 3);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(ShellTest, FooterLinksOpenTheWebsitePerLanguage) {
    start();
    auto* menu = top<MainMenuPage>();
    pagestest::tap(menu->websiteLink());
    pagestest::tap(menu->imprintLink());
    // Switches the language while the window is open. The menu page is fetched again afterwards,
    // so the test holds whether the page was rebuilt or only given new texts.
    GameSettings::instance().setLanguage(AppLanguage::russian);
    pagestest::pump();
    menu = top<MainMenuPage>();
    EXPECT_EQ(menu->websiteLink()->text(), "Сайт");
    pagestest::tap(menu->websiteLink());
    pagestest::tap(menu->imprintLink());
    // Stops the test on a wrong count, because the lines below index the list directly.
    ASSERT_EQ(opened.size(), 4);
    EXPECT_EQ(opened[0], website());
    EXPECT_EQ(opened[1], website() + "impressum/");
    EXPECT_EQ(opened[2], website() + "ru/");
    EXPECT_EQ(opened[3], website() + "impressum/") << "the imprint is the same in both languages";
}

// ---- Options -----------------------------------------------------------------------------------

class OptionsTest : public ShellTest {
protected:
    // The reference is good only while the options page stays on the stack. Save and online state
    // that should be in force from the beginning must be set before this call, as it builds the
    // window.
    OptionsPage& openOptions() {
        start();
        top<MainMenuPage>()->_openSettings();
        settle();
        return *top<OptionsPage>();
    }
};

TEST_F(OptionsTest, WithASaveTheDifficultyAsksAndCancelKeepsEverything) {
    storeSave();
    OptionsPage& options = openOptions();
    // Choosing the value already set is no change, so even with a save there is nothing to
    // confirm.
    options._chooseDifficulty(AiDifficulty::normal);
    pagestest::pump();
    EXPECT_EQ(dialog(), nullptr) << "the current difficulty opens no dialog";
    options._chooseDifficulty(AiDifficulty::hard);
    pagestest::pump();
    EXPECT_EQ(dialogTitle(), "End the game in progress?");
    answer(false);
    // The page must not show the new value before the answer; cancelling leaves both the selection
    // and the save as they were.
    EXPECT_EQ(options.difficultyValue(), AiDifficulty::normal);
    EXPECT_TRUE(Storage::hasGameState());

    options._chooseDifficulty(AiDifficulty::hard);
    pagestest::pump();
    answer(true);
    // Confirming ends the game and returns to the menu, so the options reference must not be used
    // after this wait.
    settle();
    EXPECT_EQ(Storage::loadDifficulty(), AiDifficulty::hard);
    EXPECT_FALSE(Storage::hasGameState());
    EXPECT_EQ(nav().routeNames(), QStringList{"/"}) << "lands on the main menu";
}

TEST_F(OptionsTest, OnlineTheGuardedChangesAreBlocked) {
    MultiplayerSession::setActive(true);
    OptionsPage& options = openOptions();
    options._chooseDifficulty(AiDifficulty::hard);
    pagestest::pump();
    EXPECT_EQ(dialogTitle(), "Network game in progress");
    answer(false);
    EXPECT_EQ(options.difficultyValue(), AiDifficulty::normal);
    EXPECT_EQ(Storage::loadDifficulty(), AiDifficulty::normal);

    // A setting changed beforehand serves as a marker: if it keeps its value, the reset did not go
    // through.
    GameSettings::instance().setSoundOn(false);
    options._reset();
    pagestest::pump();
    EXPECT_EQ(dialogTitle(), "Reset settings?");
    // The question about the reset comes first and the network block second. After the
    // confirmation answer() leaves the second dialog open, which is checked next.
    answer(true);
    EXPECT_EQ(dialogTitle(), "Network game in progress");
    answer(false);
    EXPECT_FALSE(GameSettings::instance().soundOn()) << "nothing changed";
}

TEST_F(OptionsTest, ResetWithoutASaveRestoresDefaultsAndStays) {
    OptionsPage& options = openOptions();
    GameSettings& settings = GameSettings::instance();
    // Changes a switch, a choice and the difficulty, so the reset has to reach both the settings
    // object and the separately stored difficulty.
    settings.setHapticsOn(false);
    settings.setTableFelt(TableFelt::crimson);
    options._chooseDifficulty(AiDifficulty::easy);
    pagestest::pump();
    options._reset();
    pagestest::pump();
    answer(true);
    EXPECT_TRUE(settings.hapticsOn());
    EXPECT_EQ(settings.tableFelt(), TableFelt::green);
    EXPECT_EQ(options.difficultyValue(), AiDifficulty::normal);
    EXPECT_EQ(Storage::loadDifficulty(), AiDifficulty::normal);
    // Without a save there is no game to end, so the page stays open, unlike a difficulty change
    // confirmed with a save.
    EXPECT_EQ(nav().routeNames(), (QStringList{"/", "/options"}));
}

TEST_F(OptionsTest, PlainRowsApplyAtOnceAndKeepTheSave) {
    storeSave();
    OptionsPage& options = openOptions();
    // A switch row toggles from anywhere on the row, its label included.
    auto* tutorial = qobject_cast<SwitchRow*>(options.row("Tutorial"));
    ASSERT_NE(tutorial, nullptr);
    pagestest::tap(tutorial->labelWidget());
    pagestest::pump();
    EXPECT_FALSE(GameSettings::instance().tutorialMode());
    // Looks the row up again instead of using the earlier pointer, so the step holds even if the
    // change made the page rebuild its rows.
    pagestest::tap(qobject_cast<SwitchRow*>(options.row("Tutorial"))->switchWidget());
    pagestest::pump();
    EXPECT_TRUE(GameSettings::instance().tutorialMode());

    // A choice row opens the choice dialog; a tile applies; the cross changes nothing.
    pagestest::tap(options.row("Card order"));
    pagestest::pump();
    EXPECT_EQ(dialogTitle(), "Card order");
    advance(600);
    // Closes the dialog with the value a tile would deliver, the enum as an int, so the test need
    // not find the tile by its position.
    dialog()->close(QVariant::fromValue(static_cast<int>(HandOrder::descending)));
    advance(400);
    EXPECT_EQ(GameSettings::instance().handOrder(), HandOrder::descending);
    EXPECT_TRUE(Storage::hasGameState()) << "no guard for the card order";
    pagestest::tap(options.row("First to play"));
    pagestest::pump();
    dialog()->dismiss();
    advance(400);
    // Dismissing delivers no value, so the setting keeps its default.
    EXPECT_EQ(GameSettings::instance().firstDealer(), FirstDealer::random);
    EXPECT_EQ(qobject_cast<ChoiceRow*>(options.row("Card order"))->value(), "High to low");
    EXPECT_EQ(options.findChildren<morvane::PanelSection*>().size(), 6);
}

} // namespace

// The felt was picked by name alone, and the rules button showed a book where the menu asks for
// a question mark.
TEST_F(OptionsTest, FeltChoiceShowsEachFeltAndRulesIsAQuestionMark) {
    start();
    EXPECT_EQ(top<MainMenuPage>()->rulesButton()->icon(), morvane::Glyph::question);
    // openOptions() starts a second window and the first one is destroyed, so page pointers taken
    // before this line must not be used again.
    OptionsPage& options = openOptions();
    pagestest::tap(options.row("Table felt"));
    pagestest::pump();
    ASSERT_EQ(dialogTitle(), "Table felt");
    const QList<morvane::ChoiceTile*> tiles = dialog()->findChildren<morvane::ChoiceTile*>();
    ASSERT_EQ(tiles.size(), 4);
    for (morvane::ChoiceTile* tile : tiles) {
        // Each tile carries its felt as an int. Converting it back lets the colour be compared
        // with that very felt, whatever the order of the tiles.
        const auto felt = static_cast<TableFelt>(tile->option().value.toInt());
        // An ASSERT, because the next line reads the optional and would be undefined on an empty
        // one.
        ASSERT_TRUE(tile->option().swatch.has_value()) << tile->option().label.toStdString();
        EXPECT_EQ(tile->option().swatch->rgba(), GameSettings::feltColorsOf(felt).first);
    }
    dialog()->dismiss();
    advance(400);
}

// The switch used to be on (and do nothing) in a build without a report address.
TEST_F(OptionsTest, WithoutAnEndpointTheCrashReportSwitchSaysWhy) {
    // The whole test rests on a build without an endpoint; with one it stops here instead of
    // failing on every later line.
    ASSERT_FALSE(crashReportingAvailable()) << "the test build has no crash-report endpoint";
    OptionsPage& options = openOptions();
    auto* row = options.findChild<SwitchRow*>(QStringLiteral("crashReports"));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isEnabled());
    // The row shows off although the stored setting is on, which the last line confirms. The
    // display follows what is possible, the setting what the player chose.
    EXPECT_FALSE(row->value()) << "shown off: nothing is sent";
    bool reasonShown = false;
    for (QLabel* label : row->findChildren<QLabel*>())
        reasonShown = reasonShown || label->text() == S::current().settingCrashReportsUnavailable();
    EXPECT_TRUE(reasonShown);
    // A tap on the disabled row must not write anything, or the stored consent would be lost for a
    // build that can send reports.
    pagestest::tap(row);
    pagestest::pump();
    EXPECT_TRUE(GameSettings::instance().crashReportsOn()) << "the stored consent is untouched";
}
