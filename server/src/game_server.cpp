#include "game_server.h"

#include "secure_random.h"

#include "dravel/dravel_ai.h"
#include "dravel/random.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <exception>

namespace dravel::server {

using namespace protocol;

namespace {

// Qt refuses larger messages outright and closes the connection; anything above the protocol's
// frame limit but below this gets a "bad_request" answer.
constexpr qint64 kMaxIncomingBytes = 16 * 1024;
// Outgoing data a client may leave unread before it is dropped as a slow consumer.
constexpr qint64 kMaxUnsentBytes = 1024 * 1024;
constexpr int kAbuseLimit = 5;
constexpr int kRoomCodeLength = 5;

morvane::Clock& clock() { return morvane::Clock::instance(); }

std::string upperTrimmed(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return out;
}

// One code point from UTF-8 (already validated by the JSON parser).
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
    ++i;
    while (extra-- > 0 && i < s.size()) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

bool unwanted(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

} // namespace

std::string cleanDisplayName(std::string_view name) {
    constexpr int kMaxChars = 24;
    std::string out;
    int chars = 0;
    std::size_t i = 0;
    while (i < name.size() && chars < kMaxChars) {
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(name, i);
        if (unwanted(cp)) continue;
        if (chars == 0 && cp == U' ') continue;
        out.append(name.substr(start, i - start));
        ++chars;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

GameServer::GameServer(ServerOptions options)
    : _options(std::move(options)), _context(std::make_unique<QObject>()) {
    _aiPool.setMaxThreadCount(2);
}

quint64 GameServer::startComputerMove(const std::string& code, int seat, std::vector<GameCard> cards,
                                      std::vector<GameCard> played, int round,
                                      AiDifficulty difficulty, std::uint64_t seed) {
    const quint64 token = _nextMoveToken++;
    QObject* context = _context.get();
    _aiPool.start([this, context, code, seat, cards = std::move(cards), played = std::move(played),
                   round, difficulty, seed, token] {
        std::optional<GameCard> card;
        try {
            Random random(seed);
            MoveRequest request;
            request.cards = cards;
            request.played = played;
            request.round = round;
            request.seat = seat;
            request.difficulty = difficulty;
            card = chooseMove(request, random);
        } catch (const std::exception&) {
            // The room falls back to the first legal card.
        }
        QMetaObject::invokeMethod(
            context,
            [this, code, seat, card, token] {
                if (Room* r = room(code)) r->computerMoveReady(token, seat, card);
            },
            Qt::QueuedConnection);
    });
    return token;
}

GameServer::~GameServer() {
    // Moves still computing post their answers to _context, which goes away below.
    _aiPool.waitForDone();
    // Rooms hold pointers to connections; drop them first, then close the sockets.
    _rooms.clear();
    _finishedRooms.clear();
    for (auto& [id, conn] : _connections) {
        QObject::disconnect(conn->socket, nullptr, _context.get(), nullptr);
        conn->socket->abort();
        delete conn->socket;
    }
    _connections.clear();
}

bool GameServer::listen(QString* error) {
    const bool secure = !_options.insecureLoopback;
    _socketServer = new QWebSocketServer(QStringLiteral("dravel-server"),
                                         secure ? QWebSocketServer::SecureMode
                                                : QWebSocketServer::NonSecureMode,
                                         _context.get());
    _socketServer->setHandshakeTimeout(std::chrono::milliseconds(10000));
    const QHostAddress address(_options.address);
    if (!secure && !address.isLoopback()) {
        *error = QStringLiteral("plain ws is only served on a loopback address");
        return false;
    }
    if (secure) {
        QFile certFile(_options.certFile);
        QFile keyFile(_options.keyFile);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot open the certificate or key file");
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        const QByteArray keyPem = keyFile.readAll();
        QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
        if (key.isNull()) key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
        if (chain.isEmpty() || chain.first().isNull()) {
            *error = QStringLiteral("no PEM certificate in %1").arg(_options.certFile);
            return false;
        }
        if (key.isNull()) {
            *error = QStringLiteral("no unencrypted PEM RSA or EC key in %1").arg(_options.keyFile);
            return false;
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificateChain(chain);
        config.setPrivateKey(key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        _socketServer->setSslConfiguration(config);
        QObject::connect(_socketServer, &QWebSocketServer::sslErrors, _context.get(),
                         [this](const QList<QSslError>& errors) {
                             log(QStringLiteral("TLS error: %1").arg(errors.value(0).errorString()));
                         });
    }
    QObject::connect(_socketServer, &QWebSocketServer::newConnection, _context.get(),
                     [this] { onNewConnection(); });
    QObject::connect(_socketServer, &QWebSocketServer::acceptError, _context.get(),
                     [this](QAbstractSocket::SocketError) {
                         log(QStringLiteral("accept failed: %1").arg(_socketServer->errorString()));
                     });
    if (!_socketServer->listen(address, _options.port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(_options.address)
                     .arg(_options.port)
                     .arg(_socketServer->errorString());
        return false;
    }
    // Every message is small and answers one the peer is waiting on: Nagle's algorithm would hold
    // it back until the previous one is acknowledged (up to the peer's delayed-ACK time). Linux
    // hands the listening socket's TCP_NODELAY on to every accepted socket.
    const int noDelay = 1;
    ::setsockopt(static_cast<int>(_socketServer->socketDescriptor()), IPPROTO_TCP, TCP_NODELAY,
                 &noDelay, sizeof noDelay);
    qInfo().noquote() << QStringLiteral("dravel-server listening on %1").arg(url().toString());
    _pingTimer.start(pingTickMs(), [this] { pingSeated(); });
    return true;
}

quint16 GameServer::port() const { return _socketServer ? _socketServer->serverPort() : 0; }

QUrl GameServer::url() const {
    QUrl u;
    u.setScheme(_options.insecureLoopback ? QStringLiteral("ws") : QStringLiteral("wss"));
    u.setHost(_options.address);
    u.setPort(port());
    return u;
}

const Room* GameServer::findRoom(const std::string& code) const {
    const auto it = _rooms.find(code);
    return it == _rooms.end() ? nullptr : it->second.get();
}

Room* GameServer::room(const std::string& code) {
    const auto it = _rooms.find(code);
    return it == _rooms.end() ? nullptr : it->second.get();
}

void GameServer::log(const QString& line) const {
    if (!_options.quiet) qInfo().noquote() << line;
}

// ---- Connections ------------------------------------------------------------------------------

void GameServer::onNewConnection() {
    while (QWebSocket* socket = _socketServer->nextPendingConnection()) {
        socket->setParent(nullptr);
        const QString address = socket->peerAddress().toString();
        const bool tooMany = static_cast<int>(_connections.size()) >= _options.maxConnections;
        const bool tooManyHere = _options.maxConnectionsPerAddress > 0 &&
                                 _perAddress[address] >= _options.maxConnectionsPerAddress;
        if (tooMany || tooManyHere) {
            log(QStringLiteral("refused a connection from %1: %2")
                    .arg(address, tooMany ? QStringLiteral("server full")
                                          : QStringLiteral("too many from this address")));
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          QStringLiteral("too many connections"));
            continue;
        }
        auto conn = std::make_unique<Connection>();
        conn->id = _nextConnectionId++;
        conn->socket = socket;
        conn->address = address;
        conn->allowance = _options.messagesPerSecond * 3.0;
        conn->allowanceAtMs = clock().nowMs();
        conn->lastHeardMs = conn->allowanceAtMs;
        socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
        socket->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
        const quint64 id = conn->id;
        QObject::connect(socket, &QWebSocket::textMessageReceived, _context.get(),
                         [this, id](const QString& text) { onText(id, text); });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, _context.get(),
                         [this, id](const QByteArray&) { onBinary(id); });
        QObject::connect(socket, &QWebSocket::disconnected, _context.get(),
                         [this, id] { onDisconnected(id); });
        QObject::connect(socket, &QWebSocket::pong, _context.get(), [this, id](quint64, const QByteArray&) {
            const auto it = _connections.find(id);
            if (it != _connections.end()) it->second->lastHeardMs = clock().nowMs();
        });
        ++_perAddress[address];
        Connection* raw = conn.get();
        _connections.emplace(id, std::move(conn));
        log(QStringLiteral("connection %1 opened from %2").arg(id).arg(address));
        detached(raw);
    }
}

qint64 GameServer::pingTickMs() const {
    return std::max<qint64>(1, _options.pingIntervalMs / kPingSlices);
}

void GameServer::pingSeated() {
    // A peer that vanished without closing would keep its seat "connected" for as long as TCP
    // takes to notice; one that answers neither frames nor pings for two intervals is dropped,
    // so the table is told and the seat's turns go to a computer player at once. Each tick takes
    // one slice of the connections, so thousands of pings (and their pongs) never arrive at once
    // in the middle of the games' traffic.
    const qint64 now = clock().nowMs();
    const quint64 slice = _pingTick++ % kPingSlices;
    std::vector<Connection*> silent;
    for (auto& [id, conn] : _connections) {
        if (id % kPingSlices != slice || !conn->room || conn->closing) continue;
        if (now - conn->lastHeardMs > 2LL * _options.pingIntervalMs)
            silent.push_back(conn.get());
        else
            conn->socket->ping();
    }
    for (Connection* conn : silent) {
        log(QStringLiteral("connection %1 stopped answering; dropped").arg(conn->id));
        conn->closing = true;
        conn->socket->abort();
    }
    _pingTimer.start(pingTickMs(), [this] { pingSeated(); });
}

void GameServer::onDisconnected(quint64 id) {
    const auto it = _connections.find(id);
    if (it == _connections.end()) return;
    std::unique_ptr<Connection> conn = std::move(it->second);
    _connections.erase(it);
    conn->closing = true;
    conn->idleTimer.stop();
    if (Room* r = conn->room) r->disconnected(conn.get());
    if (--_perAddress[conn->address] <= 0) _perAddress.erase(conn->address);
    log(QStringLiteral("connection %1 closed").arg(id));
    conn->socket->deleteLater();
}

void GameServer::detached(Connection* conn) {
    if (conn->closing) return;
    conn->idleTimer.start(_options.idleUnseatedMs, [this, conn] {
        if (!conn->room) close(conn, QStringLiteral("idle"));
    });
}

void GameServer::close(Connection* conn, const QString& reason) {
    if (conn->closing) return;
    conn->closing = true;
    log(QStringLiteral("closing connection %1: %2").arg(conn->id).arg(reason));
    conn->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
}

void GameServer::send(Connection* conn, const ServerMessage& message) {
    sendText(conn, QString::fromStdString(message.encode()));
}

void GameServer::sendText(Connection* conn, const QString& frame) {
    if (conn->closing) return;
    if (conn->socket->bytesToWrite() > kMaxUnsentBytes) {
        close(conn, QStringLiteral("not reading"));
        return;
    }
    conn->socket->sendTextMessage(frame);
}

void GameServer::sendError(Connection* conn, std::string_view code, std::string message) {
    send(conn, ErrorMsg{std::string(code), std::move(message)});
}

bool GameServer::takeAllowance(Connection* conn) {
    const qint64 now = clock().nowMs();
    const double rate = _options.messagesPerSecond;
    conn->allowance = std::min(rate * 3.0, conn->allowance + static_cast<double>(now - conn->allowanceAtMs) * rate / 1000.0);
    conn->allowanceAtMs = now;
    if (conn->allowance < 1.0) return false;
    conn->allowance -= 1.0;
    return true;
}

void GameServer::rejectFrame(Connection* conn, std::string message) {
    sendError(conn, errors::badRequest, std::move(message));
    if (++conn->abuse >= kAbuseLimit) close(conn, QStringLiteral("too many bad frames"));
}

void GameServer::onBinary(quint64 id) {
    const auto it = _connections.find(id);
    if (it == _connections.end() || it->second->closing) return;
    rejectFrame(it->second.get(), "binary frames are not part of the protocol");
}

void GameServer::onText(quint64 id, const QString& text) {
    const auto it = _connections.find(id);
    if (it == _connections.end() || it->second->closing) return;
    Connection* conn = it->second.get();
    conn->lastHeardMs = clock().nowMs();
    if (!takeAllowance(conn)) {
        sendError(conn, errors::rateLimited, "Too many messages; slow down");
        if (++conn->abuse >= kAbuseLimit) close(conn, QStringLiteral("rate limit"));
        return;
    }
    if (text.size() > static_cast<qsizetype>(maxFrameLength)) {
        rejectFrame(conn, "frame too large");
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    std::optional<ClientMessage> message;
    try {
        message.emplace(ClientMessage::decode(std::string_view(utf8.constData(), utf8.size())));
    } catch (const ProtocolException& e) {
        rejectFrame(conn, e.message());
        return;
    }
    if (!conn->room) detached(conn); // restart the idle clock
    try {
        dispatch(conn, *message);
    } catch (const std::exception& e) {
        log(QStringLiteral("Failed to handle %1 from connection %2: %3")
                .arg(QString::fromUtf8(message->wireType().data(),
                                       static_cast<int>(message->wireType().size())))
                .arg(id)
                .arg(QString::fromUtf8(e.what())));
    }
}

// ---- Messages ---------------------------------------------------------------------------------

void GameServer::dispatch(Connection* conn, const ClientMessage& message) {
    const auto alreadySeated = [&] {
        if (!conn->room) return false;
        sendError(conn, errors::alreadyInRoom, "Leave your room first");
        return true;
    };
    if (const auto* m = message.get<CreateRoom>()) {
        if (!alreadySeated()) createRoom(conn, Room::Kind::byCode, m->aiDifficulty, m->name);
    } else if (const auto* j = message.get<JoinRoom>()) {
        if (alreadySeated()) return;
        Room* r = room(upperTrimmed(j->code));
        if (!r) {
            sendError(conn, errors::roomNotFound, "Room not found");
            return;
        }
        const std::string_view error = r->join(conn, cleanDisplayName(j->name));
        if (error == errors::roomFull) sendError(conn, error, "That room is full");
        else if (!error.empty()) sendError(conn, error, "That game has ended");
    } else if (const auto* q = message.get<QuickMatch>()) {
        if (!alreadySeated()) quickMatch(conn, *q);
    } else if (const auto* rj = message.get<Rejoin>()) {
        Room* r = room(upperTrimmed(rj->code));
        if (!r) {
            sendError(conn, errors::roomNotFound, "Room not found");
            return;
        }
        if (conn->room) {
            // Rejoining happens on a fresh connection; a seated one would end up in two seats.
            sendError(conn, errors::alreadyInRoom, "Leave your room first");
            return;
        }
        if (!r->rejoin(conn, rj->token)) {
            log(QStringLiteral("connection %1: rejoin refused").arg(conn->id));
            sendError(conn, errors::invalidToken, "Could not rejoin");
        }
    } else if (message.is<LeaveRoom>()) {
        if (conn->room) conn->room->leave(conn);
    } else if (!conn->room) {
        sendError(conn, errors::notInRoom, "You are not in a room");
    } else if (message.is<StartGame>()) {
        conn->room->startGame(conn);
    } else if (const auto* p = message.get<PlayCard>()) {
        conn->room->playCard(conn, p->cardNum, p->cardType);
    } else if (message.is<ReadyForNextRound>()) {
        conn->room->readyForNextRound(conn);
    }
}

std::string GameServer::freshCode() {
    for (;;) {
        std::string code = newRoomCode(kRoomCodeLength);
        if (!_rooms.contains(code)) return code;
    }
}

void GameServer::createRoom(Connection* conn, Room::Kind kind, AiDifficulty difficulty,
                            std::string name) {
    if (static_cast<int>(_rooms.size()) >= _options.maxRooms) {
        log(QStringLiteral("connection %1: room refused, server full").arg(conn->id));
        sendError(conn, errors::serverBusy, "The server is full; try again later");
        return;
    }
    const std::string code = freshCode();
    auto owned = std::make_unique<Room>(*this, code, kind, difficulty);
    Room* r = owned.get();
    _rooms.emplace(code, std::move(owned));
    log(QStringLiteral("room %1 opened (%2, %3)")
            .arg(QString::fromStdString(code),
                 kind == Room::Kind::quickMatch ? QStringLiteral("quick match")
                                                : QStringLiteral("private"),
                 QString::fromUtf8(difficultyName(difficulty).data(),
                                   static_cast<int>(difficultyName(difficulty).size()))));
    r->join(conn, cleanDisplayName(name));
    if (kind == Room::Kind::quickMatch && !r->finished() && r->phase() == Room::Phase::lobby)
        r->armQuickStart(_options.quickMatchWaitMs);
}

void GameServer::quickMatch(Connection* conn, const QuickMatch& message) {
    const std::string name = cleanDisplayName(message.name);
    Room* waiting = nullptr;
    Room* running = nullptr;
    for (auto& [code, r] : _rooms) {
        if (r->kind() != Room::Kind::quickMatch || r->difficulty() != message.aiDifficulty ||
            r->finished())
            continue;
        if (r->phase() == Room::Phase::lobby && r->hasOpenSeat()) {
            waiting = r.get();
            break;
        }
        if (!running && r->offersTakeover()) running = r.get();
    }
    if (Room* r = waiting ? waiting : running) {
        r->join(conn, name);
        return;
    }
    createRoom(conn, Room::Kind::quickMatch, message.aiDifficulty, name);
}

void GameServer::roomFinished(Room* r) {
    const auto it = _rooms.find(r->code());
    if (it == _rooms.end()) return;
    log(QStringLiteral("room %1 closed").arg(QString::fromStdString(r->code())));
    _finishedRooms.push_back(std::move(it->second));
    _rooms.erase(it);
    QTimer::singleShot(0, _context.get(), [this] { _finishedRooms.clear(); });
}

} // namespace dravel::server
