#pragma once
// Rooms kept in Redis, over hiredis: each room's snapshot as JSON under "dravel:room:<code>",
// written before the step it describes is announced and deleted when the room closes.
//
// Several nodes may share one Redis. Each room is owned by one node at a time through a lease,
// "dravel:lease:<code>" = "<node> <generation>" with a time to live: the owner renews it, and a
// lease that ran out passes to the next node that asks. Every write is fenced by the lease (a
// script writes only while the lease still holds this node's value), so a node that stalled
// past its lease cannot overwrite the steps of the node that took the room over. A node started
// under the same name takes its own rooms back at once.
//
// One connection, shared by the room threads and the lease keeper under a lock: a write is one
// loopback round trip. A connection that failed is opened again on the next command; a command
// that still fails throws.

#include "redis_address.h"
#include "redis_connection.h"
#include "room_store.h"

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dravel::server {

// A write refused because the room's lease is no longer this node's: the room is gone from here.
class LeaseLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RedisRoomStore final : public RoomStore {
public:
    // Connects; throws std::runtime_error naming the redacted address and the reason.
    RedisRoomStore(RedisAddress address, std::string nodeId, int leaseMs);
    ~RedisRoomStore() override;

    bool keepsRooms() const override { return true; }
    // Throws LeaseLost when this node no longer holds the room's lease.
    void save(const RoomSnapshot& snapshot) override;
    // Deletes the room and its lease, when the lease is still this node's.
    void remove(const std::string& code) override;
    // The rooms kept whose leases this node could take (free, or its own from before a restart).
    std::vector<RoomSnapshot> load(
        const std::function<void(const std::string& code, const std::string& why)>& skipped) override;

    const std::string& nodeId() const { return _nodeId; }
    // Takes the room's lease when it is free or already this node's; false, with the node that
    // holds it in `holder`, when another node does.
    bool takeLease(const std::string& code, std::string* holder = nullptr);
    // The node holding each room's lease ("" where none does), in one round trip.
    std::vector<std::string> leaseHolders(const std::vector<std::string>& codes);
    // Gives the lease up (a drained node: the next node takes the room at once).
    void releaseLease(const std::string& code);
    // Renews every lease this node holds, in one pipelined round trip; returns the rooms whose
    // leases were lost (they are forgotten here). Throws when Redis cannot be reached.
    std::vector<std::string> renewLeases();
    // One room's snapshot, for a node taking the room over; none when there is none, throws
    // RoomSnapshotError when it cannot be read.
    std::optional<RoomSnapshot> read(const std::string& code);

    // Every field and value of a hash (the quick-match listings).
    std::vector<std::pair<std::string, std::string>> hashEntries(const std::string& key);

    static std::string keyOf(std::string_view code) { return "dravel:room:" + std::string(code); }
    static std::string leaseKeyOf(std::string_view code) { return "dravel:lease:" + std::string(code); }

private:
    // Runs one command, with one fresh connection when the current one has failed, and hands its
    // reply to run.handle; false with `error` set when it failed. Under _mutex.
    template <typename Run> bool command(Run run, std::string* error);
    std::string newLeaseValue() const;

    RedisAddress _address;
    std::string _nodeId;
    int _leaseMs;
    std::mutex _mutex;
    RedisContext _context;
    std::unordered_map<std::string, std::string> _leases; // code -> the value this node set
};

} // namespace dravel::server
