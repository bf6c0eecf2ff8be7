/*
 * Keeps room snapshots in Redis and guards them with leases, so that a node which has lost a room
 * cannot overwrite it. takeLease stores a unique value in Redis and in _leases; save and remove
 * attach that value to a queued write, and the writer thread sends the queue in batches through
 * scripts that compare the value first. Reads and lease calls use a second connection under
 * _mutex, while _leases has _leaseMutex and the queue _writeMutex. A room needs takeLease before
 * its first save, and renewLeases must run again before the lease time is over, or Redis drops the
 * lease keys.
 */
#include "redis_room_store.h"

#include "secure_random.h"

#include <cstdio>

namespace dravel::server {

namespace {

// KEYS: lease; ARGV: node, new value, time to live. Free or this node's: set. Else: the holder.
constexpr const char* kTakeLease =
    "local v = redis.call('GET', KEYS[1]) "
    "if v then local holder = string.match(v, '^(%S+)') "
    "  if holder ~= ARGV[1] then return holder end end "
    "redis.call('SET', KEYS[1], ARGV[2], 'PX', ARGV[3]) return 1";
// KEYS: lease; ARGV: value, time to live.
constexpr const char* kRenewLease =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('PEXPIRE', KEYS[1], ARGV[2]) end return 0";
// KEYS: lease, room; ARGV: value, snapshot.
constexpr const char* kFencedSave =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('SET', KEYS[2], ARGV[2]) return 1 end return 0";
// KEYS: lease, room; ARGV: value.
constexpr const char* kFencedRemove =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[2], KEYS[1]) return 1 end return 0";
// KEYS: lease; ARGV: value.
constexpr const char* kRelease =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) return 1 end return 0";

// A command and what to do with its reply.
template <typename Send, typename Handle> struct Step {
    Send send;
    Handle handle;
    // Makes a Step callable like a plain function, so command() can send it and then find `handle`
    // on the same object.
    void* operator()(redisContext* c) const { return send(c); }
};
// Deduces the lambdas' types. They may capture locals by reference because command() runs both
// before it returns.
template <typename Send, typename Handle> Step<Send, Handle> step(Send send, Handle handle) {
    return {send, handle};
}
// For commands whose answer changes nothing for the caller, such as releasing a lease that has
// already gone.
const auto kAccept = [](const redisReply&, std::string*) { return true; };

// The lease and write scripts answer 1 when they did their work.
bool isOne(const redisReply& r) { return r.type == REDIS_REPLY_INTEGER && r.integer == 1; }

} // namespace

RedisRoomStore::RedisRoomStore(RedisAddress address, std::string nodeId, int leaseMs)
    : _address(std::move(address)), _nodeId(std::move(nodeId)), _leaseMs(leaseMs) {
    std::string error;
    _context = connectRedis(_address, &error);
    if (_context) _writer = connectRedis(_address, &error);
    if (!_context || !_writer) throw std::runtime_error("cannot use Redis at " + _address.redacted() + ": " + error);
    // Started last: the thread uses _writer, and a constructor that throws above must not leave a
    // joinable thread behind.
    _writerThread = std::thread([this] { writeQueued(); });
}

// Blocks until the queue is empty, because writeQueued returns only then. `done` callbacks can
// therefore still run on the writer thread during destruction, and what they refer to must still
// be alive.
RedisRoomStore::~RedisRoomStore() {
    {
        std::lock_guard lock(_writeMutex);
        // Set under the mutex, so the writer cannot test its condition, miss the change and then
        // sleep through the notification.
        _stopping = true;
    }
    _writeWake.notify_all();
    _writerThread.join();
}

// The caller holds _mutex, which guards _context. A command whose reply got lost is sent a second
// time and may have run twice in Redis, so pass only commands that bear repeating: a repeated
// takeLease, for one, finds its own node as the holder and sets the value again. `handle` runs at
// most once, as it needs a reply.
template <typename Run> bool RedisRoomStore::command(Run run, std::string* error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!_context) {
            _context = connectRedis(_address, error);
            if (!_context) return false;
        }
        RedisReply reply(static_cast<redisReply*>(run(_context.get())));
        if (!reply) { // the connection failed: drop it and try once on a new one
            *error = _context->errstr;
            // The text is copied first because it belongs to the context freed here. With _context
            // empty, the next attempt or the next call connects anew.
            _context.reset();
            continue;
        }
        // Not tried again: the connection works and Redis has refused the command.
        if (reply->type == REDIS_REPLY_ERROR) {
            *error = std::string(reply->str, reply->len);
            return false;
        }
        return run.handle(*reply, error);
    }
    return false;
}

