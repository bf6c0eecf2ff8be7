#pragma once
// A small crash-report client: the program's own, speaking the store protocol of the usual
// crash-report services (an https endpoint written as "https://<public key>@<host>/<project>").
//
// What it does:
// - keeps the last N breadcrumbs (short notes of what the program did before a failure);
// - captures uncaught C++ exceptions (std::terminate), fatal Qt messages (qFatal) and fatal
//   signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT). A signal handler may only call
//   async-signal-safe functions, so the report skeleton (release, breadcrumbs, ...) is kept
//   serialised in a static buffer ahead of time and the handler only open()s, write()s and
//   close()s a file; it allocates nothing and takes no lock;
// - reports written by a crashed run wait in a folder and are sent when the program next starts;
// - every event passes the `beforeSend` hook and every breadcrumb the `beforeBreadcrumb` hook,
//   which may change or drop it. Nothing reaches the network without passing `beforeSend`.
//
// The client is a process-wide singleton (signal handlers are process-wide): init() installs it,
// shutdown() removes it and restores the handlers it replaced. Everything but the signal path
// runs on the thread that called init() (the interface thread).

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace morvane::crash {

using Json = nlohmann::ordered_json;

// One note of what happened before a failure.
struct Breadcrumb {
    QString category; // "navigation", "ui.input", "http", ...
    QString message;
    QString level = QStringLiteral("info");
    double timestamp = 0; // seconds since the epoch; 0 = now when recorded

    Json toJson() const;
};

// The report endpoint, parsed from its one-line form "scheme://key@host[:port][/path]/project".
struct Endpoint {
    QString publicKey;
    QString projectId;
    QUrl storeUrl; // where events are POSTed

    // Parses `text`. Only https is accepted, except plain http to a loopback host (a local
    // receiver). On failure returns nothing and, when `error` is given, says why; the error
    // text never repeats the key.
    static std::optional<Endpoint> parse(const QString& text, QString* error = nullptr);
    // The value of the authentication header sent with every event.
    QByteArray authHeader() const;
};

struct ClientOptions {
    QString endpoint;                                  // see Endpoint
    QString release;                                   // e.g. "dravel@1.0.0+7"
    QString environment = QStringLiteral("production");
    int maxBreadcrumbs = 100;
    // Called for every event before it is sent (or written for the next start); nothing drops it.
    std::function<std::optional<Json>(Json)> beforeSend;
    // Called for every breadcrumb before it is recorded; nothing drops it.
    std::function<std::optional<Breadcrumb>(Breadcrumb)> beforeBreadcrumb;
    // Called from the fatal paths (signal handler included) before anything is written: a report
    // is only written while it answers true. Must be async-signal-safe (read an atomic flag).
    bool (*mayWriteFatalReport)() = nullptr;
    // Switches of the client this program keeps off.
    double tracesSampleRate = 0.0; // no performance tracing
    bool autoSessionTracking = false;
    bool sendDefaultPii = false;   // never add the user's address or name
    // Folder for reports that wait for the next start; empty = the per-user data folder.
    QString databasePath;
    // Installs the fatal handlers (off in tests that only check delivery).
    bool installHandlers = true;
};

class Client : public QObject {
    Q_OBJECT
public:
    // Installs the client. On failure returns nullptr, installs nothing and fills `error`.
    static Client* init(ClientOptions options, QString* error = nullptr);
    // The installed client, or nullptr.
    static Client* current();
    // Removes the client and restores the handlers it replaced. Pending sends are abandoned.
    static void shutdown();

    ~Client() override;

    const ClientOptions& options() const { return _options; }
    const Endpoint& endpoint() const { return _endpoint; }

    // Records a breadcrumb (after `beforeBreadcrumb`), keeping at most maxBreadcrumbs.
    void addBreadcrumb(Breadcrumb crumb);
    QList<Breadcrumb> breadcrumbs() const;

    // Fills in the common fields (id, time, release, environment, platform, breadcrumbs), passes
    // `beforeSend` and POSTs the event. Returns the event id, or empty when it was dropped.
    QString captureEvent(Json event);
    // An error that did not end the program.
    QString captureException(const QString& type, const QString& value);

    // Runs `body` inside the error capture: an exception that escapes it is reported (written
    // for the next start) and the function returns 1 (EXIT_FAILURE).
    int runGuarded(const std::function<int()>& body);

    // Sends the reports left by earlier runs; each file is removed once the service has answered
    // (or when `beforeSend` drops it) and kept for the next start after a network failure or a
    // server error. Returns the number of reports handed to the network.
    int sendPending();

    // The folder where reports wait for the next start.
    QString databasePath() const { return _options.databasePath; }
    // Requests in flight.
    int outstanding() const { return _outstanding; }

    // Writes a fatal report for the next start (used by the exception and Qt paths). Normal
    // context only; the signal path has its own writer.
    void writeFatalReport(const char* mechanism, const QString& type, const QString& value);

signals:
    // A POST has finished (status 0 = no answer from the network).
    void delivered(const QString& eventId, int httpStatus);
    // Nothing is in flight any more.
    void idle();

private:
    Client(ClientOptions options, Endpoint endpoint);
    Json commonFields() const;
    void post(const Json& event, const QString& pendingFile);
    void refreshSkeleton();
    void installHandlers();
    void uninstallHandlers();

    ClientOptions _options;
    Endpoint _endpoint;
    QList<Breadcrumb> _breadcrumbs;
    std::unique_ptr<QNetworkAccessManager> _network;
    int _outstanding = 0;
    bool _handlersInstalled = false;
};

// Formats a stack trace of the caller, one frame per line (for log lines).
QString currentStackTrace();

// Reads a report written by a crashed run into an event (without id, time or hooks applied);
// nothing when the file is not such a report. Exposed for tests.
std::optional<Json> readFatalReport(const QString& path);

} // namespace morvane::crash
