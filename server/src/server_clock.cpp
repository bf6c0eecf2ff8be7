/*
 * Runs one-shot callbacks on an io_context and lets their owner call them off. AsioClock keeps its
 * pending timers in a map by id. Timer arms one callback at a time through a Clock and stamps each
 * arming with a generation number, by which a superseded callback knows it is stale.
 */
#include "server_clock.h"

#include <algorithm>

namespace dravel::server {

AsioClock::~AsioClock() {
    for (auto& [id, timer] : _timers) timer->cancel();
    _timers.clear();
}

std::int64_t AsioClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint64_t AsioClock::schedule(std::int64_t delayMs, std::function<void()> fn) {
    const std::uint64_t id = _nextId++;
    auto timer = std::make_unique<boost::asio::steady_timer>(
        _context, std::chrono::milliseconds(std::max<std::int64_t>(0, delayMs)));
    timer->async_wait([this, id, fn = std::move(fn)](const boost::system::error_code& ec) {
        const auto it = _timers.find(id);
        if (ec || it == _timers.end()) return;
        // Erased before the call, so that fn runs with its own id already gone.
        _timers.erase(it);
        fn();
    });
    _timers.emplace(id, std::move(timer));
    return id;
}

void AsioClock::cancel(std::uint64_t id) {
    const auto it = _timers.find(id);
    if (it == _timers.end()) return;
    it->second->cancel();
    _timers.erase(it);
}

void Timer::start(std::int64_t delayMs, std::function<void()> fn) {
    stop();
    const std::uint64_t generation = ++*_generation;
    std::weak_ptr<std::uint64_t> alive = _generation;
    _id = _clock->schedule(delayMs, [this, alive, generation, fn = std::move(fn)] {
        const auto current = alive.lock();
        // Tested before any member is touched, because the Timer itself may be gone by now.
        if (!current || *current != generation) return;
        _id = 0;
        fn();
    });
}

void Timer::stop() {
    if (_id != 0 && _clock && !_clockLifetime.expired()) _clock->cancel(_id);
    _id = 0;
    ++*_generation;
}

} // namespace dravel::server
