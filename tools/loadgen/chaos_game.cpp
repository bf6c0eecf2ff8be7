/*
 * Plays seeded four-seat games over WebSockets in which some clients misbehave, and records how
 * each game ends. A slot takes a game from the shared stats, deals the roles and connects the
 * clients; client 0 creates the room, its code lets the others join, and the third seated guest
 * triggers the start. What client 0 hears goes through the referee and decides the outcome. The
 * first outcome wins, and on a later event loop turn the clients are destroyed and the next game
 * is tried. Slot state has no lock, so its callbacks belong on the home thread.
 */
#include "chaos_game.h"

#include "dravel/protocol/messages.h"

#include <QtCore/QTimer>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QSslConfiguration>
#include <QtWebSockets/QWebSocket>

#include <algorithm>
#include <chrono>

namespace dravel::loadgen {

using namespace dravel::protocol;

namespace {

// A steady clock, so that a change of the system time cannot make a game look stuck.
qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Both ends are included, and lo must not exceed hi.
int uniform(std::mt19937_64& random, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
bool chance(std::mt19937_64& random, double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; }

struct Garbage {
    bool binary = false;
    QByteArray bytes;
};

// One frame a broken or hostile client might send: every kind the server must refuse without
// harm to the table (a bad_request, an error code, or closing this one connection).
Garbage garbageFrame(std::mt19937_64& random, const ScriptedPlayer& player) {
    // Printable bytes stay within ASCII 32 to 126, so the UTF-8 conversion before sending leaves
    // them unchanged.
    auto randomBytes = [&](int n, bool printable) {
        QByteArray b;
        b.reserve(n);
        for (int i = 0; i < n; ++i) b.append(static_cast<char>(printable ? uniform(random, 32, 126) : uniform(random, 0, 255)));
        return b;
    };
    // Fourteen equally likely values: 0 to 12 have their own case and 13 falls to the default.
    switch (uniform(random, 0, 13)) {
    case 0: return {false, "not json {"};
    case 1: return {false, "[]"};
    case 2: return {false, R"({"v":2,"type":"playCard","cardNum":7,"cardType":1})"};
    case 3: return {false, R"({"v":1,"type":"fly"})"};
    case 4: return {false, R"({"v":1,"type":"playCard","cardNum":"7","cardType":1})"};
    case 5: return {false, R"({"v":1,"type":"playCard","cardNum":99999999999,"cardType":1})"};
    case 6: {
        // A well-formed card this seat does not hold, or holds but may not play now.
        const int num = uniform(random, 7, 14), type = uniform(random, 1, 4);
        return {false, QByteArray::fromStdString(ClientMessage(PlayCard{num, type}).encode())};
    }
    // Garblers sit at index 1 to 3, so this start request comes from a seat other than the host's.
    case 7: return {false, R"({"v":1,"type":"startGame"})"};
    case 8: return {false, QByteArray::fromStdString(ClientMessage(Rejoin{player.code, "not-a-token"}).encode())};
    case 9: return {false, randomBytes(uniform(random, 1, 5000), true)};
    case 10: return {true, randomBytes(uniform(random, 1, 300), false)};
    // The brackets balance, giving arrays nested 2000 deep in a frame of only 4000 bytes.
    case 11: return {false, QByteArray(2000, '[') + QByteArray(2000, ']')};
    case 12: return {false, R"({"v":1,"type":"readyNextRound","extra":{"a":[1,2,{"b":null}]}})"};
    default: return {false, QByteArray(uniform(random, 17000, 40000), 'x')}; // over the message size limit
    }
}

} // namespace

// One seat of a game, which outlives its connections: the token, room code and counters stay
// across reconnects, while the socket is replaced. Callbacks compare their captured socket with
// the current one, so late signals from an old connection are ignored.
class ChaosClient {
public:
    enum class Role { witness, plain, dropper, garbler, deaf };

