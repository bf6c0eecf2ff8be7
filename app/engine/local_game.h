#pragma once
// The local game: one GameState between the human at seat 1 and three computer seats, plus the
// few flags the saved game needs, played step by step for the table.
//
// Every step that changes the table is a queue action, handed out one per frame; the human's
// card enters through play() instead, and one turn pause later queues the steps that follow it.
// Cards are played into the state with GameState::play; a finished trick stays on the table
// (held) until its removeCardsFromTable step collects it, so what the table shows and what is
// saved are always the state itself. Pauses (the turn pause, the 900 ms before a round closes)
// run on the shared clock, tied to this object. The computer's card is chooseMove on the
// request the state gives, as the server asks it; the DOS Version runs that on the worker.
//
// The game is saved after every settled step: at start, when a tutorial is shown or dismissed,
// at every human turn, after every trick, at a round's end, after a new deal, and when the
// application is hidden while nothing moves (suspend). Each save carries the round's undo log
// (engine/undo_log.h) under its own key, so undo reaches back to the round's deal after a resume.
//
// Undo goes back to the human's last turn of the round (with auto-play of a single legal card on,
// the last turn that had a choice): everything in flight is dropped first (pending pauses, queued
// steps, a computer's answer still on the worker), then the position is the log's replay.

#include "engine/game_session.h"
#include "engine/queue.h"
#include "engine/undo_log.h"

#include "clock/clock.h"

#include "dravel/difficulty.h"
#include "dravel/game_state.h"
#include "dravel/neural_ai.h"
#include "dravel/random.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace morvane {
class VirtualClock;
}

namespace dravel {

struct SavedGame;

inline constexpr int kRoundEndPauseMs = 900;

class LocalGame : public GameSession {
    Q_OBJECT

public:
    struct Options {
        AiDifficulty difficulty = AiDifficulty::normal; // asked for by the game page
        bool resume = false;                            // the page asked to resume
        std::optional<std::uint64_t> seed;              // deals and choices; none: unseeded
        bool save = true; // false: nothing is ever saved (benchmarks of the play alone)
        // The network of the Neural seats and the hint; empty: the assets' model.
        QString neuralModel = {};
    };

    explicit LocalGame(Options options, QObject* parent = nullptr);
    ~LocalGame() override;

    // ---- the session the table shows -------------------------------------------------------
    std::span<const GameCard> cards() const override { return _state.cards; }
    int round() const override { return _state.round; }
    int activeSeat() const override { return _activeSeat; }
    std::array<int, kSeats> gameScores() const override;
    std::array<int, kSeats> roundScores() const override { return _state.roundScore; }
    bool infoVisible() const override { return _infoVisible; }
    bool inputLocked() const override { return _inputLocked; }
    bool isLegal(CardId card) const override;
    // Ignored while input is locked or for a card not in seat 1's hand; refused (cardRefused)
    // when the rules do not allow it. Otherwise the input locks, the card goes to the table,
    // and one turn pause later the steps after it are queued.
    PlayResult play(CardId card) override;
    void continueToNextRound() override { startNextRound(); }
    void dismissTutorial() override;
    void leaveFinishedGame() override;
    void suspend() override { saveIfIdle(); }
    // Reads the saved game when resuming (its "difficulty" wins when it names one), deals,
    // locks the input, reads the neural model if needed, then restores the saved game or
    // starts a new one. A save that cannot be restored is logged as "Failed to restore game
    // state, starting over: ...", copied aside and announced (SaveRescue), cleared, and a new
    // game starts.
    void tableReady() override { load(); }
    void tick() override { _queue.process(); }
    bool busy() const override { return !_queue.isIdle() || _computing; }
    bool skipPause() override;
    // Refused (false) before the human's first card of the round, once the round is over, while
    // a tutorial or the round's statistics wait, and after the game.
    CardList lastTrick() const override;
    bool undoAvailable() const override;
    bool undo() override;
    // At the human's turn: the Neural player's card (the network read once, on the first hint),
    // or the DOS Version's, worked out on the worker, when no network could be read.
    bool hintAvailable() const override;
    bool requestHint() override;

    // ---- the flow ---------------------------------------------------------------------------
    void load();
    void start();
    void startNextRound();
    void saveIfIdle();

    // The game as the saved record, and as the stored object (members in their stored order).
    SavedGame toSavedGame() const;
    nlohmann::ordered_json toJson() const;
    // Lays a saved game over the fresh deal and continues it, with the undo log stored beside it
    // when that leads to this very position (else the log starts here). Throws SavedGameError
    // (changing nothing) when the object is malformed.
    void restoreState(const nlohmann::ordered_json& map,
                      const std::optional<nlohmann::ordered_json>& undo = std::nullopt);

