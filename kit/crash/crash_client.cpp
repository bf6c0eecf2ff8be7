/*
 * Records failures of the running program and delivers them as JSON events over HTTP. Live errors
 * go from captureEvent() straight to post(). Fatal ones are written to a text file by a handler or
 * runGuarded(), and sendPending() in a later run turns that file back into an event and posts it.
 * The fatal paths work from globals prepared in advance: a path, a serialised skeleton of common
 * fields and a flag that lets one report through per init(). init() fills these before installing
 * the handlers, and the destructor removes the handlers before clearing them.
 */
#include "crash/crash_client.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QSysInfo>
#include <QtCore/QUuid>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <typeinfo>
#include <unistd.h>

namespace morvane::crash {

namespace {

constexpr const char* kSdkName = "morvane.crash";
constexpr const char* kSdkVersion = "1.0";
// readFatalReport() rejects a file that does not begin with this line, and sendPending() deletes
// it, so a change here discards reports left by earlier runs.
constexpr const char* kReportMagic = "MORVANE-CRASH 1";
constexpr int kMaxPendingReports = 16;
constexpr int kMaxFrames = 64;

// ---- State the fatal paths read. Plain static storage: nothing here allocates at crash time.

constexpr std::size_t kSkeletonCapacity = 96 * 1024;
// Two buffers: refreshSkeleton() fills the one not published and then switches the index, so a
// signal arriving halfway through the copy still finds a complete skeleton. Index -1 means that
// none is published.
char g_skeleton[2][kSkeletonCapacity];
std::atomic<std::size_t> g_skeletonLength[2];
std::atomic<int> g_publishedSkeleton{-1};

// An empty path means that no fatal report can be written. init() fills it, the destructor clears
// it and both fatal writers check it.
char g_reportPath[4096];
// Set by the first fatal writer and left set until the next init(). One failure can arrive twice:
// onTerminate() writes its report and abort() then raises SIGABRT. Without this flag the signal
// handler would overwrite the exception's type and message.
std::atomic<bool> g_fatalWritten{false};
std::atomic<bool (*)()> g_mayWrite{nullptr};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Slot i holds the action that was in place for kFatalSignals[i], so the two arrays must keep the
// same order and length.
struct sigaction g_previousAction[sizeof(kFatalSignals) / sizeof(int)];
alignas(16) char g_altStack[64 * 1024];
std::terminate_handler g_previousTerminate = nullptr;
QtMessageHandler g_previousQtHandler = nullptr;

Client* g_client = nullptr;

// ---- Async-signal-safe helpers (write(2) only).

void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        // write() may take only part of the data, so the loop carries on from there. An error or a
        // zero result ends it and leaves the output cut short.
        const ssize_t n = ::write(fd, data, length);
        if (n <= 0) return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

void writeNumber(int fd, long long value) {
    char digits[24];
    int i = sizeof(digits);
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the smallest long long defined: its magnitude, 2^63,
    // does not fit the signed type.
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    do {
        // Digits are filled in from the end: 407 puts '7' at index 23, '0' at 22 and '4' at 21,
        // and those last three bytes are written. The i > 1 limit keeps room for the sign.
        digits[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && i > 1);
    if (negative) digits[--i] = '-';
    writeAll(fd, digits + i, sizeof(digits) - static_cast<std::size_t>(i));
}

const char* signalName(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

const char* signalMeaning(int sig) {
    switch (sig) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGFPE: return "Arithmetic exception";
    case SIGILL: return "Illegal instruction";
    case SIGABRT: return "Aborted";
    default: return "Fatal signal";
    }
}

bool mayWrite() {
    bool (*check)() = g_mayWrite.load();
    return check == nullptr || check();
}

// Writes the report header, the published skeleton and the frames to an open descriptor.
void writeReport(int fd, const char* mechanism, const char* type, const char* value,
                 std::size_t valueLength, void* const* frames, int frameCount) {
    // Layout by line, counting from 0: magic, mechanism, type, value, time, --event, the JSON,
    // --frames, then the frames. readFatalReport() relies on the JSON taking exactly one line.
    writeText(fd, kReportMagic);
    writeText(fd, "\nmechanism ");
    writeText(fd, mechanism);
    writeText(fd, "\ntype ");
    writeText(fd, type);
    writeText(fd, "\nvalue ");
    // The value is one line; line breaks in it become spaces.
    for (std::size_t i = 0; i < valueLength; ++i) {
        const char c = value[i] == '\n' || value[i] == '\r' ? ' ' : value[i];
        writeAll(fd, &c, 1);
    }
    writeText(fd, "\ntime ");
    writeNumber(fd, static_cast<long long>(::time(nullptr)));
    writeText(fd, "\n--event\n");
    // The acquire pairs with the release store in refreshSkeleton(), so the bytes and length
    // behind this index are visible here. With nothing published, an empty object still gives the
    // reader something to parse.
    const int published = g_publishedSkeleton.load(std::memory_order_acquire);
    if (published >= 0)
        writeAll(fd, g_skeleton[published], g_skeletonLength[published].load());
    else
        writeText(fd, "{}");
    writeText(fd, "\n--frames\n");
    if (frameCount > 0) backtrace_symbols_fd(frames, frameCount, fd);
}

int signalIndex(int sig) {
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
        if (kFatalSignals[i] == sig) return static_cast<int>(i);
    return -1;
}

void onFatalSignal(int sig, siginfo_t*, void*) {
    // The exchange comes first, so two threads failing together cannot both write the file. The
    // flag is set even when the path or mayWrite() then prevents the report.
    if (!g_fatalWritten.exchange(true) && g_reportPath[0] != '\0' && mayWrite()) {
        const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            void* frames[kMaxFrames];
            const int count = backtrace(frames, kMaxFrames);
            char value[64] = {};
            std::size_t length = 0;
            for (const char* p = signalMeaning(sig); *p != '\0' && length < sizeof(value) - 1; ++p)
                value[length++] = *p;
            writeReport(fd, "signalhandler", signalName(sig), value, length, frames, count);
            ::close(fd);
        }
    }
    // Hand the signal on to whoever handled it before us (or the default action).
    const int index = signalIndex(sig);
    // The signal is blocked while its own handler runs, so the raise below stays pending until
    // this function returns and is then delivered to the action restored here. Raising before
    // restoring would risk coming back to this handler.
    if (index >= 0) ::sigaction(sig, &g_previousAction[index], nullptr);
    ::raise(sig);
}

QString demangle(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString result = QString::fromUtf8(status == 0 && readable ? readable : name);
    std::free(readable);
    return result;
}

// Identifies the active exception by rethrowing it into its own catch clauses, writes the report
// and passes control to the previous handler. abort() is the backstop, since a terminate handler
// must not return.
[[noreturn]] void onTerminate() {
    if (g_client != nullptr && !g_fatalWritten.load()) {
        QString type = QStringLiteral("std::terminate");
        QString value = QStringLiteral("terminate called without an active exception");
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                // typeid on a reference to a polymorphic class gives the dynamic type, so a
                // std::runtime_error is reported under its own name and not as std::exception.
                type = demangle(typeid(e).name());
                value = QString::fromUtf8(e.what());
            } catch (...) {
                const std::type_info* info = abi::__cxa_current_exception_type();
                type = info ? demangle(info->name()) : QStringLiteral("unknown");
                value = QStringLiteral("uncaught exception of a non-standard type");
            }
        }
        g_client->writeFatalReport("terminate", type, value);
    }
    if (g_previousTerminate != nullptr) g_previousTerminate();
    std::abort();
}

