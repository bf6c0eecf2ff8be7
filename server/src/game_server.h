#pragma once
// dravel-server's listening end: accepts WebSocket connections (wss, or plain ws on loopback
// when asked), treats every frame as hostile (size limit, strict decoding, rate limit, limits
// per address and in all), and routes the client messages to the rooms.
//
// Threads: one io_context per thread ("shard"), each run by one thread. A connection lives on
// the shard that accepted it; a room lives on the shard it was created on, and every call into
// it is posted there, so room logic needs no locks. The room list, quick-match offers and the
// per-address limits are shared behind locks.
//
// Rooms are kept in a RoomStore: in this process by default, in Redis with --redis (then a
// server started on the same Redis takes the rooms back, held until their players rejoin).
// With Redis, several nodes share the rooms: each room has one owner node (a lease it renews),
// a player connected to another node is a RemotePeer to the room and its node forwards what it
// sends (NodeBus), and a room whose owner stopped renewing is taken over, from its last step,
// by the next node one of its players reaches.
//
// Room codes and session tokens come from the CSPRNG; tokens are compared in constant time and
// never written to the log. One log line per notable event.

#include "address_limits.h"
#include "room.h"
#include "room_host.h"
#include "room_store.h"
#include "server_clock.h"
#include "server_metrics.h"
#include "server_options.h"
#include "node_bus.h"
#include "session.h"

#include "dravel/protocol/messages.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dravel {
class NeuralAI;
}

namespace dravel::server {

class RedisRoomStore;
class RemotePeer;

// An io_context whose pending handlers can be destroyed ahead of the context itself. A handler
// of one shard may hold a room whose peers live on another shard's context; destroying every
// shard's handlers while all contexts still exist keeps those peers' services alive for them.
class ShardContext : public boost::asio::io_context {
public:
    using boost::asio::io_context::io_context;
    void destroyPendingHandlers() { shutdown(); }
};

// One server thread: its io_context, the clock its rooms and sessions use, and its sessions.
struct Shard {
    std::size_t index = 0;
    ShardContext context{1};
    std::unique_ptr<Clock> clock;
    std::unordered_map<std::uint64_t, std::weak_ptr<Session>> sessions;
    Timer pingTimer;
    std::uint64_t pingTick = 0;
};

class GameServer final : public RoomHost {
public:
    // Makes the clock of one shard; the default runs on Asio timers.
    using ClockFactory = std::function<std::unique_ptr<Clock>(boost::asio::io_context&)>;

    explicit GameServer(ServerOptions options, ClockFactory clocks = {});
    ~GameServer() override;
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Loads the certificate and key (wss), listens, and starts the threads; false with `error`.
    bool listen(std::string* error);
    int port() const { return _port; }
    int metricsPort() const { return _metricsPort; }
    // An address a client can use, e.g. wss://127.0.0.1:8443 (a wildcard becomes loopback).
    std::string url() const;

    // SIGTERM: stop accepting, close the rooms (after the trick on the table), tell every client
    // to go away, then stop. wait() returns once it has.
    void drain();
    // SIGHUP: new connections use the certificate and key read again from their files.
    bool reloadCertificate(std::string* error);
    void stop();
    void wait();
    bool draining() const { return _draining.load(); }

    // Null makes neural rooms refused.
    void setNeuralModel(const NeuralAI* model) { _neural = model; }
    int roomCount() const;
    int connectionCount() const { return static_cast<int>(_metrics.connections.load()); }
    const ServerMetrics& metrics() const { return _metrics; }
    const AddressLimits& addressLimits() const { return _limits; }
    // Runs `fn` on the room's thread with the room (null when there is none) and waits for it.
    // Not to be called from a server thread.
    void inspectRoom(const std::string& code, const std::function<void(const Room*)>& fn);
    // Waits until every thread has run what was handed to it before this call.
    void sync();

    // RoomHost.
    const ServerOptions& options() const override { return _options; }
    const NeuralAI* neuralModel() const override { return _neural; }
    void startComputerMove(std::shared_ptr<Room> room, std::uint64_t token, ComputerMove move) override;
    bool roomChanged(Room& room) override;
    void roomFinished(Room& room) override;
    void quickMatchOffer(Room& room, Offer offer) override;
    void cardPlayed(std::chrono::steady_clock::duration latency) override;
    void log(const std::string& line) override;
    void logAlways(const std::string& line);

    // Used by the sessions, on their own thread.
    void handleFrame(Session& session, std::string text, bool binary);
    void sessionOpened(Session& session);
    void sessionClosed(Session& session);
    ServerMetrics& metricsForUpdate() { return _metrics; }
    // The thread a room or session call is running on (for handing work back to it).
    static std::size_t currentShard();
    Shard& shard(std::size_t i) { return *_shards[i]; }
    void postToShard(std::size_t shard, std::function<void()> fn);

    // Rooms across nodes. This node's name ("" without Redis).
    const std::string& nodeId() const { return _nodeId; }
    // Sends `m` to the node of a player seated here from another node.
    void sendToNode(const RemotePeer& peer, NodeMessage m);
    // The remote player left its room here: later messages from it are not for that room.
    void forgetRemotePeer(const RemotePeer& peer);

private:
    struct RoomEntry {
        std::shared_ptr<Room> room; // null while the room is being made on its thread
        std::size_t shard = 0;
        std::string creator;
        Room::Kind kind = Room::Kind::byCode;
        AiDifficulty difficulty = AiDifficulty::normal;
        Offer offer = Offer::none;
    };

