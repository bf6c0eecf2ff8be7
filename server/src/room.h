#pragma once
// One room: four seats, the lobby, and the game played in it.
//
// The room drives a dravel::GameState: it deals (from a committed seed), announces turns with
// their deadlines, checks every card through GameState::play, lets computer players move after
// their think time, scores through the core, and sends each seated client the messages of a
// round in order: dealHand; turnChanged and cardPlayed for every card; trickResolved after each
// fourth card; roundEnded; gameOver after round 14.
//
// Seats are open, human or computer. A human seat keeps its session token and survives a dropped
// connection: on its turn a computer player moves for it, and `rejoin` gives it back. A human
// who leaves a running game hands the seat to a computer player for good. While no human is
// connected the game holds still; when no human has acted for the stuck time the game is ended
// with "table_stuck".
//
// Before each message that announces a step, the room hands its host the changed state
// (RoomHost::roomChanged), which a host with a store writes as the room's snapshot. The write
// happens away from the room's thread: until the host reports it done (stepWritten), whatever
// the room sends is held back, in order, so nobody hears of a step that is not stored. A room made
// from a snapshot is held with every human away until they rejoin with their tokens. Only a
// digest of each session token is kept.
//
// A room lives on one thread (its strand): every call into it is made there, its timers run
// there, and it reaches its peers and its host only through the interfaces of room_host.h.

#include "deck_commitment.h"
#include "room_host.h"
#include "room_snapshot.h"
#include "server_clock.h"
#include "dravel/difficulty.h"
#include "dravel/game_state.h"
#include "dravel/protocol/messages.h"
#include "dravel/random.h"

#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

namespace dravel::server {

class Room : public std::enable_shared_from_this<Room> {
public:
    using Kind = RoomKind;
    using Phase = RoomPhase;

    // `clock` is the clock of the room's thread; `creator` names who opened it (for limits).
    Room(RoomHost& host, Clock& clock, std::string code, Kind kind, AiDifficulty difficulty,
         std::string creator = {});
    // A room read back from its snapshot (checked by RoomSnapshot::decode): every human away.
    // Call resume() on the room's thread once its host knows it.
    Room(RoomHost& host, Clock& clock, const RoomSnapshot& snapshot);
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    const std::string& code() const { return _code; }
    Kind kind() const { return _kind; }
    Phase phase() const { return _phase; }
    AiDifficulty difficulty() const { return _difficulty; }
    bool finished() const { return _finished; }
    int hostSeat() const { return _host; }
    bool hasOpenSeat() const;
    // A running quick-match game still in its first round with a computer seat a newcomer may take.
    bool offersTakeover() const;
    const GameState& game() const { return _game; }
    const DealSecret& dealSecret() const { return _secret; }
    const std::string& creator() const { return _creator; }
    // Closed (or closing) for the server's shutdown rather than over: a store keeps it.
    bool draining() const { return _draining; }
    // Everything needed to go on with this room elsewhere or later.
    RoomSnapshot snapshot() const;
    // A restored room starts its waits (the lobby's grace, the wait between rounds, the stuck
    // watch) and tells its host what it offers a quick match.
    void resume();
    // Seats held by a human (connected or not).
    int humanCount() const;
    // Quick match: what the room offers a newcomer (a lobby's open seat, or a computer's seat).
    RoomHost::Offer quickMatchOffer() const;

    // Seats a human in the first open seat (or, in a running quick match, the first computer
    // seat): sends "sessionToken" and "roomState" and tells the table. Returns the error code
    // when there is no seat ("room_full", or "room_not_found" for a finished game).
    std::string_view join(const PeerPtr& peer, std::string name);
    void startGame(const PeerPtr& peer);
    // `received` is when the card's frame arrived (for the server's latency figures).
    void playCard(const PeerPtr& peer, int num, int type,
                  std::chrono::steady_clock::time_point received = std::chrono::steady_clock::now());
    void readyForNextRound(const PeerPtr& peer);
    void leave(const PeerPtr& peer);
    void disconnected(const PeerPtr& peer);
    // Gives the seat whose token matches back to `peer`; false when no seat matches.
    bool rejoin(const PeerPtr& peer, std::string_view token);
    // The answer of a computer move computed on a worker; ignored unless it is still awaited.
    void computerMoveReady(std::uint64_t token, int s, std::optional<GameCard> card);
    // Starts a quick match after its wait even when seats are still open.
    void armQuickStart(int waitMs);
    // The server is shutting down: close now, or as soon as the trick on the table is complete.
    void drain();
    // The server is being torn down: lets go of every peer without a word, so that a peer
    // holding this room and the room holding the peer do not keep each other alive.
    void releasePeers();
    // The room is no longer this server's (another node took its lease): it stops at once,
    // writing nothing more, and returns the peers that were seated, for the host to send away
    // so that they rejoin where the room is now. Counts as draining.
    std::vector<PeerPtr> abandon();
    // The seat `peer` holds here, or 0.
    int seatOf(const PeerPtr& peer) const;
    // The oldest step the host was still writing is stored: the messages that waited for it go
    // out. Called on the room's thread, once for every roomChanged that returned true.
    void stepWritten();

private:
    using Occupant = SeatOccupant;
    struct Seat {
        Occupant occupant = Occupant::open;
        std::string name;
        PeerPtr peer;
        std::string tokenDigest; // sessionTokenDigest of the seat's token
        bool ready = false;
        Timer graceTimer; // lobby: frees the seat of a disconnected human
    };