// Receives ordinary Qt messages too and forwards them, so normal logging goes on. A fatal one must
// be written before it is forwarded, because the previous handler may end the process and Qt
// aborts after a fatal message anyway.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && g_client != nullptr && !g_fatalWritten.load())
        g_client->writeFatalReport("qt.fatal", QStringLiteral("QtFatalMsg"), message);
    if (g_previousQtHandler != nullptr) g_previousQtHandler(type, context, message);
}

// Looks at the text only and resolves no names: apart from localhost, a host that is not an IP
// literal gives a null address and counts as remote.
bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

double nowSeconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

QString newEventId() { return QUuid::createUuid().toString(QUuid::Id128); }

} // namespace

// ---------------------------------------------------------------------------------------------

Json Breadcrumb::toJson() const {
    Json crumb = Json::object();
    crumb["timestamp"] = timestamp > 0 ? timestamp : nowSeconds();
    crumb["type"] = category == QLatin1String("navigation") ? "navigation" : "default";
    crumb["category"] = category.toStdString();
    if (!message.isEmpty()) crumb["message"] = message.toStdString();
    crumb["level"] = level.toStdString();
    return crumb;
}

std::optional<Endpoint> Endpoint::parse(const QString& text, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<Endpoint> {
        if (error) *error = why;
        return std::nullopt;
    };
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return fail(QStringLiteral("no report endpoint is configured"));
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return fail(QStringLiteral("the report endpoint is not a valid address"));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") &&
        !(scheme == QLatin1String("http") && isLoopback(url.host())))
        return fail(QStringLiteral("the report endpoint must use https"));
    static const QRegularExpression keyPattern(QStringLiteral("^[A-Za-z0-9]{8,64}$"));
    if (!keyPattern.match(url.userName()).hasMatch())
        return fail(QStringLiteral("the report endpoint carries no valid public key"));
    // For the path /base/42/ the trailing slash goes, slash is 5, project is 42 and the store path
    // becomes /base/api/42/store/. For plain /42 slash is 0 and the prefix is empty, giving
    // /api/42/store/.
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString project = path.mid(slash + 1);
    static const QRegularExpression projectPattern(QStringLiteral("^[0-9]{1,20}$"));
    if (slash < 0 || !projectPattern.match(project).hasMatch())
        return fail(QStringLiteral("the report endpoint carries no project number"));

    Endpoint endpoint;
    endpoint.publicKey = url.userName();
    endpoint.projectId = project;
    // Built from an empty URL instead of editing the input, so the key and any query stay out of
    // it; authHeader() carries the key. An input without a port gives -1, which keeps the scheme's
    // default.
    QUrl store;
    store.setScheme(scheme);
    store.setHost(url.host());
    store.setPort(url.port());
    store.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/store/"));
    endpoint.storeUrl = store;
    return endpoint;
}

