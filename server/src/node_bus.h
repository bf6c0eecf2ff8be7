#pragma once
// Messages between the nodes that share one Redis, over its pub/sub: every node listens on
// "dravel:node:<name>". A player's node forwards what the player asks of a room to the room's
// owner; the owner sends back what the room tells that player.
//
// Two connections and two threads: one listens (and hands each message to the server), one
// sends what the server queued, in order, pipelined. The messages for one node that were queued
// together go out as one publication (a JSON array of them): under load a node sends each other
// node a few publications per round trip rather than one per player and frame. Pub/sub keeps
// nothing for a node that is not listening: what was in flight when a node died is lost, and the
// players rejoin.

#include "redis_address.h"
#include "redis_connection.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dravel::server {

// One message between nodes. Which fields a kind uses is written beside the kinds.
struct NodeMessage {
    // Player's node -> owner: join (code, text: name), rejoin (code, text: token), quick (code,
    // text: name, extra: difficulty, number: attempt), start, play (number: card num, number2:
    // card type), ready, leave, gone (the connection closed).
    // Owner -> player's node: deliver (text: frame), seat (code, number: seat, 0 to let go),
    // refuse (extra: error code, text: message, number: 1 when it counts as a failed join),
    // retry (a quick match's room was taken: text, extra, number as in quick), close (text:
    // reason; the room moved: the client is to reconnect and rejoin).
    std::string kind;
    std::string from;          // the sending node
    std::uint64_t conn = 0;    // the player's connection on the player's node
    std::uint64_t shard = 0;   // that connection's thread
    std::string code;
    std::string text;
    std::string extra;
    int number = 0;
    int number2 = 0;

    std::string encode() const;
    // A publication: an array of messages. False when any of it could not be read (the messages
    // that could are still handed over).
    static bool decodeEach(std::string_view text, const std::function<void(NodeMessage)>& each);
};

class NodeBus {
public:
    using Handler = std::function<void(NodeMessage)>;
    using Logger = std::function<void(const std::string&)>;

    // Connects both ends and subscribes; throws std::runtime_error when Redis cannot be used.
    // `handler` runs on the listening thread.
    NodeBus(RedisAddress address, std::string nodeId, Handler handler, Logger log);
    ~NodeBus();
    NodeBus(const NodeBus&) = delete;
    NodeBus& operator=(const NodeBus&) = delete;

    const std::string& nodeId() const { return _nodeId; }
    void publish(const std::string& node, const NodeMessage& message);
    // Any other command, sent in order with the messages; its reply is not waited for.
    void send(std::vector<std::string> command);

    static std::string channelOf(std::string_view node) { return "dravel:node:" + std::string(node); }

private:
    // A command, or (channel set) one message for that node's channel.
    struct Queued {
        std::string channel;
        std::string message;
        std::vector<std::string> command;
    };

    void listen();
    void sendQueued();
    void enqueue(Queued queued);
    // Waits `ms` or until the bus stops; false once it has.
    bool pause(int ms);

    RedisAddress _address;
    std::string _nodeId;
    Handler _handler;
    Logger _log;

    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    int _listenFd = -1;
    std::deque<Queued> _queue;
    RedisContext _listener; // made in the constructor, then the listening thread's
    std::thread _listenThread;
    std::thread _sendThread;
};

} // namespace dravel::server
