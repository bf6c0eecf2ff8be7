#pragma once
// Where rooms are kept between steps. The default keeps them in this process only: the live
// Room objects are the state, so it writes nothing and a restarted server starts empty. The
// Redis store (redis_room_store.h) keeps each room's snapshot outside the process, so a server
// started on the same Redis takes its rooms back.
//
// save() and remove() are called on the room's thread; a store serves several threads at once.

#include "room_snapshot.h"

#include <functional>
#include <string>
#include <vector>

namespace dravel::server {

class RoomStore {
public:
    virtual ~RoomStore() = default;
    // Whether save() keeps anything: rooms skip building snapshots for a store that does not.
    virtual bool keepsRooms() const = 0;
    // Written before the step it describes is announced. Both throw std::runtime_error when
    // the store could not be reached or refused the write.
    virtual void save(const RoomSnapshot& snapshot) = 0;
    virtual void remove(const std::string& code) = 0;
    // The rooms kept, each read and checked; one that cannot be read is reported by `skipped`
    // (its code and why) and left out.
    virtual std::vector<RoomSnapshot> load(
        const std::function<void(const std::string& code, const std::string& why)>& skipped) = 0;
};

class InProcessRoomStore final : public RoomStore {
public:
    bool keepsRooms() const override { return false; }
    void save(const RoomSnapshot&) override {}
    void remove(const std::string&) override {}
    std::vector<RoomSnapshot> load(const std::function<void(const std::string&, const std::string&)>&) override {
        return {};
    }
};

} // namespace dravel::server