QByteArray Endpoint::authHeader() const {
    return QByteArrayLiteral("Sentry sentry_version=7, sentry_client=") + kSdkName + '/' +
           kSdkVersion + QByteArrayLiteral(", sentry_key=") + publicKey.toLatin1();
}

// ---------------------------------------------------------------------------------------------

Client* Client::init(ClientOptions options, QString* error) {
    auto fail = [&](const QString& why) -> Client* {
        if (error) *error = why;
        return nullptr;
    };
    // The checks that can fail all run before the globals are touched, so a refused init() leaves
    // a running client as it was.
    if (g_client != nullptr) return fail(QStringLiteral("a crash-report client is already running"));
    QString why;
    std::optional<Endpoint> endpoint = Endpoint::parse(options.endpoint, &why);
    if (!endpoint) return fail(why);
    if (options.maxBreadcrumbs < 0) options.maxBreadcrumbs = 0;
    if (options.databasePath.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        if (base.isEmpty()) return fail(QStringLiteral("no folder for pending reports"));
        options.databasePath = base + QStringLiteral("/crash-reports");
    }
    if (!QDir().mkpath(options.databasePath))
        return fail(QStringLiteral("cannot create the folder for pending reports: ") +
                    options.databasePath);
    // Only the name is chosen here; the file appears if a fatal failure happens. Time and process
    // id keep runs apart, and the leading time lets sendPending() sort by name from oldest to
    // newest.
    const QByteArray path = QFile::encodeName(QDir(options.databasePath).absoluteFilePath(
        QStringLiteral("pending-%1-%2.crash")
            .arg(QDateTime::currentMSecsSinceEpoch())
            .arg(QCoreApplication::applicationPid())));
    if (static_cast<std::size_t>(path.size()) >= sizeof(g_reportPath))
        return fail(QStringLiteral("the folder for pending reports has too long a path"));

    // The extra byte copies the terminating zero, for which the check above has left room.
    std::memcpy(g_reportPath, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    g_fatalWritten = false;
    g_mayWrite = options.mayWriteFatalReport;
    g_client = new Client(std::move(options), *endpoint);
    g_client->refreshSkeleton();
    if (g_client->_options.installHandlers) g_client->installHandlers();
    return g_client;
}

Client* Client::current() { return g_client; }

void Client::shutdown() {
    delete g_client;
    g_client = nullptr;
}

Client::Client(ClientOptions options, Endpoint endpoint)
    : _options(std::move(options)), _endpoint(std::move(endpoint)),
      _network(std::make_unique<QNetworkAccessManager>()) {}

Client::~Client() {
    // Must come first: an installed handler can still read the globals cleared below and reach
    // this object through g_client.
    uninstallHandlers();
    g_publishedSkeleton = -1;
    g_reportPath[0] = '\0';
    g_mayWrite = nullptr;
}

void Client::installHandlers() {
    // backtrace() loads its unwinder on first use; do that now, not inside a signal handler.
    void* warmUp[2];
    backtrace(warmUp, 2);

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    ::sigaltstack(&stack, nullptr); // lets the handler run after a stack overflow

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK selects the stack set above. SA_NODEFER is left out, so a signal is blocked
    // during its own handler, which the hand-over at the end of onFatalSignal() depends on.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
        ::sigaction(kFatalSignals[i], &action, &g_previousAction[i]);
    g_previousTerminate = std::set_terminate(onTerminate);
    g_previousQtHandler = qInstallMessageHandler(onQtMessage);
    _handlersInstalled = true;
}

void Client::uninstallHandlers() {
    // The destructor also gets here when installHandlers was off. Without this check the unfilled,
    // zeroed g_previousAction would reset the signals to their default action and discard whatever
    // handlers the program has.
    if (!_handlersInstalled) return;
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
        ::sigaction(kFatalSignals[i], &g_previousAction[i], nullptr);
    std::set_terminate(g_previousTerminate);
    qInstallMessageHandler(g_previousQtHandler);
    g_previousTerminate = nullptr;
    g_previousQtHandler = nullptr;
    _handlersInstalled = false;
}

Json Client::commonFields() const {
    Json event = Json::object();
    event["platform"] = "native";
    event["release"] = _options.release.toStdString();
    event["environment"] = _options.environment.toStdString();
    event["sdk"] = {{"name", kSdkName}, {"version", kSdkVersion}};
    event["contexts"] = {{"os",
                          {{"name", QSysInfo::productType().toStdString()},
                           {"version", QSysInfo::productVersion().toStdString()},
                           {"kernel_version", QSysInfo::kernelVersion().toStdString()}}}};
    Json values = Json::array();
    for (const Breadcrumb& crumb : _breadcrumbs) values.push_back(crumb.toJson());
    event["breadcrumbs"] = {{"values", std::move(values)}};
    return event;
}

void Client::refreshSkeleton() {
    // Serialise the common fields into the buffer the fatal paths are not reading, then publish
    // it. Breadcrumbs that do not fit are dropped oldest first.
    Json skeleton = commonFields();
    // Indent -1 puts everything on one line, as the report layout needs. The replace handler
    // substitutes invalid UTF-8, where dump() would otherwise throw.
    std::string text = skeleton.dump(-1, ' ', false, Json::error_handler_t::replace);
    while (text.size() >= kSkeletonCapacity && !skeleton["breadcrumbs"]["values"].empty()) {
        skeleton["breadcrumbs"]["values"].erase(skeleton["breadcrumbs"]["values"].begin());
        text = skeleton.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // Too large even without breadcrumbs: the skeleton published earlier, if there is one, stays
    // in use.
    if (text.size() >= kSkeletonCapacity) return;
    // -1 and 1 lead to buffer 0, and 0 leads to buffer 1. Bytes and length must both be in place
    // before the release store makes them current.
    const int target = g_publishedSkeleton.load() == 0 ? 1 : 0;
    std::memcpy(g_skeleton[target], text.data(), text.size());
    g_skeletonLength[target] = text.size();
    g_publishedSkeleton.store(target, std::memory_order_release);
}

void Client::addBreadcrumb(Breadcrumb crumb) {
    if (crumb.timestamp <= 0) crumb.timestamp = nowSeconds();
    if (_options.beforeBreadcrumb) {
        std::optional<Breadcrumb> kept = _options.beforeBreadcrumb(std::move(crumb));
        if (!kept) return;
        crumb = std::move(*kept);
    }
    // With a limit of 0 the hook still runs, but nothing is kept and the skeleton is not rebuilt.
    if (_options.maxBreadcrumbs == 0) return;
    _breadcrumbs.append(std::move(crumb));
    while (_breadcrumbs.size() > _options.maxBreadcrumbs) _breadcrumbs.removeFirst();
    refreshSkeleton();
}

QList<Breadcrumb> Client::breadcrumbs() const { return _breadcrumbs; }

QString Client::captureEvent(Json event) {
    if (!event.is_object()) event = Json::object();
    Json complete = commonFields();
    // The caller's fields win, key by key at the top level: an event with its own contexts
    // replaces that whole object. event_id is set afterwards, so an id supplied by the caller is
    // overwritten.
    for (auto& [key, value] : event.items()) complete[key] = value;
    const QString id = newEventId();
    complete["event_id"] = id.toStdString();
    if (!complete.contains("timestamp")) complete["timestamp"] = nowSeconds();
    if (!complete.contains("level")) complete["level"] = "error";
    if (_options.beforeSend) {
        std::optional<Json> kept = _options.beforeSend(std::move(complete));
        if (!kept) return {};
        complete = std::move(*kept);
    }
    // No file stands behind a live event, so it is not tried again if the request fails.
    post(complete, QString());
    return id;
}

QString Client::captureException(const QString& type, const QString& value) {
    Json exception = {{"type", type.toStdString()},
                      {"value", value.toStdString()},
                      {"mechanism", {{"type", "generic"}, {"handled", true}}}};
    return captureEvent({{"exception", {{"values", Json::array({exception})}}}});
}

int Client::runGuarded(const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        // The stack has already unwound to this catch, so the recorded frames show who called
        // runGuarded() and not where the exception was thrown.
        writeFatalReport("uncaught", demangle(typeid(e).name()), QString::fromUtf8(e.what()));
        qWarning().noquote() << QStringLiteral("Fatal error: ") + QString::fromUtf8(e.what());
    } catch (...) {
        const std::type_info* info = abi::__cxa_current_exception_type();
        writeFatalReport("uncaught", info ? demangle(info->name()) : QStringLiteral("unknown"),
                         QStringLiteral("uncaught exception of a non-standard type"));
        qWarning().noquote() << QStringLiteral("Fatal error: uncaught exception");
    }
    return EXIT_FAILURE;
}

void Client::writeFatalReport(const char* mechanism, const QString& type, const QString& value) {
    if (g_fatalWritten.exchange(true) || g_reportPath[0] == '\0' || !mayWrite()) return;
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    const QByteArray typeText = type.toUtf8();
    const QByteArray valueText = value.toUtf8();
    writeReport(fd, mechanism, typeText.constData(), valueText.constData(),
                static_cast<std::size_t>(valueText.size()), frames, count);
    ::close(fd);
}

std::optional<Json> readFatalReport(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != kReportMagic) return std::nullopt;
    QString mechanism, type, value;
    double time = 0;
    qsizetype i = 1;
    for (; i < lines.size() && lines[i] != "--event"; ++i) {
        const QByteArray& line = lines[i];
        // Split at the first space only, since the rest may contain more: "type unsigned long"
        // gives the key type and the value "unsigned long".
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        const QString rest = space < 0 ? QString() : QString::fromUtf8(line.mid(space + 1));
        if (key == "mechanism") mechanism = rest;
        else if (key == "type") type = rest;
        else if (key == "value") value = rest;
        else if (key == "time") time = rest.toDouble();
    }
    // Without the marker, or with nothing after it, there is no event to read. The parse below
    // runs with exceptions off: JSON cut short comes back as a discarded value, fails is_object()
    // and rejects the file.
    if (i + 1 >= lines.size()) return std::nullopt;
    Json event = Json::parse(lines[i + 1].toStdString(), nullptr, false);
    if (!event.is_object()) return std::nullopt;
    Json frames = Json::array();
    // backtrace() lists the innermost call first, so the lines are read from the end. Line i + 2
    // is the --frames marker and is left out.
    for (qsizetype j = lines.size() - 1; j > i + 2; --j) { // oldest call first
        const QByteArray line = lines[j].trimmed();
        if (line.isEmpty()) continue;
        // "/path/to/module(symbol+0x12)[0x…]": the folders are dropped, since a path can hold
        // the user's name.
        QString text = QString::fromUtf8(line);
        const qsizetype paren = text.indexOf(QLatin1Char('('));
        // Only slashes before the parenthesis count: /opt/app/tool(run+0x1c)[0x4f2a] becomes
        // tool(run+0x1c)[0x4f2a], and the address taken from it is 0x4f2a.
        const qsizetype slash = text.left(paren < 0 ? text.size() : paren).lastIndexOf('/');
        if (slash >= 0) text.remove(0, slash + 1);
        Json frame = {{"function", text.toStdString()}};
        static const QRegularExpression address(QStringLiteral("\\[(0x[0-9a-fA-F]+)\\]"));
        const QRegularExpressionMatch match = address.match(text);
        if (match.hasMatch()) frame["instruction_addr"] = match.captured(1).toStdString();
        frames.push_back(std::move(frame));
    }
    Json exception = {{"type", type.toStdString()},
                      {"value", value.toStdString()},
                      {"mechanism", {{"type", mechanism.toStdString()}, {"handled", false}}}};
    if (!frames.empty()) exception["stacktrace"] = {{"frames", std::move(frames)}};
    event["level"] = "fatal";
    if (time > 0) event["timestamp"] = time;
    event["exception"] = {{"values", Json::array({exception})}};
    return event;
}

