#pragma once
// The flow of a local game of 14 rounds: the human at seat 1, three computer seats.
//
// Every step that changes the table is a queue action, handled here one at a time; the human's
// card arrives through the deck's user-move event instead. Pauses (the turn pause, the 900 ms
// before a round closes) go through the shared clock. The computer's card is chosen on this
// thread, except for the DOS Version, which runs on the background worker and is mapped back to
// the deck's card by identity. The game is saved after every settled step: at start, when a
// tutorial is shown or dismissed, at every human turn, after every trick, at a round's end, after
// a new deal, and when the application is hidden while nothing moves (saveIfIdle).

#include "engine/event.h"
#include "engine/queue_event.h"
#include "engine/settings_enums.h"

#include "dravel/game_card.h"
#include "dravel/random.h"
#include "dravel/scoring.h"

#include <nlohmann/json.hpp>

#include <QtCore/QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dravel {

class AI;
class DeckModel;
class Queue;

inline constexpr int kRoundEndPauseMs = 900;

class Gameplay : public QObject {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void(const GameSummary&)> onRoundStats;
        std::function<void(const GameSummary&)> onGameOver;
        std::function<void(int round)> onTutorial;
    };

    // Draws the first player at random, hands the deck the computer player for its legality
    // check, and subscribes to the deck's user-move event and the queue's event.
    Gameplay(AI& ai, DeckModel& deck, Queue& queue, Callbacks callbacks,
             Random random = Random());
    ~Gameplay() override;

    void start();
    void move();
    void startNextRound();
    void restart();
    void dismissTutorial();
    void saveIfIdle();

    nlohmann::ordered_json toJson() const;
    // Lays a saved game over the fresh deal and continues it. Throws SavedGameError (changing
    // nothing) when the object is malformed.
    void restoreState(const nlohmann::ordered_json& map);

    GameSummary buildSummary(bool isFinal) const { return GameSummary::build(roundHistory, isFinal); }
    // A DOS Version move is being computed on the worker.
    bool isComputing() const { return _computing; }

    // Where a save goes: the preferences store. A benchmark swaps it to weigh the store's I/O.
    std::function<void(const nlohmann::ordered_json&)> saver;

    int round = 1;
    int player = 1;
    int firstPlayer = 0;
    std::array<int, kSeats> roundScore{};
    std::array<int, kSeats> gameScore{};
    std::vector<RoundResult> roundHistory;
    bool awaitingContinue = false;
    bool awaitingTutorial = false;
    bool gameOver = false;

private:
    void _setRound(int n);
    void _updateDeckInfo();
    void _beginRound();
    void _delay(int ms, std::function<void()> then);
    void _saveState();
    void _onQueueEvent(const QueueEvent& event);
    void _handleAction(const QueueEvent& event);
    void _onUserMove(const UserMoveEventArgs& args);
    void _computeAiCard(int seat);
    void _deliverAiCard(std::optional<GameCard> card);
    void _movePlayerCard(int type, int num);
    void _trickStep();
    void _removeCardsFromTable(int winner);
    void _updateScore(int winner);
    bool _isRoundOver() const;
    void _finishRound();
    int _nextFirstPlayer();

    AI& _ai;
    DeckModel& _deck;
    Queue& _queue;
    Callbacks _callbacks;
    Random _random;
    int _userMoveSubscription = 0;
    int _queueSubscription = 0;
    bool _computing = false;
    int _turnToken = 0; // a computer answer for an older turn is dropped
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace dravel
