/*
 * Keeps one WebSocket connection to the game server and brings a session back after a loss. open()
 * leads to _openConnection(), which ends in _onEstablished() or, through _onSocketEnded(), in
 * _failOpen(); with a session a retry is scheduled, without one the client stays disconnected. The
 * room code and token arrive in server frames, are saved, and are sent back as a Rejoin on the
 * next connection. _socket names the current connection, and handlers ignore signals from any
 * other. abort() can be followed by a new open(); dispose() is final.
 */
#include "engine/game_client.h"

#include "engine/game_settings.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslError>
#include <QtWebSockets/QWebSocket>

#include <algorithm>

namespace dravel {

namespace {
// One value for the whole process; empty means that the settings decide.
QString g_serverOverride;
}

QString connStatusName(ConnStatus status) {
    switch (status) {
    case ConnStatus::idle: return QStringLiteral("idle");
    case ConnStatus::connecting: return QStringLiteral("connecting");
    case ConnStatus::connected: return QStringLiteral("connected");
    case ConnStatus::reconnecting: return QStringLiteral("reconnecting");
    case ConnStatus::disconnected: return QStringLiteral("disconnected");
    }
    return QStringLiteral("idle");
}

// The delay doubles with each attempt: before the cap, attempt 0 waits 500 ms, attempt 1 waits
// 1000 ms and attempt 2 waits 2000 ms. The early return also keeps a long series of failures from
// shifting by too many bits.
qint64 GameClient::retryDelayMs(int attempt) {
    if (attempt <= 0) return kFirstRetryMs;
    if (attempt >= 5) return kLongestRetryMs; // 500 * 2^5 is past the cap already
    return std::min(kFirstRetryMs << attempt, kLongestRetryMs);
}

// Text of blanks only becomes empty and so removes the override.
void GameClient::setServerOverride(const QString& url) { g_serverOverride = url.trimmed(); }
QString GameClient::serverOverride() { return g_serverOverride; }
QString GameClient::effectiveServerUrl() {
    return g_serverOverride.isEmpty() ? GameSettings::instance().serverUrl() : g_serverOverride;
}

GameClient::GameClient(QObject* parent) : QObject(parent) {}

GameClient::~GameClient() { dispose(); }

void GameClient::_setStatus(ConnStatus status) {
    if (status == _status) return;
    _status = status;
    // After dispose() the status still changes but no signal goes out.
    if (!_disposed) emit statusChanged(status);
}

// Call it before open(): the stored server then wins over the override and the settings, and the
// stored token makes the new connection start with a Rejoin.
void GameClient::resumeSession(const OnlineSession& session) {
    _resumedServer = session.serverUrl;
    _roomCode = session.roomCode;
    _sessionToken = session.token;
}

void GameClient::open() {
    if (_disposed) return;
    _serverUrl = QUrl(_resumedServer.isEmpty() ? effectiveServerUrl() : _resumedServer);
    _closed = false;
    _reconnectAttempts = 0;
    // A retry still waiting would otherwise open a second connection on top of this one.
    _reconnectTimer.stop();
    _openConnection();
}

void GameClient::_openConnection() {
    // An empty address ends here without openFinished, so a caller waiting for that signal hears
    // nothing.
    if (_closed || _disposed || _serverUrl.isEmpty()) return;
    _setStatus(_sessionToken ? ConnStatus::reconnecting : ConnStatus::connecting);
    _releaseSocket();

    // Only secure WebSockets, with a host: nothing else is opened.
    if (!_serverUrl.isValid() || _serverUrl.scheme() != QLatin1String("wss") || _serverUrl.host().isEmpty()) {
        _failOpen(ConnFailure::badAddress, _serverUrl.toString());
        return;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString caFile = GameSettings::instance().serverCaFile();
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
        // A file that yields no certificate stops the attempt, so a wrong setting shows up as such
        // and not as a later certificate error.
        if (extra.isEmpty()) {
            _failOpen(ConnFailure::caFile, caFile);
            return;
        }
        QList<QSslCertificate> cas = tls.caCertificates();
        // Added to the default authorities, not put in their place.
        cas.append(extra);
        tls.setCaCertificates(cas);
    }

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setSslConfiguration(tls);
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
    _socket = socket;
    _established = false;
    // Each handler captures its own socket, so a late signal from a replaced connection can be
    // told apart from the current one.
    connect(socket, &QWebSocket::connected, this, [this, socket] { _onEstablished(socket); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { _onSocketEnded(socket); });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket == _socket) _onFrame(text);
    });
    // Binary frames are not part of the protocol: nobody listens to them.
    connect(socket, &QWebSocket::sslErrors, this, [this, socket](const QList<QSslError>& errors) {
        if (socket != _socket || errors.isEmpty()) return;
        // The errors are recorded, not ignored, so the handshake still fails. The error handler
        // below leaves this cause in place, as it says more than a general socket error.
        _failure = ConnFailure::certificate;
        _failureDetail = errors.first().errorString();
    });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        if (socket != _socket || _failure == ConnFailure::certificate) return;
        _failure = _established ? ConnFailure::lost : ConnFailure::unreachable;
        _failureDetail = socket->errorString();
    });
    _failure = ConnFailure::none;
    _failureDetail.clear();
    _openTimeout.start(kOpenTimeoutMs, [this, socket] {
        // If abort() already reports the end, _onSocketEnded() clears _socket and the direct call
        // after it returns at once. The pointer stays valid until then because deletion is
        // deferred.
        if (socket != _socket || _established) return;
        _failure = ConnFailure::unreachable;
        _failureDetail = QStringLiteral("no answer within %1 s").arg(kOpenTimeoutMs / 1000);
        socket->abort();
        _onSocketEnded(socket); // in case the socket had nothing to end yet
    });
    socket->open(_serverUrl);
}

