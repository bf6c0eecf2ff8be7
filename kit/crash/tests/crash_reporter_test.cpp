// The crash reporter against a real HTTP receiver on loopback and real crashing child processes.
#include "crash/crash_reporter.h"
#include "http_receiver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using morvane::CrashReporter;
using morvane::crash::Breadcrumb;
using morvane::crash::Client;
using morvane::crash::Endpoint;
using morvane::crash::Json;

namespace {

// Creates the application object on the first call and returns the same one afterwards. argc and
// argv are static because QCoreApplication refers to them for as long as it lives, and the object
// is never deleted, so it outlasts every fixture.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "morvane_crash_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// The last argument turns off parse exceptions: a malformed body gives a discarded value instead
// of throwing here.
Json bodyOf(const crashtest::Request& request) {
    return Json::parse(request.body.toStdString(), nullptr, false);
}

// Lists the categories in the order they were sent. The event must hold breadcrumbs.values, since
// indexing a const Json does not create missing keys. A breadcrumb without a category is listed as
// an empty string, so it still shows up in a comparison.
QStringList crumbCategories(const Json& event) {
    QStringList categories;
    for (const Json& crumb : event["breadcrumbs"]["values"])
        categories << QString::fromStdString(crumb.value("category", std::string()));
    return categories;
}

// Gives each test its own receiver and temporary folder, while the client and the consent flag
// belong to the whole process. start() plays the application inside the test process and
// runChild() in a separate one. Both get the same folder, so a report left by a crashed child is
// found by the client started here afterwards.
class CrashTest : public ::testing::Test {
protected:
    CrashTest() { app(); }
    // This body runs before the members are destroyed, so the client is shut down while the
    // receiver and the folder still exist. Resetting the flag keeps one test's consent from
    // reaching the next when they share a process.
    ~CrashTest() override {
        Client::shutdown();
        CrashReporter::setCrashReportsEnabled(false);
    }

    // A client configured as the application configures it, pointing at the receiver.
    Client* start(bool consent, bool handlers = false) {
        CrashReporter::setCrashReportsEnabled(consent);
        CrashReporter::Settings settings{receiver.endpoint(), folder.path(), handlers};
        QString error;
        Client* client =
            Client::init(CrashReporter::options(QStringLiteral("dravel@1.0.0+3"), settings), &error);
        // ASSERT macros need a function returning void, so a failed start is recorded here and the
        // null pointer still goes back to the caller.
        EXPECT_NE(client, nullptr) << error.toStdString();
        return client;
    }

    // Runs the crashing child to its end; returns its exit status.
    QProcess::ExitStatus runChild(const QString& mode, bool consent) {
        QProcess child;
        // Four arguments and the program name make the five that the child insists on; with
        // another count it returns 2 without running its body.
        child.start(QStringLiteral(CRASH_CHILD),
                    {receiver.endpoint(), folder.path(), mode, consent ? "1" : "0"});
        EXPECT_TRUE(child.waitForFinished(30000));
        // Kept in a member so that a test can still read it after the process object is gone.
        childOutput = child.readAllStandardError();
        return child.exitStatus();
    }

    // Reads the folder anew on each call, so a test can compare the state before and after
    // sending.
    QStringList pendingFiles() const {
        return QDir(folder.path()).entryList({QStringLiteral("*.crash")}, QDir::Files);
    }

