/*
 * Runs a local game between the human at seat 1 and the computer seats as a chain of queue actions
 * and clock pauses. A move action either opens the input for play() or works out a computer card,
 * and both ways lead to _trickStep, which queues the steps up to the next move. An action ends
 * with _queue.done(), at once or from a later callback, and the chain goes on from there. Work in
 * flight is tied to _pauses or checked against _turnToken or _humanTurns, so undo and restore can
 * drop it. The headless driver at the end runs the same public methods in a loop on a virtual
 * clock.
 */
#include "engine/local_game.h"

#include "engine/computer_move.h"
#include "engine/engine_log.h"
#include "engine/game_settings.h"
#include "engine/game_statistics.h"
#include "engine/save_rescue.h"
#include "engine/saved_game.h"
#include "engine/storage.h"

#include "clock/clock.h"
#include "dravel/dravel_ai.h"
#include "dravel/rules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFutureWatcher>

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>

namespace dravel {

namespace {
// Gives each use of chance its own stream of one seed: with seed 7 the shuffles draw from
// derive(7, 1) and the leaders from derive(7, 3). An extra draw in one stream therefore leaves the
// others' sequences as they were.
Random seeded(const std::optional<std::uint64_t>& seed, std::uint64_t stream) {
    return seed ? Random(Random::derive(*seed, stream)) : Random();
}
} // namespace

LocalGame::LocalGame(Options options, QObject* parent)
    : GameSession(parent), _options(options), _difficulty(options.difficulty),
      _dealRandom(seeded(options.seed, 1)), _computerRandom(seeded(options.seed, 2)),
      _leaderRandom(seeded(options.seed, 3)) {
    _state.holdTricks = true; // the table shows a finished trick before it is swept
    connect(&_queue, &Queue::actionReady, this, &LocalGame::_onAction);
    // Auto-play of a single legal card changes which turns undo goes back to.
    connect(&GameSettings::instance(), &GameSettings::changed, this, &LocalGame::_refreshUndo);
}

LocalGame::~LocalGame() = default;

// ---- loading -----------------------------------------------------------------------------------

void LocalGame::load() {
    // Stays empty both for a new game and for a save that could not be read; either way load()
    // ends in start().
    std::optional<nlohmann::ordered_json> saved;
    if (_options.resume) {
        saved = Storage::loadGameState();
        // Stored but unreadable: set aside (and announced) rather than silently ignored.
        if (!saved) SaveRescue::instance().rescueUnreadableSave();
    }
    // Read ahead of the restore because the difficulty decides below whether the neural model is
    // loaded, and restoreState does not set it. A missing or non-text value keeps the one from the
    // options.
    if (saved) {
        if (auto it = saved->find("difficulty"); it != saved->end() && it->is_string())
            _difficulty = enumFromName(QString::fromStdString(it->get<std::string>()), _difficulty);
    }

    // The first round's leader is drawn at random, whatever the first-dealer setting says.
    _state.deal(_dealRandom, _leaderRandom.nextInt(kSeats) + 1);
    emit dealt();
    _setInputLocked(true);
    if (_difficulty == AiDifficulty::neural) _neural = loadNeuralModel(_options.neuralModel);

    if (!saved) {
        start();
        return;
    }
    try {
        restoreState(*saved, Storage::loadUndoLog());
    } catch (const std::exception& e) {
        logFailure(engineLog(), "restore game state, starting over", e.what());
        // Has to run before clearGameState, so that the rescue gets the content while the save
        // still exists.
        SaveRescue::instance().rescueUnrestorableSave(QByteArray::fromStdString(saved->dump()),
                                                      QString::fromUtf8(e.what()));
        Storage::clearGameState();
        start();
    }
}

// ---- starting, turns and rounds ----------------------------------------------------------------

void LocalGame::start() {
    _state.round = 1;
    // The deal has just set who moves first, and that seat is the leader of the round.
    _state.firstPlayer = _state.player;
    // The log begins at this very position, so the round number and the leader must be set before
    // it.
    _undo.start(_state);
    _refreshUndo();
    emit shuffled();
    _showRoundAndScores();
    _save();
    // _pauses is the context of the callback: when _cancelSteps replaces it, the round no longer
    // begins from here.
    morvane::Clock::instance().after(GameSettings::instance().turnPause(), _pauses.get(),
                                     [this] { _beginRound(); });
}

void LocalGame::_beginRound() {
    if (GameSettings::instance().tutorialMode()) {
        // Set before the save and the undo refresh, which both read it. A resume then finds the
        // flag and shows the tutorial again, and dismissTutorial() makes the move that is skipped
        // here.
        _awaitingTutorial = true;
        _save();
        _refreshUndo();
        emit tutorialShown(_state.round);
        return;
    }
    _move();
}

void LocalGame::_move() {
    const int seat = _state.player;
    _setActiveSeat(seat);
    if (seat == 1) {
        // Numbers the human's turns for the hints: a hint asked for in turn 4 carries a 4 and is
        // dropped once the counter says 5.
        ++_humanTurns;
        _hinting = false; // an answer for an earlier turn is dropped when it comes
        _inputLocked = false;
        emit inputLockedChanged(false); // the hints are worked out again even when it was open
        _save();
        return;
    }
    emit layoutChanged();
    _setInputLocked(true);
    _computeComputerCard(seat);
}

void LocalGame::_computeComputerCard(int seat) {
    // A new number for each computer turn makes every older answer stale.
    const int token = ++_turnToken;
    if (_difficulty != AiDifficulty::classicDos) {
        _deliverComputerCard(
            chooseMove(requestFor(_state, seat, _difficulty, _neural.get()), _computerRandom));
        return;
    }
    // The move action is finished while the worker still searches, so the queue can look idle;
    // this flag keeps busy() true until the answer comes.
    _computing = true;
    auto* watcher = new QFutureWatcher<std::optional<GameCard>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, token, seat] {
        watcher->deleteLater();
        // Leaves _computing alone: _cancelSteps has already cleared it, and by now it may stand
        // for a newer search.
        if (token != _turnToken) return; // the game moved on (restored) meanwhile
        _computing = false;
        std::optional<GameCard> card;
        try {
            // An exception thrown on the worker is rethrown here by result().
            card = watcher->result();
        } catch (...) {
            // The same search on this thread keeps the game going.
            logFailure(engineLog(), "compute the computer's card on the worker",
                       describeFailure(std::current_exception()));
            card = chooseMove(requestFor(_state, seat, _difficulty), _computerRandom);
        }
        _deliverComputerCard(card);
    });
    // Set after the connection is made, so that a search that finishes at once is not missed.
    watcher->setFuture(chooseMoveOffThread(_state, seat, _difficulty));
}

