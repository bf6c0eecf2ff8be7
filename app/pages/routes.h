#pragma once
// What the screens hand each other: route arguments, the menu's state, the multiplayer session
// flag, and the few services of the desktop host (quitting, opening a web page).

#include "engine/settings_enums.h"
#include "morvane/dialogs.h"

#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <functional>

namespace dravel {

namespace routes {
inline const QString menu = QStringLiteral("/");
inline const QString game = QStringLiteral("/game");
inline const QString multiplayer = QStringLiteral("/multiplayer");
inline const QString rules = QStringLiteral("/rules");
inline const QString options = QStringLiteral("/options");
inline const QString statistics = QStringLiteral("/statistics");
} // namespace routes

// The argument of "/game".
struct GameArgs {
    AiDifficulty difficulty = AiDifficulty::normal;
    bool resume = false;
    friend bool operator==(const GameArgs&, const GameArgs&) = default;
};

using morvane::RunningGame;

// The main menu's view of the world: which game runs behind it and whether a save exists.
struct MenuState {
    RunningGame runningGame = RunningGame::none;
    bool save = false;
    bool canResume() const { return runningGame != RunningGame::none || save; }
    // "MenuState(none, save: true)"
    QString toString() const;
    friend bool operator==(const MenuState&, const MenuState&) = default;
};

// An online game is on screen (set by the multiplayer page while its table runs).
class MultiplayerSession : public QObject {
    Q_OBJECT
public:
    static MultiplayerSession& instance();
    static bool active() { return instance()._active; }
    static void setActive(bool active);
    static RunningGame runningGame() { return active() ? RunningGame::online : RunningGame::none; }

signals:
    void activeChanged(bool active);

private:
    bool _active = false;
};

// Closes the application's window and ends the process with exit code 0. Tests replace what it
// does; an empty handler restores the real one.
void quitApp();
void setQuitHandler(std::function<void()> handler);
// quitApp() is closing the window (the window then closes without asking).
bool quitting();

// Shows an address in the system browser; an address that does not parse is ignored and a
// failure of the browser is not reported. Tests replace the opener.
void openUrl(const QString& address);
void setUrlOpener(std::function<void(const QUrl&)> opener);

// The product website (a build setting, ending with "/"), its Russian section "ru/" for a
// Russian locale, and its imprint.
QString website();
QString websiteFor(const QString& languageCode);
QString imprintAddress();

// Where crash reports go (a build setting); without one, reporting is unavailable and the
// options page says so.
QString crashEndpoint();
bool crashReportingAvailable();

} // namespace dravel

Q_DECLARE_METATYPE(dravel::GameArgs)
Q_DECLARE_METATYPE(dravel::AiDifficulty)
