/*
 * Holds the process-wide state behind the free functions: two replaceable handlers, the quitting
 * flag and the multiplayer session object. Quitting and opening a page go to a handler when one is
 * set and to Qt otherwise. The web addresses are put together from build settings.
 */
#include "pages/routes.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace dravel {

namespace {
std::function<void()> g_quitHandler;
std::function<void(const QUrl&)> g_urlOpener;
bool g_quitting = false;

const char* runningGameName(RunningGame game) {
    switch (game) {
    case RunningGame::none: return "none";
    case RunningGame::singlePlayer: return "singlePlayer";
    case RunningGame::online: return "online";
    }
    return "none";
}
} // namespace

QString MenuState::toString() const {
    return QStringLiteral("MenuState(%1, save: %2)")
        .arg(QLatin1String(runningGameName(runningGame)), save ? QStringLiteral("true") : QStringLiteral("false"));
}

MultiplayerSession& MultiplayerSession::instance() {
    static MultiplayerSession session;
    return session;
}

void MultiplayerSession::setActive(bool active) {
    MultiplayerSession& session = instance();
    if (session._active == active) return;
    // Stored before the signal, so a slot that asks active() already sees the new value.
    session._active = active;
    emit session.activeChanged(active);
}

void quitApp() {
    if (g_quitHandler) {
        g_quitHandler();
        return;
    }
    // Close the window first (its pages are removed and save what they hold), then end.
    g_quitting = true;
    // close() delivers the close event before it returns, so the flag has to be set by now. Hidden
    // windows are skipped.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isWindow() && window->isVisible()) window->close();
    QCoreApplication::exit(0);
}

bool quitting() { return g_quitting; }

void setQuitHandler(std::function<void()> handler) { g_quitHandler = std::move(handler); }

void openUrl(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // A relative address such as "rules" parses as valid, so the scheme is checked as well.
    if (!url.isValid() || url.scheme().isEmpty()) return;
    if (g_urlOpener) {
        g_urlOpener(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

void setUrlOpener(std::function<void(const QUrl&)> opener) { g_urlOpener = std::move(opener); }

// Trimmed so that a setting of blanks alone counts as no endpoint.
QString crashEndpoint() { return QStringLiteral(DRAVEL_CRASH_ENDPOINT).trimmed(); }
bool crashReportingAvailable() { return !crashEndpoint().isEmpty(); }

QString website() {
    QString address = QStringLiteral(DRAVEL_WEBSITE);
    if (!address.endsWith(QLatin1Char('/'))) address += QLatin1Char('/');
    return address;
}

// Matches the bare code "ru" alone; "ru_RU" gets the main address.
QString websiteFor(const QString& languageCode) {
    return languageCode == QLatin1String("ru") ? website() + QStringLiteral("ru/") : website();
}

QString imprintAddress() { return website() + QStringLiteral("impressum/"); }

} // namespace dravel