void LocalGame::_deliverComputerCard(const std::optional<GameCard>& card) {
    // The card is queued and not played here, so the state changes only when the table takes its
    // next step.
    if (card) _enqueue(QueueEvent::movePlayerCard(card->id()));
}

void LocalGame::startNextRound() {
    // The flag falls right after this check, so a second request for the same round does nothing.
    if (_gameOver || !_awaitingContinue) return;
    _awaitingContinue = false;
    emit roundStatsHidden();
    const bool rotate = GameSettings::instance().firstDealer() == FirstDealer::rotate;
    // The next leader is worked out as an argument, from the round just ended, before the new deal
    // replaces it.
    _state.startNextRound(_dealRandom, _state.nextLeader(rotate, _leaderRandom));
    // lastTrick() and undo() compare these trick numbers with _state.trick, so tricks of the old
    // round must not remain.
    _takenTricks.clear();
    _undo.start(_state);
    _refreshUndo();
    _showRoundAndScores();
    emit dealt();
    emit shuffled();
    _setInfoVisible(true);
    _save();
    _beginRound();
}

void LocalGame::dismissTutorial() {
    if (!_awaitingTutorial) return;
    _awaitingTutorial = false;
    _save();
    _refreshUndo();
    _move();
}

void LocalGame::saveIfIdle() {
    if (idleForSave()) _save();
}

