/*
 * Runs the application body under the crash client and supplies the hooks that decide what may
 * leave the machine. One atomic flag holds the consent. run() sets it before the client starts,
 * and both scrub hooks and the fatal-report check read it at the moment they are called, so a
 * later change applies without rebuilding the options.
 */
#include "crash/crash_reporter.h"

#include "log/log.h"

#include <QtCore/QDebug>

#include <atomic>

namespace morvane {

namespace {

// False until setCrashReportsEnabled() is called, so the hooks refuse everything before consent is
// known.
std::atomic<bool> g_enabled{false};

// A single atomic load, as the client may ask while a crash is being handled. Relaxed order is
// enough because the flag guards no other data.
bool consentGiven() { return g_enabled.load(std::memory_order_relaxed); }

} // namespace

bool CrashReporter::crashReportsEnabled() { return consentGiven(); }

void CrashReporter::setCrashReportsEnabled(bool on) { g_enabled.store(on); }

QString CrashReporter::releaseName(const QString& product, const QString& version,
                                   const QString& buildNumber) {
    // Whitespace counts as missing, so a version of " " also ends in "@unknown".
    if (version.trimmed().isEmpty() || buildNumber.trimmed().isEmpty())
        return product + QStringLiteral("@unknown");
    return product + QLatin1Char('@') + version.trimmed() + QLatin1Char('+') +
           buildNumber.trimmed();
}

std::optional<crash::Json> CrashReporter::_scrub(crash::Json event) {
    if (!crashReportsEnabled()) return std::nullopt;
    // The whole user value is replaced, nested fields included; an event without one gains none.
    if (event.is_object() && event.contains("user"))
        event["user"] = crash::Json{{"id", "anonymous"}};
    return event;
}

std::optional<crash::Breadcrumb> CrashReporter::_scrubBreadcrumb(crash::Breadcrumb breadcrumb) {
    if (!crashReportsEnabled()) return std::nullopt;
    static const QStringList privateCategories = {
        QStringLiteral("ui.input"), QStringLiteral("user"), QStringLiteral("query"),
        QStringLiteral("http")};
    // Whole names are compared: "ui.input" is dropped while "ui.click" passes.
    if (privateCategories.contains(breadcrumb.category)) return std::nullopt;
    return breadcrumb;
}

crash::ClientOptions CrashReporter::options(const QString& release, const Settings& settings) {
    crash::ClientOptions options;
    options.endpoint = settings.endpoint;
    options.release = release;
    options.environment = QStringLiteral("production");
    options.maxBreadcrumbs = maxBreadcrumbs;
    options.beforeSend = &CrashReporter::_scrub;
    options.beforeBreadcrumb = &CrashReporter::_scrubBreadcrumb;
    options.mayWriteFatalReport = &consentGiven;
    options.tracesSampleRate = 0.0;
    options.autoSessionTracking = false;
    options.sendDefaultPii = false;
    options.databasePath = settings.databasePath;
    options.installHandlers = settings.installHandlers;
    return options;
}

int CrashReporter::run(const std::function<int()>& body, bool consent, const QString& release,
                       const Settings& settings) {
    // Must come before sendPending(), because reports left by earlier runs are judged by this
    // flag.
    setCrashReportsEnabled(consent);
    QString error;
    crash::Client* client = crash::Client::init(options(release, settings), &error);
    if (client == nullptr) {
        qCWarning(kitLog).noquote() << QStringLiteral("crash reporting unavailable: ") + error +
                                    QLatin1Char('\n') + crash::currentStackTrace();
        return body();
    }
    client->sendPending();
    const int code = client->runGuarded(body);
    crash::Client::shutdown();
    return code;
}

void CrashReporter::addBreadcrumb(const QString& category, const QString& message) {
    if (crash::Client* client = crash::Client::current())
        client->addBreadcrumb({category, message});
}

} // namespace morvane
