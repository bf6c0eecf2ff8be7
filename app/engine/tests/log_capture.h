#pragma once
// Collects every Qt message (qDebug and the rest) and every line of the core's debug log while
// alive; the engine and table tests check the lines the program writes through it.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace dravel::test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& prefix) const; // some line starts with it
    int count(const QString& prefix) const;     // lines that start with it
    void clear();
};

} // namespace dravel::test