// A finished game stays stored until this call, so that a resume can show its end again.
void LocalGame::leaveFinishedGame() { Storage::clearGameState(); }

// ---- the human's card --------------------------------------------------------------------------

bool LocalGame::isLegal(CardId card) const {
    const CardList legal = _state.legalCards(1);
    return std::any_of(legal.begin(), legal.end(), [&](const GameCard& c) { return c.sameCard(card); });
}

GameSession::PlayResult LocalGame::play(CardId card) {
    if (_inputLocked) return PlayResult::ignored;
    const auto held = std::find_if(_state.cards.begin(), _state.cards.end(),
                                   [&](const GameCard& c) { return c.sameCard(card); });
    if (held == _state.cards.end() || held->player != 1) return PlayResult::ignored;
    if (!isLegal(card)) {
        emit cardRefused(card);
        return PlayResult::refused;
    }
    // Must be asked before _state.play changes the hand. With auto-play on, undo passes over turns
    // recorded without a choice.
    const bool hadChoice = _state.legalCards(1).size() > 1;
    const PlayOutcome outcome = _state.play(1, card);
    if (outcome.error != PlayError::none) {
        logFailure(engineLog(), "play " + held->toString(), "not the human's turn");
        return PlayResult::ignored;
    }
    // Kept for _trickStep, which runs one turn pause later and reads the winner from it.
    _lastPlay = outcome;
    _undo.record(card, 1, hadChoice);
    if (outcome.trickComplete) _trickCompletedAt = morvane::Clock::instance().nowMs();
    // Closes the input for the whole pause, so a second card is ignored until _move opens it
    // again.
    _setInputLocked(true);
    _refreshUndo();
    emit cardPlayed(card, 1, true);
    // The card flies; one turn pause later the game goes on.
    morvane::Clock::instance().after(GameSettings::instance().turnPause(), _pauses.get(),
                                     [this] { _trickStep(); });
    return PlayResult::played;
}

// ---- the queue's actions -----------------------------------------------------------------------

void LocalGame::_enqueue(const QueueEvent& event) {
    // Used for the last step of a batch: steps put straight into _queue before it are covered by
    // this one signal.
    _queue.add(event);
    emit stepsQueued();
}

void LocalGame::_onAction(const QueueEvent& event) {
    try {
        _handleAction(event);
    } catch (const std::exception& e) {
        logFailure(engineLog(), "perform " + event.toString().toStdString(), e.what());
        // A failed action still counts as done; otherwise the queue would wait for it and the game
        // would stand still.
        _queue.done();
    }
}

// A case that breaks is done at once by the last line. A case that returns keeps its action open,
// and its callback calls done() when the pause is over.
void LocalGame::_handleAction(const QueueEvent& event) {
    switch (event.action) {
    case QueueAction::move:
        // With the last trick taken there is no next turn, so the move step closes the round
        // instead.
        if (_state.roundOver()) {
            morvane::Clock::instance().after(kRoundEndPauseMs, _pauses.get(), [this] {
                // This runs later from the clock, outside the try block of _onAction, so it needs
                // its own to reach done() after a failure.
                try {
                    emit boardCleared();
                    _finishRound();
                } catch (const std::exception& e) {
                    logFailure(engineLog(), "finish the round", e.what());
                }
                _queue.done();
            });
            return;
        }
        _move();
        break;
    case QueueAction::delay:
        morvane::Clock::instance().after(GameSettings::instance().turnPause(), _pauses.get(),
                                         [this] { _queue.done(); });
        return;
    case QueueAction::setPlayer:
        // The state passed the turn when the card was played; this step keeps the table's
        // rhythm of one step per frame between a card and the next turn.
        break;
    case QueueAction::movePlayerCard: _playComputerCard(event.card); break;
    case QueueAction::removeCardsFromTable: _holdThenTakeTrick(event.player); return;
    case QueueAction::positionCards: emit layoutChanged(); break;
    }
    _queue.done();
}

