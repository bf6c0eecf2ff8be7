// A program that crashes on purpose, for the crash-report tests. It runs its body inside the
// crash reporter exactly as the application does, leaves two breadcrumbs and then fails:
//   crash_child <endpoint> <folder> <segv|exception|thread|qfatal|clean> <consent 0|1>
#include "crash/crash_reporter.h"

#include <QtCore/QCoreApplication>

#include <csignal>
#include <stdexcept>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) return 2;
    const QString mode = QString::fromLocal8Bit(argv[3]);
    morvane::CrashReporter::Settings settings;
    settings.endpoint = QString::fromLocal8Bit(argv[1]);
    settings.databasePath = QString::fromLocal8Bit(argv[2]);
    const bool consent = QByteArray(argv[4]) == "1";
    return morvane::CrashReporter::run(
        [&]() -> int {
            morvane::CrashReporter::addBreadcrumb(QStringLiteral("navigation"),
                                                  QStringLiteral("/game"));
            morvane::CrashReporter::addBreadcrumb(QStringLiteral("http"),
                                                  QStringLiteral("GET /secret?token=1"));
            if (mode == QLatin1String("segv")) {
                std::raise(SIGSEGV);
            } else if (mode == QLatin1String("exception")) {
                throw std::runtime_error("the deck ran out of cards");
            } else if (mode == QLatin1String("thread")) {
                std::thread worker([] { throw std::logic_error("worker failed"); });
                worker.join();
            } else if (mode == QLatin1String("qfatal")) {
                qFatal("table state is inconsistent");
            }
            return 0;
        },
        consent, QStringLiteral("dravel@9.9.9+42"), settings);
}
