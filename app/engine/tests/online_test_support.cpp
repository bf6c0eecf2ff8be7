/*
 * Three test aids meet here: throw-away certificates made by running openssl, a child server
 * process, and a relay that can cut its traffic. TestPki::get() makes the certificates on first
 * use; ServerProcess::start() hands the server's pair to the child, and the settings are told to
 * trust the matching authority. The server picks a port and prints it, start() reads it back, and
 * a relay aimed at that port gives the client an address of its own. Waiting is done by pumping Qt
 * events and the virtual clock together, with wall time as a limit.
 */
#include "online_test_support.h"

#include "engine/game_settings.h"
#include "test_app.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>

namespace dravel::test {

namespace {

// Returns an empty string on success, otherwise the command and what it printed, so callers test
// isEmpty(). A missing openssl, a run over 60 seconds and a nonzero exit code all count as
// failure.
QString runOpenssl(const QStringList& args) {
    QProcess openssl;
    // openssl reports errors on stderr; merging the channels puts them into the readAll() below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), args);
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return QStringLiteral("openssl %1: %2").arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(openssl.readAll()));
    return {};
}

} // namespace

// The static initialiser runs once, on the first call, and later calls get the same object. It is
// not deleted, so the temporary folder and its files last as long as the test program.
TestPki& TestPki::get() {
    static TestPki* pki = [] {
        auto* p = new TestPki;
        const auto path = [p](const char* name) { return p->dir.filePath(QString::fromLatin1(name)); };
        p->caFile = path("ca.pem");
        p->otherCaFile = path("other-ca.pem");
        p->certFile = path("server.pem");
        p->keyFile = path("server-key.pem");
        const QString ext = path("server.ext");
        QFile extFile(ext);
        if (extFile.open(QIODevice::WriteOnly))
            extFile.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                          "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        extFile.close();
        const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        // Order matters: the last step signs server.csr from the third with the key and
        // certificate from the first. The second authority takes no part in that.
        const QStringList steps[] = {
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                QStringList{QStringLiteral("-keyout"), path("ca-key.pem"), QStringLiteral("-out"), p->caFile,
                            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=Dravel Test CA")},
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                QStringList{QStringLiteral("-keyout"), path("other-ca-key.pem"), QStringLiteral("-out"),
                            p->otherCaFile, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=Some Other CA")},
            QStringList{QStringLiteral("req")} + ec +
                QStringList{QStringLiteral("-keyout"), p->keyFile, QStringLiteral("-out"), path("server.csr"),
                            QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
            QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path("server.csr"),
                        QStringLiteral("-CA"), p->caFile, QStringLiteral("-CAkey"), path("ca-key.pem"),
                        QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-extfile"), ext, QStringLiteral("-out"), p->certFile},
        };
        for (const QStringList& step : steps) {
            // Stopping at the first failure keeps its message; a later success would overwrite it
            // with an empty string.
            p->error = runOpenssl(step);
            if (!p->error.isEmpty()) break;
        }
        return p;
    }();
    return *pki;
}

bool pumpUntil(morvane::VirtualClock& clock, const std::function<bool()>& done, int wallMs) {
    QElapsedTimer wall;
    wall.start();
    // The condition is tested before the limit, so one that already holds succeeds even with
    // wallMs 0. Callbacks due on the virtual clock run after the Qt events of the same pass.
    while (!done()) {
        if (wall.elapsed() > wallMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.runDue();
    }
    return true;
}

// There is no condition to wait for, just a fixed number of short passes: 20 rounds of up to 2 ms
// of event handling by default.
void settle(morvane::VirtualClock& clock, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        clock.runDue();
    }
}

void useTestServer(const QUrl& url) {
    GameSettings::instance().setServerUrl(url.toString());
    GameSettings::instance().setServerCaFile(TestPki::get().caFile);
}

// ---- OnlineClientTest ---------------------------------------------------------------------------

void OnlineClientTest::SetUpTestSuite() { ensureQtApp<QCoreApplication>("online_tests"); }

// The path must be set before load(), so that preferences come from this test's folder. The CA
// file follows load(), so the loaded value is not the one left in force. A failed assertion here
// keeps the test body from running.
void OnlineClientTest::SetUp() {
    ASSERT_TRUE(TestPki::get().error.isEmpty()) << TestPki::get().error.toStdString();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    GameSettings::instance().load();
    GameSettings::instance().setServerCaFile(TestPki::get().caFile);
}

// Runs while the clock and the folder still exist, so late callbacks can use them.
void OnlineClientTest::TearDown() { settle(clock.clock()); }

// ---- ServerProcess ------------------------------------------------------------------------------

ServerProcess::~ServerProcess() { kill(); }

QString ServerProcess::binary() { return QStringLiteral(DRAVEL_BINARY_DIR "/server/dravel-server"); }

// May be called again to restart: an earlier process is killed and its output dropped. False means
// the process did not start, ended early or printed no port in time; output() then holds what it
// said.
bool ServerProcess::start(int port, const QStringList& extra) {
    kill();
    _output.clear();
    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::MergedChannels);
    const TestPki& pki = TestPki::get();
    QStringList args = {QStringLiteral("--cert"), pki.certFile, QStringLiteral("--key"), pki.keyFile,
                        QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                        QString::number(port), QStringLiteral("--messages-per-second"), QStringLiteral("1000")};
    // A caller's own --think-ms replaces the default of 0 instead of standing beside it.
    if (!extra.contains(QStringLiteral("--think-ms"))) args << QStringLiteral("--think-ms") << QStringLiteral("0");
    args += extra;
    _process->start(binary(), args);
    if (!_process->waitForStarted(30000)) return false;
    static const QRegularExpression listening(QStringLiteral("listening on wss://[^\\s:]+:(\\d+)"));
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 30000 && _process->state() == QProcess::Running) {
        // The short wait lets the loop notice an ended process or the deadline. Output is gathered
        // and matched as a whole, since one read may stop before the port.
        _process->waitForReadyRead(200);
        _output += QString::fromLocal8Bit(_process->readAll());
        const auto match = listening.match(_output);
        if (match.hasMatch()) {
            _port = match.captured(1).toInt();
            return true;
        }
    }
    _output += QString::fromLocal8Bit(_process->readAll());
    return false;
}

// Does nothing without a process. The remaining output is saved before the QProcess goes, and
// _port keeps its value, so start(port()) can bring the server back at the same address.
void ServerProcess::kill() {
    if (!_process) return;
    if (_process->state() != QProcess::NotRunning) {
        _process->kill();
        _process->waitForFinished(10000);
    }
    _output += QString::fromLocal8Bit(_process->readAll());
    _process.reset();
}

QUrl ServerProcess::url() const { return QUrl(QStringLiteral("wss://127.0.0.1:%1/").arg(_port)); }

// ---- TcpRelay -------------------------------------------------------------------------------------

TcpRelay::TcpRelay(int targetPort, QObject* parent) : QObject(parent), _target(targetPort) {
    connect(&_server, &QTcpServer::newConnection, this, &TcpRelay::_onNewConnection);
}

TcpRelay::~TcpRelay() { cut(); }

bool TcpRelay::listen(int port) {
    if (!_server.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) return false;
    // With port 0 the system chooses, so the real number is stored for url() and for restore().
    _port = _server.serverPort();
    return true;
}

void TcpRelay::cut() {
    _server.close();
    for (const Pipe& pipe : _pipes) {
        pipe.inside->disconnect(this);
        pipe.outside->disconnect(this);
        // abort() closes at once and discards unsent data, as a lost network would, where
        // disconnectFromHost() would first send what is waiting.
        pipe.inside->abort();
        pipe.outside->abort();
        // Deletion waits for the event loop, so a socket is not destroyed inside one of its own
        // signals.
        pipe.inside->deleteLater();
        pipe.outside->deleteLater();
    }
    _pipes.clear();
}

// Already listening counts as success. Dropped connections do not return; the client has to
// connect again, and accepted() goes on counting.
bool TcpRelay::restore() { return _server.isListening() || listen(_port); }

QUrl TcpRelay::url() const { return QUrl(QStringLiteral("wss://127.0.0.1:%1/").arg(_port)); }

void TcpRelay::_onNewConnection() {
    // One newConnection signal can stand for several waiting sockets, so the loop empties the
    // list.
    while (QTcpSocket* inside = _server.nextPendingConnection()) {
        ++_accepted;
        auto* outside = new QTcpSocket(this);
        inside->setParent(this);
        _pipes.push_back({inside, outside});
        // Bytes that arrive before the outer socket is connected stay in the inner one's buffer,
        // and the connected handler below forwards them. Without that the client's first TLS
        // message could be stuck.
        connect(inside, &QTcpSocket::readyRead, outside, [inside, outside] {
            if (outside->state() == QAbstractSocket::ConnectedState) outside->write(inside->readAll());
        });
        connect(outside, &QTcpSocket::connected, inside, [inside, outside] { outside->write(inside->readAll()); });
        connect(outside, &QTcpSocket::readyRead, inside, [inside, outside] { inside->write(outside->readAll()); });
        connect(inside, &QTcpSocket::disconnected, outside, [outside] { outside->disconnectFromHost(); });
        connect(outside, &QTcpSocket::disconnected, inside, [inside] { inside->disconnectFromHost(); });
        // Connecting comes last, when the handlers for both directions are in place.
        outside->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(_target));
    }
}

} // namespace dravel::test