void LocalGame::_playComputerCard(CardId card) {
    const int seat = _state.player;
    const PlayOutcome outcome = _state.play(seat, card);
    if (outcome.error != PlayError::none)
        throw std::logic_error("the rules refuse seat " + std::to_string(seat) + "'s card " +
                               card.key());
    _lastPlay = outcome;
    // The false says that the human had no choice here.
    _undo.record(card, seat, false);
    if (outcome.trickComplete) _trickCompletedAt = morvane::Clock::instance().nowMs();
    emit cardPlayed(card, seat, false);
    // This delay follows a computer's card only; after a human card play() has already waited the
    // turn pause on the clock.
    _queue.add(QueueEvent::delay());
    _queue.add(QueueEvent::positionCards());
    _trickStep();
}

// Queues what follows a card, with move last. If seat 3 wins a full trick, the steps are
// setPlayer(3), removeCardsFromTable(3), delay, move; if seat 1 wins, the delay is left out and
// the human can lead sooner. In the middle of a trick they are just setPlayer for the next seat
// and move.
void LocalGame::_trickStep() {
    if (_state.trickOnTable()) {
        const int winner = _lastPlay.winner;
        _queue.add(QueueEvent::setPlayer(winner));
        _queue.add(QueueEvent::removeCardsFromTable(winner));
        if (winner != 1) _queue.add(QueueEvent::delay());
    } else {
        _queue.add(QueueEvent::setPlayer(_state.player));
    }
    _enqueue(QueueEvent::move());
}

void LocalGame::_holdThenTakeTrick(int winner) {
    // A finished trick is read before it goes: its last card's flight, then trickHold() settled
    // (the turn pause already waited counts towards it).
    const GameSettings& settings = GameSettings::instance();
    // Example in milliseconds: a flight of 400 and a hold of 1000, with 600 already shown, leave a
    // wait of 800. After 1500 shown the result is -100 and the trick goes at once.
    const qint64 shown = morvane::Clock::instance().nowMs() - _trickCompletedAt;
    const qint64 wait =
        std::lround(settings.animDelayLong() * 1000) + settings.trickHold() - shown;
    // Kept in a field because skipPause() can end the hold without knowing the winner.
    _heldWinner = winner;
    if (wait <= 0) {
        _endTrickHold();
        return;
    }
    _trickHold.start(wait, [this] { _endTrickHold(); });
}

void LocalGame::_endTrickHold() {
    // Reached from the timer, from a wait that is already over and from skipPause(). Stopping the
    // timer first keeps it from firing later and ending the same action twice.
    _trickHold.stop();
    try {
        _takeTrick(_heldWinner);
    } catch (const std::exception& e) {
        logFailure(engineLog(), "take the trick", e.what());
    }
    _queue.done();
}

bool LocalGame::skipPause() {
    // Only a held trick can be cut short; during any other pause this returns false.
    if (!_trickHold.isActive()) return false;
    _endTrickHold();
    return true;
}

void LocalGame::_takeTrick(int winner) {
    // Copied before collectTrick() clears the table, because the signal and lastTrick() still need
    // the cards.
    CardList trick = _state.table();
    const PlayOutcome taken = _state.collectTrick();
    if (taken.error != PlayError::none) return;
    // The state decides who gets the trick; a different winner in the queued step is only logged.
    if (taken.winner != winner)
        logFailure(engineLog(), "take the trick for seat " + std::to_string(winner),
                   "seat " + std::to_string(taken.winner) + " won it");
    for (GameCard& c : trick) c.player = kTaken;
    _takenTricks.emplace_back(taken.trick, trick);
    emit scoresChanged();
    emit trickTaken(taken.winner, trick);
    _save();
    _refreshUndo(); // the round may be over
}