int Client::sendPending() {
    QDir folder(_options.databasePath);
    // Names begin with the time, so this order puts the oldest first. With 20 files left by
    // earlier runs, the trimming below deletes the first 4 unsent.
    QStringList files = folder.entryList({QStringLiteral("*.crash")}, QDir::Files, QDir::Name);
    const QString own = QFile::decodeName(g_reportPath);
    files.removeIf([&](const QString& name) { return folder.absoluteFilePath(name) == own; });
    // Keep only the newest few; a program that crashes at every start must not pile them up.
    while (files.size() > kMaxPendingReports) folder.remove(files.takeFirst());
    int sent = 0;
    for (const QString& name : files) {
        const QString path = folder.absoluteFilePath(name);
        std::optional<Json> event = readFatalReport(path);
        if (!event) {
            folder.remove(name);
            continue;
        }
        (*event)["event_id"] = newEventId().toStdString();
        if (!event->contains("timestamp")) (*event)["timestamp"] = nowSeconds();
        // The fatal paths write their file without running this hook, so this is where it can
        // change or drop such an event.
        if (_options.beforeSend) {
            std::optional<Json> kept = _options.beforeSend(std::move(*event));
            if (!kept) {
                folder.remove(name); // not allowed to leave the machine: forget it
                continue;
            }
            event = std::move(kept);
        }
        // The file stays on disk until post() receives a final answer, so a failed request can be
        // repeated at the next start. The count covers requests started, not accepted.
        post(*event, path);
        ++sent;
    }
    return sent;
}

