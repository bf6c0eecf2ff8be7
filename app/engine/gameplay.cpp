/*
 * Drives a local game as a chain of queue actions. move() either unlocks the deck for the human or
 * obtains a computer card, which is queued as an action of its own; once a card is down,
 * _trickStep queues what follows, ending with another move action, and that action first checks
 * whether the round is over. The queue advances when done() is called, so a handled action must
 * reach it once, directly or from a delayed callback. Between rounds and during a tutorial the
 * chain stops until the interface calls startNextRound or dismissTutorial.
 */
#include "engine/gameplay.h"

#include "engine/ai.h"
#include "engine/ai_worker.h"
#include "engine/deck_model.h"
#include "engine/game_settings.h"
#include "engine/queue.h"
#include "engine/saved_game.h"
#include "engine/storage.h"

#include "clock/clock.h"
#include "dravel/difficulty.h"
#include "dravel/rules.h"

#include <QtCore/QDebug>
#include <QtCore/QFutureWatcher>

namespace dravel {

namespace {
void logLine(const QString& line) { qDebug().noquote() << line; }
} // namespace

Gameplay::Gameplay(AI& ai, DeckModel& deck, Queue& queue, Callbacks callbacks, Random random)
    : _ai(ai), _deck(deck), _queue(queue), _callbacks(std::move(callbacks)),
      _random(std::move(random)) {
    player = _random.nextInt(kSeats) + 1;
    _deck.setAi(&_ai);
    _userMoveSubscription =
        _deck.userMoveEvent.subscribe([this](const UserMoveEventArgs& a) { _onUserMove(a); });
    _queueSubscription =
        _queue.event().subscribe([this](const QueueEvent& e) { _onQueueEvent(e); });
}

// The subscribed handlers capture `this`, so they must be removed before the object goes. The
// deck's AI is cleared just when it is still this one, leaving a different AI set later in place.
Gameplay::~Gameplay() {
    _deck.userMoveEvent.unsubscribe(_userMoveSubscription);
    _queue.event().unsubscribe(_queueSubscription);
    if (_deck.ai() == &_ai) _deck.setAi(nullptr);
}

// ---- starting, turns and rounds ---------------------------------------------------------------

void Gameplay::start() {
    _setRound(1);
    // Remembered as the base from which the rotating dealer option picks the next round's opener.
    firstPlayer = player;
    _deck.playShuffleSound();
    _updateDeckInfo();
    _saveState();
    _delay(GameSettings::instance().turnPause(), [this] { _beginRound(); });
}

void Gameplay::_beginRound() {
    if (GameSettings::instance().tutorialMode()) {
        // The flag is saved before the callback, so a game closed during the tutorial resumes
        // there. No move is queued; dismissTutorial continues the round.
        awaitingTutorial = true;
        _saveState();
        if (_callbacks.onTutorial) _callbacks.onTutorial(round);
        return;
    }
    move();
}

void Gameplay::move() {
    _deck.setActivePlayer(player);
    if (player == 1) {
        // The human's turn ends the chain here: nothing more is queued until the deck reports the
        // played card.
        _deck.setInputLocked(false);
        _deck.updateHints();
        _saveState();
        return;
    }
    _deck.positionElements();
    _deck.setInputLocked(true);
    _computeAiCard(player);
}

void Gameplay::_computeAiCard(int seat) {
    // Each request takes a new number, which lets a worker's late answer be recognised as
    // outdated.
    const int token = ++_turnToken;
    if (_ai.difficulty != AiDifficulty::classicDos) {
        _deliverAiCard(_ai.getNextMove(seat));
        return;
    }
    _computing = true;
    // Being a child of this object and using it as the connection's context, the watcher cannot
    // call back after Gameplay is destroyed. The signal is connected before setFuture so that a
    // quick finish is not missed.
    auto* watcher = new QFutureWatcher<std::optional<CardId>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, token, seat] {
        watcher->deleteLater();
        // Returns without touching _computing: restoreState has already cleared it, and a newer
        // search may have set it again.
        if (token != _turnToken) return; // the game moved on (restored) meanwhile
        _computing = false;
        std::optional<GameCard> card;
        try {
            // result() rethrows an exception from the worker, which leads to the fallback below.
            if (const std::optional<CardId> id = watcher->result()) {
                const int i = _deck.indexOf(id->num, id->type);
                if (i >= 0) card = _deck.cards()[static_cast<std::size_t>(i)];
            }
        } catch (...) {
            // The same search on this thread keeps the game going.
            logLine(QStringLiteral("Failed to compute the computer's card on the worker: ") +
                    QString::fromStdString(describeFailure(std::current_exception())));
            card = _ai.getNextMove(seat);
        }
        _deliverAiCard(card);
    });
    watcher->setFuture(
        computeAiMoveOffThread(_deck.cards(), _ai.difficulty, seat, round));
}

void Gameplay::_deliverAiCard(std::optional<GameCard> card) {
    // Queued rather than played directly, because move() usually runs inside a queue action that
    // has not yet called done().
    if (card) _queue.add(QueueEvent::movePlayerCard(card->type, card->num));
}