void LocalGame::_finishRound() {
    // Seats count from 1, so 0 means that nobody is to move.
    _setActiveSeat(0);
    _state.finishRound();
    emit scoresChanged(); // the badges' totals count the round at once
    _refreshUndo();
    if (_state.round < kRounds) {
        // Set before the save: _save then sees a closed round and stores it without an undo log.
        _awaitingContinue = true;
        _save();
        emit roundEnded(buildSummary(false));
    } else {
        _gameOver = true;
        _save();
        // Counted here, when the last round ends, and nowhere else: a finished game restored
        // from its save shows its end again without counting it twice.
        if (_options.save) {
            // A game played with saving off also stays out of the statistics.
            const std::array<int, kSeats> totals = _state.totals();
            GameStatistics::recordFinishedGame(_difficulty, totals);
        }
        emit gameOver(buildSummary(true));
    }
}

// ---- what the table shows ----------------------------------------------------------------------

std::array<int, kSeats> LocalGame::gameScores() const {
    // Every finished round, the current one as soon as it ends (as its statistics show it).
    return _state.totals();
}

void LocalGame::_setInputLocked(bool locked) {
    // Silent when nothing changes, which is why _move sets the flag and signals by itself.
    if (_inputLocked == locked) return;
    _inputLocked = locked;
    emit inputLockedChanged(locked);
}

void LocalGame::_setActiveSeat(int seat) {
    _activeSeat = seat;
    emit activeSeatChanged(seat);
}

void LocalGame::_setInfoVisible(bool visible) {
    _infoVisible = visible;
    emit infoVisibleChanged(visible);
}

void LocalGame::_showRoundAndScores() {
    emit roundChanged(_state.round);
    emit scoresChanged();
}

// ---- the saved game ----------------------------------------------------------------------------

void LocalGame::_save() {
    // The check sits here so that callers can save after any step without asking. A failed save is
    // logged and play goes on.
    if (!_options.save) return;
    try {
        // The log is kept while the round can still be played back into.
        const bool roundOpen = !_gameOver && !_awaitingContinue;
        emit saveHandedOver(Storage::saveGameState(
            toJson(), roundOpen ? std::optional(_undo.toJson()) : std::nullopt));
    } catch (const std::exception& e) {
        logFailure(engineLog(), "save game state", e.what());
    }
}

SavedGame LocalGame::toSavedGame() const {
    // The position comes from the state, the rest from this object. On the way back restoreState
    // reads the flags, while load() reads the difficulty.
    SavedGame s = SavedGame::of(_state);
    s.difficulty = _difficulty;
    s.awaitingContinue = _awaitingContinue;
    s.awaitingTutorial = _awaitingTutorial;
    s.gameOver = _gameOver;
    return s;
}

nlohmann::ordered_json LocalGame::toJson() const { return toSavedGame().toJson(); }

