#pragma once
// Rooms kept in Redis, over hiredis: each room's snapshot as JSON under "dravel:room:<code>",
// written with one SET before the step it describes is announced and deleted when the room
// closes. A server started on the same Redis reads them all back (SCAN) and holds them until
// their players rejoin.
//
// One connection, shared by the room threads under a lock: a write is one loopback round trip.
// A connection that failed is opened again on the next command; a write that still fails throws
// (the room goes on in memory; its host logs the failure).

#include "redis_address.h"
#include "room_store.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct redisContext;

namespace dravel::server {

class RedisRoomStore final : public RoomStore {
public:
    // Connects; throws std::runtime_error naming the redacted address and the reason.
    explicit RedisRoomStore(RedisAddress address);
    ~RedisRoomStore() override;

    bool keepsRooms() const override { return true; }
    void save(const RoomSnapshot& snapshot) override;
    void remove(const std::string& code) override;
    std::vector<RoomSnapshot> load(
        const std::function<void(const std::string& code, const std::string& why)>& skipped) override;

    static std::string keyOf(std::string_view code) { return "dravel:room:" + std::string(code); }

private:
    struct ContextFree {
        void operator()(redisContext* c) const;
    };
    using Context = std::unique_ptr<redisContext, ContextFree>;

    // Opens (and authenticates, selects) a connection; empty with `error` set on failure.
    Context connect(std::string* error) const;
    // Runs one command, with one fresh connection when the current one has failed, and hands its
    // reply to run.handle; false with `error` set when it failed. Under _mutex.
    template <typename Run> bool command(Run run, std::string* error);

    RedisAddress _address;
    std::mutex _mutex;
    Context _context;
};

} // namespace dravel::server