    void dispatch(Session& session, const protocol::ClientMessage& message,
                  std::chrono::steady_clock::time_point received);
    bool takeAllowance(Session& session);
    void rejectFrame(Session& session, std::string message);
    void accept();
    void admit(Shard& shard, boost::asio::ip::tcp::socket socket);
    void acceptMetrics();
    void pingTick(Shard& shard);
    void sweep();
    // The in-process store, or Redis (--redis) with the rooms it holds made and resumed.
    bool openStore(std::string* error);
    void createRoom(Session& session, Room::Kind kind, AiDifficulty difficulty, std::string name);
    void quickMatch(Session& session, AiDifficulty difficulty, std::string name, int attempt);
    // The room a join or rejoin by code asks for, and its thread. Empty when the address has
    // guessed too often (answered here), no room has the code (answered as a failed join), or
    // the room is on another node.
    // When the room is on another node, `request` (its kind and text set) is forwarded there.
    std::optional<std::pair<std::shared_ptr<Room>, std::size_t>> roomForSeatRequest(
        Session& session, const std::string& code, std::string notFoundMessage, NodeMessage request);
    void joinByCode(Session& session, std::string code, std::string name);
    void rejoin(Session& session, std::string code, std::string token);
    void refuseSeat(const PeerPtr& peer, std::string_view code, std::string message, bool failedJoin);

    // Rooms across nodes.
    struct RoomPlace {
        std::shared_ptr<Room> room; // here, on `shard`
        std::size_t shard = 0;
        std::string owner;          // or owned by this node
    };
    // Where a room is: here (taken over from its last step if its lease had run out), on
    // another node, or nowhere (empty).
    RoomPlace locate(const std::string& code);
    bool takeOver(const std::string& code);
    void forward(Session& s, const std::string& owner, NodeMessage m);
    void forwardSeatRequest(Session& s, const std::string& owner, NodeMessage m);
    void onNodeMessage(NodeMessage m); // on the bus's listening thread
    void fromOwner(Session& s, const NodeMessage& m);
    void fromPlayerNode(NodeMessage m);
    // The peer standing for the player connection `m` came from; made on its first request.
    std::shared_ptr<RemotePeer> remotePeer(const NodeMessage& m);
    void replyToNode(const NodeMessage& request, NodeMessage reply);
    // A quick-match room on another node with the offer asked for; empty when none.
    std::pair<std::string, std::string> remoteQuickOffer(AiDifficulty difficulty, Offer offer);
    void keepLeases(); // the lease keeper's thread
    void checkForwardedRooms(Shard& shard);
    void abandonRoom(const std::string& code);
    // A write the store could not make: counted and logged.
    void storeFailed(const std::string& line);
    bool neuralRefused(Session& session, AiDifficulty difficulty);
    std::string freshCodeLocked();
    void closeEveryone();
    std::shared_ptr<boost::asio::ssl::context> loadTls(std::string* error) const;
    std::shared_ptr<boost::asio::ssl::context> tls() const;
    std::int64_t nowMs() const { return _shards.front()->clock->nowMs(); }

    ServerOptions _options;
    std::vector<std::unique_ptr<Shard>> _shards;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> _work;
    std::vector<std::thread> _threads;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> _acceptor;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> _metricsAcceptor;
    Timer _acceptRetry;
    Timer _sweepTimer;
    Timer _drainTimer;
    int _port = 0;
    int _metricsPort = -1;
    std::size_t _nextShard = 0;
    std::atomic<std::uint64_t> _nextSessionId{1};

    mutable std::mutex _tlsMutex;
    std::shared_ptr<boost::asio::ssl::context> _tls;

    mutable std::mutex _roomsMutex;
    std::unordered_map<std::string, RoomEntry> _rooms;
    std::unordered_map<std::string, int> _roomsByAddress;
    std::size_t _nextRoomShard = 0;

    std::unique_ptr<RoomStore> _store;
    RedisRoomStore* _redisStore = nullptr; // _store, when it is Redis
    std::string _nodeId;
    std::unique_ptr<NodeBus> _bus;
    std::thread _leaseThread;
    std::mutex _leaseMutex;
    std::condition_variable _leaseWake;
    bool _leaseStop = false;
    std::mutex _remoteMutex;
    std::map<std::pair<std::string, std::uint64_t>, std::shared_ptr<RemotePeer>> _remotePeers;
    AddressLimits _limits;
    ServerMetrics _metrics;
    boost::asio::thread_pool _workers{2}; // the DOS-style search, away from the rooms' threads
    const NeuralAI* _neural = nullptr;
    std::atomic<bool> _draining{false};
    std::atomic<bool> _closingAll{false};
    std::atomic<bool> _stopped{false};
    std::mutex _logMutex;
};

// Display names as the table shows them: control and direction-override characters removed,
// spaces trimmed, at most 24 characters.
std::string cleanDisplayName(std::string_view name);

} // namespace dravel::server