    const GameState& state() const { return _state; }
    AiDifficulty difficulty() const { return _difficulty; }
    std::optional<AiDifficulty> computerSeat(int seat) const override {
        return seat >= 2 && seat <= kSeats ? std::optional(_difficulty) : std::nullopt;
    }
    bool awaitingContinue() const { return _awaitingContinue; }
    bool awaitingTutorial() const { return _awaitingTutorial; }
    bool isGameOver() const { return _gameOver; }
    GameSummary buildSummary(bool isFinal) const { return GameSummary::build(_state.history, isFinal); }
    // A DOS Version move is being computed on the worker.
    bool isComputing() const { return _computing; }
    // A hint is being worked out on the worker.
    bool isHinting() const { return _hinting; }
    const UndoLog& undoLog() const { return _undo; }
    const Queue& queue() const { return _queue; }
    // Whether a save would be written now (the human is to move and nothing is queued).
    bool idleForSave() const { return _queue.isIdle() && !_inputLocked; }

signals:
    // A save of toJson() went to the save writer as its hand-over `number` (SaveWriter::save).
    void saveHandedOver(quint64 number);

private:
    void _beginRound();
    void _move();
    void _computeComputerCard(int seat);
    void _deliverComputerCard(const std::optional<GameCard>& card);
    void _onAction(const QueueEvent& event);
    void _handleAction(const QueueEvent& event);
    void _playComputerCard(CardId card);
    void _trickStep();
    void _takeTrick(int winner);
    // Takes the trick once it has lain settled for GameSettings::trickHold(), then lets the
    // queue go on.
    void _holdThenTakeTrick(int winner);
    void _endTrickHold();
    void _finishRound();
    void _enqueue(const QueueEvent& event);
    void _setInputLocked(bool locked);
    void _setActiveSeat(int seat);
    void _setInfoVisible(bool visible);
    void _showRoundAndScores();
    void _save();
    // Drops everything in flight: pending pauses, queued steps, a held trick, a computer's or a
    // hint's answer still on the worker.
    void _cancelSteps();
    void _refreshUndo();
    const NeuralAI* _hintNetwork();

    Options _options;
    AiDifficulty _difficulty;
    GameState _state;
    bool _awaitingContinue = false;
    bool _awaitingTutorial = false;
    bool _gameOver = false;

    // What the table shows beyond the state.
    bool _inputLocked = false;
    int _activeSeat = 0;
    bool _infoVisible = true;

    Queue _queue;
    PlayOutcome _lastPlay;            // the last card's outcome (a held trick's winner)
    qint64 _trickCompletedAt = 0;     // clock time the trick's last card was played
    morvane::ClockTimer _trickHold;
    int _heldWinner = 0;
    Random _dealRandom;               // shuffles
    Random _computerRandom;           // Easy's coin
    Random _leaderRandom;             // the first player of a round
    std::unique_ptr<NeuralAI> _neural; // Neural seats only
    bool _computing = false;
    int _turnToken = 0; // a computer answer for an older turn is dropped
    // The context of the pending pauses: replaced on undo, which drops them all.
    std::unique_ptr<QObject> _pauses = std::make_unique<QObject>();
    UndoLog _undo;
    bool _undoAvailable = false;
    // This round's tricks seen taken, with their numbers: an undo keeps those before its turn.
    std::vector<std::pair<int, CardList>> _takenTricks;
    std::unique_ptr<NeuralAI> _hintNeural; // when the seats play without the network
    bool _hintNeuralRead = false;
    bool _hinting = false;
    int _humanTurns = 0; // a hint for an earlier turn of the human's is dropped
};

// Plays a local game without a screen on a virtual clock: a stand-in for the human plays the
// card `chooseHuman` picks from the legal ones whenever the input unlocks, tutorials and round
// statistics are dismissed at once, and time jumps to the next pending pause whenever nothing
// else can happen. A DOS Version move is awaited on the event loop (the worker is real).
class HeadlessDriver {
public:
    // Given seat 1's legal cards (non-empty, hand order), returns the one to play.
    using HumanChooser = std::function<GameCard(const CardList& legal)>;

    HeadlessDriver(LocalGame& game, morvane::VirtualClock& clock, HumanChooser chooseHuman);

    // Does one thing. Returns false once the game is over and nothing is left to run.
    // Throws std::logic_error when nothing can happen although the game is not over.
    bool step();
    // Steps until step() returns false or `stop` says so (checked before each step).
    void run(const std::function<bool()>& stop = {});

    int humanMoves = 0;
    int steps = 0;

private:
    LocalGame& _game;
    morvane::VirtualClock& _clock;
    HumanChooser _chooseHuman;
};

} // namespace dravel
