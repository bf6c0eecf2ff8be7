#pragma once
// What one peer address may do at once: open connections, new connections per second, and
// joins by code that find no seat. Shared by every server thread behind one lock; the times
// come from the caller (the server's clock), so the limits run on virtual time in tests.

#include "server_metrics.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace dravel::server {

struct ServerOptions;

class AddressLimits {
public:
    explicit AddressLimits(const ServerOptions& options) : _options(options) {}

    // Admits a new connection from `address` (counted until release()), or names the limit
    // that refuses it.
    std::optional<Rejection> admit(const std::string& address, std::int64_t nowMs, std::int64_t total);
    void release(const std::string& address, std::int64_t nowMs);

    // Whether `address` may try another join or rejoin by code, and the note of one that failed.
    bool mayTryJoin(const std::string& address, std::int64_t nowMs);
    void joinFailed(const std::string& address, std::int64_t nowMs);

    // Whether the per-address limits pass over `address` (a loopback peer, unless told otherwise).
    bool exempt(const std::string& address) const;

    // Forgets addresses with no connection whose allowances have refilled.
    void sweep(std::int64_t nowMs);
    std::size_t trackedAddresses() const;

private:
    // A token bucket: `rate` per second, holding at most `burst`.
    struct Bucket {
        double tokens = -1; // -1: not used yet (full)
        std::int64_t atMs = 0;
        double refill(double rate, double burst, std::int64_t nowMs);
    };
    struct Entry {
        int connections = 0;
        Bucket newConnections;
        Bucket failedJoins;
    };
    bool idle(Entry& e, std::int64_t nowMs);

    const ServerOptions& _options;
    mutable std::mutex _mutex;
    std::unordered_map<std::string, Entry> _entries;
};

} // namespace dravel::server