    // The application must exist before the receiver's server socket, or the socket is never
    // watched: ctest runs each test in a process of its own, so this one may be the first.
    QCoreApplication& application = app();
    crashtest::HttpReceiver receiver;
    // Deleted with its contents when the fixture goes, so a leftover report cannot reach another
    // test.
    QTemporaryDir folder;
    QByteArray childOutput;
};

TEST(EndpointTest, ParsesTheUsualFormAndRefusesTheRest) {
    const std::optional<Endpoint> https =
        Endpoint::parse(QStringLiteral("https://abcdef0123456789@reports.example.org/17"));
    ASSERT_TRUE(https);
    EXPECT_EQ(https->storeUrl.toString(), "https://reports.example.org/api/17/store/");
    EXPECT_EQ(https->publicKey, "abcdef0123456789");
    EXPECT_TRUE(https->authHeader().contains("sentry_key=abcdef0123456789"));

    // The last path segment is the project number and whatever precedes it stays in front of
    // "api"; the trailing slash makes no difference. "/sub/dir/5/" thus becomes
    // "/sub/dir/api/5/store/".
    const std::optional<Endpoint> withPath =
        Endpoint::parse(QStringLiteral("https://abcdef0123456789@host:8443/sub/dir/5/"));
    ASSERT_TRUE(withPath);
    EXPECT_EQ(withPath->storeUrl.toString(), "https://host:8443/sub/dir/api/5/store/");
    // Plain http is accepted for these loopback hosts, which the receiver's own endpoint depends
    // on. The table below holds the same scheme with a remote host, which is refused.
    EXPECT_TRUE(Endpoint::parse(QStringLiteral("http://abcdef0123456789@127.0.0.1:9/1")));
    EXPECT_TRUE(Endpoint::parse(QStringLiteral("http://abcdef0123456789@localhost/1")));

    struct Case {
        const char* text;
        // Needs to be only a part of the error, so "no project number" may sit inside a longer
        // sentence.
        const char* why;
    };
    const Case refused[] = {
        {"", "no report endpoint is configured"},
        {"   ", "no report endpoint is configured"},
        {"http://abcdef0123456789@reports.example.org/17", "the report endpoint must use https"},
        {"ftp://abcdef0123456789@reports.example.org/17", "the report endpoint must use https"},
        {"https://reports.example.org/17", "the report endpoint carries no valid public key"},
        {"https://abc@reports.example.org/17", "the report endpoint carries no valid public key"},
        {"https://abcdef0123456789@reports.example.org/", "no project number"},
        {"https://abcdef0123456789@reports.example.org/abc", "no project number"},
        {"not an address", "not a valid address"},
    };
    for (const Case& c : refused) {
        QString error;
        EXPECT_FALSE(Endpoint::parse(QString::fromUtf8(c.text), &error)) << c.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.why))) << c.text << " -> " << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("abcdef0123456789"))) << "the key is never echoed";
    }
}

// One missing part discards the other as well: version "1.2.0" without a build gives
// "dravel@unknown", not a name with half the information.
TEST(ReleaseNameTest, VersionAndBuildOrUnknown) {
    EXPECT_EQ(CrashReporter::releaseName("dravel", "1.2.0", "7"), "dravel@1.2.0+7");
    EXPECT_EQ(CrashReporter::releaseName("dravel", "", "7"), "dravel@unknown");
    EXPECT_EQ(CrashReporter::releaseName("dravel", "1.2.0", ""), "dravel@unknown");
}

// Calls the hooks directly, without a client, so the results depend on the flag and the arguments
// alone.
TEST(ScrubTest, ConsentAndUserAndBreadcrumbCategories) {
    CrashReporter::setCrashReportsEnabled(false);
    EXPECT_FALSE(CrashReporter::_scrub(Json{{"message", "x"}}));
    EXPECT_FALSE(CrashReporter::_scrubBreadcrumb({QStringLiteral("navigation"), QStringLiteral("/")}));

    CrashReporter::setCrashReportsEnabled(true);
    const auto named = CrashReporter::_scrub(
        Json{{"user", {{"username", "Mira"}, {"email", "mira@example.org"}, {"ip_address", "1.2.3.4"}}}});
    ASSERT_TRUE(named);
    // Comparing the whole object shows that no other field is left beside the id.
    EXPECT_EQ((*named)["user"], (Json{{"id", "anonymous"}}));
    const auto plain = CrashReporter::_scrub(Json{{"message", "x"}});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->contains("user")) << "no user is added where there was none";

    for (const char* category : {"ui.input", "user", "query", "http"})
        EXPECT_FALSE(CrashReporter::_scrubBreadcrumb({QString::fromUtf8(category), {}})) << category;
    for (const char* category : {"navigation", "ui.click", "app"})
        EXPECT_TRUE(CrashReporter::_scrubBreadcrumb({QString::fromUtf8(category), {}})) << category;
    CrashReporter::setCrashReportsEnabled(false);
}