// The random half tells two leases of one node apart, which the node id alone could not. The id
// must hold no white space, since both the take script and leaseHolders read the holder up to the
// first space.
std::string RedisRoomStore::newLeaseValue() const {
    // 16 hex digits and the closing zero; 255 is written as 00000000000000ff.
    char generation[17];
    std::snprintf(generation, sizeof generation, "%016llx", static_cast<unsigned long long>(secureRandomU64()));
    return _nodeId + " " + generation;
}

// ---- Leases -----------------------------------------------------------------------------------

bool RedisRoomStore::takeLease(const std::string& code, std::string* holder) {
    const std::string key = leaseKeyOf(code);
    // A room this node already holds gets a new value too, so writes still queued under the old
    // one no longer pass their check.
    const std::string value = newLeaseValue();
    const std::string ttl = std::to_string(_leaseMs);
    bool taken = false;
    std::string other, error;
    std::unique_lock lock(_mutex);
    const bool ok = command(
        step([&](redisContext* c) {
                 return redisCommand(c, "EVAL %s 1 %b %b %b %b", kTakeLease, key.data(), key.size(), _nodeId.data(),
                                     _nodeId.size(), value.data(), value.size(), ttl.data(), ttl.size());
             },
             [&](const redisReply& r, std::string*) {
                 taken = isOne(r);
                 // A string reply is the node that holds the lease; it reaches the caller only
                 // when the lease was refused.
                 if (r.type == REDIS_REPLY_STRING) other.assign(r.str, r.len);
                 return true;
             }),
        &error);
    // Released before _leaseMutex is taken. No call holds both, so looking up a lease for a save
    // never waits for a Redis round trip.
    lock.unlock();
    if (!ok) throw std::runtime_error("Redis: taking the lease of room " + code + " failed: " + error);
    if (taken) {
        std::lock_guard leases(_leaseMutex);
        _leases[code] = value;
    }
    else if (holder) *holder = other;
    return taken;
}

// The result runs parallel to `codes`, with an empty string where no lease exists.
std::vector<std::string> RedisRoomStore::leaseHolders(const std::vector<std::string>& codes) {
    std::vector<std::string> holders(codes.size());
    // Redis rejects an MGET without keys.
    if (codes.empty()) return holders;
    std::vector<std::string> keys;
    std::vector<const char*> argv{"MGET"};
    std::vector<std::size_t> lengths{4};
    keys.reserve(codes.size());
    for (const std::string& code : codes) keys.push_back(leaseKeyOf(code));
    // A second loop, because the pointers go into the strings of `keys`: they are collected once
    // that vector has stopped growing and its strings stay where they are.
    for (const std::string& k : keys) {
        argv.push_back(k.data());
        lengths.push_back(k.size());
    }
    std::string error;
    std::lock_guard lock(_mutex);
    const bool ok = command(
        step([&](redisContext* c) {
                 return redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data());
             },
             [&](const redisReply& r, std::string* why) {
                 // Checked before the loop, which uses the reply's index for `holders` as well.
                 if (r.type != REDIS_REPLY_ARRAY || r.elements != codes.size()) {
                     *why = "unexpected MGET reply";
                     return false;
                 }
                 for (std::size_t i = 0; i < r.elements; ++i)
                     if (r.element[i]->type == REDIS_REPLY_STRING) {
                         const std::string value(r.element[i]->str, r.element[i]->len);
                         // "n1 00000000000000ff" gives "n1".
                         holders[i] = value.substr(0, value.find(' '));
                     }
                 return true;
             }),
        &error);
    if (!ok) throw std::runtime_error("Redis: reading room leases failed: " + error);
    return holders;
}

// Forgets the lease locally before asking Redis, so even when this throws the node no longer saves
// the room, and the key runs out by itself. Writes still in the queue may come after the release
// and then fail their check; releaseAfterWrites keeps them in front.
void RedisRoomStore::releaseLease(const std::string& code) {
    const std::optional<std::string> value = forgetLease(code);
    if (!value) return;
    const std::string key = leaseKeyOf(code);
    std::string error;
    std::lock_guard lock(_mutex);
    if (!command(step([&](redisContext* c) {
                          return redisCommand(c, "EVAL %s 1 %b %b", kRelease, key.data(), key.size(), value->data(),
                                              value->size());
                      },
                      kAccept),
                 &error))
        throw std::runtime_error("Redis: giving up the lease of room " + code + " failed: " + error);
}

