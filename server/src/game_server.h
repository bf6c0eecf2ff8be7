#pragma once
// dravel-server's listening end: accepts WebSocket connections (wss, or plain ws on loopback
// when asked), treats every frame as hostile (size limit, strict decoding, rate limit, limits
// on connections and rooms), and routes the client messages to the rooms.
//
// Room codes and session tokens come from the CSPRNG; tokens are compared in constant time and
// never written to the log. One log line per notable event.

#include "connection.h"
#include "room.h"
#include "server_options.h"

#include "dravel/protocol/messages.h"

#include <QtCore/QObject>
#include <QtCore/QThreadPool>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QWebSocketServer;
class QWebSocket;

namespace dravel {
class NeuralAI;
}

namespace dravel::server {

class GameServer {
public:
    explicit GameServer(ServerOptions options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Loads the certificate and key (wss) and starts listening; false with `error` set when not.
    bool listen(QString* error);
    quint16 port() const;
    QUrl url() const;

    const ServerOptions& options() const { return _options; }
    int roomCount() const { return static_cast<int>(_rooms.size()); }
    int connectionCount() const { return static_cast<int>(_connections.size()); }
    const Room* findRoom(const std::string& code) const;
    // Attached by main when a model file loads; null makes neural seats play Hard.
    void setNeuralModel(const NeuralAI* model) { _neural = model; }
    const NeuralAI* neuralModel() const { return _neural; }

    // Used by the rooms.
    void send(Connection* conn, const protocol::ServerMessage& message);
    void sendText(Connection* conn, const QString& frame);
    void sendError(Connection* conn, std::string_view code, std::string message);
    void detached(Connection* conn);
    void roomFinished(Room* room);
    // Computes a computer move on the worker pool and hands it to the room `code` (if it still
    // exists) through Room::computerMoveReady. Returns the move's token.
    quint64 startComputerMove(const std::string& code, int seat, std::vector<GameCard> cards,
                              std::vector<GameCard> played, int round, AiDifficulty difficulty,
                              std::uint64_t seed);
    void log(const QString& line) const;

private:
    void onNewConnection();
    void onText(quint64 id, const QString& text);
    void onBinary(quint64 id);
    void onDisconnected(quint64 id);
    void pingSeated();
    qint64 pingTickMs() const;
    bool takeAllowance(Connection* conn);
    void rejectFrame(Connection* conn, std::string message);
    void close(Connection* conn, const QString& reason);
    void dispatch(Connection* conn, const protocol::ClientMessage& message);
    void createRoom(Connection* conn, Room::Kind kind, AiDifficulty difficulty, std::string name);
    void quickMatch(Connection* conn, const protocol::QuickMatch& message);
    Room* room(const std::string& code);
    std::string freshCode();

    ServerOptions _options;
    std::unique_ptr<QObject> _context; // owns the Qt objects and receives their signals
    QWebSocketServer* _socketServer = nullptr;
    std::unordered_map<quint64, std::unique_ptr<Connection>> _connections;
    std::unordered_map<QString, int> _perAddress;
    std::map<std::string, std::unique_ptr<Room>> _rooms;
    std::vector<std::unique_ptr<Room>> _finishedRooms; // deleted from the event loop
    quint64 _nextConnectionId = 1;
    morvane::ClockTimer _pingTimer;
    quint64 _pingTick = 0;
    static constexpr int kPingSlices = 30; // each connection is pinged on one tick in this many
    QThreadPool _aiPool;
    quint64 _nextMoveToken = 1;
    const NeuralAI* _neural = nullptr;
};

// Display names as the table shows them: control and direction-override characters removed,
// spaces trimmed, at most 24 characters.
std::string cleanDisplayName(std::string_view name);

} // namespace dravel::server
