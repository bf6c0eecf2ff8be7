#pragma once
// The one source of time for everything that waits: pauses, flights, debounces, fades.
//
// Code asks `Clock::instance()` for the current time and schedules one-shot callbacks on it.
// The program runs on `RealClock` (single-shot QTimers on the caller's event loop); tests install
// a `VirtualClock` and move time forward by hand, so nothing in a test ever sleeps.
//
// All calls are made from the thread that owns the event loop (the interface thread).

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QtGlobal>

#include <functional>
#include <map>

class QTimer;

namespace morvane {

class Clock {
public:
    Clock();
    virtual ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // Milliseconds since an arbitrary, fixed origin; never goes backwards.
    virtual qint64 nowMs() const = 0;
    // Runs `fn` once, `delayMs` from now (negative counts as 0). Returns an id > 0 for cancel().
    virtual int schedule(qint64 delayMs, std::function<void()> fn) = 0;
    // Drops a pending callback; unknown or already-run ids are ignored.
    virtual void cancel(int id) = 0;
    // Runs `fn` once, `delayMs` from now, unless `context` has been destroyed by then: a pause
    // tied to its owner's life, as a single-shot QTimer with a context object.
    int after(qint64 delayMs, const QObject* context, std::function<void()> fn);

    // The shared clock. Until setInstance() is called this is a process-wide RealClock.
    static Clock& instance();
    // Installs `clock` as the shared one (not owned); nullptr goes back to the real clock.
    static void setInstance(Clock* clock);
    // True while `clock` exists (lets handles outlive the clock they were scheduled on).
    static bool isLive(const Clock* clock);
};

class RealClock final : public Clock {
public:
    RealClock();
    ~RealClock() override;
    qint64 nowMs() const override;
    int schedule(qint64 delayMs, std::function<void()> fn) override;
    void cancel(int id) override;

private:
    QElapsedTimer _elapsed;
    QObject _owner;                   // parent of the live timers
    std::map<int, QTimer*> _timers;
    int _nextId = 1;
};

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(qint64 startMs = 0) : _now(startMs) {}
    qint64 nowMs() const override { return _now; }
    int schedule(qint64 delayMs, std::function<void()> fn) override;
    void cancel(int id) override;

    // Moves time forward by `ms`, running every callback that falls due on the way in time
    // order (equal times in the order they were scheduled), including callbacks scheduled by
    // callbacks. The clock reads each callback's due time while it runs.
    void advance(qint64 ms);
    // Runs everything that is due now without moving time.
    void runDue() { advance(0); }
    // Moves to the next pending callback and runs it (and anything due at the same time).
    // Returns false when nothing is pending.
    bool advanceToNext();
    int pendingCount() const { return static_cast<int>(_pending.size()); }

private:
    struct Due {
        qint64 at;
        int id;
        bool operator<(const Due& o) const { return at != o.at ? at < o.at : id < o.id; }
    };
    std::map<Due, std::function<void()>> _pending;
    std::map<int, qint64> _dueOf;
    qint64 _now;
    int _nextId = 1;
};

// Installs a VirtualClock for the lifetime of a scope (tests), restoring the previous clock.
class ScopedVirtualClock {
public:
    explicit ScopedVirtualClock(qint64 startMs = 0);
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
    VirtualClock& clock() { return _clock; }
    VirtualClock* operator->() { return &_clock; }

private:
    VirtualClock _clock;
    Clock* _previous;
};

// A one-shot timer on the shared clock that cancels itself when restarted or destroyed, so an
// owner that goes away never gets a late callback.
class ClockTimer {
public:
    ClockTimer() = default;
    ~ClockTimer() { stop(); }
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    void start(qint64 delayMs, std::function<void()> fn);
    void stop();
    bool isActive() const { return _id != 0; }

private:
    Clock* _clock = nullptr;
    int _id = 0;
};

} // namespace morvane