// Returns the rooms whose lease turned out to be gone. When the connection fails it throws and
// leaves _leases as it was, so losses already seen in this round are found again by the next call.
std::vector<std::string> RedisRoomStore::renewLeases() {
    std::vector<std::pair<std::string, std::string>> held, lost; // code, value
    {
        std::lock_guard leases(_leaseMutex);
        // Works on a copy, so saves and other lease calls can go on during the round trip.
        held.assign(_leases.begin(), _leases.end());
    }
    if (held.empty()) return {};
    {
        std::lock_guard lock(_mutex);
        std::string error;
        // Connects by hand because command() handles one command and one reply at a time, and this
        // needs many in flight.
        if (!_context) {
            _context = connectRedis(_address, &error);
            if (!_context) throw std::runtime_error("Redis: renewing leases failed: " + error);
        }
        // One round trip for all of them: every command is sent, then every reply read.
        const std::string ttl = std::to_string(_leaseMs);
        for (const auto& [code, value] : held) {
            const std::string key = leaseKeyOf(code);
            // Only formats the command into the context's output buffer, so `key` may end with
            // this pass of the loop.
            redisAppendCommand(_context.get(), "EVAL %s 1 %b %b %b", kRenewLease, key.data(), key.size(),
                               value.data(), value.size(), ttl.data(), ttl.size());
        }
        // Replies come in the order of the commands, so walking `held` again pairs each reply with
        // its lease.
        for (auto& lease : held) {
            void* raw = nullptr;
            if (redisGetReply(_context.get(), &raw) != REDIS_OK) {
                error = _context->errstr;
                // The connection must go: replies still unread on it would be taken for the
                // answers to later commands.
                _context.reset();
                throw std::runtime_error("Redis: renewing leases failed: " + error);
            }
            const RedisReply reply(static_cast<redisReply*>(raw));
            // Only a 0 counts as lost. An error reply says nothing about who holds the lease, so
            // that lease stays.
            if (reply->type == REDIS_REPLY_INTEGER && reply->integer == 0) lost.push_back(std::move(lease));
        }
    }
    // A lease given up or taken again meanwhile is not the one found lost.
    std::vector<std::string> codes;
    std::lock_guard leases(_leaseMutex);
    for (auto& [code, value] : lost)
        if (const auto it = _leases.find(code); it != _leases.end() && it->second == value) {
            _leases.erase(it);
            codes.push_back(std::move(code));
        }
    return codes;
}

// Returns a copy, which stays valid when another thread changes _leases after the lock is gone.
std::optional<std::string> RedisRoomStore::leaseOf(const std::string& code) {
    std::lock_guard leases(_leaseMutex);
    const auto it = _leases.find(code);
    if (it == _leases.end()) return std::nullopt;
    return it->second;
}

// Looks up and erases under one lock, so of two threads giving up the same room only one gets the
// value. Writes queued earlier carry their own copy and are still accepted by Redis.
std::optional<std::string> RedisRoomStore::forgetLease(const std::string& code) {
    std::lock_guard leases(_leaseMutex);
    const auto it = _leases.find(code);
    if (it == _leases.end()) return std::nullopt;
    std::string value = std::move(it->second);
    _leases.erase(it);
    return value;
}

// ---- Rooms ------------------------------------------------------------------------------------

void RedisRoomStore::save(const RoomSnapshot& snapshot, StoreDone done) {
    // The lease value and the encoded room are both fixed at this call; later changes to the room
    // need another save. `done` must be callable: it runs here at once when the lease is missing,
    // otherwise on the writer thread.
    std::optional<std::string> lease = leaseOf(snapshot.code);
    if (!lease) {
        done(StoreOutcome::leaseLost, "room " + snapshot.code + " is no longer this node's");
        return;
    }
    queue({Write::Kind::save, snapshot.code, std::move(*lease), snapshot.encode(), std::move(done)});
}

void RedisRoomStore::remove(const std::string& code, StoreDone done) {
    // Forgotten now and not when the write lands, so a save called after this is refused instead
    // of queued behind the removal. Saves queued before it still go first, because the lease key
    // stays in Redis until the removal deletes it with the room.
    std::optional<std::string> lease = forgetLease(code);
    if (!lease) { // another node's now: not ours to delete
        done(StoreOutcome::leaseLost, "room " + code + " is no longer this node's");
        return;
    }
    queue({Write::Kind::remove, code, std::move(*lease), {}, std::move(done)});
}

