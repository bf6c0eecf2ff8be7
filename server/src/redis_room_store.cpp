#include "redis_room_store.h"

#include <hiredis/hiredis.h>

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace dravel::server {

namespace {

constexpr timeval kTimeout{2, 0};

struct ReplyFree {
    void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

} // namespace

// ---- The store --------------------------------------------------------------------------------

void RedisRoomStore::ContextFree::operator()(redisContext* c) const { redisFree(c); }

RedisRoomStore::RedisRoomStore(RedisAddress address) : _address(std::move(address)) {
    std::string error;
    _context = connect(&error);
    if (!_context) throw std::runtime_error("cannot use Redis at " + _address.redacted() + ": " + error);
}

RedisRoomStore::~RedisRoomStore() = default;

RedisRoomStore::Context RedisRoomStore::connect(std::string* error) const {
    Context c(redisConnectWithTimeout(_address.host.c_str(), _address.port, kTimeout));
    if (!c || c->err) {
        *error = c ? c->errstr : "out of memory";
        return nullptr;
    }
    redisSetTimeout(c.get(), kTimeout);
    const auto ok = [&](Reply reply) {
        if (!reply) {
            *error = c->errstr;
            return false;
        }
        if (reply->type == REDIS_REPLY_ERROR) {
            // Redis's own text; it does not repeat the password.
            *error = std::string(reply->str, reply->len);
            return false;
        }
        return true;
    };
    if (!_address.password.empty()) {
        Reply reply(static_cast<redisReply*>(
            _address.user.empty()
                ? redisCommand(c.get(), "AUTH %b", _address.password.data(), _address.password.size())
                : redisCommand(c.get(), "AUTH %b %b", _address.user.data(), _address.user.size(),
                               _address.password.data(), _address.password.size())));
        if (!ok(std::move(reply))) return nullptr;
    }
    if (_address.database != 0) {
        if (!ok(Reply(static_cast<redisReply*>(redisCommand(c.get(), "SELECT %d", _address.database)))))
            return nullptr;
    }
    if (!ok(Reply(static_cast<redisReply*>(redisCommand(c.get(), "PING"))))) return nullptr;
    return c;
}

template <typename Run> bool RedisRoomStore::command(Run run, std::string* error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!_context) {
            _context = connect(error);
            if (!_context) return false;
        }
        Reply reply(static_cast<redisReply*>(run(_context.get())));
        if (!reply) { // the connection failed: drop it and try once on a new one
            *error = _context->errstr;
            _context.reset();
            continue;
        }
        if (reply->type == REDIS_REPLY_ERROR) {
            *error = std::string(reply->str, reply->len);
            return false;
        }
        return run.handle(*reply, error);
    }
    return false;
}

namespace {

// A command and what to do with its reply.
template <typename Send, typename Handle> struct Step {
    Send send;
    Handle handle;
    void* operator()(redisContext* c) const { return send(c); }
};
template <typename Send, typename Handle> Step<Send, Handle> step(Send send, Handle handle) {
    return {send, handle};
}
const auto kAccept = [](const redisReply&, std::string*) { return true; };

} // namespace

void RedisRoomStore::save(const RoomSnapshot& snapshot) {
    const std::string key = keyOf(snapshot.code);
    const std::string value = snapshot.encode();
    std::string error;
    std::lock_guard lock(_mutex);
    if (!command(step([&](redisContext* c) {
                          return redisCommand(c, "SET %b %b", key.data(), key.size(), value.data(), value.size());
                      },
                      kAccept),
                 &error))
        throw std::runtime_error("Redis write of room " + snapshot.code + " failed: " + error);
}

void RedisRoomStore::remove(const std::string& code) {
    const std::string key = keyOf(code);
    std::string error;
    std::lock_guard lock(_mutex);
    if (!command(step([&](redisContext* c) { return redisCommand(c, "DEL %b", key.data(), key.size()); }, kAccept),
                 &error))
        throw std::runtime_error("Redis delete of room " + code + " failed: " + error);
}

std::vector<RoomSnapshot> RedisRoomStore::load(
    const std::function<void(const std::string& code, const std::string& why)>& skipped) {
    std::vector<std::string> keys;
    std::string cursor = "0";
    std::string error;
    std::lock_guard lock(_mutex);
    do {
        const bool ok = command(
            step([&](redisContext* c) { return redisCommand(c, "SCAN %s MATCH dravel:room:* COUNT 500", cursor.c_str()); },
                 [&](const redisReply& r, std::string* why) {
                     if (r.type != REDIS_REPLY_ARRAY || r.elements != 2 ||
                         r.element[0]->type != REDIS_REPLY_STRING || r.element[1]->type != REDIS_REPLY_ARRAY) {
                         *why = "unexpected SCAN reply";
                         return false;
                     }
                     cursor.assign(r.element[0]->str, r.element[0]->len);
                     const redisReply& list = *r.element[1];
                     for (std::size_t i = 0; i < list.elements; ++i)
                         if (list.element[i]->type == REDIS_REPLY_STRING)
                             keys.emplace_back(list.element[i]->str, list.element[i]->len);
                     return true;
                 }),
            &error);
        if (!ok) throw std::runtime_error("cannot list the rooms in Redis: " + error);
    } while (cursor != "0");

    std::vector<RoomSnapshot> rooms;
    const std::string prefix = keyOf("");
    for (const std::string& key : keys) {
        const std::string code = key.substr(prefix.size());
        std::optional<std::string> text;
        const bool ok = command(step([&](redisContext* c) { return redisCommand(c, "GET %b", key.data(), key.size()); },
                                     [&](const redisReply& r, std::string*) {
                                         if (r.type == REDIS_REPLY_STRING) text.emplace(r.str, r.len);
                                         return true;
                                     }),
                                &error);
        if (!ok) throw std::runtime_error("cannot read room " + code + " from Redis: " + error);
        if (!text) continue; // closed in the meantime
        try {
            RoomSnapshot snapshot = RoomSnapshot::decode(*text);
            if (snapshot.code != code) throw RoomSnapshotError("room snapshot: stored under another code");
            rooms.push_back(std::move(snapshot));
        } catch (const RoomSnapshotError& e) {
            skipped(code, e.what());
        }
    }
    return rooms;
}

} // namespace dravel::server
