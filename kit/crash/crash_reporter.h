#pragma once
// CrashReporter: runs the application inside the crash-report client, with the user's consent
// and without anything that identifies the user.
//
//   int code = CrashReporter::run([&] { return app.exec(); }, consent, release, settings);
//
// - `crashReportsEnabled` is the one process-wide consent flag. run() sets it; the settings set
//   it again whenever the "send crash reports" preference is loaded or changed, so switching
//   reports off takes effect at once for everything not yet sent (pending reports included).
// - Every event passes `_scrub` (dropped without consent; any user information is replaced by
//   the id "anonymous") and every breadcrumb `_scrubBreadcrumb` (dropped without consent and for
//   the categories that may carry what the user typed or sent: "ui.input", "user", "query",
//   "http").
// - When the client cannot start (no endpoint configured, a malformed endpoint, no folder for
//   pending reports) run() logs "crash reporting unavailable: <why>" with a stack trace and runs
//   the body plainly.

#include "crash/crash_client.h"

#include <functional>
#include <optional>

namespace morvane {

class CrashReporter {
public:
    struct Settings {
        QString endpoint;     // the report endpoint; empty = reporting unavailable
        QString databasePath; // folder for reports that wait for the next start; empty = default
        bool installHandlers = true;
    };

    // Breadcrumbs kept with each report.
    static constexpr int maxBreadcrumbs = 40;

    // The consent flag, readable from a signal handler.
    static bool crashReportsEnabled();
    static void setCrashReportsEnabled(bool on);

    // "<product>@<version>+<build>", or "<product>@unknown" when either part is missing.
    static QString releaseName(const QString& product, const QString& version,
                               const QString& buildNumber);

    // Sets the consent flag, starts the client (sending what earlier runs left behind) and runs
    // `body` inside its error capture; returns the body's exit code. The client is removed when
    // the body returns.
    static int run(const std::function<int()>& body, bool consent, const QString& release,
                   const Settings& settings);

    // Records a breadcrumb when a client runs (after `_scrubBreadcrumb`).
    static void addBreadcrumb(const QString& category, const QString& message);

    // The hooks handed to the client.
    static std::optional<crash::Json> _scrub(crash::Json event);
    static std::optional<crash::Breadcrumb> _scrubBreadcrumb(crash::Breadcrumb breadcrumb);

    // The client options this program uses (exposed so tests configure the client the same way).
    static crash::ClientOptions options(const QString& release, const Settings& settings);
};

} // namespace morvane
