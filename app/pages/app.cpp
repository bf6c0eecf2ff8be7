#include "pages/app.h"

#include "art/app_fonts.h"
#include "art/asset_resolver.h"
#include "crash/crash_reporter.h"
#include "texts/texts.h"
#include "engine/game_client.h"
#include "engine/game_settings.h"
#include "engine/online_session.h"
#include "engine/save_rescue.h"
#include "engine/storage.h"
#include "morvane/boot_splash.h"
#include "morvane/dialogs.h"
#include "morvane/notice.h"
#include "morvane/skin.h"
#include "pages/game_page.h"
#include "pages/help.h"
#include "pages/main_menu_page.h"
#include "pages/multiplayer_page.h"
#include "pages/options_page.h"
#include "pages/routes.h"
#include "pages/pages_log.h"
#include "pages/rules_page.h"
#include "pages/statistics_page.h"
#include "pages/window_memory.h"
#include "table/game_audio.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QMenuBar>

#include <cstdio>

namespace dravel {

namespace {

QString g_startupJoinCode; // `dravel --join CODE`


bool g_channelInstalled = false;

// The window menu's own labels (the native side of the menu channel chooses them).
struct MenuLabels {
    QString game, newGame, settings, quit, fullScreen;
};

MenuLabels menuLabels() {
    if (S::defaultLocale().startsWith(QLatin1String("ru")))
        return {QStringLiteral("Игра"), QStringLiteral("Новая игра"), QStringLiteral("Настройки…"),
                QStringLiteral("Выйти"), QStringLiteral("Во весь экран")};
    return {QStringLiteral("Game"), QStringLiteral("New game"), QStringLiteral("Settings…"),
            QStringLiteral("Quit"), QStringLiteral("Full screen")};
}

} // namespace

// ---- MenuChannel -------------------------------------------------------------------------------

void MenuChannel::init() { g_channelInstalled = true; }
bool MenuChannel::installed() { return g_channelInstalled; }

void MenuChannel::invoke(const MethodCall& call) {
    if (g_channelInstalled) _handle(call);
}

void MenuChannel::_handle(const MethodCall& call) {
    QPointer<Navigator> navigator = Navigator::root();
    if (!navigator) return;
    // A native menu is not reachable while a modal dialog is open; neither is this one.
    if (morvane::DialogScrim::top(navigator->window())) return;

    if (call.method == QLatin1String("newGame")) {
        auto start = [navigator] {
            const AiDifficulty difficulty = Storage::loadDifficulty();
            Storage::clearGameState();
            if (navigator)
                navigator->pushAndRemove(routes::game, QVariant::fromValue(GameArgs{difficulty, false}),
                                         Navigator::Remove::clear);
        };
        if (Storage::hasGameState() && GameSettings::instance().confirmQuit()) {
            const S s = S::current();
            morvane::showAppConfirm(navigator, s.newGameTitle(), s.newGameBody(), s.menuNewGame())
                .then(navigator, [start](bool confirmed) {
                    if (confirmed) start();
                });
            return;
        }
        start();
    } else if (call.method == QLatin1String("settings")) {
        // The page stores a new difficulty itself; its answer is not needed here.
        navigator->push(routes::options, QVariant::fromValue(Storage::loadDifficulty()));
    }
    // Any other method: ignored, without an error reply.
}

// ---- App ---------------------------------------------------------------------------------------

App::App() : App(Options{}) {}

App::App(Options options) {
    setMinimumSize(kMinimumSize);
    setPalette(morvane::GameSkin{}.palette());
    _loadedLocale = S::defaultLocale();
    connect(&GameSettings::instance(), &GameSettings::changed, this, &App::_onSettingsChanged);

    _gameMenu = menuBar()->addMenu(QString());
    _newGame = _gameMenu->addAction(QString(), this, [] { MenuChannel::invoke({QStringLiteral("newGame"), {}}); });
    _newGame->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    _settings = _gameMenu->addAction(QString(), this, [] { MenuChannel::invoke({QStringLiteral("settings"), {}}); });
    _settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    _settings->setMenuRole(QAction::PreferencesRole);
    _gameMenu->addSeparator();
    _fullScreen = _gameMenu->addAction(QString(), this, [this] { toggleFullScreen(); });
    _fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    _gameMenu->addSeparator();
    _quit = _gameMenu->addAction(QString(), this, [this] { close(); });
    _quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    _quit->setMenuRole(QAction::QuitRole);
    _helpMenu = menuBar()->addMenu(QString());
    _rules = _helpMenu->addAction(QString(), this, [this] { showRules(); });
    _rules->setShortcut(QKeySequence(Qt::Key_F1));
    _shortcuts = _helpMenu->addAction(QString(), this, [this] { showShortcuts(); });
    _helpMenu->addSeparator();
    _about = _helpMenu->addAction(QString(), this, [this] { showAboutPanel(); });
    _about->setMenuRole(QAction::AboutRole);
    // The window holds the actions too, so their shortcuts keep working while full screen hides
    // the menu bar.
    addActions({_newGame, _settings, _fullScreen, _quit, _rules});
    menuBar()->setStyleSheet(QStringLiteral(
        "QMenuBar{background:#121A16;color:#F3F1E9;border-bottom:1px solid #2E4038;}"
        "QMenuBar::item{padding:4px 12px;background:transparent;}"
        "QMenuBar::item:selected{background:#2A3B32;color:#FFC940;}"
        "QMenu{background:#1E2A24;color:#F3F1E9;border:1px solid #41594C;padding:4px;}"
        "QMenu::item{padding:6px 28px 6px 16px;border-radius:6px;}"
        "QMenu::item:selected{background:#2A3B32;color:#FFC940;}"
        "QMenu::separator{height:1px;background:#41594C;margin:4px 8px;}"));

    _navigator = new Navigator(&App::_buildRoute);
    morvane::BootSplash::Options splash;
    splash.imagePath = AssetResolver::path(QStringLiteral("icon/dravel_splash_icon.png"));
    splash.imageSize = {256, 256};
    splash.onTakeOver = [] {}; // a desktop window has no launch splash of its own to remove
    splash.holdMs = options.splashHoldMs;
    splash.fadeMs = options.splashFadeMs;
    _splash = new morvane::BootSplash(_navigator, splash);
    setCentralWidget(new morvane::AppSkin(morvane::GameSkin{}, _splash));
    Navigator::setRoot(_navigator);
    _navigator->push(routes::menu);
    // Straight into a room (`dravel --join CODE`), or back into the online game this app was
    // closed in the middle of.
    if (!g_startupJoinCode.isEmpty())
        _navigator->push(routes::multiplayer, QVariant::fromValue(MultiplayerArgs{g_startupJoinCode, false}));
    else if (OnlineSessionStore::load())
        _navigator->push(routes::multiplayer, QVariant::fromValue(MultiplayerArgs{{}, true}));
    _retranslate();
    setWindowIcon(appIcon());

    // A saved game set aside (at start-up or when a resume fails) is announced once, over
    // whatever is on screen.
    connect(&SaveRescue::instance(), &SaveRescue::saveSetAside, this, [this] { _showPendingNotice(); });
    _showPendingNotice();

    _restorePlacement();
}

void App::_restorePlacement() {
    const std::optional<WindowPlacement> saved = WindowMemory::load();
    if (!saved) {
        // The first run: a comfortable size that fits the screen, placed by the desktop.
        QSize size(1280, 800);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            size = size.boundedTo(screen->availableSize() * 0.92).expandedTo(kMinimumSize);
        resize(size);
        return;
    }
    setGeometry(WindowMemory::placeOnScreens(saved->geometry, WindowMemory::screenAreas(), kMinimumSize));
    // The state goes on top of the normal geometry, which leaving it comes back to.
    if (saved->fullScreen) {
        menuBar()->setVisible(false);
        setWindowState(Qt::WindowFullScreen);
    } else if (saved->maximized) {
        setWindowState(Qt::WindowMaximized);
    }
}

void App::rememberPlacement() const { WindowMemory::save(WindowMemory::of(*this)); }

App::~App() {
    if (Navigator::root() == _navigator) Navigator::setRoot(nullptr);
}

Page* App::_buildRoute(const RouteSettings& settings) {
    if (settings.name == routes::game) return new MainGamePage(settings.arguments);
    if (settings.name == routes::multiplayer) return new MultiplayerPage(settings.arguments);
    if (settings.name == routes::rules) return new RulesPage;
    if (settings.name == routes::options) return new OptionsPage(settings.arguments);
    if (settings.name == routes::statistics) return new StatisticsPage;
    return new MainMenuPage;
}

void App::_onSettingsChanged() {
    // The texts first, so every screen rebuilds in the new language.
    const QString locale = GameSettings::instance().effectiveLocale();
    if (locale != _loadedLocale) {
        _loadedLocale = locale;
        S::load(locale);
    }
    _retranslate();
}

void App::_retranslate() {
    QLocale::setDefault(QLocale(S::defaultLocale()));
    setLocale(QLocale(S::defaultLocale())); // the kit's dialogs pick their texts by it
    setWindowTitle(S::current().appTitle());
    const MenuLabels labels = menuLabels();
    _gameMenu->setTitle(labels.game);
    _newGame->setText(labels.newGame);
    _settings->setText(labels.settings);
    _quit->setText(labels.quit);
    _fullScreen->setText(labels.fullScreen);
    const S s = S::current();
    _helpMenu->setTitle(s.helpMenu());
    _rules->setText(s.menuRules());
    _shortcuts->setText(s.helpShortcuts());
    _about->setText(s.helpAbout());
}

void App::showRules() {
    if (morvane::DialogScrim::top(this) || _navigator->transitioning()) return;
    if (const Page* page = _navigator->top(); page && page->route().name == routes::rules) return;
    _navigator->push(routes::rules);
}

void App::showShortcuts() {
    if (morvane::DialogScrim::top(this)) return;
    showKeyboardShortcuts(_navigator, keyboardShortcuts(menuBar()));
}

void App::showAboutPanel() {
    if (morvane::DialogScrim::top(this)) return;
    showAbout(_navigator);
}

void App::back() {
    if (morvane::DialogScrim* dialog = morvane::DialogScrim::top(this)) {
        dialog->dismiss();
        return;
    }
    if (_navigator->transitioning()) return;
    if (Page* page = _navigator->top()) page->handleBack();
}

void App::toggleFullScreen() {
    // Full screen is the table alone: the menu bar goes with the window frame.
    const bool full = !isFullScreen();
    menuBar()->setVisible(!full);
    if (full)
        showFullScreen();
    else
        showNormal();
}

QIcon App::appIcon() {
    // Drawn from the SVG here rather than through Qt's SVG icon plugin, which a system may lack.
    QSvgRenderer svg(AssetResolver::path(QStringLiteral("icon/dravel.svg")));
    QIcon icon;
    if (!svg.isValid()) return icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        svg.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void App::_showPendingNotice() {
    const std::optional<QString> copy = SaveRescue::instance().takePendingNotice();
    if (!copy) return;
    morvane::Notice::show(centralWidget(), S::current().savedGameSetAside(*copy));
}

void App::keyPressEvent(QKeyEvent* event) {
    if (event->key() == kBackKey) {
        back();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void App::closeEvent(QCloseEvent* event) {
    if (quitting() || !GameSettings::instance().confirmQuit()) {
        rememberPlacement();
        event->accept();
        return;
    }
    event->ignore();
    if (_askingToQuit || morvane::DialogScrim::top(this)) return;
    _askingToQuit = true;
    const S s = S::current();
    QPointer<App> self(this);
    morvane::showAppConfirm(_navigator, s.quitTitle(), s.quitMessage(), s.quitConfirm())
        .then(this, [self](bool confirmed) {
            if (!self) return;
            self->_askingToQuit = false;
            if (confirmed) quitApp();
        });
}

// ---- Start-up ----------------------------------------------------------------------------------

void setStartupJoinCode(const QString& code) { g_startupJoinCode = code.trimmed(); }

namespace {

// `dravel --server wss://host:port/ --join CODE`: an invite a friend can paste. The server given
// here is used for this run only; the setting stays as it is.
bool readCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Dravel, the card game"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("Game server for this run (wss://host:port/)."),
                                    QStringLiteral("URL"));
    const QCommandLineOption join(QStringLiteral("join"), QStringLiteral("Join this room at start."),
                                  QStringLiteral("CODE"));
    parser.addOption(server);
    parser.addOption(join);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "dravel: %s\n", qPrintable(parser.errorText()));
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
    if (parser.isSet(server)) GameClient::setServerOverride(parser.value(server));
    if (parser.isSet(join)) setStartupJoinCode(parser.value(join));
    return true;
}

} // namespace

int runApplication(int argc, char** argv) {
    // 1. The interface binding.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dravel"));
    QApplication::setOrganizationName(QStringLiteral("Dravel"));
    QApplication::setApplicationVersion(QStringLiteral(DRAVEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("dravel"));
    if (!readCommandLine(QApplication::arguments())) return 2;
    for (const QString& problem : registerAppFonts()) qCWarning(pagesLog).noquote() << problem;
    app.setPalette(morvane::GameSkin{}.palette());
    app.setFont(morvane::GameSkin{}.body(14));

    // 2. The settings (the consent flag follows them from here on), from a mended file if it was
    // torn; a saved game that cannot be read is set aside rather than silently ignored.
    QApplication::setWindowIcon(App::appIcon());
    SaveRescue::instance().repairPreferences();
    SaveRescue::instance().rescueUnreadableSave();
    GameSettings::instance().setCrashConsentSink(&morvane::CrashReporter::setCrashReportsEnabled);
    GameSettings::instance().load();
    // 3. The texts of the effective language, before any screen.
    S::load(GameSettings::instance().effectiveLocale());
    // 4. The release name.
    const QString release = morvane::CrashReporter::releaseName(
        QStringLiteral("dravel"), QApplication::applicationVersion(), QStringLiteral(DRAVEL_BUILD_NUMBER));
    // 5. The body inside the crash reporter.
    morvane::CrashReporter::Settings crash;
    crash.endpoint = crashEndpoint();
    return morvane::CrashReporter::run(
        [&app] {
            GameAudio::instance().preload(); // not awaited
            MenuChannel::init();
            App window;
            window.show();
            const int code = app.exec();
            return code;
        },
        GameSettings::instance().crashReportsOn(), release, crash);
}

} // namespace dravel
