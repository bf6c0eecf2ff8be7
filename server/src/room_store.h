#pragma once
// Where rooms are kept between steps. The default keeps them in this process only: the live
// Room objects are the state, so it writes nothing and a restarted server starts empty. The
// Redis store (redis_room_store.h) keeps each room's snapshot outside the process, so a server
// started on the same Redis takes its rooms back.
//
// save() and remove() are called on the room's thread and return at once: a store writes on a
// thread of its own, in the order the writes were handed to it, and says through `done` when
// each is written. The room holds back the messages announcing a step until then. A store serves
// several threads at once.

#include "room_snapshot.h"

#include <functional>
#include <string>
#include <vector>

namespace dravel::server {

// How a write handed to a store ended.
enum class StoreOutcome {
    written,
    leaseLost, // refused: another node owns the room now
    failed,    // the store could not be reached or refused it; `error` says why
};
// Runs on the store's thread, once per write, in the order the writes were handed over.
using StoreDone = std::function<void(StoreOutcome outcome, const std::string& error)>;

class RoomStore {
public:
    virtual ~RoomStore() = default;
    // Whether save() keeps anything: rooms skip building snapshots for a store that does not.
    virtual bool keepsRooms() const = 0;
    // The step a snapshot describes; written before the messages announcing it are sent.
    virtual void save(const RoomSnapshot& snapshot, StoreDone done) = 0;
    // The room closed: it is deleted after the writes handed over before.
    virtual void remove(const std::string& code, StoreDone done) = 0;
    // The rooms kept, each read and checked; one that cannot be read is reported by `skipped`
    // (its code and why) and left out.
    virtual std::vector<RoomSnapshot> load(
        const std::function<void(const std::string& code, const std::string& why)>& skipped) = 0;
};

class InProcessRoomStore final : public RoomStore {
public:
    bool keepsRooms() const override { return false; }
    void save(const RoomSnapshot&, StoreDone done) override { done(StoreOutcome::written, {}); }
    void remove(const std::string&, StoreDone done) override { done(StoreOutcome::written, {}); }
    std::vector<RoomSnapshot> load(const std::function<void(const std::string&, const std::string&)>&) override {
        return {};
    }
};

} // namespace dravel::server
