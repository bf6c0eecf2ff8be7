#include "remote_peer.h"

#include "game_server.h"
#include "node_bus.h"

namespace dravel::server {

void RemotePeer::deliver(std::shared_ptr<const std::string> frame) {
    NodeMessage m;
    m.kind = "deliver";
    m.text = *frame;
    _server.sendToNode(*this, std::move(m));
}

void RemotePeer::seatChanged(const std::shared_ptr<Room>& room, int seat) {
    NodeMessage m;
    {
        std::lock_guard lock(_mutex);
        if (seat > 0) {
            _room = room;
            _roomShard = GameServer::currentShard();
        } else if (_room == room) {
            _room.reset();
        }
    }
    if (seat == 0) _server.forgetRemotePeer(*this);
    if (seat == 0 && room->draining()) {
        // The room closed for its node's shutdown or moved to another node: the player's
        // client is sent away to reconnect and rejoin it where it is.
        m.kind = "close";
        m.text = "the room moved to another node";
    } else {
        m.kind = "seat";
        m.code = room->code();
        m.number = seat;
    }
    _server.sendToNode(*this, std::move(m));
}

std::pair<std::shared_ptr<Room>, std::size_t> RemotePeer::room() const {
    std::lock_guard lock(_mutex);
    return {_room, _roomShard};
}

} // namespace dravel::server
