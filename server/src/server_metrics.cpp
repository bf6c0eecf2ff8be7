/*
 * Keeps a latency histogram and renders the server's figures as a Prometheus text page. A recorded
 * sample goes into one bucket, the count and the sum; rendering and the quantile estimate later
 * read the same atomics with relaxed loads. No lock ties those reads together, so a page built
 * while samples arrive can mix figures from slightly different moments. ServerMetrics::render
 * writes the page from top to bottom and leaves the histogram's samples to
 * LatencyHistogram::render.
 */
#include "server_metrics.h"

#include <cstdio>

namespace dravel::server {

// The strings become the reason label on the metrics page, so renaming one starts a new series
// there. An enumerator without a case of its own ends up as "other".
const char* rejectionName(Rejection r) {
    switch (r) {
    case Rejection::serverFull: return "server_full";
    case Rejection::addressFull: return "address_full";
    case Rejection::addressRate: return "address_rate";
    case Rejection::handshakeFailed: return "handshake_failed";
    case Rejection::badFrame: return "bad_frame";
    case Rejection::rateLimited: return "rate_limited";
    case Rejection::failedJoins: return "failed_joins";
    case Rejection::roomsPerAddress: return "rooms_per_address";
    case Rejection::serverBusy: return "server_busy";
    case Rejection::slowReader: return "slow_reader";
    case Rejection::oversizeMessage: return "oversize_message";
    case Rejection::count: break;
    }
    return "other";
}

void LatencyHistogram::record(std::chrono::steady_clock::duration d) {
    const double ms = std::chrono::duration<double, std::milli>(d).count();
    // Bounds are inclusive, as the le label of Prometheus requires: 0.5 ms goes into bucket 2 and
    // 0.6 ms into bucket 3. Above 5000 ms the loop stops at index 14, the extra bucket without a
    // bound.
    std::size_t i = 0;
    while (i < kBoundsMs.size() && ms > kBoundsMs[i]) ++i;
    _buckets[i].fetch_add(1, std::memory_order_relaxed);
    _count.fetch_add(1, std::memory_order_relaxed);
    _sumMicros.fetch_add(static_cast<std::uint64_t>(ms * 1000.0), std::memory_order_relaxed);
}

double LatencyHistogram::quantileMs(double q) const {
    const std::uint64_t total = count();
    if (total == 0) return 0;
    // The rank to reach. Ten samples, all between 5 and 10 ms, with q = 0.5 give a target of 5 and
    // the result 5 + (10 - 5) * (5 - 0) / 10 = 7.5 ms.
    const double target = q * static_cast<double>(total);
    double seen = 0;
    for (std::size_t i = 0; i < _buckets.size(); ++i) {
        const double n = static_cast<double>(_buckets[i].load(std::memory_order_relaxed));
        // n > 0 passes over empty buckets when the target is 0 and keeps the division below from
        // dividing by zero.
        if (seen + n >= target && n > 0) {
            const double low = i == 0 ? 0 : kBoundsMs[i - 1];
            // The last bucket has no bound, so it is taken to end at twice the largest one:
            // estimates there start at 5000 ms and are scaled towards 10000 ms.
            const double high = i < kBoundsMs.size() ? kBoundsMs[i] : kBoundsMs.back() * 2;
            return low + (high - low) * (target - seen) / n;
        }
        seen += n;
    }
    // Reached when the buckets add up to less than the target, since relaxed loads may show a
    // sample in the count before its bucket.
    return kBoundsMs.back();
}

void LatencyHistogram::render(std::string& out, const char* name) const {
    char line[256];
    std::uint64_t cumulative = 0;
    out += "# TYPE ";
    out += name;
    out += " histogram\n";
    for (std::size_t i = 0; i < _buckets.size(); ++i) {
        // Prometheus wants running totals, while _buckets holds separate counts: 2, 3, 1 are
        // written as 2, 5, 6.
        cumulative += _buckets[i].load(std::memory_order_relaxed);
        if (i < kBoundsMs.size())
            std::snprintf(line, sizeof line, "%s_bucket{le=\"%g\"} %llu\n", name, kBoundsMs[i] / 1000.0,
                          static_cast<unsigned long long>(cumulative));
        else
            std::snprintf(line, sizeof line, "%s_bucket{le=\"+Inf\"} %llu\n", name,
                          static_cast<unsigned long long>(cumulative));
        out += line;
    }
    std::snprintf(line, sizeof line, "%s_sum %g\n%s_count %llu\n", name,
                  static_cast<double>(_sumMicros.load(std::memory_order_relaxed)) / 1e6, name,
                  static_cast<unsigned long long>(count()));
    out += line;
}

std::string ServerMetrics::render(int rooms, bool draining) const {
    std::string out;
    char line[256];
    // Help, type and value share one buffer, so together they must stay within 255 characters;
    // snprintf cuts off the rest, final newline included.
    const auto gauge = [&](const char* name, const char* help, double value) {
        std::snprintf(line, sizeof line, "# HELP %s %s\n# TYPE %s gauge\n%s %g\n", name, help, name,
                      name, value);
        out += line;
    };
    // Counters are printed as integers because %g keeps six significant digits and would turn
    // 1234567 into 1.23457e+06.
    const auto counter = [&](const char* name, const char* help, std::uint64_t value) {
        std::snprintf(line, sizeof line, "# HELP %s %s\n# TYPE %s counter\n%s %llu\n", name, help,
                      name, name, static_cast<unsigned long long>(value));
        out += line;
    };
    gauge("dravel_rooms", "Rooms open (lobbies and games).", rooms);
    gauge("dravel_connections", "Connections open, handshakes included.",
          static_cast<double>(connections.load()));
    gauge("dravel_draining", "1 while the server drains for a shutdown.", draining ? 1 : 0);
    counter("dravel_connections_accepted_total", "Connections admitted.", connectionsAccepted.load());
    counter("dravel_messages_received_total", "Client frames received.", messagesIn.load());
    counter("dravel_messages_sent_total", "Frames queued for clients.", messagesOut.load());
    counter("dravel_store_failures_total", "Room writes or removals the room store (Redis) refused or missed.",
            storeFailures.load());
    out += "# HELP dravel_rejections_total Connections, frames and requests turned away, by reason.\n"
           "# TYPE dravel_rejections_total counter\n";
    // The array has Rejection::count entries in enum order, so each index is a valid reason.
    // Reasons still at zero are written too.
    for (std::size_t i = 0; i < rejections.size(); ++i) {
        std::snprintf(line, sizeof line, "dravel_rejections_total{reason=\"%s\"} %llu\n",
                      rejectionName(static_cast<Rejection>(i)),
                      static_cast<unsigned long long>(rejections[i].load()));
        out += line;
    }
    // Just the HELP line: the histogram's own render adds the TYPE line.
    out += "# HELP dravel_card_latency_seconds From a playCard frame's arrival to its cardPlayed.\n";
    cardLatency.render(out, "dravel_card_latency_seconds");
    gauge("dravel_card_latency_p50_seconds", "Median of dravel_card_latency_seconds.",
          cardLatency.quantileMs(0.5) / 1000.0);
    gauge("dravel_card_latency_p99_seconds", "99th percentile of dravel_card_latency_seconds.",
          cardLatency.quantileMs(0.99) / 1000.0);
    return out;
}

} // namespace dravel::server