void Gameplay::startNextRound() {
    // Clearing awaitingContinue right after this check makes a second call, such as a double tap,
    // do nothing instead of skipping a round.
    if (gameOver || !awaitingContinue) return;
    awaitingContinue = false;
    for (int i = 0; i < kSeats; ++i) {
        // The finished round's points move into the game score here, not at the round's end. After
        // the last round they therefore remain in roundScore and in roundHistory, from which the
        // summary is built.
        gameScore[i] += roundScore[i];
        roundScore[i] = 0;
    }
    _setRound(round + 1);
    _updateDeckInfo();
    restart();
}

void Gameplay::restart() {
    _ai.resetMemory();
    _deck.initCards();
    _deck.playShuffleSound();
    _deck.setInfoVisible(true);
    player = _nextFirstPlayer();
    // Saved after the deal and the choice of opener, so a restored game has both.
    _saveState();
    _beginRound();
}

int Gameplay::_nextFirstPlayer() {
    int next;
    // Seats run from 1 to kSeats, so with four seats 2 is followed by 3 and 4 by 1. A firstPlayer
    // of 0 means no earlier opener, and the draw is random.
    if (GameSettings::instance().firstDealer() == FirstDealer::rotate && firstPlayer >= 1)
        next = firstPlayer % kSeats + 1;
    else
        next = _random.nextInt(kSeats) + 1;
    firstPlayer = next;
    return next;
}

void Gameplay::dismissTutorial() {
    if (!awaitingTutorial) return;
    awaitingTutorial = false;
    _saveState();
    move();
}

void Gameplay::saveIfIdle() {
    // Both conditions are needed: while the worker computes, the queue may be idle but the input
    // is locked; with the input unlocked, steps may still be queued.
    if (_queue.isIdle() && !_deck.inputLocked()) _saveState();
}

void Gameplay::_setRound(int n) {
    // The AI holds its own copy of the round, so changes must go through here to keep the two
    // equal.
    round = n;
    _ai.round = n;
}

void Gameplay::_updateDeckInfo() {
    _deck.setRoundTitle(round);
    _deck.setScore(gameScore, roundScore);
}

void Gameplay::_delay(int ms, std::function<void()> then) {
    // The callbacks capture `this`, and the clock can still hold them after Gameplay is gone. The
    // weak pointer expires with _alive, and the callback is then skipped.
    const std::weak_ptr<bool> alive = _alive;
    morvane::Clock::instance().schedule(ms, [alive, then = std::move(then)] {
        if (!alive.expired()) then();
    });
}

void Gameplay::_saveState() {
    try {
        if (saver) {
            saver(toJson());
            return;
        }
        Storage::saveGameState(toJson());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Failed to save game state: ") + QString::fromUtf8(e.what()));
    }
}

// ---- the queue's actions ----------------------------------------------------------------------

void Gameplay::_onQueueEvent(const QueueEvent& event) {
    try {
        _handleAction(event);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Failed to perform ") + event.toString() + QStringLiteral(": ") +
                QString::fromUtf8(e.what()));
        // The failed action still counts as done, otherwise the queue would wait on it forever.
        _queue.done();
    }
}

void Gameplay::_handleAction(const QueueEvent& event) {
    switch (event.action) {
    case QueueAction::move:
        if (_isRoundOver()) {
            _delay(kRoundEndPauseMs, [this] {
                // This runs later from the clock, outside the try in _onQueueEvent, so it needs
                // its own. done() follows on success and on failure alike.
                try {
                    _deck.clearBoard();
                    _finishRound();
                } catch (const std::exception& e) {
                    logLine(QStringLiteral("Failed to finish the round: ") +
                            QString::fromUtf8(e.what()));
                }
                _queue.done();
            });
            return;
        }
        move();
        break;
    case QueueAction::delay:
        // Returning without done() is what makes the pause: the queue stands still until the
        // callback.
        _delay(GameSettings::instance().turnPause(), [this] { _queue.done(); });
        return;
    case QueueAction::setPlayer: player = event.player; break;
    case QueueAction::movePlayerCard: _movePlayerCard(event.type, event.num); break;
    case QueueAction::removeCardsFromTable: _removeCardsFromTable(event.player); break;
    case QueueAction::positionCards: _deck.positionElements(); break;
    }
    _queue.done();
}

void Gameplay::_movePlayerCard(int type, int num) {
    // The deck takes the number before the type, the reverse of this method's own order.
    _deck.movePlayerCard(num, type);
    _queue.add(QueueEvent::delay());
    _queue.add(QueueEvent::positionCards());
    _trickStep();
}

void Gameplay::_onUserMove(const UserMoveEventArgs&) {
    // The deck has already waited one turn pause after the card's flight.
    _trickStep();
}