    Seat& seat(int s) { return _seats[static_cast<std::size_t>(s - 1)]; }
    const Seat& seat(int s) const { return _seats[static_cast<std::size_t>(s - 1)]; }
    bool isHuman(int s) const { return seat(s).occupant == Occupant::human; }
    bool anyHumanConnected() const;

    void start();
    void beginRound();
    void nextTurn();
    void moveForComputer(int s);
    void returnTurnToHuman(int s);
    void playComputerCard(int s, std::optional<GameCard> card);
    void afterPlay(int s, const GameCard& card, const PlayOutcome& outcome);
    void endRound();
    void checkAllReady();
    void resumeIfHeld();
    void noteHumanActivity();
    void armStuckWatch(std::int64_t delayMs);
    void endStuck(const char* reason);
    void finish();

    void seatTaken(const PeerPtr& peer, int s, std::string name);
    void detach(PeerPtr peer); // by value: the seat it is read from is cleared
    void freeLobbySeat(int s);
    void passHost();
    void sendSeatState(const PeerPtr& peer, int s);
    void sendTo(const PeerPtr& peer, const protocol::ServerMessage& message);
    // Every frame leaves through here: at once, or after the step it announces is stored.
    void deliver(const PeerPtr& peer, std::shared_ptr<const std::string> frame);
    void sendError(const PeerPtr& peer, std::string_view code, std::string message);
    void availabilityChanged();

    protocol::RoomStateMsg roomState(int yourSeat) const;
    protocol::DealHandMsg dealHand(int s) const;
    std::vector<int> handCounts() const;
    std::vector<int> roundScores() const;
    std::vector<int> gameScores() const;
    int turnDeadlineLeft() const;

    void send(int s, const protocol::ServerMessage& message);
    void broadcast(const protocol::ServerMessage& message, int except = 0);
    void broadcastRoomState();
    void log(const std::string& line) const;
    void attachTimers();
    void armLobbyExpiry();
    // The state changed and a message is about to announce it: the host writes it first.
    void persist();
    const ServerOptions& options() const { return _roomHost.options(); }

    RoomHost& _roomHost;
    Clock& _clock;
    std::string _creator;
    bool _draining = false;
    RoomHost::Offer _offer = RoomHost::Offer::none; // last offer told to the host
    std::uint64_t _nextMoveToken = 1;
    std::string _code;
    Kind _kind;
    AiDifficulty _difficulty;
    Phase _phase = Phase::lobby;
    bool _finished = false;
    bool _held = false; // nobody to play for: waiting for a human to come back
    bool _dealPending = false; // held before the round was dealt: the deal comes with the first human
    int _host = 1;
    std::array<Seat, kSeats> _seats;

    GameState _game;
    DealSecret _secret;
    Random _random; // computer players' coin flips and leader draws; seeded from the OS
    std::int64_t _turnStartedMs = 0;
    std::int64_t _lastHumanActivityMs = 0;
    std::uint64_t _pendingMove = 0; // token of the computer move being computed on a worker

    Timer _turnTimer;
    Timer _readyTimer;
    Timer _quickStartTimer;
    Timer _stuckTimer;
    Timer _lingerTimer;
    Timer _lobbyTimer; // closes a lobby nobody starts

    // Steps handed to the host to write, and those it reported written; frames sent meanwhile
    // wait in _unannounced, each with the number of steps that must be stored before it goes.
    struct HeldFrame {
        std::uint64_t afterWrites;
        PeerPtr peer;
        std::shared_ptr<const std::string> frame;
    };
    std::uint64_t _writesAsked = 0;
    std::uint64_t _writesDone = 0;
    bool awaitingStore() const { return _writesDone < _writesAsked; }
    std::deque<HeldFrame> _unannounced;
    // Human cards whose latency is reported once their cardPlayed goes out.
    std::deque<std::pair<std::uint64_t, std::chrono::steady_clock::time_point>> _unannouncedCards;
};

} // namespace dravel::server
