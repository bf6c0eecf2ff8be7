/*
 * Decides per peer address whether a connection or a join by code is allowed, from a count of open
 * connections and two token buckets. admit() counts a connection and release() must follow once
 * for it; mayTryJoin() only looks at the join bucket, and joinFailed() takes from it. Entries
 * appear on first use and go once idle() finds no connection and full buckets, either in release()
 * or in the periodic sweep().
 */
#include "address_limits.h"

#include "server_options.h"

#include <algorithm>
#include <iterator>

namespace dravel::server {

// Tokens grow with the time since the last call and stop at the burst. With a rate of 5 and a
// burst of 10, 4 tokens become 6 after 400 ms. A negative count marks an unused bucket, which
// starts full.
double AddressLimits::Bucket::refill(double rate, double burst, std::int64_t nowMs) {
    if (tokens < 0) tokens = burst;
    else tokens = std::min(burst, tokens + static_cast<double>(nowMs - atMs) * rate / 1000.0);
    atMs = nowMs;
    return tokens;
}

bool AddressLimits::exempt(const std::string& address) const {
    if (_options.limitLoopback) return false;
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

std::optional<Rejection> AddressLimits::admit(const std::string& address, std::int64_t nowMs,
                                              std::int64_t total) {
    // The server-wide limit comes before the exemption, so it holds for loopback peers as well.
    if (total >= _options.maxConnections) return Rejection::serverFull;
    if (exempt(address)) return std::nullopt;
    std::lock_guard lock(_mutex);
    Entry& e = _entries[address];
    if (_options.maxConnectionsPerAddress > 0 && e.connections >= _options.maxConnectionsPerAddress)
        return Rejection::addressFull;
    if (const int rate = _options.connectionsPerSecondPerAddress; rate > 0) {
        // The burst is two seconds' worth: a rate of 5 lets 10 connections in at once, then one
        // every 200 ms. A refusal takes no token and is not counted as open.
        if (e.newConnections.refill(rate, 2.0 * rate, nowMs) < 1.0) return Rejection::addressRate;
        e.newConnections.tokens -= 1.0;
    }
    ++e.connections;
    return std::nullopt;
}

void AddressLimits::release(const std::string& address, std::int64_t nowMs) {
    // admit() never counted an exempt address, so there is nothing to take back.
    if (exempt(address)) return;
    std::lock_guard lock(_mutex);
    const auto it = _entries.find(address);
    if (it == _entries.end()) return;
    --it->second.connections;
    if (idle(it->second, nowMs)) _entries.erase(it);
}

bool AddressLimits::mayTryJoin(const std::string& address, std::int64_t nowMs) {
    const int perMinute = _options.failedJoinsPerMinute;
    if (perMinute <= 0 || exempt(address)) return true;
    std::lock_guard lock(_mutex);
    // This brings the bucket up to date but takes nothing, so a join that succeeds costs no token.
    return _entries[address].failedJoins.refill(perMinute / 60.0, perMinute, nowMs) >= 1.0;
}

void AddressLimits::joinFailed(const std::string& address, std::int64_t nowMs) {
    const int perMinute = _options.failedJoinsPerMinute;
    if (perMinute <= 0 || exempt(address)) return;
    std::lock_guard lock(_mutex);
    Bucket& b = _entries[address].failedJoins;
    // The refill has to come first: it turns the unused mark of -1 into a full bucket, which the
    // clamp below would otherwise turn into an empty one.
    b.refill(perMinute / 60.0, perMinute, nowMs);
    b.tokens = std::max(0.0, b.tokens - 1.0);
}

// Forgetting an entry must not give its address anything back, so both buckets have to be full,
// unused or switched off by their option. A new entry would then start in the same state. The
// caller holds the lock.
bool AddressLimits::idle(Entry& e, std::int64_t nowMs) {
    if (e.connections > 0) return false;
    const int rate = _options.connectionsPerSecondPerAddress;
    const int perMinute = _options.failedJoinsPerMinute;
    const bool connectionsFull = rate <= 0 || e.newConnections.tokens < 0 ||
                                 e.newConnections.refill(rate, 2.0 * rate, nowMs) >= 2.0 * rate;
    const bool joinsFull = perMinute <= 0 || e.failedJoins.tokens < 0 ||
                           e.failedJoins.refill(perMinute / 60.0, perMinute, nowMs) >= perMinute;
    return connectionsFull && joinsFull;
}

void AddressLimits::sweep(std::int64_t nowMs) {
    std::lock_guard lock(_mutex);
    for (auto it = _entries.begin(); it != _entries.end();)
        it = idle(it->second, nowMs) ? _entries.erase(it) : std::next(it);
}

std::size_t AddressLimits::trackedAddresses() const {
    std::lock_guard lock(_mutex);
    return _entries.size();
}

} // namespace dravel::server
