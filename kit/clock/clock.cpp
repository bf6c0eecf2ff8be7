/*
 * Runs callbacks after a delay, either on the Qt event loop or on a time that moves only when told
 * to. A registry of existing clocks lets a timer handle check that its clock is still there before
 * cancelling on it. In both clocks a callback leaves the bookkeeping before it runs, so cancelling
 * its own id from inside does nothing.
 */
#include "clock.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace morvane {

namespace {
Clock* g_installed = nullptr;

std::set<const Clock*>& liveClocks() {
    // Never destroyed, so a clock that goes away during exit can still remove itself.
    static std::set<const Clock*>* live = new std::set<const Clock*>;
    return *live;
}

Clock& realDefault() {
    // Deliberately never destroyed: timers may still be parented to it at exit.
    static RealClock* real = new RealClock;
    return *real;
}
} // namespace

Clock::Clock() { liveClocks().insert(this); }

Clock::~Clock() {
    liveClocks().erase(this);
    if (g_installed == this) g_installed = nullptr;
}

bool Clock::isLive(const Clock* clock) { return clock && liveClocks().count(clock) > 0; }

int Clock::after(qint64 delayMs, const QObject* context, std::function<void()> fn) {
    // The entry stays scheduled after context dies and then does nothing; with a null context fn
    // never runs.
    return schedule(delayMs, [context = QPointer<const QObject>(context), fn = std::move(fn)] {
        if (context) fn();
    });
}

Clock& Clock::instance() { return g_installed ? *g_installed : realDefault(); }

void Clock::setInstance(Clock* clock) { g_installed = clock; }

// ---- RealClock -------------------------------------------------------------------------------

RealClock::RealClock() { _elapsed.start(); }

RealClock::~RealClock() {
    for (auto& [id, timer] : _timers) timer->stop();
}

qint64 RealClock::nowMs() const { return _elapsed.elapsed(); }

int RealClock::schedule(qint64 delayMs, std::function<void()> fn) {
    const int id = _nextId++;
    auto* timer = new QTimer(&_owner);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &_owner, [this, id, timer, fn = std::move(fn)]() {
        _timers.erase(id);
        // Deferred because the timer is still emitting, and its connection holds this lambda and
        // fn.
        timer->deleteLater();
        fn();
    });
    _timers.emplace(id, timer);
    timer->start(static_cast<int>(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return id;
}

void RealClock::cancel(int id) {
    auto it = _timers.find(id);
    if (it == _timers.end()) return;
    it->second->stop();
    it->second->deleteLater();
    _timers.erase(it);
}

// ---- VirtualClock ----------------------------------------------------------------------------

int VirtualClock::schedule(qint64 delayMs, std::function<void()> fn) {
    const int id = _nextId++;
    const qint64 at = _now + qMax<qint64>(0, delayMs);
    _pending.emplace(Due{at, id}, std::move(fn));
    // Lets cancel(id) rebuild the key of _pending, so both maps must change together.
    _dueOf.emplace(id, at);
    return id;
}

void VirtualClock::cancel(int id) {
    auto it = _dueOf.find(id);
    if (it == _dueOf.end()) return;
    _pending.erase(Due{it->second, id});
    _dueOf.erase(it);
}

void VirtualClock::advance(qint64 ms) {
    const qint64 target = _now + qMax<qint64>(0, ms);
    // The first entry is looked up afresh each time: from 0, advance(50) runs a callback that
    // keeps rescheduling itself by 16 at 16, 32 and 48, then ends at 50.
    while (!_pending.empty() && _pending.begin()->first.at <= target) {
        auto node = _pending.extract(_pending.begin());
        _dueOf.erase(node.key().id);
        _now = node.key().at;
        node.mapped()();
    }
    _now = target;
}

bool VirtualClock::advanceToNext() {
    if (_pending.empty()) return false;
    advance(_pending.begin()->first.at - _now);
    return true;
}

// ---- ScopedVirtualClock / ClockTimer ---------------------------------------------------------

ScopedVirtualClock::ScopedVirtualClock(qint64 startMs)
    : _clock(startMs), _previous(g_installed) {
    Clock::setInstance(&_clock);
}

// Runs before _clock is destroyed, so ~Clock no longer finds itself installed and leaves the
// restored clock in place.
ScopedVirtualClock::~ScopedVirtualClock() { Clock::setInstance(_previous); }

void ClockTimer::start(qint64 delayMs, std::function<void()> fn) {
    stop();
    _clock = &Clock::instance();
    _id = _clock->schedule(delayMs, [this, fn = std::move(fn)]() {
        // Cleared first so fn can start this timer again; clearing afterwards would wipe the new
        // id.
        _id = 0;
        _clock = nullptr;
        fn();
    });
}

void ClockTimer::stop() {
    // Cancels on the clock that took the callback, even if another is installed now.
    if (_id != 0 && Clock::isLive(_clock)) _clock->cancel(_id);
    _id = 0;
    _clock = nullptr;
}

} // namespace morvane
