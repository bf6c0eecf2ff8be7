#pragma once
// An online game as the table shows it: the server deals, rules and scores; this session turns
// the server's messages into what the table shows, through the same GameSession seam as the
// local game, so the view does not know which one it draws.
//
// Seats: the human always sits at table seat 1. Server seat s is table seat
// ((s - mySeat) mod 4) + 1; every per-seat list goes to the table in table order.
//
// Messages are handled strictly one after another; a step that waits (a card's flight, the
// sweep of a trick, the 900 ms before a round closes) holds back every later message, so no two
// animations overlap and what the table shows always matches one point of the server's story.
// An error in one message's handling is logged and that message skipped; the next is handled.
//
// The opponents' cards are unknown: their hands hold stand-ins of the right number, face down,
// swapped for the real card when it is played. The human's card flies at once and is sent; the
// server's "cardPlayed" settles it, "illegal_move" / "not_your_turn" bring it back to the hand.
// A turn with a deadline that passes by 15 s with nothing from the server sets `stalled`.

#include "engine/game_client.h"
#include "engine/game_session.h"

#include "clock/clock.h"
#include "dravel/protocol/messages.h"
#include "dravel/scoring.h"

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace dravel {

class NetworkSession : public GameSession {
    Q_OBJECT

public:
    static constexpr qint64 kStallGraceMs = 15000;

    NetworkSession(GameClient& client, int mySeat, QObject* parent = nullptr);
    ~NetworkSession() override;

    // ---- the session the table shows -------------------------------------------------------
    std::span<const GameCard> cards() const override { return _cards; }
    int round() const override { return _round; }
    int activeSeat() const override { return _activeSeat; }
    std::array<int, kSeats> gameScores() const override { return _shownTotals; }
    std::array<int, kSeats> roundScores() const override { return _shownRound; }
    bool infoVisible() const override { return _infoVisible; }
    QString seatName(int seat) const override;
    bool waitingForRound() const override { return _waitingForRound; }
    bool stalled() const override { return _stalled; }
    bool inputLocked() const override { return _inputLocked; }
    bool isLegal(CardId card) const override;
    PlayResult play(CardId card) override;
    void continueToNextRound() override;
    void dismissTutorial() override {}
    void leaveFinishedGame() override {}
    void suspend() override {}
    void tableReady() override;
    bool busy() const override { return _running || !_steps.empty(); }

    // ---- from the screen ----------------------------------------------------------------------
    // A server message for the table: kept until the table is ready, then handled in order.
    void deliver(const protocol::ServerMessage& message);

    int mySeat() const { return _mySeat; }
    int tableSeat(int serverSeat) const;
    // Per server seat -> per table seat.
    std::array<int, kSeats> toLocal(const std::vector<int>& perServerSeat) const;
    const std::vector<RoundResult>& results() const { return _results; }
    std::optional<CardId> pendingCard() const { return _pending; }
    // The pauses, from the animation speed.
    static qint64 turnPauseMs();
    static qint64 flightPauseMs();
    static qint64 sweepPauseMs();

private:
    using Step = std::function<qint64()>; // does its part, returns how long to wait after it

    void _enqueue(Step step);
    void _drain();
    qint64 _process(const protocol::ServerMessage& message);
    void _noteActivity();
    void _applyNames(const std::vector<protocol::SeatDto>& seats);
    void _catchUpOnHistory(const std::vector<protocol::RoundScoreDto>& history);
    qint64 _onDeal(const protocol::DealHandMsg& deal);
    void _onTurn(const protocol::TurnChangedMsg& turn);
    qint64 _onCardPlayed(const protocol::CardPlayedMsg& played);
    qint64 _onTrick(const protocol::TrickResolvedMsg& trick);
    qint64 _onRoundEnded(const protocol::RoundEndedMsg& ended);
    void _onGameOver(const protocol::GameOverMsg& over);
    void _onError(const protocol::ErrorMsg& error);

    GameCard* _card(CardId id);
    void _toTable(GameCard& card, int seat);
    void _revealOpponentCard(int seat, CardId id);
    void _clearPendingCard();
    void _clearBoard();
    GameSummary _summary(bool isFinal) const;

    void _setInputLocked(bool locked);
    void _setActiveSeat(int seat);
    void _setInfoVisible(bool visible);
    void _setWaiting(bool waiting);
    void _setStalled(bool stalled);
    void _showScores(const std::array<int, kSeats>& totals, const std::array<int, kSeats>& roundPoints);

    GameClient& _client;
    int _mySeat;
    std::array<GameCard, kDeckSize> _cards;
    int _round = 1;
    int _activeSeat = 0;
    bool _inputLocked = true;
    bool _infoVisible = true;
    bool _waitingForRound = false;
    bool _stalled = false;
    std::array<QString, kSeats> _names; // per table seat; empty: the default name
    std::array<int, kSeats> _gameTotals{}; // server order: totals before the current round
    std::array<int, kSeats> _shownTotals{};
    std::array<int, kSeats> _shownRound{};
    std::vector<RoundResult> _results;     // table order
    std::optional<CardId> _pending;        // sent, not yet confirmed

    bool _ready = false;
    std::vector<protocol::ServerMessage> _early; // before the table was ready
    std::deque<Step> _steps;
    bool _running = false;
    morvane::ClockTimer _pause;
    morvane::ClockTimer _turnWatch;
};

} // namespace dravel