void Gameplay::_trickStep() {
    if (_deck.getCardsTable().size() == kSeats) {
        // Determined now, while the four cards are still on the table.
        const int winner = _ai.whoTakesCards();
        // The winner becomes the current player before the sweep, because the sweep saves the game
        // and a restored one must continue with that seat.
        _queue.add(QueueEvent::setPlayer(winner));
        _queue.add(QueueEvent::removeCardsFromTable(winner));
        // A computer winner pauses before leading; the human can lead at once.
        if (winner != 1) _queue.add(QueueEvent::delay());
    } else {
        _queue.add(QueueEvent::setPlayer(player % kSeats + 1));
    }
    _queue.add(QueueEvent::move());
}

void Gameplay::_removeCardsFromTable(int winner) {
    // Scoring and the AI's memory both read the cards on the table, so they must come before the
    // deck sweeps them.
    _updateScore(winner);
    const CardList trick = _ai.getCards(kOnTable);
    _ai.recordPlayedCards(trick);
    _deck.removeCardsFromTable(winner);
    _saveState();
}

void Gameplay::_updateScore(int winner) {
    // Guards the array access below; seat 1 is stored at index 0.
    if (winner < 1 || winner > kSeats) return;
    const CardList table = _ai.getCards(kOnTable);
    roundScore[winner - 1] += trickPoints(round, table, AI::remainingTricks(_deck.cards()));
    _updateDeckInfo();
}

bool Gameplay::_isRoundOver() const { return isRoundOver(round, _deck.cards()); }

void Gameplay::_finishRound() {
    _deck.setActivePlayer(0);
    // Added before the callbacks, since buildSummary reads roundHistory.
    roundHistory.push_back(RoundResult{round, std::vector<int>(roundScore.begin(), roundScore.end())});
    if (round < kRounds) {
        // Set before saving, so a game closed at this point reopens with the round's statistics.
        awaitingContinue = true;
        _saveState();
        if (_callbacks.onRoundStats) _callbacks.onRoundStats(buildSummary(false));
    } else {
        gameOver = true;
        _saveState();
        if (_callbacks.onGameOver) _callbacks.onGameOver(buildSummary(true));
    }
}

// ---- the saved game ---------------------------------------------------------------------------

nlohmann::ordered_json Gameplay::toJson() const {
    nlohmann::ordered_json j;
    // restoreState does not apply this field itself; the AI's current difficulty stays in force.
    j["difficulty"] = enumName(_ai.difficulty).toStdString();
    j["round"] = round;
    j["player"] = player;
    j["firstPlayer"] = firstPlayer;
    j["roundScore"] = roundScore;
    j["gameScore"] = gameScore;
    nlohmann::ordered_json history = nlohmann::ordered_json::array();
    for (const RoundResult& r : roundHistory) {
        nlohmann::ordered_json entry;
        entry["round"] = r.round;
        entry["scores"] = r.scores;
        history.push_back(std::move(entry));
    }
    j["roundHistory"] = std::move(history);
    j["awaitingContinue"] = awaitingContinue;
    j["awaitingTutorial"] = awaitingTutorial;
    j["gameOver"] = gameOver;
    nlohmann::ordered_json cards = nlohmann::ordered_json::array();
    for (const GameCard& c : _deck.cards()) cards.push_back(c.toJson());
    j["cards"] = std::move(cards);
    return j;
}

void Gameplay::restoreState(const nlohmann::ordered_json& map) {
    const SavedGame saved = SavedGame::parse(map); // throws before anything changes

    // Makes a search still running for the old position outdated. Its handler will then return
    // early, so _computing has to be cleared here.
    ++_turnToken;
    _computing = false;
    _setRound(saved.round);
    player = saved.player;
    firstPlayer = saved.firstPlayer;
    roundScore = saved.roundScore;
    gameScore = saved.gameScore;
    for (const GameCard& c : saved.cards) _deck.placeCard(c.num, c.type, c.player, c.owner, c.order);
    roundHistory = saved.roundHistory;
    awaitingContinue = saved.awaitingContinue;
    awaitingTutorial = saved.awaitingTutorial;
    gameOver = saved.gameOver;

    _ai.resetMemory();
    // Rebuilds the AI's memory from the taken cards, which is why the cards must be placed first.
    _ai.recordPlayedCards(DravelRules::cardsOf(_deck.cards(), kTaken));
    _deck.restoreLayout();
    _updateDeckInfo();

    if (gameOver) {
        _deck.clearBoard();
        if (_callbacks.onGameOver) _callbacks.onGameOver(buildSummary(true));
    } else if (awaitingContinue) {
        _deck.clearBoard();
        if (_callbacks.onRoundStats) _callbacks.onRoundStats(buildSummary(false));
    } else {
        _deck.setInfoVisible(true);
        if (awaitingTutorial && GameSettings::instance().tutorialMode()) {
            if (_callbacks.onTutorial) _callbacks.onTutorial(round);
            return;
        }
        // The tutorial was switched off since the save, so the flag is dropped and play goes on.
        awaitingTutorial = false;
        // Going through the queue rather than calling move() includes the round-over check, needed
        // when the save was made right after a round's last trick.
        _queue.add(QueueEvent::move());
    }
}

} // namespace dravel
