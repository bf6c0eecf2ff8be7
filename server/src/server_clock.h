#pragma once
// Time for the rooms and connections of one server thread: the clock they read and the one-shot
// timers they arm. The server runs on AsioClock (steady timers on the thread's io_context);
// tests drive the same interface from a virtual clock, so no test waits for real time.
//
// A Clock belongs to one io_context: schedule() and cancel() are called on that context's
// thread and the callbacks run there. nowMs() may be read from any thread.

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace dravel::server {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since a fixed origin; never goes backwards.
    virtual std::int64_t nowMs() const = 0;
    // Runs `fn` once, `delayMs` from now (negative counts as 0). Returns an id > 0 for cancel().
    virtual std::uint64_t schedule(std::int64_t delayMs, std::function<void()> fn) = 0;
    // Drops a pending callback; unknown or already-run ids are ignored.
    virtual void cancel(std::uint64_t id) = 0;

    // Lives as long as the clock: lets a timer that outlives it know not to call it.
    std::weak_ptr<const int> lifetime() const { return _lifetime; }

private:
    std::shared_ptr<const int> _lifetime = std::make_shared<const int>(0);
};

class AsioClock final : public Clock {
public:
    explicit AsioClock(boost::asio::io_context& context) : _context(context) {}
    ~AsioClock() override;
    std::int64_t nowMs() const override;
    std::uint64_t schedule(std::int64_t delayMs, std::function<void()> fn) override;
    void cancel(std::uint64_t id) override;

private:
    boost::asio::io_context& _context;
    std::unordered_map<std::uint64_t, std::unique_ptr<boost::asio::steady_timer>> _timers;
    std::uint64_t _nextId = 1;
};

// A one-shot timer that cancels itself when restarted or destroyed. A callback already on its
// way when the timer is stopped (a clock may have queued it) is dropped, so an owner never gets
// a late call.
class Timer {
public:
    Timer() = default;
    explicit Timer(Clock& clock) { attach(clock); }
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void attach(Clock& clock) {
        _clock = &clock;
        _clockLifetime = clock.lifetime();
    }
    void start(std::int64_t delayMs, std::function<void()> fn);
    void stop();
    bool isActive() const { return _id != 0; }

private:
    Clock* _clock = nullptr;
    std::weak_ptr<const int> _clockLifetime;
    std::uint64_t _id = 0;
    std::shared_ptr<std::uint64_t> _generation = std::make_shared<std::uint64_t>(0);
};

} // namespace dravel::server
