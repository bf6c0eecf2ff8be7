/*
 * Runs one table from its lobby through the rounds to the end of the game, with human seats played
 * by peers and the rest by the computer. Peer calls and timers change the seats and the game; a
 * step to be kept goes in the order change, persist, send, and its frames wait until stepWritten
 * reports the write. Play loops from nextTurn through a human or computer card to afterPlay, which
 * calls nextTurn again or endRound. With no human connected the game is held until someone
 * returns. No lock is taken here, so calls must come one at a time.
 */
#include "room.h"

#include "secure_random.h"

#include "dravel/dravel_ai.h"
#include "dravel/scoring.h"

#include <exception>

namespace dravel::server {

using namespace protocol;
using json::EnumNames;

namespace {

std::string kindName(Room::Kind kind) {
    return kind == Room::Kind::quickMatch ? "quick match" : "private";
}

} // namespace

// Works only on the values copied into this object and a Random of its own made from the seed, so
// it can run on a worker while the room carries on. An exception becomes nullopt, which
// playComputerCard answers with the first legal card.
std::optional<GameCard> ComputerMove::choose() const {
    try {
        Random random(seed);
        MoveRequest request;
        request.cards = cards;
        request.played = played;
        request.round = round;
        request.seat = seat;
        request.difficulty = difficulty;
        return chooseMove(request, random);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Room::Room(RoomHost& host, Clock& clock, std::string code, Kind kind, AiDifficulty difficulty,
           std::string creator)
    : _roomHost(host), _clock(clock), _creator(std::move(creator)), _code(std::move(code)), _kind(kind),
      _difficulty(difficulty), _random(secureRandomU64()) {
    attachTimers();
    armLobbyExpiry();
}

// Rebuilds the state but starts nothing: no timer runs and nothing is announced until resume is
// called. Seats come back without peers, and a human returns to one by the token whose digest was
// kept.
Room::Room(RoomHost& host, Clock& clock, const RoomSnapshot& snapshot)
    : _roomHost(host), _clock(clock), _creator(snapshot.creator), _code(snapshot.code),
      _kind(snapshot.kind), _difficulty(snapshot.difficulty), _phase(snapshot.phase),
      _dealPending(snapshot.dealPending), _host(snapshot.host), _random(secureRandomU64()) {
    attachTimers();
    for (int s = 1; s <= kSeats; ++s) {
        const SeatSnapshot& from = snapshot.seats[static_cast<std::size_t>(s - 1)];
        Seat& st = seat(s);
        st.occupant = from.occupant;
        st.name = from.name;
        st.tokenDigest = from.tokenDigest;
        st.ready = from.ready;
    }
    // A lobby or a game still waiting for its deal has no cards or seed to restore; beginRound
    // makes both later.
    if (_phase != Phase::lobby && !_dealPending) {
        _game = snapshot.game();
        _secret = DealSecret::fromParts(*parseSeedHex(snapshot.seedHex), snapshot.saltHex);
    }
    // Nobody is connected yet: the game waits for the first human to rejoin.
    _held = _phase == Phase::playing || _phase == Phase::betweenRounds;
}

Room::~Room() = default;

void Room::attachTimers() {
    for (Seat& st : _seats) st.graceTimer.attach(_clock);
    for (Timer* t : {&_turnTimer, &_readyTimer, &_quickStartTimer, &_stuckTimer, &_lingerTimer,
                     &_lobbyTimer})
        t->attach(_clock);
}

void Room::armLobbyExpiry() {
    // A lobby that never starts would hold its code and its place among the rooms for ever.
    _lobbyTimer.start(options().lobbyExpiryMs, [this] {
        if (_phase != Phase::lobby || _finished) return;
        log("lobby expired");
        broadcast(ErrorMsg{std::string(errors::roomNotFound),
                           "The room was closed: its game was not started in time"});
        finish();
    });
}

// Restarts the timer that the restored phase depends on, each with its full time, since a snapshot
// carries no remaining times. A game in play gets no turn timer here: it is held, and the first
// rejoin starts the turn through resumeIfHeld.
void Room::resume() {
    log("restored (" + std::string(EnumNames<Phase>::name(_phase)) + ", round " + std::to_string(_game.round) +
        ")");
    switch (_phase) {
    case Phase::lobby:
        // Each seat as if its player had just dropped; the lobby's own expiry runs anew.
        armLobbyExpiry();
        for (int s = 1; s <= kSeats; ++s)
            if (isHuman(s))
                seat(s).graceTimer.start(options().lobbyGraceMs, [this, s] {
                    if (isHuman(s) && !seat(s).peer) freeLobbySeat(s);
                });
        if (_kind == Kind::quickMatch) armQuickStart(options().quickMatchWaitMs);
        break;
    case Phase::playing:
        noteHumanActivity(); // the stuck watch ends a game nobody comes back to
        // Written after a round's last card and before its end: the end comes now.
        if (!_dealPending && _game.roundOver()) endRound();
        break;
    case Phase::betweenRounds:
        noteHumanActivity();
        _readyTimer.start(options().readyTimeoutMs, [this] { beginRound(); });
        break;
    case Phase::over:
        _lingerTimer.start(options().finishedLingerMs, [this] { finish(); });
        break;
    }
    availabilityChanged();
}

// Connections, timers and the held flag are left out, because a restored room starts with nobody
// connected. The seed and salt are enough for the restoring constructor to rebuild the deal's
// secret.
RoomSnapshot Room::snapshot() const {
    RoomSnapshot s;
    s.code = _code;
    s.kind = _kind;
    s.difficulty = _difficulty;
    s.phase = _phase;
    s.creator = _creator;
    s.host = _host;
    s.dealPending = _dealPending;
    for (const Seat& st : _seats) s.seats.push_back({st.occupant, st.name, st.tokenDigest, st.ready});
    s.setGame(_game);
    s.seedHex = _secret.seedHex;
    s.saltHex = _secret.saltHex;
    return s;
}

// Call this after changing the state and before sending anything about the change, so that the
// frames are tagged with the write that covers them. A false return from the host means there is
// no write to wait for, and the count stays as it is.
void Room::persist() {
    if (_roomHost.roomChanged(*this)) ++_writesAsked;
}

// Must be called once for each write that persist counted, in order, because frames are matched to
// writes by count alone. With 5 writes asked and 4 done, a frame tagged 5 stays queued; the next
// call makes done 5 and releases it. Both queues have rising tags, so each loop can stop at the
// first entry that is not due.
void Room::stepWritten() {
    ++_writesDone;
    while (!_unannounced.empty() && _unannounced.front().afterWrites <= _writesDone) {
        HeldFrame held = std::move(_unannounced.front());
        _unannounced.pop_front();
        held.peer->deliver(std::move(held.frame));
    }
    while (!_unannouncedCards.empty() && _unannouncedCards.front().first <= _writesDone) {
        _roomHost.cardPlayed(std::chrono::steady_clock::now() - _unannouncedCards.front().second);
        _unannouncedCards.pop_front();
    }
}

// ---- Queries ----------------------------------------------------------------------------------

bool Room::hasOpenSeat() const {
    for (const Seat& s : _seats)
        if (s.occupant == Occupant::open) return true;
    return false;
}

// A computer's seat may be taken only in the first round of a running quick match; from round 2
// on, newcomers are turned away.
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
        if (s.occupant == Occupant::human && s.peer) return true;
    return false;
}

RoomHost::Offer Room::quickMatchOffer() const {
    if (_kind != Kind::quickMatch || _finished || _draining) return RoomHost::Offer::none;
    if (_phase == Phase::lobby && hasOpenSeat()) return RoomHost::Offer::openSeat;
    return offersTakeover() ? RoomHost::Offer::computerSeat : RoomHost::Offer::none;
}

int Room::seatOf(const PeerPtr& peer) const {
    if (!peer) return 0;
    for (int s = 1; s <= kSeats; ++s)
        if (seat(s).peer == peer) return s;
    return 0;
}

// Tells the host only when the offer differs from the last one reported, so it is cheap to call
// after any change of seats, phase, draining or finishing.
void Room::availabilityChanged() {
    const RoomHost::Offer offer = quickMatchOffer();
    if (offer == _offer) return;
    _offer = offer;
    _roomHost.quickMatchOffer(*this, offer);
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

// With a deadline of 30000 ms and 12000 ms gone this gives 18000; with 31000 ms gone the
// difference is -1000 and it gives 1, so the timer and the message get a positive time even when
// the turn is overdue.
int Room::turnDeadlineLeft() const {
    const std::int64_t left = options().turnDeadlineMs - (_clock.nowMs() - _turnStartedMs);
    return static_cast<int>(std::max<std::int64_t>(1, left));
}

RoomStateMsg Room::roomState(int yourSeat) const {
    RoomStateMsg m;
    m.code = _code;
    for (int s = 1; s <= kSeats; ++s) {
        const Seat& st = seat(s);
        // The three flags in each entry are computer, connected and open. Computer names are made
        // up here from the seat number, since leave clears the stored name when a computer takes
        // over.
        switch (st.occupant) {
        case Occupant::open: m.seats.push_back({s, "Open", false, false, true}); break;
        case Occupant::human: m.seats.push_back({s, st.name, false, st.peer != nullptr, false}); break;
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

// Serves both a new deal and a player coming back in mid-round, which is why it carries the cards
// on the table and the current hand counts as well as the hand.
DealHandMsg Room::dealHand(int s) const {
    DealHandMsg m;
    m.round = _game.round;
    for (const GameCard& c : _game.hand(s)) m.hand.push_back({c.num, c.type});
    m.leader = _game.firstPlayer;
    m.handCounts = handCounts();
    // Only the commitment goes out while the round is played. The seed and salt would reveal every
    // hand, so endRound sends them once the cards are gone.
    m.deckCommitment = _secret.commitment;
    for (const GameCard& c : _game.table()) m.table.push_back({c.owner, {c.num, c.type}});
    return m;
}

// ---- Sending ----------------------------------------------------------------------------------

void Room::deliver(const PeerPtr& peer, std::shared_ptr<const std::string> frame) {
    // A held frame is tagged with the latest write asked for and keeps its own pointer to the
    // peer, so it still goes out if the peer has lost its seat by then. Frames sent while a write
    // is pending queue behind earlier ones, which keeps their order.
    if (awaitingStore()) _unannounced.push_back({_writesAsked, peer, std::move(frame)});
    else peer->deliver(std::move(frame));
}

void Room::sendTo(const PeerPtr& peer, const ServerMessage& message) {
    if (peer) deliver(peer, std::make_shared<const std::string>(message.encode()));
}

void Room::sendError(const PeerPtr& peer, std::string_view code, std::string message) {
    sendTo(peer, ErrorMsg{std::string(code), std::move(message)});
}

void Room::send(int s, const ServerMessage& message) { sendTo(seat(s).peer, message); }

// The message is encoded once and all receivers share the same string. Use this only for content
// that is the same for everyone; roomState differs by seat and is encoded for each.
void Room::broadcast(const ServerMessage& message, int except) {
    const auto frame = std::make_shared<const std::string>(message.encode());
    for (int s = 1; s <= kSeats; ++s)
        if (s != except && seat(s).peer) deliver(seat(s).peer, frame);
}

void Room::broadcastRoomState() {
    for (int s = 1; s <= kSeats; ++s)
        if (seat(s).peer) send(s, roomState(s));
}

void Room::log(const std::string& line) const { _roomHost.log("room " + _code + ": " + line); }

// ---- Seating ----------------------------------------------------------------------------------

std::string_view Room::join(const PeerPtr& peer, std::string name) {
    if (_finished || _draining || _phase == Phase::over) return errors::roomNotFound;
    int target = 0;
    for (int s = 1; s <= kSeats && !target; ++s)
        if (seat(s).occupant == Occupant::open) target = s;
    const bool takeover = !target && offersTakeover();
    for (int s = 1; s <= kSeats && takeover && !target; ++s)
        if (seat(s).occupant == Occupant::computer) target = s;
    if (!target) return errors::roomFull;

    // Has to run before seatTaken, which makes this player count as a human; afterwards the count
    // would never be 0 and the first player would not become host.
    if (humanCount() == 0) _host = target;
    seatTaken(peer, target, std::move(name));
    log("connection " + std::to_string(peer->id()) + " took seat " + std::to_string(target) +
        (takeover ? " from a computer player" : ""));
    noteHumanActivity();

    Seat& st = seat(target);
    // The token itself goes only to the player, and the room keeps its digest. Persisting before
    // the send means that a token the player holds can be matched after a restart.
    const std::string token = newSessionToken();
    st.tokenDigest = sessionTokenDigest(token);
    persist();
    send(target, SessionTokenMsg{token, target});
    if (_phase == Phase::lobby) {
        broadcastRoomState();
        // Filling the last seat starts a quick match at once instead of waiting for the
        // quick-start timer.
        if (_kind == Kind::quickMatch && !hasOpenSeat()) start();
        availabilityChanged();
        return {};
    }
    // A running game: the newcomer gets the whole table, the others the new seat list.
    if (_game.player == target) _turnStartedMs = _clock.nowMs(); // a fresh turn for the newcomer
    // Relies on _turnStartedMs having just been reset: the newcomer then gets the whole deadline,
    // not what was left of the computer's turn.
    returnTurnToHuman(target);
    for (int s = 1; s <= kSeats; ++s)
        if (s != target && seat(s).peer) send(s, roomState(s));
    broadcast(PlayerConnectionMsg{target, true, false}, target);
    sendSeatState(peer, target);
    availabilityChanged();
    return {};
}

void Room::seatTaken(const PeerPtr& peer, int s, std::string name) {
    Seat& st = seat(s);
    st.occupant = Occupant::human;
    st.name = std::move(name);
    st.peer = peer;
    // Between rounds a player who comes back counts as ready, so a reconnect does not hold up the
    // next deal.
    st.ready = _phase == Phase::betweenRounds;
    st.graceTimer.stop();
    peer->seatChanged(shared_from_this(), s);
}

// Sends the seat its full view, then wakes a held game. The turn is left out while held because
// resumeIfHeld goes on to nextTurn, which announces it; while a deal is pending there is no hand
// to show, and beginRound sends one.
void Room::sendSeatState(const PeerPtr& peer, int s) {
    sendTo(peer, roomState(s));
    if (_phase == Phase::playing && !_dealPending) {
        sendTo(peer, dealHand(s));
        if (!_held) sendTo(peer, TurnChangedMsg{_game.player, turnDeadlineLeft()});
    }
    resumeIfHeld();
}

bool Room::rejoin(const PeerPtr& peer, std::string_view token) {
    // Compare against every human seat, so the time taken does not tell which seat matched.
    const std::string digest = sessionTokenDigest(token);
    int match = 0;
    for (int s = 1; s <= kSeats; ++s)
        if (isHuman(s) && constantTimeEquals(seat(s).tokenDigest, digest)) match = s;
    if (!match || _finished || _draining) return false;

    Seat& st = seat(match);
    if (st.peer && st.peer != peer) {
        // The old connection is unseated before the new one is put in its place, so seatOf cannot
        // find two peers for one seat. The error can still reach it, because sendError works on
        // the pointer and not on the seat.
        const PeerPtr old = st.peer;
        detach(old);
        sendError(old, errors::notInRoom, "This seat was taken over by a new connection");
    }
    seatTaken(peer, match, st.name);
    log("seat " + std::to_string(match) + " rejoined on connection " + std::to_string(peer->id()));
    noteHumanActivity();
    if (_phase == Phase::lobby) {
        broadcastRoomState();
        return true;
    }
    broadcast(PlayerConnectionMsg{match, true, false}, match);
    returnTurnToHuman(match);
    sendSeatState(peer, match);
    // The phase is read afresh, because sendSeatState may already have dealt the next round
    // through resumeIfHeld.
    if (_phase == Phase::betweenRounds) checkAllReady();
    return true;
}

// Takes the pointer by value because callers pass the seat's own field: through a reference,
// clearing the seat would leave a null peer for the seatChanged call below.
void Room::detach(PeerPtr peer) {
    const int s = seatOf(peer);
    if (!s) return;
    seat(s).peer = nullptr;
    peer->seatChanged(shared_from_this(), 0);
}

// Does nothing while the host's seat is still human, even if its player is disconnected. Otherwise
// a connected human is preferred: when seat 1 leaves, seat 2 is disconnected and seat 3 is
// connected, seat 3 becomes host. Only if nobody is connected does the lowest human seat get it.
void Room::passHost() {
    if (isHuman(_host)) return;
    for (int s = 1; s <= kSeats; ++s)
        if (isHuman(s) && seat(s).peer) {
            _host = s;
            return;
        }
    for (int s = 1; s <= kSeats; ++s)
        if (isHuman(s)) {
            _host = s;
            return;
        }
}

// Reached when a player leaves the lobby and when the grace time of a dropped one runs out, so the
// seat may or may not still have a peer. If this was the last human the room closes, and nothing
// after finish may run.
void Room::freeLobbySeat(int s) {
    Seat& st = seat(s);
    st.graceTimer.stop();
    if (st.peer) detach(st.peer);
    st.occupant = Occupant::open;
    st.name.clear();
    st.tokenDigest.clear();
    st.ready = false;
    if (humanCount() == 0) {
        log("last player left the lobby");
        finish();
        return;
    }
    passHost();
    persist();
    broadcastRoomState();
    availabilityChanged();
}

void Room::leave(const PeerPtr& peer) {
    const int s = seatOf(peer);
    if (!s || !isHuman(s)) return;
    log("seat " + std::to_string(s) + " left");
    if (_phase == Phase::lobby) {
        freeLobbySeat(s);
        return;
    }
    // Once the game has started, leaving is final: the computer keeps the seat, and clearing the
    // digest makes the old token useless. A dropped connection differs, since disconnected leaves
    // the seat human and its token valid.
    detach(peer);
    Seat& st = seat(s);
    st.occupant = Occupant::computer;
    st.name.clear();
    st.tokenDigest.clear();
    st.ready = false;
    if (humanCount() == 0) {
        log("no humans left; room closed");
        finish();
        return;
    }
    passHost();
    persist();
    broadcast(PlayerConnectionMsg{s, false, true});
    broadcastRoomState();
    // The leaver's turn timer may have most of the deadline left, so it is replaced by the short
    // thinking time. Turns of other seats are not touched.
    if (_phase == Phase::playing && _game.player == s && !_held) {
        _turnTimer.start(options().thinkMs, [this, s] { moveForComputer(s); });
    } else if (_phase == Phase::betweenRounds) {
        checkAllReady();
    }
}

void Room::disconnected(const PeerPtr& peer) {
    const int s = seatOf(peer);
    if (!s) return;
    // Nothing is persisted for a lost connection, because snapshots do not record who is
    // connected.
    seat(s).peer = nullptr; // the peer is gone: nothing to tell it
    if (!isHuman(s)) return;
    log("seat " + std::to_string(s) + " disconnected");
    switch (_phase) {
    case Phase::lobby:
        broadcastRoomState();
        seat(s).graceTimer.start(options().lobbyGraceMs, [this, s] {
            if (isHuman(s) && !seat(s).peer) freeLobbySeat(s);
        });
        return;
    case Phase::playing:
        broadcast(PlayerConnectionMsg{s, false, false});
        // The computer plays this turn for the absent human. If nobody is connected by then,
        // nextTurn holds the game after that card, so at most the current turn is played to an
        // empty table.
        if (_game.player == s && !_held)
            _turnTimer.start(options().thinkMs, [this, s] { moveForComputer(s); });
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

void Room::startGame(const PeerPtr& peer) {
    const int s = seatOf(peer);
    if (!s) {
        sendError(peer, errors::notInRoom, "You are not in a room");
        return;
    }
    if (_phase != Phase::lobby) {
        sendError(peer, errors::alreadyStarted, "The game has already started");
        return;
    }
    if (s != _host) {
        sendError(peer, errors::notHost, "Only the host can start the game");
        return;
    }
    start();
}

// Does none of the checks that startGame makes, because timers and the last quick-match join also
// come here. Open seats become computers, so from here on a seat is either human or computer.
void Room::start() {
    _quickStartTimer.stop();
    _lobbyTimer.stop();
    for (int s = 1; s <= kSeats; ++s) {
        Seat& st = seat(s);
        st.graceTimer.stop();
        if (st.occupant == Occupant::open) st.occupant = Occupant::computer;
    }
    _phase = Phase::playing;
    _dealPending = true; // until beginRound deals
    log("game started (" + kindName(_kind) + ", " + std::string(difficultyName(_difficulty)) + ", " +
        std::to_string(humanCount()) + " human(s))");
    noteHumanActivity();
    // Written with the deal still pending, so a restart before beginRound has stored its cards
    // finds a started game that needs a deal, not one with empty hands.
    persist();
    broadcastRoomState();
    beginRound();
    availabilityChanged();
}

void Room::beginRound() {
    _readyTimer.stop();
    if (!anyHumanConnected()) {
        // In the pause between rounds _dealPending stays false, so resumeIfHeld goes through
        // checkAllReady; in a game just started it is true and resumeIfHeld deals directly.
        _held = true;
        // A quick match can start while every seated player's connection is down: nothing is
        // dealt until one of them is back (resumeIfHeld), so nobody is shown an empty hand.
        _dealPending = _phase == Phase::playing;
        return;
    }
    _dealPending = false;
    _phase = Phase::playing;
    // Each deal starts from the master order and is shuffled by the committed seed alone, so
    // the revealed seed reproduces it.
    _secret = DealSecret::generate();
    // The leader is drawn apart from dealRandom, so choosing one uses up nothing from the seeded
    // sequence that shuffles the deck.
    const int leader = _game.history.empty() ? secureRandomInt(kSeats) + 1
                                             : _game.nextLeader(true, _random);
    Random dealRandom(_secret.seed);
    _game.cards = fullDeck();
    if (_game.history.empty())
        _game.deal(dealRandom, leader);
    else
        _game.startNextRound(dealRandom, leader);
    for (Seat& st : _seats) st.ready = false;
    persist();
    for (int s = 1; s <= kSeats; ++s)
        if (seat(s).peer) send(s, dealHand(s));
    nextTurn();
}

// Starts the turn of whichever seat the game names. A connected human gets the full deadline,
// after which the computer plays one card for them; the seat stays theirs. Computers and absent
// humans get only the thinking time.
void Room::nextTurn() {
    if (!anyHumanConnected()) {
        _turnTimer.stop();
        _held = true;
        return;
    }
    _held = false;
    const int s = _game.player;
    const int deadline = options().turnDeadlineMs;
    _turnStartedMs = _clock.nowMs();
    broadcast(TurnChangedMsg{s, deadline});
    if (isHuman(s) && seat(s).peer) {
        _turnTimer.start(deadline, [this, s] {
            log("seat " + std::to_string(s) + " ran out of time");
            moveForComputer(s);
        });
    } else {
        _turnTimer.start(options().thinkMs, [this, s] { moveForComputer(s); });
    }
}

void Room::returnTurnToHuman(int s) {
    // A computer was about to move for this seat (its human was away): the human has the rest
    // of the turn's time instead.
    if (_phase != Phase::playing || _held || _game.player != s || !seat(s).peer) return;
    // Disowns a search that may be running on a worker: its answer will carry the old token, and
    // computerMoveReady drops it.
    _pendingMove = 0;
    _turnTimer.start(turnDeadlineLeft(), [this, s] {
        log("seat " + std::to_string(s) + " ran out of time");
        moveForComputer(s);
    });
}

// Also plays for humans who are away or out of time. The check at the top makes a late timer
// harmless once the turn or phase has moved on.
void Room::moveForComputer(int s) {
    if (_phase != Phase::playing || _game.player != s) return;
    if (_difficulty == AiDifficulty::classicDos) {
        // The DOS-style search can take tens of milliseconds; it runs on a worker so that no
        // other table waits for it, and its answer counts only if the turn is still the same.
        _pendingMove = _nextMoveToken++;
        _roomHost.startComputerMove(shared_from_this(), _pendingMove,
                                    ComputerMove{{_game.cards.begin(), _game.cards.end()}, _game.played,
                                                 _game.round, s, _difficulty, _random.nextU64()});
        return;
    }
    const MoveRequest request = requestFor(_game, s, _difficulty, _roomHost.neuralModel());
    std::optional<GameCard> card;
    try {
        card = chooseMove(request, _random);
    } catch (const std::exception& e) {
        log(std::string("Failed to choose a computer move: ") + e.what());
    }
    playComputerCard(s, card);
}

// The answer may arrive long after it was asked for. A human can still play while the search runs,
// and afterPlay then sets _pendingMove to 0, so the token no longer matches; the explicit test for
// 0 keeps an answer with token 0 from matching that idle value.
void Room::computerMoveReady(std::uint64_t token, int s, std::optional<GameCard> card) {
    if (_finished || token == 0 || token != _pendingMove || _phase != Phase::playing ||
        _game.player != s)
        return;
    _pendingMove = 0;
    playComputerCard(s, card);
}

void Room::playComputerCard(int s, std::optional<GameCard> card) {
    // Starting from an error makes a missing card take the same fallback path as one the game
    // refuses.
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

void Room::playCard(const PeerPtr& peer, int num, int type,
                    std::chrono::steady_clock::time_point received) {
    const int s = seatOf(peer);
    if (!s) {
        sendError(peer, errors::notInRoom, "You are not in a room");
        return;
    }
    if (_phase != Phase::playing || _held || _game.player != s) {
        sendError(peer, errors::notYourTurn, "It is not your turn");
        return;
    }
    const PlayOutcome outcome = _game.play(s, num, type);
    switch (outcome.error) {
    case PlayError::none: break;
    case PlayError::notInHand:
    case PlayError::illegalCard:
        sendError(peer, errors::illegalMove, "That card cannot be played now");
        return;
    default: sendError(peer, errors::notYourTurn, "It is not your turn"); return;
    }
    noteHumanActivity();
    GameCard card;
    card.num = num;
    card.type = type;
    afterPlay(s, card, outcome);
    // _writesAsked is read after afterPlay, so the time runs until every write this card caused is
    // done. If the count was 7 and the card ends the round, afterPlay and endRound each ask for
    // one, and the time is reported when write 9 is done.
    if (awaitingStore()) _unannouncedCards.emplace_back(_writesAsked, received);
    else _roomHost.cardPlayed(std::chrono::steady_clock::now() - received);
}

// Every accepted card, human or computer, comes through here. The timer and any pending search are
// cancelled first, since both belong to the turn that has just ended.
void Room::afterPlay(int s, const GameCard& card, const PlayOutcome& outcome) {
    _turnTimer.stop();
    _pendingMove = 0;
    persist();
    broadcast(CardPlayedMsg{s, {card.num, card.type}, handCounts()});
    if (outcome.trickComplete) broadcast(TrickResolvedMsg{outcome.winner, roundScores()});
    // While draining, the trick in progress is the last thing played. The snapshot was written
    // just above, so it holds the table after the complete trick.
    if (_draining && (outcome.trickComplete || _game.roundOver())) {
        log("closed for the server's shutdown after a complete trick");
        finish();
        return;
    }
    if (_game.roundOver())
        endRound();
    else
        nextTurn();
}

// Expects the game to report the round as over. The phase is set before persist, so the snapshot
// already says whether another round follows.
void Room::endRound() {
    const RoundResult result = _game.finishRound();
    _phase = _game.gameOver() ? Phase::over : Phase::betweenRounds;
    for (int s = 1; s <= kSeats; ++s) seat(s).ready = false;
    persist();
    broadcast(RoundEndedMsg{result.round, result.scores, gameScores(), _secret.seedHex,
                            _secret.saltHex});
    if (_phase == Phase::over) {
        const auto totals = gameScores();
        // The index counts from 0 and seats from 1, so index 2 is announced as seat 3; with no
        // winner the message carries none.
        const auto winner = winnerIndexOf(totals);
        broadcast(GameOverMsg{totals, winner ? std::optional<int>(*winner + 1) : std::nullopt});
        _stuckTimer.stop();
        log("game over");
        _lingerTimer.start(options().finishedLingerMs, [this] { finish(); });
        return;
    }
    // Caps the wait for players who never say they are ready; beginRound stops this timer if they
    // are all ready sooner.
    _readyTimer.start(options().readyTimeoutMs, [this] { beginRound(); });
    availabilityChanged();
}

void Room::readyForNextRound(const PeerPtr& peer) {
    const int s = seatOf(peer);
    if (!s) {
        sendError(peer, errors::notInRoom, "You are not in a room");
        return;
    }
    // Silently ignored, because a ready message can cross with the timer that has just started the
    // round.
    if (_phase != Phase::betweenRounds) return;
    seat(s).ready = true;
    noteHumanActivity();
    checkAllReady();
}

// Only connected humans are waited for. If seat 1 is connected and ready and seat 2 is human but
// disconnected, the round is dealt; if nobody is connected, nothing happens.
void Room::checkAllReady() {
    if (_phase != Phase::betweenRounds) return;
    bool anyConnected = false;
    for (int s = 1; s <= kSeats; ++s) {
        const Seat& st = seat(s);
        if (st.occupant != Occupant::human || !st.peer) continue;
        anyConnected = true;
        if (!st.ready) return;
    }
    if (anyConnected) beginRound();
}

void Room::resumeIfHeld() {
    if (!_held) return;
    if (_dealPending) {
        beginRound();
    } else if (_phase == Phase::playing) {
        nextTurn();
    } else if (_phase == Phase::betweenRounds) {
        _held = false;
        checkAllReady();
    }
}

// Call it after the phase is set, since it does nothing in the lobby or after the game. The watch
// keeps running while a game is held, which is how a deserted table gets closed.
void Room::noteHumanActivity() {
    if (_phase == Phase::lobby || _phase == Phase::over) return;
    _lastHumanActivityMs = _clock.nowMs();
    if (!_stuckTimer.isActive()) armStuckWatch(options().stuckMs);
}

void Room::armStuckWatch(std::int64_t delayMs) {
    // One timer per watch period rather than one per card: when it fires early it re-arms for
    // what is left since the last human action.
    _stuckTimer.start(delayMs, [this] {
        // With a limit of 100 s and the last action at 70 s, the timer set at 0 fires at 100 s,
        // finds 30 s idle and re-arms for 70 s, so it ends the table at 170 s, exactly 100 s after
        // that action.
        const std::int64_t idle = _clock.nowMs() - _lastHumanActivityMs;
        const std::int64_t limit = options().stuckMs;
        if (idle >= limit)
            endStuck("no human acted");
        else
            armStuckWatch(limit - idle);
    });
}

// The message has to go out before finish, which empties the seats that broadcast sends to.
void Room::endStuck(const char* reason) {
    log(std::string("table stuck (") + reason + "); game ended");
    broadcast(ErrorMsg{std::string(errors::tableStuck), "The game stopped responding and was ended"});
    finish();
}

// The common end of the room, harmless to call twice. Frames still waiting for a write are kept,
// so stepWritten can deliver them after the seats are emptied. The flag is set first, so the
// availability update below withdraws any quick-match offer.
void Room::finish() {
    if (_finished) return;
    _finished = true;
    _turnTimer.stop();
    _readyTimer.stop();
    _quickStartTimer.stop();
    _stuckTimer.stop();
    _lingerTimer.stop();
    _lobbyTimer.stop();
    for (Seat& st : _seats) {
        st.graceTimer.stop();
        if (st.peer) detach(st.peer);
    }
    availabilityChanged();
    _roomHost.roomFinished(*this);
}

// From here on join and rejoin are refused. With cards on the table the room stays open and
// afterPlay closes it when the trick is complete.
void Room::drain() {
    if (_finished) return;
    _draining = true;
    availabilityChanged();
    // A trick under way is played to its end first; otherwise there is nothing to wait for.
    if (_phase != Phase::playing || _game.table().empty()) {
        log("closed for the server's shutdown");
        finish();
    }
}

// Returns the peers that were seated, collected before finish because finish unseats them.
std::vector<PeerPtr> Room::abandon() {
    std::vector<PeerPtr> peers;
    if (_finished) return peers;
    for (const Seat& st : _seats)
        if (st.peer) peers.push_back(st.peer);
    log("taken over by another node");
    // Set before finish unseats anyone: a RemotePeer told of seat 0 checks draining() to decide
    // whether its player is sent away to reconnect or merely told the seat is gone.
    _draining = true;
    // Steps not stored here were never this room's as the next owner knows it: not a word of them.
    _unannounced.clear();
    _unannouncedCards.clear();
    finish();
    return peers;
}

// Drops the peers without calling seatChanged. A seated RemotePeer holds a shared pointer to its
// room while the seat holds one to the peer, so the two would keep each other alive if neither let
// go.
void Room::releasePeers() {
    _unannounced.clear();
    for (Seat& seat : _seats) {
        seat.graceTimer.stop();
        seat.peer.reset();
    }
}

} // namespace dravel::server
