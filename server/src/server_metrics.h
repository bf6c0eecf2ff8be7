#pragma once
// The server's figures for /metrics (Prometheus text format): counters and gauges updated from
// every thread without locks, and a latency histogram for playCard -> cardPlayed.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace dravel::server {

// Why a connection, a frame or a request was turned away.
enum class Rejection {
    serverFull,          // --max-connections
    addressFull,         // --max-connections-per-address
    addressRate,         // --connections-per-second-per-address
    handshakeFailed,     // TLS or WebSocket handshake failed or timed out
    badFrame,            // malformed frame
    rateLimited,         // --messages-per-second
    failedJoins,         // --failed-joins-per-minute
    roomsPerAddress,     // --max-rooms-per-address
    serverBusy,          // --max-rooms
    slowReader,          // --max-unread-bytes
    oversizeMessage,     // --max-message-bytes
    count
};
const char* rejectionName(Rejection r);

class LatencyHistogram {
public:
    void record(std::chrono::steady_clock::duration d);
    // The q-quantile (0..1) in milliseconds, interpolated within its bucket; 0 when empty.
    double quantileMs(double q) const;
    std::uint64_t count() const { return _count.load(std::memory_order_relaxed); }
    void render(std::string& out, const char* name) const;

private:
    // Upper bounds in milliseconds; the last bucket is unbounded.
    static constexpr std::array<double, 14> kBoundsMs = {0.1, 0.25, 0.5, 1,   2,   5,    10,
                                                         20,  50,   100, 250, 500, 1000, 5000};
    std::array<std::atomic<std::uint64_t>, kBoundsMs.size() + 1> _buckets{};
    std::atomic<std::uint64_t> _count{0};
    std::atomic<std::uint64_t> _sumMicros{0};
};

struct ServerMetrics {
    std::atomic<std::int64_t> connections{0};
    std::atomic<std::uint64_t> connectionsAccepted{0};
    std::atomic<std::uint64_t> messagesIn{0};
    std::atomic<std::uint64_t> messagesOut{0};
    std::atomic<std::uint64_t> storeFailures{0}; // room store writes and removals that failed
    std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Rejection::count)> rejections{};
    LatencyHistogram cardLatency;

    void reject(Rejection r) {
        rejections[static_cast<std::size_t>(r)].fetch_add(1, std::memory_order_relaxed);
    }
    std::uint64_t rejected(Rejection r) const {
        return rejections[static_cast<std::size_t>(r)].load(std::memory_order_relaxed);
    }
    // The whole /metrics page; `rooms` and `draining` come from the server.
    std::string render(int rooms, bool draining) const;
};

} // namespace dravel::server