TEST_F(CrashTest, WithoutEndpointTheBodyRunsPlainlyAndTheReasonIsLogged) {
    // Static because Qt takes the message handler as a plain function pointer: the lambda cannot
    // capture, so it cannot reach an ordinary local.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged << message; });
    bool ran = false;
    // The empty endpoint in the settings makes the client fail to start, which sends run() down
    // its fallback path.
    const int code = CrashReporter::run(
        [&] {
            ran = true;
            EXPECT_EQ(Client::current(), nullptr);
            return 7;
        },
        true, QStringLiteral("dravel@unknown"), {QString(), folder.path(), true});
    // Restored before the checks, because a failing ASSERT returns at once and would leave the
    // handler installed.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 7);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().startsWith(
        "crash reporting unavailable: no report endpoint is configured\n"));
    EXPECT_TRUE(logged.first().contains(QStringLiteral("#0 "))) << "a stack trace follows";
}

TEST_F(CrashTest, ConsentOffSendsNothingAndConsentOnSendsOneAnonymousEvent) {
    Client* client = start(false);
    // An empty id is how captureEvent() reports an event that the hook dropped; nothing is queued
    // for it either.
    EXPECT_TRUE(client->captureEvent({{"message", {{"formatted", "before consent"}}}}).isEmpty());
    EXPECT_EQ(client->outstanding(), 0);

    CrashReporter::setCrashReportsEnabled(true);
    const QString id = client->captureEvent(
        {{"message", {{"formatted", "after consent"}}},
         {"user", {{"username", "Mira"}, {"email", "mira@example.org"}}}});
    EXPECT_FALSE(id.isEmpty());
    ASSERT_TRUE(receiver.waitForRequests(1));
    // Give a stray first request the chance to show up, then check there was exactly one.
    client->captureEvent({{"message", {{"formatted", "marker"}}}});
    ASSERT_TRUE(receiver.waitForRequests(2));
    // The two are the "after consent" event and the marker. Had the "before consent" event been
    // sent, it would be in this list too, and arriving first it would also fail the message check
    // below.
    ASSERT_EQ(receiver.requests().size(), 2);

    const crashtest::Request& request = receiver.requests().first();
    EXPECT_EQ(request.method, "POST");
    // 42 is the default project of the receiver's endpoint().
    EXPECT_EQ(request.path, "/api/42/store/");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_TRUE(request.headers.at("x-sentry-auth").contains("sentry_key=0123456789abcdef"));
    const Json event = bodyOf(request);
    EXPECT_EQ(event["message"]["formatted"], "after consent");
    EXPECT_EQ(event["user"], (Json{{"id", "anonymous"}}));
    EXPECT_EQ(event["event_id"], id.toStdString());
    EXPECT_EQ(event["release"], "dravel@1.0.0+3");
    EXPECT_EQ(event["environment"], "production");
    // Searches the raw body, since the name could have been copied somewhere outside the user
    // object.
    EXPECT_FALSE(request.body.contains("Mira"));
    EXPECT_FALSE(request.body.contains("mira@example.org"));
    // The marker was captured without a user, and scrubbing must not add one.
    EXPECT_FALSE(bodyOf(receiver.requests().last()).contains("user"));
}

