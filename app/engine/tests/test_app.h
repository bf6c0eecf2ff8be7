#pragma once
// What every Qt test program here needs before its first test: its one application object, and a
// temporary folder on a RAM-backed file system where there is one.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QString>

#include <string>

namespace dravel::test {

// Makes the program's Qt application, an `App` (QCoreApplication or QApplication) named `name`,
// unless one exists already.
template <class App>
void ensureQtApp(const char* name) {
    if (QCoreApplication::instance()) return;
    static std::string program = name;
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    new App(argc, argv);
}

// A test environment that makes the application before the first test:
//   [[maybe_unused]] ::testing::Environment* const qtApp = addQtAppEnvironment<QApplication>("table_tests");
template <class App>
::testing::Environment* addQtAppEnvironment(const char* name) {
    class Environment : public ::testing::Environment {
    public:
        explicit Environment(const char* program) : _program(program) {}
        void SetUp() override { ensureQtApp<App>(_program); }

    private:
        const char* _program;
    };
    return ::testing::AddGlobalTestEnvironment(new Environment(name));
}

// A QTemporaryDir template for `prefix` on /dev/shm where it is there and writable (the store
// stays a real file, but its fsyncs cost nothing), else in the system's temporary folder.
inline QString ramTempTemplate(const QString& prefix) {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return base + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX");
}

} // namespace dravel::test
