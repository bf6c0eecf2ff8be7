#pragma once
// One client connection: a WebSocket over TLS (or plain, on loopback), its handshakes under one
// deadline, one read at a time, a bounded queue of frames to write, pings while seated, and the
// per-connection allowances (rate limit, mistakes, time outside any room).
//
// A session lives on one server thread. Rooms reach it through Peer::deliver and
// Peer::seatChanged, which hand the work over to that thread.

#include "room_host.h"
#include "server_clock.h"

#include "dravel/protocol/messages.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace dravel::server {

class GameServer;
struct Shard;

class Session : public Peer, public std::enable_shared_from_this<Session> {
public:
    Session(GameServer& server, Shard& shard, std::uint64_t id, std::string address);
    ~Session() override;

    std::uint64_t id() const override { return _id; }
    void deliver(std::shared_ptr<const std::string> frame) override;
    void seatChanged(const std::shared_ptr<Room>& room, int seat) override;

    // The rest is called on the session's own thread.
    void start();
    const std::string& address() const { return _address; }
    Shard& shard() { return _shard; }
    void send(const protocol::ServerMessage& message);
    void sendError(std::string_view code, std::string message);
    // Closes with a WebSocket close frame (code 1008 "policy", or 1001 "going away").
    void close(std::uint16_t code, const std::string& reason);
    void ping();
    bool isOpen() const { return _open && !_closing; }
    // Runs `fn` on the session's thread (if the session still exists then).
    void post(std::function<void(Session&)> fn);

    // Where the session sits, as far as its thread knows: a room here, or a room another node
    // owns (its name and the room's code), to which the session's messages are forwarded.
    std::shared_ptr<Room> room;
    std::size_t roomShard = 0;
    std::string remoteOwner;
    std::string remoteCode;
    std::int64_t forwardedAtMs = 0; // a seat request forwarded to another node, not yet answered
    bool forwardedRejoin = false;   // ... and it was a rejoin
    bool seated() const { return room || !remoteOwner.empty(); }
    bool seatRequestPending = false; // a create, join, quick match or rejoin is on its way
    std::int64_t lastHeardMs = 0;    // last frame or pong from the peer
    // Token bucket of the message rate limit, and malformed frames plus rate-limit hits.
    double allowance = 0;
    std::int64_t allowanceAtMs = 0;
    int abuse = 0;
    void armIdleTimer();

protected:
    virtual boost::asio::any_io_executor executor() = 0;
    virtual void handshake() = 0;
    virtual void readNext() = 0;
    virtual void writeFront() = 0;
    virtual void sendClose(std::uint16_t code, const std::string& reason) = 0;
    virtual void sendPing() = 0;
    virtual void shutdownSocket() = 0;

    // Called by the transport.
    void handshakeDone();
    void received(std::string text, bool binary);
    void written();
    void failed(); // the connection is gone (error, timeout, or closed by either side)

    GameServer& _server;
    std::deque<std::shared_ptr<const std::string>> _queue;

private:
    void enqueue(std::shared_ptr<const std::string> frame);

    Shard& _shard;
    std::uint64_t _id;
    std::string _address;
    std::int64_t _acceptedAtMs;  // the handshake deadline counts from here, not from start()
    bool _open = false;     // handshakes done
    bool _closing = false;  // nothing more is sent or handled
    bool _gone = false;
    bool _writing = false;
    std::size_t _queuedBytes = 0;
    Timer _deadline;        // handshake, then closing handshake
    Timer _idleTimer;       // runs while the session sits in no room
};

// A session over `socket`: wss when `tls` is set, plain ws otherwise.
std::shared_ptr<Session> makeSession(GameServer& server, Shard& shard, std::uint64_t id,
                                     std::string address, boost::asio::ip::tcp::socket socket,
                                     std::shared_ptr<boost::asio::ssl::context> tls);

} // namespace dravel::server
