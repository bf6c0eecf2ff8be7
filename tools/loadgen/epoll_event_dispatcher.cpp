#include "epoll_event_dispatcher.h"

#include <QtCore/QCoreApplication>

namespace dravel::loadgen {

QAbstractEventDispatcher* createPreferredEventDispatcher() {
#ifdef __linux__
    if (qgetenv("DRAVEL_QT_DISPATCHER") == "qt") return nullptr;
    return new EpollEventDispatcher;
#else
    return nullptr;
#endif
}

void installPreferredEventDispatcher() {
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    if (auto* dispatcher = createPreferredEventDispatcher())
        QCoreApplication::setEventDispatcher(dispatcher);
}

} // namespace dravel::loadgen

#ifdef __linux__

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>
#include <QtCore/QVarLengthArray>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace dravel::loadgen {

namespace {

constexpr qint64 nsPerMs = 1000000;
constexpr int maxEventsPerPass = 256;

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What each notifier type asks epoll for, and which reported events activate it (hang-ups and
// errors wake every kind, so the owner gets to see the failure, as with poll()).
constexpr std::uint32_t wantedEvents[3] = {EPOLLIN, EPOLLOUT, EPOLLPRI};
constexpr std::uint32_t activatingEvents[3] = {EPOLLIN | EPOLLHUP | EPOLLERR,
                                               EPOLLOUT | EPOLLHUP | EPOLLERR,
                                               EPOLLPRI | EPOLLHUP | EPOLLERR};

bool validType(QSocketNotifier::Type type) {
    return type == QSocketNotifier::Read || type == QSocketNotifier::Write ||
           type == QSocketNotifier::Exception;
}

void addToEpoll(int epoll, int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev) != 0)
        qFatal("EpollEventDispatcher: cannot watch the wake-up descriptor: %s", std::strerror(errno));
}

} // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject* parent) : QAbstractEventDispatcher(parent) {
    _epoll = epoll_create1(EPOLL_CLOEXEC);
    _wakeEpoll = epoll_create1(EPOLL_CLOEXEC);
    _wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_epoll < 0 || _wakeEpoll < 0 || _wakeFd < 0)
        qFatal("EpollEventDispatcher: cannot create epoll or eventfd descriptors: %s", std::strerror(errno));
    addToEpoll(_epoll, _wakeFd);
    addToEpoll(_wakeEpoll, _wakeFd);
}

EpollEventDispatcher::~EpollEventDispatcher() {
    ::close(_epoll);
    ::close(_wakeEpoll);
    ::close(_wakeFd);
}

// ---- The loop ----------------------------------------------------------------------------------

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    _interrupted.storeRelaxed(0);
    int activity = 0;
    if (_wakeUps.loadAcquire()) {
        drainWakeUp();
        ++activity;
    }
    QCoreApplication::sendPostedEvents();
    if (_interrupted.loadRelaxed()) return activity > 0;

    const bool includeSockets = !(flags & QEventLoop::ExcludeSocketNotifiers);
    const bool includeTimers = !(flags & QEventLoop::X11ExcludeTimers);
    // Events posted from now on (also from this thread) write the eventfd, so waiting is safe.
    int timeoutMs = 0;
    if (flags & QEventLoop::WaitForMoreEvents) timeoutMs = includeTimers ? waitTimeoutMs(nowNs()) : -1;
    const bool mayBlock = timeoutMs != 0;
    if (mayBlock) Q_EMIT aboutToBlock();

    epoll_event events[maxEventsPerPass];
    int count = epoll_wait(includeSockets ? _epoll : _wakeEpoll, events, maxEventsPerPass, timeoutMs);
    if (count < 0) {
        if (errno != EINTR) qWarning("EpollEventDispatcher: epoll_wait: %s", std::strerror(errno));
        count = 0;
    }
    if (mayBlock) Q_EMIT awake();

    for (int i = 0; i < count; ++i) {
        if (events[i].data.fd != _wakeFd) continue;
        // Woken by a post (or an interrupt): deliver the posted events in this same pass.
        drainWakeUp();
        ++activity;
        QCoreApplication::sendPostedEvents();
        break;
    }
    if (includeSockets) activity += activateSocketNotifiers(events, count);
    if (includeTimers) activity += activateTimers();
    return activity > 0;
}

void EpollEventDispatcher::drainWakeUp() {
    _wakeUps.storeRelease(0);
    std::uint64_t value = 0;
    // Non-blocking: an empty counter (a waker between its flag and its write) is fine, the write
    // that follows wakes the next pass.
    [[maybe_unused]] const auto got = ::read(_wakeFd, &value, sizeof value);
}