void Client::post(const Json& event, const QString& pendingFile) {
    QNetworkRequest request(_endpoint.storeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("%1/%2").arg(kSdkName, kSdkVersion));
    request.setRawHeader("X-Sentry-Auth", _endpoint.authHeader());
    request.setTransferTimeout(15000);
    const QString id = QString::fromStdString(event.value("event_id", std::string()));
    const QByteArray body = QByteArray::fromStdString(
        event.dump(-1, ' ', false, Json::error_handler_t::replace));
    QNetworkReply* reply = _network->post(request, body);
    ++_outstanding;
    connect(reply, &QNetworkReply::finished, this, [this, reply, id, pendingFile] {
        reply->deleteLater();
        // Without an HTTP answer the attribute is invalid and status is 0, so done is false and
        // the file is kept, as it is for 429 or 503.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A 2xx is delivered; any other 4xx but 429 will never be accepted. Both are done with.
        const bool done = (status >= 200 && status < 300) ||
                          (status >= 400 && status < 500 && status != 429);
        if (done && !pendingFile.isEmpty()) QFile::remove(pendingFile);
        --_outstanding;
        emit delivered(id, status);
        // Checked again after delivered(): a directly connected slot that starts another request
        // raises the count and so holds back idle().
        if (_outstanding == 0) emit idle();
    });
}

QString currentStackTrace() {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    char** symbols = backtrace_symbols(frames, count);
    QStringList lines;
    // Frame 0 is this function itself, so output starts with symbols[1], labelled #0. If the
    // symbols could not be allocated, the result is an empty string.
    for (int i = 1; symbols != nullptr && i < count; ++i)
        lines << QStringLiteral("#%1 %2").arg(i - 1).arg(QString::fromUtf8(symbols[i]));
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

} // namespace morvane::crash
