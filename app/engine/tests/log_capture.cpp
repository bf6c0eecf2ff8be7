/*
 * Gathers Qt's messages and the core's debug lines in one file-wide list, which the constructor
 * creates and the destructor deletes, so only one capture may be alive at a time. The mutex guards
 * the list against writers on other threads. Captured Qt messages are not passed on to the
 * previous handler.
 */
#include "log_capture.h"

#include "dravel/debug_log.h"

#include <QtCore/QMutex>
#include <QtCore/QtGlobal>

namespace dravel::test {

namespace {

QMutex logMutex;
QStringList* captured = nullptr;
QtMessageHandler previousHandler = nullptr;

void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&logMutex);
    // A message already on its way here can arrive after the list is deleted.
    if (captured) captured->append(message);
}

} // namespace

LogCapture::LogCapture() {
    QMutexLocker lock(&logMutex);
    captured = new QStringList;
    previousHandler = qInstallMessageHandler(capture);
    setDebugLogSink([](std::string_view line) {
        QMutexLocker l(&logMutex);
        if (captured)
            captured->append(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    });
}

LogCapture::~LogCapture() {
    setDebugLogSink({});
    QMutexLocker lock(&logMutex);
    qInstallMessageHandler(previousHandler);
    delete captured;
    captured = nullptr;
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&logMutex);
    return *captured;
}

bool LogCapture::contains(const QString& prefix) const { return count(prefix) > 0; }

int LogCapture::count(const QString& prefix) const {
    int n = 0;
    // lines() returns a copy, so the mutex is not held during the loop.
    for (const QString& line : lines())
        if (line.startsWith(prefix)) ++n;
    return n;
}

void LogCapture::clear() {
    QMutexLocker lock(&logMutex);
    captured->clear();
}

} // namespace dravel::test
