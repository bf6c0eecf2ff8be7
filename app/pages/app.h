#pragma once
// The application root: the main window with its window menu, the skin, the boot splash and the
// one navigator with the routes "/", "/game", "/multiplayer", "/rules", "/options" and
// "/statistics".
//
// The window menu is the desktop host's menu: Game → New game (Ctrl+N), Settings (Ctrl+,), Quit
// (Ctrl+Q). "New game" and "Settings" reach the application as the method calls "newGame" and
// "settings" on the channel "dravel/menu" (MenuChannel), as a native menu would; Quit closes the
// window. Help → Rules (F1), Keyboard shortcuts, About open the rules page and the two panels of
// pages/help.h. F11 toggles full screen (which hides the menu bar); Escape is the system back
// action of the page on top.
// The window's size, place and full-screen state come back at the next start (window_memory.h).

#include "pages/navigator.h"

#include <QtCore/QVariant>
#include <QtWidgets/QMainWindow>

class QAction;
class QIcon;
class QMenu;

namespace morvane {
class BootSplash;
}

namespace dravel {

// The channel through which the window menu reaches the application.
class MenuChannel {
public:
    static inline const QString name = QStringLiteral("dravel/menu");
    struct MethodCall {
        QString method;
        QVariant arguments;
    };
    // Installs _handle as the channel's call handler (once, before the root starts).
    static void init();
    static bool installed();
    // What the native side does: sends a call (ignored until init()).
    static void invoke(const MethodCall& call);
    // Answers nothing in every case; does nothing while the root navigator does not exist.
    static void _handle(const MethodCall& call);
};

class App : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{700, 400};
    // The system back action's key.
    static constexpr int kBackKey = Qt::Key_Escape;

    struct Options {
        qint64 splashHoldMs = 900;
        qint64 splashFadeMs = 600;
    };
    App();
    explicit App(Options options);
    ~App() override;

    Navigator* navigator() const { return _navigator; }
    morvane::BootSplash* splash() const { return _splash; }
    QAction* newGameAction() const { return _newGame; }
    QAction* settingsAction() const { return _settings; }
    QAction* quitAction() const { return _quit; }
    QAction* fullScreenAction() const { return _fullScreen; }
    QMenu* gameMenu() const { return _gameMenu; }
    QMenu* helpMenu() const { return _helpMenu; }
    QAction* rulesAction() const { return _rules; }
    QAction* shortcutsAction() const { return _shortcuts; }
    QAction* aboutAction() const { return _about; }

    // The page for a route: unknown names give the main menu.
    static Page* _buildRoute(const RouteSettings& settings);

    // The system back action: a dialog is dismissed first, else the top page's back runs.
    void back();
    void toggleFullScreen();
    // The Help menu's entries: the rules page (unless it is on top already), the keyboard
    // shortcuts panel, the about panel. Like the Game menu, none of them acts while a dialog is
    // open.
    void showRules();
    void showShortcuts();
    void showAboutPanel();
    // Stores the window's size, place and state for the next start (done when it closes).
    void rememberPlacement() const;
    // The window icon (the program's SVG emblem).
    static QIcon appIcon();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _onSettingsChanged();
    void _retranslate();
    void _showPendingNotice();
    // The size, place and state of the last run, on the screens present; a first run gets a
    // comfortable size.
    void _restorePlacement();

    Navigator* _navigator = nullptr;
    morvane::BootSplash* _splash = nullptr;
    QMenu* _gameMenu = nullptr;
    QAction* _newGame = nullptr;
    QAction* _settings = nullptr;
    QAction* _quit = nullptr;
    QAction* _fullScreen = nullptr;
    QMenu* _helpMenu = nullptr;
    QAction* _rules = nullptr;
    QAction* _shortcuts = nullptr;
    QAction* _about = nullptr;
    QString _loadedLocale;
    bool _askingToQuit = false;
};

// The room to join once the window is up (`dravel --join CODE`); empty: none.
void setStartupJoinCode(const QString& code);

// Start-up: settings, texts, release name, then the body inside the crash reporter. Returns the
// process's exit code.
int runApplication(int argc, char** argv);

} // namespace dravel
