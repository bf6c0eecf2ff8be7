// The dravel-server program itself: signals sent the moment its start-up line appears are handled,
// not fatal. A tool that starts the server and signals it at once (the load generator's memory
// reading does) once killed it, because the handlers were installed after that line.

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QString>

#include <csignal>

namespace {

// Reads the server's output until `text` appears; false when it exits or goes silent first.
bool waitFor(QProcess& server, QByteArray& seen, const char* text) {
    while (!seen.contains(text)) {
        if (!server.waitForReadyRead(20000)) return false;
        seen += server.readAll();
    }
    return true;
}

TEST(ServerProcess, SignalsRightAfterTheStartUpLineAreHandled) {
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral(DRAVEL_BINARY_DIR "/server/dravel-server"),
                 {QStringLiteral("--insecure-loopback"), QStringLiteral("--port"), QStringLiteral("0"),
                  QStringLiteral("--no-model"), QStringLiteral("--quiet")});
    ASSERT_TRUE(server.waitForStarted(20000));
    QByteArray seen;
    ASSERT_TRUE(waitFor(server, seen, "listening on")) << seen.constData();
    // Never kill(0, ...): with no process that would signal our own process group.
    const auto signal = [&](int number) {
        const qint64 pid = server.processId();
        if (pid <= 0 || server.state() != QProcess::Running) return false;
        return ::kill(static_cast<pid_t>(pid), number) == 0;
    };
    ASSERT_TRUE(signal(SIGUSR1));
    ASSERT_TRUE(waitFor(server, seen, "SIGUSR1: free heap pages returned")) << seen.constData();
    ASSERT_TRUE(signal(SIGTERM));
    ASSERT_TRUE(server.waitForFinished(20000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_TRUE(seen.contains("draining") || server.readAll().contains("draining"));
}

} // namespace