void RedisRoomStore::releaseAfterWrites(const std::string& code) {
    // Takes its place behind the room's queued saves, which need the lease key to be accepted. It
    // has no `done`, which is why the writer tests for one.
    if (std::optional<std::string> lease = forgetLease(code))
        queue({Write::Kind::release, code, std::move(*lease), {}, {}});
}

void RedisRoomStore::queue(Write write) {
    {
        std::lock_guard lock(_writeMutex);
        _writes.push_back(std::move(write));
    }
    // Notified after the lock is released, so the woken writer does not run straight into it; one
    // call is enough for the one thread that waits.
    _writeWake.notify_one();
}

void RedisRoomStore::writeQueued() {
    for (;;) {
        std::deque<Write> batch;
        {
            std::unique_lock lock(_writeMutex);
            _writeWake.wait(lock, [this] { return _stopping || !_writes.empty(); });
            // A stop with writes left goes on to send them and comes back here.
            if (_writes.empty()) return; // stopping, and everything written
            // Takes the whole queue in one short lock. Writes queued while this batch is on the
            // network gather for the next one, so batches grow with the load.
            batch.swap(_writes);
        }
        writeBatch(batch);
    }
}

// Every write of the batch is sent, then every reply read. A connection that fails on the way is
// opened again once and the writes from the first unanswered one on are sent again: each is
// fenced and says what the whole room is, so one that did land may safely land twice, in order.
void RedisRoomStore::writeBatch(std::deque<Write>& batch) {
    // The first write without an answer, kept across attempts. If a batch of 5 fails after the
    // replies to 0 and 1, `next` is 2 and the second attempt sends 2, 3 and 4.
    std::size_t next = 0;
    std::string error;
    for (int attempt = 0; attempt < 2 && next < batch.size(); ++attempt) {
        if (!_writer) _writer = connectRedis(_address, &error);
        // When connecting itself fails there is no second attempt in this batch, and its
        // unanswered writes are reported as failed below.
        if (!_writer) break;
        for (std::size_t i = next; i < batch.size(); ++i) {
            const Write& w = batch[i];
            const std::string leaseKey = leaseKeyOf(w.code), key = keyOf(w.code);
            switch (w.kind) {
            case Write::Kind::save:
                // The 2 after the script makes the next two arguments KEYS, so the lease key comes
                // before the room key, as the script numbers them.
                redisAppendCommand(_writer.get(), "EVAL %s 2 %b %b %b %b", kFencedSave, leaseKey.data(),
                                   leaseKey.size(), key.data(), key.size(), w.lease.data(), w.lease.size(),
                                   w.text.data(), w.text.size());
                break;
            case Write::Kind::remove:
                redisAppendCommand(_writer.get(), "EVAL %s 2 %b %b %b", kFencedRemove, leaseKey.data(),
                                   leaseKey.size(), key.data(), key.size(), w.lease.data(), w.lease.size());
                break;
            case Write::Kind::release:
                redisAppendCommand(_writer.get(), "EVAL %s 1 %b %b", kRelease, leaseKey.data(), leaseKey.size(),
                                   w.lease.data(), w.lease.size());
                break;
            }
        }
        for (; next < batch.size(); ++next) {
            void* raw = nullptr;
            // The first call also flushes the commands buffered above; until then nothing has to
            // have left this process.
            if (redisGetReply(_writer.get(), &raw) != REDIS_OK) {
                error = _writer->errstr;
                _writer.reset();
                break;
            }
            const RedisReply reply(static_cast<redisReply*>(raw));
            // Runs `done` on this thread, so a slow callback holds up the rest of the batch and
            // the writes queued behind it.
            finishWrite(batch[next], *reply);
        }
    }
    // Failed means unconfirmed: a write may have landed with only its answer lost. The lease is
    // kept, so a later save can still succeed.
    for (; next < batch.size(); ++next)
        if (batch[next].done) batch[next].done(StoreOutcome::failed, "cannot reach Redis: " + error);
}