void EpollEventDispatcher::wakeUp() {
    if (_wakeUps.testAndSetAcquire(0, 1)) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto put = ::write(_wakeFd, &one, sizeof one);
    }
}

void EpollEventDispatcher::interrupt() {
    _interrupted.storeRelaxed(1);
    wakeUp();
}

// ---- Socket notifiers --------------------------------------------------------------------------

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
    const auto fd = static_cast<int>(notifier->socket());
    const auto type = notifier->type();
    if (fd < 0 || !validType(type)) {
        qWarning("EpollEventDispatcher: invalid socket notifier (descriptor %d)", fd);
        return;
    }
    if (notifier->thread() != thread() || thread() != QThread::currentThread()) {
        qWarning("EpollEventDispatcher: socket notifiers cannot be enabled from another thread");
        return;
    }
    SocketEntry& entry = _sockets[fd];
    QSocketNotifier*& slot = entry.notifiers[type];
    // A different notifier in the slot means the descriptor was closed and reused without the
    // old notifier being disabled: the kernel dropped the old entry, so register afresh.
    const bool replaced = slot && slot != notifier;
    if (replaced) qWarning("EpollEventDispatcher: several socket notifiers of one type on descriptor %d", fd);
    slot = notifier;
    entry.serials[type] = _nextSerial++;
    updateEpoll(fd, entry, replaced);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
    const auto fd = static_cast<int>(notifier->socket());
    const auto type = notifier->type();
    if (fd < 0 || !validType(type)) return;
    if (notifier->thread() != thread() || thread() != QThread::currentThread()) {
        qWarning("EpollEventDispatcher: socket notifiers cannot be disabled from another thread");
        return;
    }
    const auto it = _sockets.find(fd);
    if (it == _sockets.end() || it->second.notifiers[type] != notifier) return;
    SocketEntry& entry = it->second;
    entry.notifiers[type] = nullptr;
    entry.serials[type] = 0;
    updateEpoll(fd, entry, false);
    if (!entry.notifiers[0] && !entry.notifiers[1] && !entry.notifiers[2]) _sockets.erase(it);
}

void EpollEventDispatcher::updateEpoll(int fd, SocketEntry& entry, bool force) {
    std::uint32_t wanted = 0;
    for (int t = 0; t < 3; ++t)
        if (entry.notifiers[t]) wanted |= wantedEvents[t];
    if (wanted == entry.mask && !force) return;
    if (wanted == 0) {
        // The descriptor may already be closed (then the kernel has dropped it): nothing to report.
        epoll_ctl(_epoll, EPOLL_CTL_DEL, fd, nullptr);
        entry.mask = 0;
        return;
    }
    epoll_event ev{};
    ev.events = wanted;
    ev.data.fd = fd;
    int op = entry.mask == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    int rc = epoll_ctl(_epoll, op, fd, &ev);
    if (rc != 0 && op == EPOLL_CTL_ADD && errno == EEXIST) rc = epoll_ctl(_epoll, op = EPOLL_CTL_MOD, fd, &ev);
    else if (rc != 0 && op == EPOLL_CTL_MOD && errno == ENOENT) rc = epoll_ctl(_epoll, op = EPOLL_CTL_ADD, fd, &ev);
    if (rc != 0) {
        qWarning("EpollEventDispatcher: cannot watch descriptor %d: %s", fd, std::strerror(errno));
        entry.mask = 0;
        return;
    }
    entry.mask = wanted;
}

int EpollEventDispatcher::activateSocketNotifiers(const epoll_event* events, int count) {
    struct Pending {
        int fd;
        int type;
        std::uint64_t serial;
    };
    QVarLengthArray<Pending, 64> pending;
    for (int i = 0; i < count; ++i) {
        const int fd = events[i].data.fd;
        if (fd == _wakeFd) continue;
        const auto it = _sockets.find(fd);
        if (it == _sockets.end()) {
            // Left over from a descriptor no notifier wants any more.
            epoll_ctl(_epoll, EPOLL_CTL_DEL, fd, nullptr);
            continue;
        }
        for (int t = 0; t < 3; ++t)
            if (it->second.notifiers[t] && (events[i].events & activatingEvents[t]))
                pending.append({fd, t, it->second.serials[t]});
    }
    // Every handler may enable, disable or delete notifiers (its own or others'), so each one is
    // looked up again and only activated if it is still the registration that was reported.
    int activated = 0;
    for (const Pending& p : pending) {
        const auto it = _sockets.find(p.fd);
        if (it == _sockets.end() || it->second.serials[p.type] != p.serial) continue;
        QSocketNotifier* notifier = it->second.notifiers[p.type];
        if (!notifier) continue;
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(notifier, &event);
        ++activated;
    }
    return activated;
}