void LocalGame::restoreState(const nlohmann::ordered_json& map,
                             const std::optional<nlohmann::ordered_json>& undo) {
    const SavedGame saved = SavedGame::parse(map); // throws before anything changes
    // A position play cannot reach (a seat with nine cards, scores the taken cards do not
    // account for) would be saved again and never end.
    if (std::string fault = saved.inconsistency(); !fault.empty()) throw SavedGameError(fault);

    // Comes after both checks, so a rejected save leaves the running game and its pending steps as
    // they were.
    _cancelSteps();
    _state.round = saved.round;
    _state.player = saved.player;
    _state.firstPlayer = saved.firstPlayer;
    _state.roundScore = saved.roundScore;
    _state.history = saved.roundHistory;
    // Laid over the fresh deal by identity: cards no entry names keep their dealt place.
    for (const GameCard& entry : saved.cards)
        for (GameCard& c : _state.cards)
            if (c.sameCard(entry)) {
                c.player = entry.player;
                c.owner = entry.owner;
                c.order = entry.order;
            }
    // Follows the card changes and precedes the reading of the undo log, which is matched against
    // this state.
    _state.settle();
    _takenTricks.clear(); // the tricks before a resume were not seen
    _awaitingContinue = saved.awaitingContinue;
    _awaitingTutorial = saved.awaitingTutorial;
    _gameOver = saved.gameOver;
    std::optional<UndoLog> log = undo ? UndoLog::fromJson(*undo, _state) : std::nullopt;
    if (log)
        _undo = std::move(*log);
    else
        _undo.start(_state);
    _refreshUndo();

    emit dealt();
    _showRoundAndScores();

    if (_gameOver) {
        emit boardCleared();
        emit gameOver(buildSummary(true));
    } else if (_awaitingContinue) {
        emit boardCleared();
        emit roundEnded(buildSummary(false));
    } else {
        _setInfoVisible(true);
        // The setting may have been turned off since the save; the flag is then cleared below and
        // play goes on without the tutorial.
        if (_awaitingTutorial && GameSettings::instance().tutorialMode()) {
            emit tutorialShown(_state.round);
            return;
        }
        _awaitingTutorial = false;
        // Queued instead of calling _move(), because the move action checks roundOver() first. A
        // game saved right after its last trick thus still gets its round closed.
        _enqueue(QueueEvent::move());
    }
}

// ---- undo and hint ----------------------------------------------------------------------------

bool LocalGame::undoAvailable() const {
    // roundOver() shuts undo off as soon as the last trick is taken, before _finishRound sets one
    // of the flags.
    if (_gameOver || _awaitingContinue || _awaitingTutorial || _state.roundOver()) return false;
    return _undo.canTakeBack(GameSettings::instance().autoPlaySingleCard());
}

CardList LocalGame::lastTrick() const {
    // During trick 5 only trick 4 counts. After a resume the list is empty until a trick is taken,
    // and so is the answer.
    if (_takenTricks.empty() || _takenTricks.back().first != _state.trick - 1) return {};
    return _takenTricks.back().second;
}

bool LocalGame::undo() {
    if (!undoAvailable()) return false;
    std::optional<GameState> turn = _undo.takeBack(GameSettings::instance().autoPlaySingleCard());
    if (!turn) return false;
    // Must come before the state is replaced, or a pending step could play into the position gone
    // back to.
    _cancelSteps();
    _state = std::move(*turn);
    _lastPlay = {};
    // Going back to trick 3 keeps tricks 1 and 2 and drops the later ones.
    std::erase_if(_takenTricks, [this](const auto& t) { return t.first >= _state.trick; });
    emit dealt(); // every card where the position puts it; nothing keeps flying
    _showRoundAndScores();
    _setInfoVisible(true);
    _refreshUndo();
    _move(); // the human's turn: the input opens and the game saves
    return true;
}

void LocalGame::_cancelSteps() {
    // A search on the worker is not stopped; raising both counters makes its answer, for a card or
    // a hint, arrive too late to count.
    ++_turnToken;
    ++_humanTurns;
    _computing = false;
    _hinting = false;
    _trickHold.stop();
    _queue.clear();
    // Destroying the old object drops the clock callbacks tied to it and the hint watcher it owns;
    // the new one serves the pauses to come.
    _pauses = std::make_unique<QObject>();
}

void LocalGame::_refreshUndo() {
    const bool available = undoAvailable();
    // Signals only a real change, so this can be called after every step that might matter.
    if (available == _undoAvailable) return;
    _undoAvailable = available;
    emit undoAvailableChanged(available);
}

bool LocalGame::hintAvailable() const {
    return !_inputLocked && !_gameOver && !_awaitingContinue && !_awaitingTutorial &&
           _state.player == 1 && !_state.roundOver();
}