    ChaosClient(ChaosSlot& slot, int index, Role role) : _slot(slot), _index(index), _role(role) {
        auto& rnd = slot._random;
        if (role == Role::dropper) {
            const int drops = uniform(rnd, 1, 2);
            // Drops are planned by number of received messages, not by time. Since the count runs
            // on across reconnects, two equal entries such as 50 and 50 still give two drops, the
            // second on a later message.
            for (int i = 0; i < drops; ++i) _dropAt.push_back(uniform(rnd, 1, 420));
            std::sort(_dropAt.begin(), _dropAt.end());
        }
        if (role == Role::garbler) _garbageLeft = uniform(rnd, 1, 8);
    }
    ~ChaosClient() { closeSocket(); }

    void connect(int delayMs) {
        closeSocket();
        // Replacing the guard cancels the timers and signal connections that used the old one as
        // context.
        _guard = std::make_unique<QObject>();
        QTimer::singleShot(delayMs, _guard.get(), [this] { openSocket(); });
    }
    void joinWith(const std::string& code) {
        // Reached both when the room code arrives and when the socket connects, whichever comes
        // last. A client not yet connected does nothing here and joins from onConnected();
        // _joinSent keeps the request to one.
        if (_socket && _connected && !_joinSent) {
            _joinSent = true;
            _code = code; // a drop before the roomState comes back to this room
            send(ClientMessage(JoinRoom{code, "Chaos " + std::to_string(_index)}));
        }
    }
    void send(const ClientMessage& m) {
        if (_socket && _connected) _socket->sendTextMessage(QString::fromStdString(m.encode()));
    }

private:
    void openSocket() {
        const ChaosSettings& settings = _slot._settings;
        _socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, _slot._home);
        _connected = false;
        if (!settings.ca.isNull()) {
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            // This replaces the default list of authorities, so the server's certificate must
            // chain to the given one.
            config.setCaCertificates({settings.ca});
            _socket->setSslConfiguration(config);
        }
        QWebSocket* s = _socket;
        QObject::connect(s, &QWebSocket::connected, _guard.get(), [this, s] {
            if (s != _socket) return;
            _connected = true;
            onConnected();
        });
        QObject::connect(s, &QWebSocket::textMessageReceived, _guard.get(), [this, s](const QString& text) {
            if (s == _socket) onText(text);
        });
        QObject::connect(s, &QWebSocket::disconnected, _guard.get(), [this, s] {
            if (s == _socket) onLost();
        });
        QObject::connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), _guard.get(), [this, s](QAbstractSocket::SocketError) {
            // Before the connection is up a failure is handled here; afterwards the disconnected
            // signal reports the loss. For a guest, onLost() clears _socket, so a second signal
            // for the same failure is ignored.
            if (s == _socket && !_connected) onLost();
        });
        s->open(settings.url);
    }
    void closeSocket(bool abrupt = true) {
        if (!_socket) return;
        QWebSocket* s = _socket;
        // Cleared before abort(), which may emit disconnected at once: the handler then sees a
        // different socket and does not treat our own close as a loss.
        _socket = nullptr;
        _connected = false;
        if (abrupt) s->abort();
        else s->close();
        // Deletion is deferred because this can run inside a signal of the same socket.
        s->deleteLater();
    }

    void onConnected() {
        if (_rejoining) {
            // The scripted player starts afresh and learns the state again from what the server
            // sends after the rejoin; only the room code is carried over.
            _player = ScriptedPlayer{};
            _player.code = _code;
            if (_wrongTokenFirst) {
                std::string wrong = _token;
                // Changes just the last character, so the length stays right: a token ending in A
                // now ends in B, and one ending in anything else ends in A.
                if (!wrong.empty()) wrong.back() = wrong.back() == 'A' ? 'B' : 'A';
                send(ClientMessage(Rejoin{_code, wrong}));
            } else {
                send(ClientMessage(Rejoin{_code, _token}));
            }
            return;
        }
        if (_index == 0) send(ClientMessage(CreateRoom{"Witness", dravel::AiDifficulty::easy}));
        else if (!_slot._code.empty()) joinWith(_slot._code);
    }

    void onText(const QString& text) {
        if (!_slot._running || _deaf) return;
        // Unreadable frames count too, since this precedes decoding; the planned drops depend on
        // this number.
        ++_received;
        std::optional<ServerMessage> m;
        try {
            m.emplace(ServerMessage::decode(text.toStdString()));
        } catch (const ProtocolException& e) {
            // Only the witness fails the game on an unreadable frame; the other seats skip it.
            if (_index == 0) _slot.conclude(ChaosSlot::Outcome::inconsistent, std::string("the witness got a frame it cannot read: ") + e.what());
            return;
        }
        if (_index == 0) {
            _slot.onWitnessHeard();
            // The referee sees the message before the end of the game is considered, so a gameOver
            // that fails its checks ends as inconsistent, not finished.
            _slot._referee.onMessage(*m);
            if (const auto* p = m->get<CardPlayedMsg>()) {
                (void)p;
                ++_slot._stats.cardsChecked;
            }
            if (!_slot._referee.consistent()) {
                _slot.conclude(ChaosSlot::Outcome::inconsistent, _slot._referee.fault());
                return;
            }
            if (m->is<GameOverMsg>()) {
                _slot.conclude(ChaosSlot::Outcome::finished, {});
                return;
            }
            if (const auto* e = m->get<ErrorMsg>()) {
                if (e->code == "table_stuck" || e->code == "room_not_found") {
                    _slot.conclude(ChaosSlot::Outcome::endedByServer, e->code);
                    return;
                }
                // Other errors sent to the witness are only counted, and the game goes on.
                ++_slot._stats.witnessErrors;
            }
        }
        if (const auto* t = m->get<SessionTokenMsg>()) {
            _token = t->token;
            // A token that arrives after a rejoin must not report the seat again, or the game
            // could start before three different guests are seated.
            if (!_seatedOnce) {
                _seatedOnce = true;
                if (_index != 0) _slot.onSeated();
            }
        }
        // A roomState is what marks a pending rejoin as successful.
        if (const auto* r = m->get<RoomStateMsg>()) {
            _code = r->code;
            if (_index == 0 && _slot._code.empty()) _slot.onRoomCode(r->code);
            if (_rejoining) {
                if (_wrongTokenFirst) {
                    // The seat came back on a token that is not its own.
                    ++_slot._stats.wrongTokensAccepted;
                    _slot._stats.addFault("room " + _code + ": a rejoin with a wrong token was accepted");
                }
                _rejoining = false;
                ++_slot._stats.rejoins;
            }
        }
        // While a rejoin is pending, any error is taken as its answer. After a deliberately wrong
        // token the real one follows on the same connection; an error to the real token is final,
        // and the client stops trying.
        if (const auto* e = m->get<ErrorMsg>(); e && _rejoining) {
            if (_wrongTokenFirst) {
                _wrongTokenFirst = false;
                if (e->code == "invalid_token") ++_slot._stats.wrongTokensRefused;
                send(ClientMessage(Rejoin{_code, _token}));
            } else {
                ++_slot._stats.rejoinsRefused;
                _slot._stats.addRefusal(e->code);
                _rejoining = false;
            }
            return;
        }

        // The answer is worked out first but sent last, so going deaf or dropping on this message
        // discards it.
        auto answer = _player.onMessage(*m);
        if (_role == Role::deaf && _seatedOnce) {
            goDeaf();
            return;
        }
        // Each message has a 5% chance of being followed by garbage until the allowance of 1 to 8
        // frames is used up; the regular answer still goes out after it.
        if (_role == Role::garbler && _garbageLeft > 0 && chance(_slot._random, 0.05)) {
            --_garbageLeft;
            ++_slot._stats.garbageFrames;
            const Garbage g = garbageFrame(_slot._random, _player);
            if (g.binary) _socket->sendBinaryMessage(g.bytes);
            else _socket->sendTextMessage(QString::fromUtf8(g.bytes));
        }
        if (!_dropAt.empty() && _received >= _dropAt.front()) {
            _dropAt.erase(_dropAt.begin());
            drop();
            return;
        }
        if (!answer || !_socket) return;
        const int delay = answer->is<PlayCard>() ? _slot._settings.moveDelayMs : 0;
        if (delay <= 0) {
            send(*answer);
        } else {
            // The delayed move is tied to this socket, so it is not sent on a new connection after
            // a drop.
            QWebSocket* s = _socket;
            QTimer::singleShot(delay, Qt::PreciseTimer, _guard.get(), [this, s, a = *answer] {
                if (s == _socket) send(a);
            });
        }
    }

    // Our own drop: a reset or a closing handshake, then usually a rejoin on a new connection.
    void drop() {
        auto& rnd = _slot._random;
        ++_slot._stats.drops;
        // Half of the drops abort the connection and half send a close. Either way _socket is now
        // null, so onLost() does not schedule a second reconnect.
        closeSocket(chance(rnd, 0.5));
        if (chance(rnd, 0.15)) return; // gone for good: the seat's turns go to a computer player
        _rejoining = true;
        _wrongTokenFirst = chance(rnd, 0.2);
        QObject* guard = _guard.get();
        QTimer::singleShot(uniform(rnd, 0, 1500), guard, [this] { openSocket(); });
    }

    // The server closed us, or the connection failed.
    void onLost() {
        if (!_slot._running) return;
        if (_index == 0) {
            // Read while the socket still exists. "Going away" counts as an end by the server; any
            // other code, or a failed connection, makes the game inconsistent.
            const int code = _socket ? static_cast<int>(_socket->closeCode()) : 0;
            if (code == QWebSocketProtocol::CloseCodeGoingAway)
                _slot.conclude(ChaosSlot::Outcome::endedByServer, "going away");
            else
                _slot.conclude(ChaosSlot::Outcome::inconsistent,
                               "the witness's connection was closed (code " + std::to_string(code) + " " +
                                   (_socket ? _socket->closeReason().toStdString() : std::string()) + ")");
            return;
        }
        if (_role == Role::garbler) ++_slot._stats.closedForGarbage;
        closeSocket();
        if (_token.empty()) return; // never seated: nothing to come back to
        _rejoining = true;
        _wrongTokenFirst = false;
        // A failed attempt leads back to onLost(), so the retries repeat, 200 ms after each
        // failure, until the game ends.
        QTimer::singleShot(200, _guard.get(), [this] { openSocket(); });
    }

    // Stops reading for good: the socket's data stays in the kernel, pings go unanswered.
    void goDeaf() {
        _deaf = true;
        // Without readyRead the WebSocket layer is no longer told of new data, and the one-byte
        // limit keeps Qt from buffering more. If no child socket is found, _deaf still makes
        // onText() ignore every message.
        if (auto* tcp = _socket ? _socket->findChild<QAbstractSocket*>() : nullptr) {
            tcp->setReadBufferSize(1);
            QObject::disconnect(tcp, &QIODevice::readyRead, nullptr, nullptr);
        }
    }

    ChaosSlot& _slot;
    int _index;
    Role _role;
    std::unique_ptr<QObject> _guard; // context of every connection and timer of this client
    // The slot's home object is the parent; null means there is no current connection.
    QWebSocket* _socket = nullptr;
    bool _connected = false;
    bool _joinSent = false;
    bool _seatedOnce = false;
    bool _rejoining = false;
    bool _wrongTokenFirst = false;
    bool _deaf = false;
    int _received = 0;
    int _garbageLeft = 0;
    // Ascending message counts; the front is the next drop and is removed when it happens.
    std::vector<int> _dropAt;
    std::string _code;
    std::string _token;
    ScriptedPlayer _player;
};