// ---- Timers ------------------------------------------------------------------------------------

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                                         QObject* object) {
    if (timerId < 1 || interval < 0 || !object) {
        qWarning("EpollEventDispatcher: invalid timer (id %d, interval %lld)", timerId,
                 static_cast<long long>(interval));
        return;
    }
    if (object->thread() != thread() || thread() != QThread::currentThread()) {
        qWarning("EpollEventDispatcher: timers cannot be started from another thread");
        return;
    }
    if (_timers.count(timerId)) unregisterTimer(timerId);
    if (timerType == Qt::VeryCoarseTimer) interval = (interval + 500) / 1000 * 1000;
    Timer t;
    t.object = object;
    t.interval = interval;
    t.type = timerType;
    t.dueNs = nowNs() + interval * nsPerMs;
    t.serial = _nextSerial++;
    _timerQueue.emplace(TimerKey{t.dueNs, t.serial}, timerId);
    _timersByObject.emplace(object, timerId);
    _timers.emplace(timerId, t);
}

void EpollEventDispatcher::eraseTimer(std::unordered_map<int, Timer>::iterator it) {
    _timerQueue.erase(TimerKey{it->second.dueNs, it->second.serial});
    auto [first, last] = _timersByObject.equal_range(it->second.object);
    for (; first != last; ++first)
        if (first->second == it->first) {
            _timersByObject.erase(first);
            break;
        }
    _timers.erase(it);
}

bool EpollEventDispatcher::unregisterTimer(int timerId) {
    const auto it = _timers.find(timerId);
    if (it == _timers.end()) return false;
    eraseTimer(it);
    return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object) {
    auto [first, last] = _timersByObject.equal_range(object);
    QVarLengthArray<int, 16> ids;
    for (; first != last; ++first) ids.append(first->second);
    for (int id : ids) unregisterTimer(id);
    return !ids.isEmpty();
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> out;
    auto [first, last] = _timersByObject.equal_range(object);
    for (; first != last; ++first) {
        const Timer& t = _timers.at(first->second);
        out.append(TimerInfo(first->second, static_cast<int>(t.interval), t.type));
    }
    return out;
}

int EpollEventDispatcher::remainingTime(int timerId) {
    const auto it = _timers.find(timerId);
    if (it == _timers.end()) return -1;
    const qint64 left = it->second.dueNs - nowNs();
    if (left <= 0) return 0;
    return static_cast<int>(std::min<qint64>((left + nsPerMs - 1) / nsPerMs, INT_MAX));
}

int EpollEventDispatcher::waitTimeoutMs(qint64 now) const {
    // A timer whose handler is running (a nested loop inside it) does not fire again until it
    // returns, so it must not cut the wait short either.
    for (const auto& [key, id] : _timerQueue) {
        if (_timers.at(id).inHandler) continue;
        const qint64 left = key.first - now;
        if (left <= 0) return 0;
        return static_cast<int>(std::min<qint64>((left + nsPerMs - 1) / nsPerMs, INT_MAX));
    }
    return -1;
}

int EpollEventDispatcher::activateTimers() {
    if (_timerQueue.empty()) return 0;
    const qint64 now = nowNs();
    // Only the timers due when the pass began fire, each at most once: a zero-interval timer (or
    // one started by a handler) waits for the next pass, so sockets are never starved.
    QVarLengthArray<std::pair<int, std::uint64_t>, 32> due;
    for (const auto& [key, id] : _timerQueue) {
        if (key.first > now) break;
        due.append({id, key.second});
    }
    int fired = 0;
    for (const auto& [id, serial] : due) {
        auto it = _timers.find(id);
        // Killed (and perhaps its id reused) by an earlier handler of this pass.
        if (it == _timers.end() || it->second.serial != serial) continue;
        Timer& t = it->second;
        if (t.inHandler) continue;
        _timerQueue.erase(TimerKey{t.dueNs, t.serial});
        const qint64 step = t.interval * nsPerMs;
        t.dueNs += step;
        if (t.dueNs < now) t.dueNs = now + step; // missed intervals are skipped, not caught up
        _timerQueue.emplace(TimerKey{t.dueNs, t.serial}, id);
        t.inHandler = true;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(t.object, &event);
        ++fired;
        it = _timers.find(id);
        if (it != _timers.end() && it->second.serial == serial) it->second.inHandler = false;
    }
    return fired;
}

} // namespace dravel::loadgen

#endif