void GameClient::_onEstablished(QWebSocket* socket) {
    if (socket != _socket) return;
    _openTimeout.stop();
    if (_closed || _disposed) {
        // Aborted while the connection was still opening.
        _releaseSocket();
        return;
    }
    // Must be set before the Rejoin, because send() drops messages while the connection does not
    // count as established.
    _established = true;
    _failure = ConnFailure::none;
    _failureDetail.clear();
    // The next loss starts again from the shortest delay.
    _reconnectAttempts = 0;
    _setStatus(ConnStatus::connected);
    if (_sessionToken && _roomCode)
        send(protocol::Rejoin{_roomCode->toStdString(), _sessionToken->toStdString()});
    // Comes after the Rejoin, so whatever a listener sends in answer follows it.
    emit openFinished(true);
}

void GameClient::_onSocketEnded(QWebSocket* socket) {
    if (socket != _socket) return; // an earlier connection, already released
    _openTimeout.stop();
    // Read before the reset below; it decides between a failed opening and the loss of a working
    // connection.
    const bool wasOpen = _established;
    _socket = nullptr;
    _established = false;
    if (_closed || _disposed) {
        socket->deleteLater();
        return;
    }
    if (!wasOpen) {
        // The socket reports why only after it says it has ended: read it once that is in.
        QMetaObject::invokeMethod(
            this,
            [this, socket] {
                if (_failureDetail.isEmpty() && socket->error() != QAbstractSocket::UnknownSocketError)
                    _failureDetail = socket->errorString();
                socket->deleteLater();
                if (_failure == ConnFailure::none) _failure = ConnFailure::unreachable;
                if (_failureDetail.isEmpty()) _failureDetail = QStringLiteral("closed before the connection was open");
                // By the time this queued call runs, open() may have started a new connection, and
                // the old failure must not be reported against it.
                if (!_closed && !_disposed && !_socket) _failOpen(_failure, _failureDetail);
            },
            Qt::QueuedConnection);
        return;
    }
    socket->deleteLater();
    if (_failure == ConnFailure::none) _failure = ConnFailure::lost;
    // With a session, listeners see disconnected and then reconnecting straight after.
    // openFinished is not emitted for a connection that had been open.
    _setStatus(ConnStatus::disconnected);
    if (hasSession()) _scheduleReconnect();
}

// Runs for every failed attempt, retries included, so openFinished(false) can arrive many times
// during one outage.
void GameClient::_failOpen(ConnFailure failure, const QString& detail) {
    _failure = failure;
    _failureDetail = detail;
    if (_closed || _disposed) return;
    if (hasSession())
        _scheduleReconnect();
    else
        _setStatus(ConnStatus::disconnected);
    // Emitted last, so a listener that calls abort() also stops the retry just scheduled.
    emit openFinished(false);
}

