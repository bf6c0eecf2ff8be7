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
// Everything runs on the server's event loop; timers go through the shared morvane clock.

#include "connection.h"
#include "deck_commitment.h"

#include "clock/clock.h"
#include "dravel/difficulty.h"
#include "dravel/game_state.h"
#include "dravel/protocol/messages.h"
#include "dravel/random.h"

#include <array>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

namespace dravel::server {

class GameServer;

class Room {
public:
    enum class Kind { byCode, quickMatch };
    enum class Phase { lobby, playing, betweenRounds, over };

    Room(GameServer& server, std::string code, Kind kind, AiDifficulty difficulty);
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

    // Seats a human in the first open seat (or, in a running quick match, the first computer
    // seat): sends "sessionToken" and "roomState" and tells the table. Returns the error code
    // when there is no seat ("room_full", or "room_not_found" for a finished game).
    std::string_view join(Connection* conn, std::string name);
    void startGame(Connection* conn);
    void playCard(Connection* conn, int num, int type);
    void readyForNextRound(Connection* conn);
    void leave(Connection* conn);
    void disconnected(Connection* conn);
    // Gives the seat whose token matches back to `conn`; false when no seat matches.
    bool rejoin(Connection* conn, std::string_view token);
    // The answer of a computer move computed on a worker; ignored unless it is still awaited.
    void computerMoveReady(quint64 token, int s, std::optional<GameCard> card);
    // Starts a quick match after its wait even when seats are still open.
    void armQuickStart(int waitMs);

private:
    enum class Occupant { open, human, computer };
    struct Seat {
        Occupant occupant = Occupant::open;
        std::string name;
        Connection* conn = nullptr;
        std::string token;
        bool ready = false;
        morvane::ClockTimer graceTimer; // lobby: frees the seat of a disconnected human
    };

    Seat& seat(int s) { return _seats[static_cast<std::size_t>(s - 1)]; }
    const Seat& seat(int s) const { return _seats[static_cast<std::size_t>(s - 1)]; }
    bool isHuman(int s) const { return seat(s).occupant == Occupant::human; }
    int humanCount() const;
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
    void armStuckWatch(qint64 delayMs);
    void endStuck(const char* reason);
    void finish();

    void seatTaken(Connection* conn, int s, std::string name);
    void detach(Connection* conn);
    void freeLobbySeat(int s);
    void passHost();
    void sendSeatState(Connection* conn, int s);

    protocol::RoomStateMsg roomState(int yourSeat) const;
    protocol::DealHandMsg dealHand(int s) const;
    std::vector<int> handCounts() const;
    std::vector<int> roundScores() const;
    std::vector<int> gameScores() const;
    int turnDeadlineLeft() const;

    void send(int s, const protocol::ServerMessage& message);
    void broadcast(const protocol::ServerMessage& message, int except = 0);
    void broadcastRoomState();
    void log(const QString& line) const;

    GameServer& _server;
    std::string _code;
    Kind _kind;
    AiDifficulty _difficulty;
    Phase _phase = Phase::lobby;
    bool _finished = false;
    bool _held = false; // nobody to play for: waiting for a human to come back
    int _host = 1;
    std::array<Seat, kSeats> _seats;

    GameState _game;
    DealSecret _secret;
    Random _random; // computer players' coin flips and leader draws; seeded from the OS
    qint64 _turnStartedMs = 0;
    qint64 _lastHumanActivityMs = 0;
    quint64 _pendingMove = 0; // token of the computer move being computed on a worker

    morvane::ClockTimer _turnTimer;
    morvane::ClockTimer _readyTimer;
    morvane::ClockTimer _quickStartTimer;
    morvane::ClockTimer _stuckTimer;
    morvane::ClockTimer _lingerTimer;
};

} // namespace dravel::server
