/*
 * Sets the process up on the first initQt call and does nothing on later ones; the temporary
 * folder is created when first asked for and shared from then on.
 */
#include "qt_fuzz_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

namespace dravel::fuzz {

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

QTemporaryDir& folder() {
    static QTemporaryDir dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        const QString base =
            QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
        return QTemporaryDir(base + QStringLiteral("/dravel-fuzz-XXXXXX"));
    }();
    return dir;
}

} // namespace

void initQt() {
    static bool done = false;
    if (done) return;
    done = true;
    // QCoreApplication keeps a reference to argc and uses argv later, so both have to outlive this
    // call.
    static int argc = 1;
    static char name[] = "dravel-fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    if (qEnvironmentVariableIsEmpty("DRAVEL_FUZZ_LOG")) qInstallMessageHandler(quiet);
    // Affects only QSettings objects created afterwards, so initQt must run before them.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder().path());
}

QString storeFolder() { return folder().path(); }

} // namespace dravel::fuzz
