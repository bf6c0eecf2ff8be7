#pragma once
// The real game server for the online tests (the client's, the networked table's, the
// multiplayer page's): a test CA and a server certificate made with the openssl command once per
// test program, the real `dravel-server` binary started on a free loopback port, a TCP relay in
// front of it whose network can be cut and restored, and the fixtures that share one server
// across a suite. Server time is the server's own (it runs in its process); the client's waits
// run on the virtual clock the test moves by hand, so no test sleeps.

#include "clock/clock.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

namespace dravel::test {

// A throw-away certificate authority and a certificate it signed for localhost and 127.0.0.1;
// plus a second authority that signed nothing the server shows (the wrong one to trust).
struct TestPki {
    QTemporaryDir dir;
    QString caFile;
    QString otherCaFile;
    QString certFile; // the server's certificate followed by nothing else
    QString keyFile;
    QString error; // what failed while making them; empty when all is there

    static TestPki& get();
};

// Spins the event loop and runs what the virtual clock has due until `done`, or fails after
// `wallMs` of wall time (a stuck test fails instead of hanging).
bool pumpUntil(morvane::VirtualClock& clock, const std::function<bool()>& done, int wallMs = 60000);
// Lets frames in flight arrive without moving virtual time.
void settle(morvane::VirtualClock& clock, int rounds = 20);

// The real dravel-server on 127.0.0.1 with the test certificate.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    static QString binary();
    // Starts it (on `port`, 0 for a free one) and waits for its "listening" line. `extra` are
    // further options.
    bool start(int port = 0, const QStringList& extra = {});
    void kill();
    bool running() const { return _process && _process->state() == QProcess::Running; }
    int port() const { return _port; }
    QUrl url() const;
    QString output() const { return _output; }

private:
    std::unique_ptr<QProcess> _process;
    int _port = 0;
    QString _output;
};

// Points the settings at the server `url` with the test CA trusted.
void useTestServer(const QUrl& url);

// A test of the client without screens: the Qt core application, a fresh preferences store in a
// temporary folder, the virtual clock as the shared clock, the test CA trusted; what is still in
// flight at the end is let through.
class OnlineClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    bool pump(const std::function<bool()>& done) { return pumpUntil(clock.clock(), done); }

    QTemporaryDir dir;
    morvane::ScopedVirtualClock clock{1000};
};

// A loopback TCP relay: connections to its port are piped to the target port. cut() drops every
// piped connection and refuses new ones, as a network that went away; restore() brings it back
// on the same port.
class TcpRelay : public QObject {
    Q_OBJECT
public:
    explicit TcpRelay(int targetPort, QObject* parent = nullptr);
    ~TcpRelay() override;
    bool listen(int port = 0);
    void cut();
    bool restore();
    int port() const { return _port; }
    QUrl url() const;
    int accepted() const { return _accepted; }

private:
    void _onNewConnection();
    struct Pipe {
        QTcpSocket* inside;
        QTcpSocket* outside;
    };
    QTcpServer _server;
    std::vector<Pipe> _pipes;
    int _target;
    int _port = 0;
    int _accepted = 0;
};

// One dravel-server for every test of a suite and, per test, a relay in front of it (a network
// the test can cut) with the settings pointed at it. `Base` is the suite's own fixture: it has
// set up the preferences store by the time SetUp runs.
template <class Base>
class SharedServerTest : public Base {
protected:
    static void SetUpTestSuite() {
        Base::SetUpTestSuite();
        ASSERT_TRUE(TestPki::get().error.isEmpty()) << TestPki::get().error.toStdString();
        server = new ServerProcess;
        ASSERT_TRUE(server->start()) << server->output().toStdString();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
        Base::TearDownTestSuite();
    }
    void SetUp() override {
        Base::SetUp();
        ASSERT_TRUE(server && server->running());
        relay = std::make_unique<TcpRelay>(server->port());
        ASSERT_TRUE(relay->listen());
        useTestServer(relay->url());
    }
    void TearDown() override {
        relay.reset();
        Base::TearDown();
    }

    static inline ServerProcess* server = nullptr;
    std::unique_ptr<TcpRelay> relay;
};

} // namespace dravel::test
