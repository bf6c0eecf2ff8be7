#pragma once
// An event dispatcher for Linux built on epoll. Qt's own dispatcher polls every socket notifier on
// every pass of the event loop, which costs most of the server's time once thousands of clients are
// connected; epoll hands back only the sockets that have something to report.
//
// Socket notifiers on one descriptor share one epoll entry whose event mask follows the notifiers
// that are enabled. Timers are kept in one set ordered by due time (millisecond precision for every
// timer type; very coarse timers are rounded to whole seconds). An eventfd wakes a blocked loop when
// another thread posts an event.

#include <QtCore/QAbstractEventDispatcher>

namespace dravel::loadgen {

// The dispatcher to install for a new thread or for the application: the epoll one on Linux unless
// DRAVEL_QT_DISPATCHER=qt asks for Qt's default (then, and on other systems, nullptr: keep Qt's).
QAbstractEventDispatcher* createPreferredEventDispatcher();

// For a program with thousands of sockets, before its QCoreApplication exists: the preferred
// dispatcher for the main thread, and Qt's own UNIX dispatcher rather than GLib's wherever Qt
// picks one (GLib's searches a list on every socket-notifier change).
void installPreferredEventDispatcher();

} // namespace dravel::loadgen

#ifdef __linux__

#include <QtCore/QAtomicInt>

#include <cstdint>
#include <map>
#include <unordered_map>

struct epoll_event;

namespace dravel::loadgen {

// No Q_OBJECT: it adds no signals or slots, and the project builds without moc.
class EpollEventDispatcher final : public QAbstractEventDispatcher {
public:
    explicit EpollEventDispatcher(QObject* parent = nullptr);
    ~EpollEventDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

private:
    // Notifiers on one descriptor, by QSocketNotifier::Type (Read, Write, Exception). Each
    // registration gets a fresh serial, so an event collected before a notifier was removed (or
    // replaced by another on a reused descriptor) is recognised as stale.
    struct SocketEntry {
        QSocketNotifier* notifiers[3] = {nullptr, nullptr, nullptr};
        std::uint64_t serials[3] = {0, 0, 0};
        std::uint32_t mask = 0; // what the epoll entry currently asks for
    };
    struct Timer {
        QObject* object = nullptr;
        qint64 interval = 0; // milliseconds
        Qt::TimerType type = Qt::CoarseTimer;
        qint64 dueNs = 0;
        std::uint64_t serial = 0;
        bool inHandler = false;
    };
    using TimerKey = std::pair<qint64, std::uint64_t>; // due time, serial

    void updateEpoll(int fd, SocketEntry& entry, bool force);
    int activateSocketNotifiers(const ::epoll_event* events, int count);
    int activateTimers();
    int waitTimeoutMs(qint64 nowNs) const;
    void drainWakeUp();
    void eraseTimer(std::unordered_map<int, Timer>::iterator it);

    int _epoll = -1;     // the sockets and the wake-up eventfd
    int _wakeEpoll = -1; // only the eventfd: used while socket notifiers are excluded
    int _wakeFd = -1;
    QAtomicInt _wakeUps{0};
    QAtomicInt _interrupted{0};

    std::unordered_map<int, SocketEntry> _sockets;
    std::uint64_t _nextSerial = 1;

    std::unordered_map<int, Timer> _timers;
    std::map<TimerKey, int> _timerQueue;
    std::unordered_multimap<QObject*, int> _timersByObject;
};

} // namespace dravel::loadgen

#endif