void GameClient::_scheduleReconnect() {
    if (_closed || _disposed) return;
    _setStatus(ConnStatus::reconnecting);
    // The counter goes up after use, so the first retry takes the delay of attempt 0.
    const qint64 delay = retryDelayMs(_reconnectAttempts++);
    _reconnectTimer.start(delay, [this] { _openConnection(); });
}

void GameClient::_onFrame(const QString& text) {
    std::optional<protocol::ServerMessage> message;
    try {
        message = protocol::ServerMessage::decode(text.toStdString());
    } catch (const protocol::ProtocolException&) {
        ++_droppedFrames; // malformed or unknown: dropped, the next frame is read as usual
        return;
    }
    // Token and room code come in separate messages and in either order; each tries to save, and
    // the save happens once both are known.
    if (const auto* token = message->get<protocol::SessionTokenMsg>()) {
        _sessionToken = QString::fromStdString(token->token);
        _keepSession();
    } else if (const auto* room = message->get<protocol::RoomStateMsg>()) {
        _roomCode = QString::fromStdString(room->code);
        _keepSession();
    }
    // Listeners hear of it after this handler has returned, in arrival order.
    QMetaObject::invokeMethod(
        this, [this, m = std::move(*message)] { if (!_disposed) emit messageReceived(m); },
        Qt::QueuedConnection);
}

void GameClient::_keepSession() {
    if (!hasSession()) return;
    // Stores the address actually used, so a resumed session goes back to the same server even if
    // the settings have changed since.
    const OnlineSession session{_serverUrl.toString(), *_roomCode, *_sessionToken};
    // Compared first, so repeated room states do not rewrite the same session.
    if (OnlineSessionStore::load() != session) OnlineSessionStore::save(session);
}

void GameClient::send(const protocol::ClientMessage& message) {
    // Nothing is queued: a message sent while connecting or reconnecting is dropped without
    // notice.
    if (!_socket || !_established) return;
    try {
        _socket->sendTextMessage(QString::fromStdString(message.encode()));
    } catch (...) {
        // A write to a dead connection is lost; the close handler takes care of the rest.
    }
}

void GameClient::_releaseSocket(bool graceful) {
    _openTimeout.stop();
    if (!_socket) return;
    QWebSocket* socket = _socket;
    // Cleared, and the signals cut, before the socket is closed; otherwise its disconnected signal
    // would reach _onSocketEnded() and could start a reconnect.
    _socket = nullptr;
    _established = false;
    socket->disconnect(this);
    if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
        // What was sent last (a LeaveRoom) goes out before the close handshake; the socket goes
        // once the server has closed its side.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the timer's context, so the timer does nothing if the socket has already
        // been deleted.
        QTimer::singleShot(5000, socket, &QObject::deleteLater); // a server that never answers
        socket->flush();
        socket->close();
        return;
    }
    socket->abort();
    // Deferred because this can run inside one of the socket's own signals.
    socket->deleteLater();
}

void GameClient::abort() {
    // Set first, so that a retry or an opening still under way gives up when it sees it.
    _closed = true;
    _reconnectTimer.stop();
    // Graceful, so a message sent just before still reaches the server.
    _releaseSocket(true);
    _roomCode.reset();
    _sessionToken.reset();
    _resumedServer.clear();
    OnlineSessionStore::clear();
    _setStatus(ConnStatus::idle);
}

// Forgets the session but leaves the connection open. With no token left, a later loss ends in
// disconnected and not in a retry, and the next open() uses the configured server again.
void GameClient::finishSession() {
    _roomCode.reset();
    _sessionToken.reset();
    _resumedServer.clear();
    _reconnectTimer.stop();
    OnlineSessionStore::clear();
}

// Unlike abort(), this leaves the saved session in the store, so it can be resumed later. A second
// call does nothing, which lets the destructor call it after an explicit dispose().
void GameClient::dispose() {
    if (_disposed) return;
    _closed = true;
    _disposed = true;
    _reconnectTimer.stop();
    if (_socket) {
        // The socket outlives the client for its close handshake.
        _socket->setParent(nullptr);
        _releaseSocket(true);
    }
}

} // namespace dravel
