/*
 * Carries messages between server nodes over Redis publish/subscribe, using one thread to read and
 * one to write, each with its own connection. Callers only add to a queue under the mutex; the
 * sending thread takes the whole queue at once, merges messages for the same channel into one JSON
 * array and writes the batch. The listening thread reads this node's channel, decodes such arrays
 * and passes each message to the handler on that same thread. The mutex and condition variable
 * also serve shutdown, which has to wake both threads wherever they wait.
 */
#include "node_bus.h"

#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <map>
#include <stdexcept>

namespace dravel::server {

// ---- Messages ---------------------------------------------------------------------------------

std::string NodeMessage::encode() const {
    // These four keys are always written because decoding requires them. The others are left out
    // at their default value and decoding puts it back: a number of 0 is not sent and is read as
    // 0.
    nlohmann::json j{{"k", kind}, {"from", from}, {"conn", conn}, {"shard", shard}};
    if (!code.empty()) j["code"] = code;
    if (!text.empty()) j["text"] = text;
    if (!extra.empty()) j["extra"] = extra;
    if (number != 0) j["n"] = number;
    if (number2 != 0) j["n2"] = number2;
    return j.dump();
}

namespace {

// None for anything that is not a message of this form.
std::optional<NodeMessage> fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    NodeMessage m;
    // A missing required key throws from at(), and a value of the wrong type throws too, even for
    // an optional key. Both derive from the exception caught below, so a malformed item gives no
    // message at all rather than a half-filled one.
    try {
        m.kind = j.at("k").get<std::string>();
        m.from = j.at("from").get<std::string>();
        m.conn = j.at("conn").get<std::uint64_t>();
        m.shard = j.at("shard").get<std::uint64_t>();
        m.code = j.value("code", std::string());
        m.text = j.value("text", std::string());
        m.extra = j.value("extra", std::string());
        m.number = j.value("n", 0);
        m.number2 = j.value("n2", 0);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return m;
}

} // namespace

// Takes the array form that sendQueued() builds. Readable items are delivered in order even when
// others are not: with three items and a bad second one, the first and third reach the callback
// and the result is false. Text that is not a JSON array delivers nothing; an empty array counts
// as success.
bool NodeMessage::decodeEach(std::string_view text, const std::function<void(NodeMessage)>& each) {
    // The false turns parse exceptions off: bad text gives a discarded value, which fails the
    // array test below.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_array()) return false;
    bool all = true;
    for (const nlohmann::json& item : j) {
        if (auto m = fromJson(item)) each(std::move(*m));
        else all = false;
    }
    return all;
}

// ---- The bus ----------------------------------------------------------------------------------

namespace {

RedisContext subscribe(const RedisAddress& address, const std::string& channel, std::string* error) {
    RedisContext c = connectRedis(address, error);
    if (!c) return nullptr;
    // %b takes a pointer and a length, so the channel name need not end in a null or be free of
    // spaces.
    RedisReply reply(static_cast<redisReply*>(redisCommand(c.get(), "SUBSCRIBE %b", channel.data(), channel.size())));
    if (!reply || reply->type == REDIS_REPLY_ERROR) {
        *error = reply ? std::string(reply->str, reply->len) : std::string(c->errstr);
        return nullptr;
    }
    // From here the connection only waits for messages, for as long as there are none.
    redisSetTimeout(c.get(), timeval{0, 0});
    return c;
}

} // namespace

// The first subscription is made here, on the caller's thread, so an unreachable Redis shows up as
// an exception at construction; later losses are retried in listen(). The descriptor is stored
// before the threads start, so it needs no lock yet.
NodeBus::NodeBus(RedisAddress address, std::string nodeId, Handler handler, Logger log)
    : _address(std::move(address)), _nodeId(std::move(nodeId)), _handler(std::move(handler)), _log(std::move(log)) {
    std::string error;
    _listener = subscribe(_address, channelOf(_nodeId), &error);
    if (!_listener) throw std::runtime_error("cannot listen on Redis at " + _address.redacted() + ": " + error);
    _listenFd = _listener->fd;
    _listenThread = std::thread([this] { listen(); });
    _sendThread = std::thread([this] { sendQueued(); });
}

// Setting the flag under the mutex makes enqueue() refuse new work and ends both loops. Entries
// the sending thread has not yet taken are dropped, not flushed.
NodeBus::~NodeBus() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        // The listening thread is blocked reading: cutting its socket wakes it.
        if (_listenFd >= 0) ::shutdown(_listenFd, SHUT_RDWR);
    }
    _wake.notify_all();
    _listenThread.join();
    _sendThread.join();
}

// Sleeps between connection attempts, but returns early with false once the bus is stopping. A
// wake-up meant for the queue does not shorten the pause, because the predicate looks only at the
// stop flag.
bool NodeBus::pause(int ms) {
    std::unique_lock lock(_mutex);
    _wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _stopping; });
    return !_stopping;
}