TEST_F(CrashTest, BreadcrumbsFollowConsentAndCategoryAndKeepTheLastForty) {
    Client* client = start(false);
    client->addBreadcrumb({QStringLiteral("navigation"), QStringLiteral("/options")});
    EXPECT_TRUE(client->breadcrumbs().isEmpty()) << "nothing is recorded without consent";

    CrashReporter::setCrashReportsEnabled(true);
    client->addBreadcrumb({QStringLiteral("navigation"), QStringLiteral("/game")});
    client->addBreadcrumb({QStringLiteral("http"), QStringLiteral("POST /login")});
    client->addBreadcrumb({QStringLiteral("ui.input"), QStringLiteral("typed")});
    // Of the three breadcrumbs added with consent, "http" and "ui.input" are refused by category,
    // which leaves "/game".
    ASSERT_EQ(client->breadcrumbs().size(), 1);
    EXPECT_EQ(client->breadcrumbs().first().message, "/game");

    // "/game" plus these 45 make 46 breadcrumbs. With a limit of 40 the six oldest go, "/game" and
    // "0" to "4", so "5" is now the first and "44" the last.
    for (int i = 0; i < 45; ++i)
        client->addBreadcrumb({QStringLiteral("navigation"), QString::number(i)});
    ASSERT_EQ(client->breadcrumbs().size(), CrashReporter::maxBreadcrumbs);
    EXPECT_EQ(client->breadcrumbs().first().message, "5");
    EXPECT_EQ(client->breadcrumbs().last().message, "44");

    client->captureException(QStringLiteral("Error"), QStringLiteral("went wrong"));
    ASSERT_TRUE(receiver.waitForRequests(1));
    const Json event = bodyOf(receiver.requests().first());
    EXPECT_EQ(event["breadcrumbs"]["values"].size(), 40u);
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["type"], "navigation");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "Error");
}