void RedisRoomStore::finishWrite(Write& write, const redisReply& reply) {
    if (reply.type == REDIS_REPLY_ERROR) {
        if (write.done) write.done(StoreOutcome::failed, std::string(reply.str, reply.len));
        return;
    }
    // A save that answers 0 found another value under the lease key, or none. For a removal or
    // release 0 counts as done: one that landed and was sent again finds its lease already gone.
    if (write.kind == Write::Kind::save && !isOne(reply)) {
        {
            std::lock_guard leases(_leaseMutex);
            // Erased only if it is still the lease this write was made under; takeLease may have
            // stored a newer value while the write was queued, and that one stays.
            if (const auto it = _leases.find(write.code); it != _leases.end() && it->second == write.lease)
                _leases.erase(it);
        }
        write.done(StoreOutcome::leaseLost, "room " + write.code + " was taken over by another node");
        return;
    }
    if (write.done) write.done(StoreOutcome::written, {});
}

// A key that does not exist gives an empty result, since HGETALL answers it with an empty array.
std::vector<std::pair<std::string, std::string>> RedisRoomStore::hashEntries(const std::string& key) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string error;
    std::lock_guard lock(_mutex);
    const bool ok = command(step([&](redisContext* c) { return redisCommand(c, "HGETALL %b", key.data(), key.size()); },
                                 [&](const redisReply& r, std::string* why) {
                                     if (r.type != REDIS_REPLY_ARRAY || r.elements % 2 != 0) {
                                         *why = "unexpected HGETALL reply";
                                         return false;
                                     }
                                     // Fields and values alternate in the reply, so 4 elements
                                     // make 2 entries.
                                     for (std::size_t i = 0; i + 1 < r.elements; i += 2)
                                         entries.emplace_back(std::string(r.element[i]->str, r.element[i]->len),
                                                              std::string(r.element[i + 1]->str, r.element[i + 1]->len));
                                     return true;
                                 }),
                            &error);
    if (!ok) throw std::runtime_error("Redis: reading " + key + " failed: " + error);
    return entries;
}

// Empty when the room is not stored. Redis failures throw std::runtime_error and a snapshot under
// the wrong code throws RoomSnapshotError; load() relies on the difference to skip one bad room
// but stop when Redis fails.
std::optional<RoomSnapshot> RedisRoomStore::read(const std::string& code) {
    const std::string key = keyOf(code);
    std::optional<std::string> text;
    std::string error;
    {
        std::lock_guard lock(_mutex);
        const bool ok = command(step([&](redisContext* c) { return redisCommand(c, "GET %b", key.data(), key.size()); },
                                     [&](const redisReply& r, std::string*) {
                                         // A missing key answers nil, which leaves `text` empty
                                         // and is no error.
                                         if (r.type == REDIS_REPLY_STRING) text.emplace(r.str, r.len);
                                         return true;
                                     }),
                                &error);
        if (!ok) throw std::runtime_error("cannot read room " + code + " from Redis: " + error);
    }
    if (!text) return std::nullopt;
    RoomSnapshot snapshot = RoomSnapshot::decode(*text);
    // save() takes its lease and key from the snapshot's own code, so a mismatch accepted here
    // would send later saves to another room.
    if (snapshot.code != code) throw RoomSnapshotError("room snapshot: stored under another code");
    return snapshot;
}

std::vector<RoomSnapshot> RedisRoomStore::load(
    const std::function<void(const std::string& code, const std::string& why)>& skipped) {
    std::vector<std::string> keys;
    // SCAN begins with cursor 0 and is finished when it returns 0, hence the test at the end of
    // the loop. A page may hold no keys and still not be the last, so the cursor decides and not
    // the page.
    std::string cursor = "0";
    std::string error;
    {
        // Held for the whole scan but released before the rooms are read, as takeLease and read
        // lock it themselves.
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
                         // Changed only once a good reply is in, so a retry after a lost
                         // connection asks for the same page again.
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
    }

    std::vector<RoomSnapshot> rooms;
    // The SCAN pattern has to agree with keyOf: with the prefix "dravel:room:" the key
    // "dravel:room:AB12" leaves the code "AB12".
    const std::string prefix = keyOf("");
    for (const std::string& key : keys) {
        const std::string code = key.substr(prefix.size());
        // Another node's rooms stay with it. The lease comes first, so nothing changes the room
        // between reading it and owning it; one that cannot be read is given up again.
        if (!takeLease(code)) continue;
        std::optional<RoomSnapshot> snapshot;
        try {
            snapshot = read(code);
        } catch (const RoomSnapshotError& e) {
            skipped(code, e.what());
        }
        // Reached for a room that could not be decoded, which `skipped` has been told of, and for
        // one deleted between the scan and the read, which is passed over silently.
        if (!snapshot) {
            releaseLease(code);
            continue;
        }
        rooms.push_back(std::move(*snapshot));
    }
    return rooms;
}

} // namespace dravel::server