// An entry is either a message with a channel or a raw Redis command with an empty channel;
// sendQueued() tells them apart by that.
void NodeBus::publish(const std::string& node, const NodeMessage& message) {
    enqueue({channelOf(node), message.encode(), {}});
}

void NodeBus::send(std::vector<std::string> command) { enqueue({{}, {}, std::move(command)}); }

void NodeBus::enqueue(Queued queued) {
    {
        std::lock_guard lock(_mutex);
        if (_stopping) return;
        _queue.push_back(std::move(queued));
    }
    // Both threads can wait on this one condition variable, so notify_one might wake a listener in
    // pause() and leave the sender asleep.
    _wake.notify_all();
}

void NodeBus::listen() {
    RedisContext c = std::move(_listener);
    for (;;) {
        void* raw = nullptr;
        // Blocks until a reply comes or the connection breaks, be it by a fault or by the
        // destructor's shutdown; the flag below tells which.
        if (c && redisGetReply(c.get(), &raw) == REDIS_OK) {
            const RedisReply reply(static_cast<redisReply*>(raw));
            // ["message", channel, payload]
            if (reply->type == REDIS_REPLY_ARRAY && reply->elements == 3 &&
                reply->element[2]->type == REDIS_REPLY_STRING &&
                !NodeMessage::decodeEach(std::string_view(reply->element[2]->str, reply->element[2]->len), _handler))
                _log("a message from another node could not be read; ignored");
            continue;
        }
        {
            std::lock_guard lock(_mutex);
            // Cleared before the context is freed, so the destructor cannot shut down a descriptor
            // number that has been closed and perhaps reused.
            _listenFd = -1;
            if (_stopping) return;
        }
        _log("lost the connection to Redis for messages from other nodes; reconnecting");
        c.reset();
        while (!c) {
            if (!pause(500)) return;
            std::string error;
            c = subscribe(_address, channelOf(_nodeId), &error);
        }
        std::lock_guard lock(_mutex);
        // The bus may have begun stopping while the subscription was being made, when the
        // destructor had no descriptor to cut. Without this check the thread would block in a read
        // that nothing interrupts, and the join would hang.
        if (_stopping) return;
        _listenFd = c->fd;
    }
}

void NodeBus::sendQueued() {
    RedisContext c;
    for (;;) {
        std::deque<Queued> queued;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            if (_stopping) return;
            // Swapping empties the shared queue in one step, so callers are not held up by network
            // work.
            queued.swap(_queue);
        }
        // The messages for one channel become one publication, sent where its first one was.
        std::vector<std::vector<std::string>> batch;
        std::map<std::string, std::size_t> publication; // channel -> its place in the batch
        for (Queued& q : queued) {
            if (q.channel.empty()) {
                batch.push_back(std::move(q.command));
                continue;
            }
            // The map keeps its own copy of the channel name, which is why the entry's can be
            // moved from below. For A1, a command, B1, A2 the batch becomes: publish [A1,A2] to A,
            // the command, publish [B1] to B. A2 thus goes out ahead of the command queued before
            // it.
            const auto [at, fresh] = publication.try_emplace(q.channel, batch.size());
            if (fresh) {
                batch.push_back({"PUBLISH", std::move(q.channel), "[" + std::move(q.message)});
            } else {
                std::string& payload = batch[at->second][2];
                payload += ',';
                payload += q.message;
            }
        }
        // Closes the arrays only now, when no more messages can join them.
        for (const auto& [channel, at] : publication) batch[at][2] += ']';

        if (!c) {
            std::string error;
            c = connectRedis(_address, &error);
            if (!c) {
                _log("cannot reach Redis to send to other nodes (" + error + "); " +
                     std::to_string(queued.size()) + " message(s) dropped");
                pause(500);
                // The batch just built is discarded, not retried; the next round starts with what
                // was queued since.
                continue;
            }
        }
        // Everything queued goes out in one write, then the replies are read.
        for (const auto& command : batch) {
            std::vector<const char*> argv;
            std::vector<std::size_t> lengths;
            for (const std::string& part : command) {
                argv.push_back(part.data());
                lengths.push_back(part.size());
            }
            redisAppendCommandArgv(c.get(), static_cast<int>(argv.size()), argv.data(), lengths.data());
        }
        // Redis answers in order, one reply per command, so as many must be read as were appended
        // or the next batch would read leftovers.
        for (std::size_t i = 0; i < batch.size(); ++i) {
            void* raw = nullptr;
            if (redisGetReply(c.get(), &raw) != REDIS_OK) {
                _log(std::string("sending to other nodes failed: ") + c->errstr);
                // A hiredis context cannot be used again after an error; dropping it makes the
                // next batch connect afresh. The remaining replies of this one are given up.
                c.reset();
                break;
            }
            freeReplyObject(raw);
        }
    }
}

} // namespace dravel::server
