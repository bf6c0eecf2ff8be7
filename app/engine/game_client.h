#pragma once
// The one WebSocket connection of the multiplayer screen to the game server.
//
// The client opens a wss connection to the configured server (TLS always verified: the system's
// CAs plus the CA file of the settings, if any), decodes each text frame with the core's
// protocol reader and publishes the message to every listener; binary and malformed frames are
// dropped. It remembers the session - the room code of the last "roomState" and the token of
// the last "sessionToken" - and while one exists a lost connection is reopened on its own, after
// 0.5 s, 1 s, 2 s, ... at most 10 s between attempts, without limit, and the seat is taken back
// with a Rejoin. The session is also kept on disk (OnlineSessionStore), so an app reopened in
// the middle of a game rejoins it. There is no keep-alive of our own.
//
// Everything runs on the interface thread; the waits go through the kit's clock, so tests move
// them with a virtual clock.

#include "engine/online_session.h"

#include "clock/clock.h"
#include "dravel/protocol/messages.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

class QWebSocket;

namespace dravel {

enum class ConnStatus { idle, connecting, connected, reconnecting, disconnected };
QString connStatusName(ConnStatus status);

// Why the latest attempt to open failed or the connection ended.
enum class ConnFailure {
    none,
    badAddress,  // the server address is not a wss:// address
    caFile,      // the extra CA file of the settings could not be read as PEM certificates
    certificate, // the server's certificate was refused
    unreachable, // refused, no route, no answer in time, closed during the handshake
    lost,        // an open connection ended
};

class GameClient : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kFirstRetryMs = 500;
    static constexpr qint64 kLongestRetryMs = 10000;
    // The TLS and WebSocket handshake must finish within this (the server allows the same).
    static constexpr qint64 kOpenTimeoutMs = 10000;
    // Longest frame taken from the server; the protocol's are at most 4096 UTF-16 units.
    static constexpr qint64 kMaxIncomingBytes = 64 * 1024;

    // Wait before reconnect attempt `attempt` (0-based): 500 * 2^attempt ms, at most 10 s.
    static qint64 retryDelayMs(int attempt);

    explicit GameClient(QObject* parent = nullptr);
    ~GameClient() override;

    ConnStatus status() const { return _status; }

    // Opens the connection to the effective server address (or to the server of a resumed
    // session). Ends with openFinished(): connected, or failed (status disconnected, or
    // reconnecting when a session exists). Keeps the session.
    void open();
    // Encodes and writes one message; without an open connection it does nothing (no queue).
    void send(const protocol::ClientMessage& message);
    // Leaves: no reconnect, the connection closed, the session forgotten (also on disk), idle.
    void abort();
    // The game is over: the session is forgotten so a later drop does not rejoin; the
    // connection stays.
    void finishSession();
    // The end of the client: like abort, but keeps what is on disk and publishes nothing more.
    void dispose();

    // Takes over a session kept from an earlier run: the next open() goes to its server and
    // sends Rejoin.
    void resumeSession(const OnlineSession& session);

    bool hasSession() const { return _roomCode.has_value() && _sessionToken.has_value(); }
    std::optional<QString> roomCode() const { return _roomCode; }
    QUrl serverUrl() const { return _serverUrl; }
    int reconnectAttempts() const { return _reconnectAttempts; }
    bool reconnectPending() const { return _reconnectTimer.isActive(); }
    ConnFailure lastFailure() const { return _failure; }
    // The system's words for the failure (the TLS or socket error), for the screen and the log.
    QString failureDetail() const { return _failureDetail; }
    int droppedFrames() const { return _droppedFrames; }

    // The server of this run when the program was started with --server; empty: the setting.
    static void setServerOverride(const QString& url);
    static QString serverOverride();
    static QString effectiveServerUrl();

signals:
    void statusChanged(dravel::ConnStatus status);
    // Every decoded server message, in arrival order, after the frame handler has returned.
    void messageReceived(const dravel::protocol::ServerMessage& message);
    // An open procedure ended (open() or a reconnect).
    void openFinished(bool connected);

private:
    void _setStatus(ConnStatus status);
    void _openConnection();
    void _onEstablished(QWebSocket* socket);
    void _onSocketEnded(QWebSocket* socket);
    void _onFrame(const QString& text);
    void _failOpen(ConnFailure failure, const QString& detail);
    void _scheduleReconnect();
    void _releaseSocket(bool graceful = false);
    void _keepSession();

    ConnStatus _status = ConnStatus::idle;
    QUrl _serverUrl;
    QString _resumedServer;
    QPointer<QWebSocket> _socket;
    bool _established = false;
    std::optional<QString> _roomCode;
    std::optional<QString> _sessionToken;
    bool _closed = false;
    bool _disposed = false;
    int _reconnectAttempts = 0;
    morvane::ClockTimer _reconnectTimer;
    morvane::ClockTimer _openTimeout;
    ConnFailure _failure = ConnFailure::none;
    QString _failureDetail;
    int _droppedFrames = 0;
};

} // namespace dravel