// A child that crashes leaves a report; the next start sends it, scrubbed.
TEST_F(CrashTest, ACrashedChildLeavesAReportThatTheNextStartSends) {
    struct Case {
        const char* mode;
        const char* type;
        const char* value;
        const char* mechanism;
    };
    // Each row pairs a way for the child to fail with the exception type, text and mechanism its
    // report must carry.
    const Case cases[] = {
        {"segv", "SIGSEGV", "Segmentation fault", "signalhandler"},
        {"exception", "std::runtime_error", "the deck ran out of cards", "uncaught"},
        {"thread", "std::logic_error", "worker failed", "terminate"},
        {"qfatal", "QtFatalMsg", "table state is inconsistent", "qt.fatal"},
    };
    // The receiver keeps its requests across the rounds, so each wait needs the running total;
    // waiting for 1 would return at once from the second round on.
    int sentSoFar = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const QProcess::ExitStatus status = runChild(QString::fromUtf8(c.mode), true);
        if (QByteArray(c.mode) == "exception") {
            EXPECT_EQ(status, QProcess::NormalExit) << "an escaped exception ends the run plainly";
            EXPECT_TRUE(childOutput.contains("Fatal error: the deck ran out of cards"));
        } else {
            // The thread case belongs here as well: an exception that leaves a std::thread
            // function calls std::terminate, out of reach of a try block around the body.
            EXPECT_EQ(status, QProcess::CrashExit) << "the signal still ends the process";
        }
        // The rounds share one folder, so a count of one also shows that the previous round's
        // report was removed.
        ASSERT_EQ(pendingFiles().size(), 1) << childOutput.toStdString();

        start(true);
        EXPECT_EQ(Client::current()->sendPending(), 1);
        ASSERT_TRUE(receiver.waitForRequests(++sentSoFar));
        const Json event = bodyOf(receiver.requests().last());
        const Json& exception = event["exception"]["values"][0];
        EXPECT_EQ(exception["type"], c.type);
        EXPECT_EQ(exception["value"], c.value);
        EXPECT_EQ(exception["mechanism"]["type"], c.mechanism);
        EXPECT_EQ(exception["mechanism"]["handled"], false);
        EXPECT_FALSE(exception["stacktrace"]["frames"].empty());
        EXPECT_FALSE(receiver.requests().last().body.contains(DRAVEL_BINARY_DIR))
            << "module paths are cut to their file names";
        EXPECT_EQ(event["level"], "fatal");
        EXPECT_EQ(event["release"], "dravel@9.9.9+42") << "the crashed run's release";
        // The child also leaves an "http" breadcrumb whose message holds "secret"; it must be
        // missing here and from the raw body.
        EXPECT_EQ(crumbCategories(event), QStringList{QStringLiteral("navigation")});
        EXPECT_FALSE(event.contains("user"));
        EXPECT_FALSE(receiver.requests().last().body.contains("secret"));

        // Once the service has answered the report is gone.
        if (Client::current()->outstanding() > 0) {
            // waitForRequests() returns once the request has arrived, which may be before the
            // client has handled the answer. Checking outstanding() first matters: if idle had
            // already been emitted, this loop would have nothing to end it.
            QEventLoop loop;
            QObject::connect(Client::current(), &Client::idle, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_TRUE(pendingFiles().isEmpty());
        // Ends this round's client so that the next start() begins with a new one.
        Client::shutdown();
    }
}

// The child still dies from its signal: consent decides what is written, not how the process ends.
TEST_F(CrashTest, WithoutConsentACrashLeavesNothing) {
    EXPECT_EQ(runChild(QStringLiteral("segv"), false), QProcess::CrashExit);
    EXPECT_TRUE(pendingFiles().isEmpty());
}

// The flag at the time of sending decides, not the one in force when the child crashed. The
// refused report is counted as not sent and its file is deleted, so granting consent again later
// does not bring it back.
TEST_F(CrashTest, AReportLeftWithConsentIsDroppedWhenConsentWasWithdrawn) {
    runChild(QStringLiteral("segv"), true);
    ASSERT_EQ(pendingFiles().size(), 1);
    start(false);
    EXPECT_EQ(Client::current()->sendPending(), 0);
    EXPECT_TRUE(pendingFiles().isEmpty()) << "a report that may not leave is forgotten";
    EXPECT_EQ(Client::current()->outstanding(), 0);
}

TEST_F(CrashTest, AServerErrorKeepsTheReportForTheNextStart) {
    runChild(QStringLiteral("segv"), true);
    // Set before the client starts, so the first attempt already gets the error.
    receiver.setStatus(503);
    start(true);
    EXPECT_EQ(Client::current()->sendPending(), 1);
    ASSERT_TRUE(receiver.waitForRequests(1));
    QEventLoop loop;
    QObject::connect(Client::current(), &Client::idle, &loop, &QEventLoop::quit);
    if (Client::current()->outstanding() > 0) loop.exec();
    // The request was answered, but with 503, so the file has to remain for another try.
    EXPECT_EQ(pendingFiles().size(), 1);
    Client::shutdown();

    receiver.setStatus(200);
    start(true);
    EXPECT_EQ(Client::current()->sendPending(), 1);
    // The failed attempt is still in the receiver's list, so the second try is request number two.
    ASSERT_TRUE(receiver.waitForRequests(2));
    if (Client::current()->outstanding() > 0) {
        // The earlier connection was made to the first client; the new one needs its own before
        // the same loop can be used again.
        QObject::connect(Client::current(), &Client::idle, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_TRUE(pendingFiles().isEmpty());
}

// The child has no branch for "clean", so its body leaves the breadcrumbs and returns 0.
// Breadcrumbs alone must not produce a report.
TEST_F(CrashTest, AChildThatEndsCleanlyLeavesNothing) {
    EXPECT_EQ(runChild(QStringLiteral("clean"), true), QProcess::NormalExit);
    EXPECT_TRUE(pendingFiles().isEmpty());
}

} // namespace
