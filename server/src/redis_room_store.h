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
// Two connections. Room steps are written by a thread of the store's own: whatever the rooms
// handed over while the last batch was on its way goes out as the next batch, pipelined, so a
// room's thread never waits for Redis and a thousand busy rooms cost Redis a few round trips,
// not a thousand. Everything else (leases, reads, the quick-match listings) is one synchronous
// command at a time on the second connection, under a lock. A connection that failed is opened
// again on the next command; a command that still fails throws (or, for a queued write, is
// reported failed).

#include "redis_address.h"
#include "redis_connection.h"
#include "room_store.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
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
    // Writes what is still queued, then stops.
    ~RedisRoomStore() override;
    RedisRoomStore(const RedisRoomStore&) = delete;
    RedisRoomStore& operator=(const RedisRoomStore&) = delete;

    bool keepsRooms() const override { return true; }
    // Ends in leaseLost when this node no longer holds the room's lease.
    void save(const RoomSnapshot& snapshot, StoreDone done) override;
    // Deletes the room and its lease, when the lease is still this node's.
    void remove(const std::string& code, StoreDone done) override;
    // Gives the lease up once the writes handed over before are done, and keeps the snapshot
    // (a drained node: the next node takes the room at once, from its last step).
    void releaseAfterWrites(const std::string& code);
    // The rooms kept whose leases this node could take (free, or its own from before a restart).
    std::vector<RoomSnapshot> load(
        const std::function<void(const std::string& code, const std::string& why)>& skipped) override;

    const std::string& nodeId() const { return _nodeId; }
    // Takes the room's lease when it is free or already this node's; false, with the node that
    // holds it in `holder`, when another node does.
    bool takeLease(const std::string& code, std::string* holder = nullptr);
    // The node holding each room's lease ("" where none does), in one round trip.
    std::vector<std::string> leaseHolders(const std::vector<std::string>& codes);
    // Gives the lease up now (a room this node could not take over after all).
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
    // A step queued for the writer; `lease` is the value this node held when it was queued.
    struct Write {
        enum class Kind { save, remove, release } kind;
        std::string code;
        std::string lease;
        std::string text; // the snapshot, for a save
        StoreDone done;
    };

    // Runs one command, with one fresh connection when the current one has failed, and hands its
    // reply to run.handle; false with `error` set when it failed. Under _mutex.
    template <typename Run> bool command(Run run, std::string* error);
    std::string newLeaseValue() const;
    std::optional<std::string> leaseOf(const std::string& code);
    // Takes the room's lease out of this node's list, returning the value it held.
    std::optional<std::string> forgetLease(const std::string& code);
    void queue(Write write);
    // The writer thread: batch after batch until stopped with nothing left.
    void writeQueued();
    void writeBatch(std::deque<Write>& batch);
    void finishWrite(Write& write, const redisReply& reply);

    RedisAddress _address;
    std::string _nodeId;
    int _leaseMs;
    std::mutex _mutex; // the command connection
    RedisContext _context;
    std::mutex _leaseMutex;
    std::unordered_map<std::string, std::string> _leases; // code -> the value this node set

    std::mutex _writeMutex;
    std::condition_variable _writeWake;
    std::deque<Write> _writes;
    bool _stopping = false;
    RedisContext _writer; // the writer thread's
    std::thread _writerThread;
};

} // namespace dravel::server