// Settings and stats are held by reference and must outlive the slot. Timers on the home object
// capture the slot, so it must also live as long as they can fire.
ChaosSlot::ChaosSlot(const ChaosSettings& settings, ChaosStats& stats, QObject* home, int index)
    : _settings(settings), _stats(stats), _home(home), _index(index) {}

// Defined here because destroying the client pointers needs the complete ChaosClient type, which
// the header only declares.
ChaosSlot::~ChaosSlot() = default;

void ChaosSlot::begin() {
    // _running is tested first, so a call during a game takes nothing from the quota.
    if (_running || !_stats.takeGame()) return;
    // Created with the first game and kept for the later ones; between games checkStuck() finds
    // _running false and does nothing.
    if (!_watchdog) {
        _watchdog = new QTimer(_home);
        QObject::connect(_watchdog, &QTimer::timeout, _home, [this] { checkStuck(); });
        _watchdog->start(1000);
    }
    ++_gameNumber;
    // The same seed, slot and game number give the same plan of roles and drops. The slot factor
    // keeps neighbours apart: game 1 of slot 1 shares its seed only with game 1000004 of slot 0.
    // Draws during play also depend on the order in which messages arrive.
    _random.seed(_settings.seed * 0x9e3779b97f4a7c15ULL + static_cast<std::uint64_t>(_index) * 1000003ULL +
                 static_cast<std::uint64_t>(_gameNumber));
    _running = true;
    _seated = 0;
    _code.clear();
    _referee = GameReferee(1);
    // Silence is measured from the start of this game, not from the last message of the previous
    // one.
    _lastHeardMs = nowMs();

    using Role = ChaosClient::Role;
    std::vector<Role> roles(4, Role::plain);
    roles[0] = Role::witness;
    if (chance(_random, _settings.dropShare)) {
        ++_stats.dropGames;
        const int droppers = uniform(_random, 1, 2);
        // Index 0 is never drawn, so the witness keeps its role. Later picks overwrite earlier
        // ones: droppers drawn as 3 and 3 leave one dropper, and a garbler drawn at 3 replaces it.
        for (int i = 0; i < droppers; ++i) roles[static_cast<std::size_t>(uniform(_random, 1, 3))] = Role::dropper;
    }
    if (chance(_random, _settings.garbageShare)) {
        ++_stats.garbageGames;
        roles[static_cast<std::size_t>(uniform(_random, 1, 3))] = Role::garbler;
    }
    if (chance(_random, _settings.deafShare)) {
        ++_stats.deafGames;
        roles[static_cast<std::size_t>(uniform(_random, 1, 3))] = Role::deaf;
    }
    _clients.clear();
    for (int i = 0; i < 4; ++i) _clients.push_back(std::make_unique<ChaosClient>(*this, i, roles[static_cast<std::size_t>(i)]));
    for (auto& c : _clients) c->connect(0);
}

