#pragma once
// A player connected to another node, as a room on this node sees it: what the room tells it is
// published to that node, which hands it to the player's connection. The room cannot tell it from
// a player connected here.

#include "room_host.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace dravel::server {

class GameServer;

class RemotePeer final : public Peer, public std::enable_shared_from_this<RemotePeer> {
public:
    RemotePeer(GameServer& server, std::uint64_t id, std::string node, std::uint64_t shard, std::uint64_t conn)
        : _server(server), _id(id), _node(std::move(node)), _shard(shard), _conn(conn) {}

    std::uint64_t id() const override { return _id; }
    void deliver(std::shared_ptr<const std::string> frame) override;
    void seatChanged(const std::shared_ptr<Room>& room, int seat) override;

    const std::string& node() const { return _node; }
    std::uint64_t shard() const { return _shard; }
    std::uint64_t conn() const { return _conn; }
    // The room that seated this peer and its thread; null before it is seated and after.
    std::pair<std::shared_ptr<Room>, std::size_t> room() const;

private:
    GameServer& _server;
    std::uint64_t _id;
    std::string _node;
    std::uint64_t _shard;
    std::uint64_t _conn;
    mutable std::mutex _mutex;
    std::shared_ptr<Room> _room;
    std::size_t _roomShard = 0;
};

} // namespace dravel::server
