#include "room.h"

#include "game_server.h"
#include "secure_random.h"

#include "dravel/dravel_ai.h"
#include "dravel/scoring.h"

#include <exception>

namespace dravel::server {

using namespace protocol;

namespace {

morvane::Clock& clock() { return morvane::Clock::instance(); }

QString kindName(Room::Kind kind) {
    return kind == Room::Kind::quickMatch ? QStringLiteral("quick match")
                                          : QStringLiteral("private");
}

} // namespace

Room::Room(GameServer& server, std::string code, Kind kind, AiDifficulty difficulty)
    : _server(server), _code(std::move(code)), _kind(kind), _difficulty(difficulty),
      _random(secureRandomU64()) {}

Room::~Room() = default;

// ---- Queries ----------------------------------------------------------------------------------

bool Room::hasOpenSeat() const {
    for (const Seat& s : _seats)
        if (s.occupant == Occupant::open) return true;
    return false;
}

bool Room::offersTakeover() const {
    if (_kind != Kind::quickMatch || _finished || _phase != Phase::playing || _game.round != 1)
        return false;
    for (const Seat& s : _seats)
        if (s.occupant == Occupant::computer) return true;
    return false;
}

int Room::humanCount() const {
    int n = 0;
    for (const Seat& s : _seats) n += s.occupant == Occupant::human;
    return n;
}

bool Room::anyHumanConnected() const {
    for (const Seat& s : _seats)
        if (s.occupant == Occupant::human && s.conn) return true;
    return false;
}

std::vector<int> Room::handCounts() const {
    std::vector<int> counts(kSeats, 0);
    for (const GameCard& c : _game.cards)
        if (c.inHand()) ++counts[static_cast<std::size_t>(c.player - 1)];
    return counts;
}

std::vector<int> Room::roundScores() const {
    return {_game.roundScore.begin(), _game.roundScore.end()};
}

std::vector<int> Room::gameScores() const {
    const auto totals = _game.totals();
    return {totals.begin(), totals.end()};
}

int Room::turnDeadlineLeft() const {
    const qint64 left = _server.options().turnDeadlineMs - (clock().nowMs() - _turnStartedMs);
    return static_cast<int>(std::max<qint64>(1, left));
}

RoomStateMsg Room::roomState(int yourSeat) const {
    RoomStateMsg m;
    m.code = _code;
    for (int s = 1; s <= kSeats; ++s) {
        const Seat& st = seat(s);
        switch (st.occupant) {
        case Occupant::open: m.seats.push_back({s, "Open", false, false, true}); break;
        case Occupant::human: m.seats.push_back({s, st.name, false, st.conn != nullptr, false}); break;
        case Occupant::computer:
            m.seats.push_back({s, "Computer " + std::to_string(s), true, false, false});
            break;
        }
    }
    m.hostSeat = _host;
    m.yourSeat = yourSeat;
    m.started = _phase != Phase::lobby;
    for (const RoundResult& r : _game.history) m.history.push_back({r.round, r.scores});
    return m;
}

DealHandMsg Room::dealHand(int s) const {
    DealHandMsg m;
    m.round = _game.round;
    for (const GameCard& c : _game.hand(s)) m.hand.push_back({c.num, c.type});
    m.leader = _game.firstPlayer;
    m.handCounts = handCounts();
    m.deckCommitment = _secret.commitment;
    for (const GameCard& c : _game.table()) m.table.push_back({c.owner, {c.num, c.type}});
    return m;
}

// ---- Sending ----------------------------------------------------------------------------------

void Room::send(int s, const ServerMessage& message) {
    if (Connection* c = seat(s).conn) _server.send(c, message);
}

void Room::broadcast(const ServerMessage& message, int except) {
    const QString frame = QString::fromStdString(message.encode());
    for (int s = 1; s <= kSeats; ++s)
        if (s != except && seat(s).conn) _server.sendText(seat(s).conn, frame);
}

void Room::broadcastRoomState() {
    for (int s = 1; s <= kSeats; ++s)
        if (seat(s).conn) send(s, roomState(s));
}

void Room::log(const QString& line) const {
    _server.log(QStringLiteral("room %1: %2").arg(QString::fromStdString(_code), line));
}

// ---- Seating ----------------------------------------------------------------------------------

std::string_view Room::join(Connection* conn, std::string name) {
    if (_finished || _phase == Phase::over) return errors::roomNotFound;
    int target = 0;
    for (int s = 1; s <= kSeats && !target; ++s)
        if (seat(s).occupant == Occupant::open) target = s;
    const bool takeover = !target && offersTakeover();
    for (int s = 1; s <= kSeats && takeover && !target; ++s)
        if (seat(s).occupant == Occupant::computer) target = s;
    if (!target) return errors::roomFull;

    if (humanCount() == 0) _host = target;
    seatTaken(conn, target, std::move(name));
    log(QStringLiteral("connection %1 took seat %2%3")
            .arg(conn->id)
            .arg(target)
            .arg(takeover ? QStringLiteral(" from a computer player") : QString()));
    noteHumanActivity();

    Seat& st = seat(target);
    st.token = newSessionToken();
    send(target, SessionTokenMsg{st.token, target});
    if (_phase == Phase::lobby) {
        broadcastRoomState();
        if (_kind == Kind::quickMatch && !hasOpenSeat()) start();
        return {};
    }
    // A running game: the newcomer gets the whole table, the others the new seat list.
    if (_game.player == target) _turnStartedMs = clock().nowMs(); // a fresh turn for the newcomer
    returnTurnToHuman(target);
    for (int s = 1; s <= kSeats; ++s)
        if (s != target && seat(s).conn) send(s, roomState(s));
    broadcast(PlayerConnectionMsg{target, true, false}, target);
    sendSeatState(conn, target);
    return {};
}

void Room::seatTaken(Connection* conn, int s, std::string name) {
    Seat& st = seat(s);
    st.occupant = Occupant::human;
    st.name = std::move(name);
    st.conn = conn;
    st.ready = _phase == Phase::betweenRounds;
    st.graceTimer.stop();
    conn->room = this;
    conn->seat = s;
    conn->idleTimer.stop();
}

void Room::sendSeatState(Connection* conn, int s) {
    _server.send(conn, roomState(s));
    if (_phase == Phase::playing) {
        _server.send(conn, dealHand(s));
        if (!_held) _server.send(conn, TurnChangedMsg{_game.player, turnDeadlineLeft()});
    }
    resumeIfHeld();
}

bool Room::rejoin(Connection* conn, std::string_view token) {
    // Compare against every human seat, so the time taken does not tell which seat matched.
    int match = 0;
    for (int s = 1; s <= kSeats; ++s)
        if (isHuman(s) && constantTimeEquals(seat(s).token, token)) match = s;
    if (!match || _finished) return false;

    Seat& st = seat(match);
    if (st.conn && st.conn != conn) {
        Connection* old = st.conn;
        detach(old);
        _server.sendError(old, errors::notInRoom, "This seat was taken over by a new connection");
    }
    seatTaken(conn, match, st.name);
    log(QStringLiteral("seat %1 rejoined on connection %2").arg(match).arg(conn->id));
    noteHumanActivity();
    if (_phase == Phase::lobby) {
        broadcastRoomState();
        return true;
    }
    broadcast(PlayerConnectionMsg{match, true, false}, match);
    returnTurnToHuman(match);
    sendSeatState(conn, match);
    if (_phase == Phase::betweenRounds) checkAllReady();
    return true;
}

void Room::detach(Connection* conn) {
    if (conn->room != this) return;
    const int s = conn->seat;
    if (s >= 1 && s <= kSeats && seat(s).conn == conn) seat(s).conn = nullptr;
    conn->room = nullptr;
    conn->seat = 0;
    _server.detached(conn);
}

void Room::passHost() {
    if (isHuman(_host)) return;
    for (int s = 1; s <= kSeats; ++s)
        if (isHuman(s) && seat(s).conn) {
            _host = s;
            return;
        }
    for (int s = 1; s <= kSeats; ++s)
        if (isHuman(s)) {
            _host = s;
            return;
        }
}

void Room::freeLobbySeat(int s) {
    Seat& st = seat(s);
    st.graceTimer.stop();
    if (st.conn) detach(st.conn);
    st.occupant = Occupant::open;
    st.name.clear();
    st.token.clear();
    st.ready = false;
    if (humanCount() == 0) {
        log(QStringLiteral("last player left the lobby"));
        finish();
        return;
    }
    passHost();
    broadcastRoomState();
}

void Room::leave(Connection* conn) {
    const int s = conn->seat;
    if (conn->room != this || !isHuman(s)) return;
    log(QStringLiteral("seat %1 left").arg(s));
    if (_phase == Phase::lobby) {
        freeLobbySeat(s);
        return;
    }
    detach(conn);
    Seat& st = seat(s);
    st.occupant = Occupant::computer;
    st.name.clear();
    st.token.clear();
    st.ready = false;
    if (humanCount() == 0) {
        log(QStringLiteral("no humans left; room closed"));
        finish();
        return;
    }
    passHost();
    broadcast(PlayerConnectionMsg{s, false, true});
    broadcastRoomState();
    if (_phase == Phase::playing && _game.player == s && !_held) {
        _turnTimer.start(_server.options().thinkMs, [this, s] { moveForComputer(s); });
    } else if (_phase == Phase::betweenRounds) {
        checkAllReady();
    }
}

void Room::disconnected(Connection* conn) {
    const int s = conn->seat;
    if (conn->room != this) return;
    detach(conn);
    if (!isHuman(s)) return;
    log(QStringLiteral("seat %1 disconnected").arg(s));
    switch (_phase) {
    case Phase::lobby:
        broadcastRoomState();
        seat(s).graceTimer.start(_server.options().lobbyGraceMs, [this, s] {
            if (isHuman(s) && !seat(s).conn) freeLobbySeat(s);
        });
        return;
    case Phase::playing:
        broadcast(PlayerConnectionMsg{s, false, false});
        if (_game.player == s && !_held)
            _turnTimer.start(_server.options().thinkMs, [this, s] { moveForComputer(s); });
        return;
    case Phase::betweenRounds:
        broadcast(PlayerConnectionMsg{s, false, false});
        checkAllReady();
        return;
    case Phase::over:
        if (!anyHumanConnected()) finish();
        return;
    }
}

// ---- The game ---------------------------------------------------------------------------------

void Room::armQuickStart(int waitMs) {
    _quickStartTimer.start(waitMs, [this] {
        if (_phase == Phase::lobby && !_finished) start();
    });
}

void Room::startGame(Connection* conn) {
    if (_phase != Phase::lobby) {
        _server.sendError(conn, errors::alreadyStarted, "The game has already started");
        return;
    }
    if (conn->seat != _host) {
        _server.sendError(conn, errors::notHost, "Only the host can start the game");
        return;
    }
    start();
}

void Room::start() {
    _quickStartTimer.stop();
    for (int s = 1; s <= kSeats; ++s) {
        Seat& st = seat(s);
        st.graceTimer.stop();
        if (st.occupant == Occupant::open) st.occupant = Occupant::computer;
    }
    _phase = Phase::playing;
    log(QStringLiteral("game started (%1, %2, %3 human(s))")
            .arg(kindName(_kind))
            .arg(QString::fromUtf8(difficultyName(_difficulty).data(),
                                   static_cast<int>(difficultyName(_difficulty).size())))
            .arg(humanCount()));
    noteHumanActivity();
    broadcastRoomState();
    beginRound();
}

void Room::beginRound() {
    _readyTimer.stop();
    if (!anyHumanConnected()) {
        _held = true;
        return;
    }
    _phase = Phase::playing;
    // Each deal starts from the master order and is shuffled by the committed seed alone, so
    // the revealed seed reproduces it.
    _secret = DealSecret::generate();
    const int leader = _game.history.empty() ? secureRandomInt(kSeats) + 1
                                             : _game.nextLeader(true, _random);
    Random dealRandom(_secret.seed);
    _game.cards = fullDeck();
    if (_game.history.empty())
        _game.deal(dealRandom, leader);
    else
        _game.startNextRound(dealRandom, leader);
    for (Seat& st : _seats) st.ready = false;
    for (int s = 1; s <= kSeats; ++s)
        if (seat(s).conn) send(s, dealHand(s));
    nextTurn();
}

void Room::nextTurn() {
    if (!anyHumanConnected()) {
        _turnTimer.stop();
        _held = true;
        return;
    }
    _held = false;
    const int s = _game.player;
    const int deadline = _server.options().turnDeadlineMs;
    _turnStartedMs = clock().nowMs();
    broadcast(TurnChangedMsg{s, deadline});
    if (isHuman(s) && seat(s).conn) {
        _turnTimer.start(deadline, [this, s] {
            log(QStringLiteral("seat %1 ran out of time").arg(s));
            moveForComputer(s);
        });
    } else {
        _turnTimer.start(_server.options().thinkMs, [this, s] { moveForComputer(s); });
    }
}

void Room::returnTurnToHuman(int s) {
    // A computer was about to move for this seat (its human was away): the human has the rest
    // of the turn's time instead.
    if (_phase != Phase::playing || _held || _game.player != s || !seat(s).conn) return;
    _pendingMove = 0;
    _turnTimer.start(turnDeadlineLeft(), [this, s] {
        log(QStringLiteral("seat %1 ran out of time").arg(s));
        moveForComputer(s);
    });
}

void Room::moveForComputer(int s) {
    if (_phase != Phase::playing || _game.player != s) return;
    if (_difficulty == AiDifficulty::classicDos) {
        // The DOS-style search can take tens of milliseconds; it runs on a worker so that no
        // other table waits for it, and its answer counts only if the turn is still the same.
        _pendingMove = _server.startComputerMove(
            _code, s, {_game.cards.begin(), _game.cards.end()}, _game.played, _game.round,
            _difficulty, _random.nextU64());
        return;
    }
    const MoveRequest request = requestFor(_game, s, _difficulty, _server.neuralModel());
    std::optional<GameCard> card;
    try {
        card = chooseMove(request, _random);
    } catch (const std::exception& e) {
        log(QStringLiteral("Failed to choose a computer move: %1").arg(QString::fromUtf8(e.what())));
    }
    playComputerCard(s, card);
}

void Room::computerMoveReady(quint64 token, int s, std::optional<GameCard> card) {
    if (token == 0 || token != _pendingMove || _phase != Phase::playing || _game.player != s) return;
    _pendingMove = 0;
    playComputerCard(s, card);
}

void Room::playComputerCard(int s, std::optional<GameCard> card) {
    PlayOutcome outcome{PlayError::notInHand};
    if (card) outcome = _game.play(s, card->num, card->type);
    if (outcome.error != PlayError::none) {
        // The strategy gave nothing usable: play the first legal card rather than stall.
        const CardList legal = _game.legalCards(s);
        if (legal.empty()) {
            endStuck("no legal card for a computer move");
            return;
        }
        card = legal.front();
        outcome = _game.play(s, card->num, card->type);
        if (outcome.error != PlayError::none) {
            endStuck("a computer move was refused");
            return;
        }
    }
    afterPlay(s, *card, outcome);
}

void Room::playCard(Connection* conn, int num, int type) {
    const int s = conn->seat;
    if (_phase != Phase::playing || _held || _game.player != s) {
        _server.sendError(conn, errors::notYourTurn, "It is not your turn");
        return;
    }
    const PlayOutcome outcome = _game.play(s, num, type);
    switch (outcome.error) {
    case PlayError::none: break;
    case PlayError::notInHand:
    case PlayError::illegalCard:
        _server.sendError(conn, errors::illegalMove, "That card cannot be played now");
        return;
    default: _server.sendError(conn, errors::notYourTurn, "It is not your turn"); return;
    }
    noteHumanActivity();
    GameCard card;
    card.num = num;
    card.type = type;
    afterPlay(s, card, outcome);
}

void Room::afterPlay(int s, const GameCard& card, const PlayOutcome& outcome) {
    _turnTimer.stop();
    _pendingMove = 0;
    broadcast(CardPlayedMsg{s, {card.num, card.type}, handCounts()});
    if (outcome.trickComplete) broadcast(TrickResolvedMsg{outcome.winner, roundScores()});
    if (_game.roundOver())
        endRound();
    else
        nextTurn();
}

void Room::endRound() {
    const RoundResult result = _game.finishRound();
    broadcast(RoundEndedMsg{result.round, result.scores, gameScores(), _secret.seedHex,
                            _secret.saltHex});
    if (_game.gameOver()) {
        const auto totals = gameScores();
        const auto winner = winnerIndexOf(totals);
        broadcast(GameOverMsg{totals, winner ? std::optional<int>(*winner + 1) : std::nullopt});
        _phase = Phase::over;
        _stuckTimer.stop();
        log(QStringLiteral("game over"));
        _lingerTimer.start(_server.options().finishedLingerMs, [this] { finish(); });
        return;
    }
    _phase = Phase::betweenRounds;
    for (int s = 1; s <= kSeats; ++s) seat(s).ready = false;
    _readyTimer.start(_server.options().readyTimeoutMs, [this] { beginRound(); });
}

void Room::readyForNextRound(Connection* conn) {
    if (_phase != Phase::betweenRounds) return;
    seat(conn->seat).ready = true;
    noteHumanActivity();
    checkAllReady();
}

void Room::checkAllReady() {
    if (_phase != Phase::betweenRounds) return;
    bool anyConnected = false;
    for (int s = 1; s <= kSeats; ++s) {
        const Seat& st = seat(s);
        if (st.occupant != Occupant::human || !st.conn) continue;
        anyConnected = true;
        if (!st.ready) return;
    }
    if (anyConnected) beginRound();
}

void Room::resumeIfHeld() {
    if (!_held) return;
    if (_phase == Phase::playing) {
        nextTurn();
    } else if (_phase == Phase::betweenRounds) {
        _held = false;
        checkAllReady();
    }
}

void Room::noteHumanActivity() {
    if (_phase == Phase::lobby || _phase == Phase::over) return;
    _lastHumanActivityMs = clock().nowMs();
    if (!_stuckTimer.isActive()) armStuckWatch(_server.options().stuckMs);
}

void Room::armStuckWatch(qint64 delayMs) {
    // One timer per watch period rather than one per card: when it fires early it re-arms for
    // what is left since the last human action.
    _stuckTimer.start(delayMs, [this] {
        const qint64 idle = clock().nowMs() - _lastHumanActivityMs;
        const qint64 limit = _server.options().stuckMs;
        if (idle >= limit)
            endStuck("no human acted");
        else
            armStuckWatch(limit - idle);
    });
}

void Room::endStuck(const char* reason) {
    log(QStringLiteral("table stuck (%1); game ended").arg(QString::fromLatin1(reason)));
    broadcast(ErrorMsg{std::string(errors::tableStuck), "The game stopped responding and was ended"});
    finish();
}

void Room::finish() {
    if (_finished) return;
    _finished = true;
    _turnTimer.stop();
    _readyTimer.stop();
    _quickStartTimer.stop();
    _stuckTimer.stop();
    _lingerTimer.stop();
    for (Seat& st : _seats) {
        st.graceTimer.stop();
        if (st.conn) detach(st.conn);
    }
    _server.roomFinished(this);
}

} // namespace dravel::server