const NeuralAI* LocalGame::_hintNetwork() {
    if (_neural && _neural->isLoaded()) return _neural.get();
    if (!_hintNeuralRead) {
        // Marks the attempt, not its success: a model that did not load is not read again for each
        // hint.
        _hintNeuralRead = true;
        _hintNeural = loadNeuralModel(_options.neuralModel);
    }
    return _hintNeural->isLoaded() ? _hintNeural.get() : nullptr;
}

// With a network the hint is signalled before this returns. Without one, true only means that a
// search is running, and hintReady follows later or, if the search fails or the turn passes, not
// at all.
bool LocalGame::requestHint() {
    if (!hintAvailable()) return false;
    if (const NeuralAI* network = _hintNetwork()) {
        Random unused; // the network draws nothing
        const std::optional<GameCard> card =
            chooseMove(requestFor(_state, 1, AiDifficulty::neural, network), unused);
        if (card) emit hintReady(card->id());
        return card.has_value();
    }
    if (_hinting) return true; // already on its way
    _hinting = true;
    const int token = _humanTurns;
    // Parented to the pauses' context: an undo drops it with them.
    auto* watcher = new QFutureWatcher<std::optional<GameCard>>(_pauses.get());
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, token] {
        watcher->deleteLater();
        // _hinting is left alone because _move or _cancelSteps has already cleared it, and it may
        // now belong to a newer request.
        if (token != _humanTurns) return; // that turn is over; a new hint may be on its way
        _hinting = false;
        std::optional<GameCard> card;
        try {
            card = watcher->result();
        } catch (...) {
            logFailure(engineLog(), "work out a hint on the worker",
                       describeFailure(std::current_exception()));
        }
        // The turn counter does not move when the human plays a card, only at the next human turn.
        // Asking hintAvailable() again drops a hint that arrives after the card is played.
        if (card && hintAvailable()) emit hintReady(card->id());
    });
    watcher->setFuture(chooseMoveOffThread(_state, 1, AiDifficulty::classicDos));
    return true;
}

// ---- headless ----------------------------------------------------------------------------------

HeadlessDriver::HeadlessDriver(LocalGame& game, morvane::VirtualClock& clock,
                               HumanChooser chooseHuman)
    : _game(game), _clock(clock), _chooseHuman(std::move(chooseHuman)) {}

// The order of the checks matters: waiting screens first, then queued steps, the human's card, the
// clock and last the worker. Time jumps only when nothing can happen without it.
bool HeadlessDriver::step() {
    ++steps;
    if (_game.awaitingTutorial()) {
        _game.dismissTutorial();
        return true;
    }
    if (_game.awaitingContinue()) {
        _game.startNextRound();
        return true;
    }
    // A busy queue has an action waiting for a pause, so it is passed over here and the clock
    // below is moved on.
    if (!_game.queue().pending().empty() && !_game.queue().busy()) {
        _game.tick();
        return true;
    }
    if (_game.idleForSave()) {
        const CardList legal = _game.state().legalCards(1);
        if (legal.empty()) throw std::logic_error("the human is to move without a card");
        const GameCard card = _chooseHuman(legal);
        if (_game.play(card.id()) != GameSession::PlayResult::played)
            throw std::logic_error("the game refused the stand-in's card " + card.toString());
        ++humanMoves;
        return true;
    }
    if (_clock.pendingCount() > 0) {
        _clock.advanceToNext();
        return true;
    }
    if (_game.isComputing()) {
        // Blocks until an event arrives, so waiting for the worker does not spin.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return true;
    }
    // Tested last, so that steps and pauses left over at the end of the game still run out.
    if (_game.isGameOver()) return false;
    throw std::logic_error("the game cannot go on: nothing queued, nothing pending");
}

void HeadlessDriver::run(const std::function<bool()>& stop) {
    // An empty `stop` never ends the run, and when `stop` says yes no further step is made.
    while (!(stop && stop()) && step()) {
    }
}

} // namespace dravel
