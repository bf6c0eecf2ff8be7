#pragma once
// What a room needs from the server around it, as two small interfaces: the peers seated in it
// and the host that owns it. The network server implements both; a room also runs without any
// network (tests, fuzzing) with plain implementations of its own.

#include "server_options.h"

#include "dravel/difficulty.h"
#include "dravel/game_card.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel {
class NeuralAI;
}

namespace dravel::server {

class Room;

// A computer player's move as handed to a worker: a copy of what it needs, so the room goes on.
struct ComputerMove {
    std::vector<GameCard> cards;  // all 32, master-list order
    std::vector<GameCard> played; // finished tricks of this deal
    int round = 1;
    int seat = 1;
    AiDifficulty difficulty = AiDifficulty::normal;
    std::uint64_t seed = 0;
    // The card to play; none when the seat holds no card or the search failed (the room then
    // plays the first legal card).
    std::optional<GameCard> choose() const;
};

// A client as a room sees it. Both calls may come from the room's thread while the peer lives
// on another one: implementations hand the work over rather than touch their socket.
class Peer {
public:
    virtual ~Peer() = default;
    virtual std::uint64_t id() const = 0;
    // Queues one text frame for the client. Shared so a broadcast encodes its frame once.
    virtual void deliver(std::shared_ptr<const std::string> frame) = 0;
    // The room seated this peer in `seat`, or (seat 0) let it go. Called on the room's thread.
    virtual void seatChanged(const std::shared_ptr<Room>& room, int seat) = 0;
};
using PeerPtr = std::shared_ptr<Peer>;

class RoomHost {
public:
    virtual ~RoomHost() = default;
    virtual const ServerOptions& options() const = 0;
    // Null when no neural model is loaded.
    virtual const NeuralAI* neuralModel() const = 0;
    // Runs a slow computer move away from the room's thread and hands the answer back to
    // room->computerMoveReady(token, move.seat, ...) on it.
    virtual void startComputerMove(std::shared_ptr<Room> room, std::uint64_t token, ComputerMove move) = 0;
    // The room's state changed and a message is about to announce it: a host that keeps rooms
    // takes room.snapshot() now (on the room's thread) and returns true, then calls
    // room.stepWritten() on the room's thread once it is stored. A host that keeps nothing
    // returns false, and the room sends at once.
    virtual bool roomChanged(Room& room) {
        (void)room;
        return false;
    }
    // The room is over and can be forgotten; called once, on the room's thread.
    virtual void roomFinished(Room& room) = 0;
    // What a quick-match room offers a newcomer changed (called on the room's thread).
    enum class Offer { none, computerSeat, openSeat };
    virtual void quickMatchOffer(Room& room, Offer offer) = 0;
    // A human's card reached the table: time from its frame's arrival to the announcement.
    virtual void cardPlayed(std::chrono::steady_clock::duration latency) = 0;
    virtual void log(const std::string& line) = 0;
};

} // namespace dravel::server