void ChaosSlot::onRoomCode(const std::string& code) {
    _code = code;
    for (std::size_t i = 1; i < _clients.size(); ++i) _clients[i]->joinWith(code);
}

void ChaosSlot::onSeated() {
    // Three guests report once each; the host, at the front, then starts the game.
    if (++_seated == 3) _clients.front()->send(ClientMessage(StartGame{}));
}

void ChaosSlot::onWitnessHeard() { _lastHeardMs = nowMs(); }

void ChaosSlot::checkStuck() {
    // With 60 seconds the silence must exceed 60000 ms, and as the check runs once a second it is
    // noticed up to about a second later.
    if (_running && nowMs() - _lastHeardMs > _settings.stuckSeconds * 1000LL)
        conclude(Outcome::stuck, "the witness heard nothing for " + std::to_string(_settings.stuckSeconds) +
                                     " s after " + std::to_string(_referee.roundsChecked()) + " checked rounds");
}

void ChaosSlot::conclude(Outcome outcome, const std::string& why) {
    // Several signals can report the same end; only the first one is counted.
    if (!_running) return;
    _running = false;
    switch (outcome) {
    case Outcome::finished: ++_stats.finished; break;
    case Outcome::endedByServer: ++_stats.endedByServer; break;
    case Outcome::inconsistent: ++_stats.inconsistent; break;
    case Outcome::stuck: ++_stats.stuck; break;
    }
    if (outcome == Outcome::inconsistent || outcome == Outcome::stuck)
        _stats.addFault("game " + std::to_string(_index) + "." + std::to_string(_gameNumber) + " (room " + _code + "): " + why);
    // The clients go after this call has returned: it may come from inside one of them.
    QTimer::singleShot(0, _home, [this] {
        // The order matters: the old clients are gone and the game has left the in-flight count
        // before begin() takes another. If no game is granted, the slot stays idle.
        _clients.clear();
        --_stats.inFlight;
        begin();
    });
}

} // namespace dravel::loadgen
