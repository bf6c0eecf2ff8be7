/*
 * Turns server messages into table state and signals for an online game. deliver() wraps each
 * message in a step, _drain() runs the steps in order and _process() picks the handler; the number
 * a handler returns is the pause before the next step. Handlers rewrite player, owner and order in
 * _cards, then emit the signals the view follows. A handler with a second half, such as the sweep
 * of a trick, puts it at the front of the queue. play() works the other way: it moves the card at
 * once, keeps it in _pending and sends it, and a later message confirms or returns it.
 */
#include "engine/network_session.h"

#include "engine/engine_log.h"
#include "engine/game_settings.h"

#include "dravel/rules.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace dravel {

using namespace protocol;

namespace {
constexpr qint64 kRoundEndMs = 900;
// Round 14 closes without roundEnded, because the final summary goes out with the game-over
// message.
constexpr int kFinalRound = 14;

std::array<int, kSeats> zeros() { return {0, 0, 0, 0}; }
} // namespace

// The seat is forced into 1 to 4, so 0 becomes 1 and 9 becomes 4, which gives tableSeat() a valid
// base.
NetworkSession::NetworkSession(GameClient& client, int mySeat, QObject* parent)
    : GameSession(parent), _client(client), _mySeat(std::clamp(mySeat, 1, kSeats)), _cards(fullDeck()) {}

NetworkSession::~NetworkSession() = default;

qint64 NetworkSession::turnPauseMs() { return GameSettings::instance().turnPause(); }
qint64 NetworkSession::flightPauseMs() { return std::llround(GameSettings::instance().animDelayLong() * 1000); }
// One animDelay plus three collectStagger gaps, turned from seconds into milliseconds. A delay of
// 0.3 and a stagger of 0.05 give 300 + 3 * 50 = 450.
qint64 NetworkSession::sweepPauseMs() {
    const GameSettings& s = GameSettings::instance();
    return std::llround(s.animDelay() * 1000) + 3 * std::llround(s.collectStagger() * 1000);
}

// The % operator keeps a negative sign, hence the added kSeats and the second %. With _mySeat 3,
// server seat 1 gives -2, then 2, so table seat 3, and server seat 3 gives table seat 1.
int NetworkSession::tableSeat(int serverSeat) const { return ((serverSeat - _mySeat) % kSeats + kSeats) % kSeats + 1; }

// Throws on fewer than four entries, which makes _drain() log the message and move on; entries
// after the fourth are ignored. With _mySeat 3, {10, 20, 30, 40} becomes {30, 40, 10, 20}.
std::array<int, kSeats> NetworkSession::toLocal(const std::vector<int>& perServerSeat) const {
    if (perServerSeat.size() < kSeats) throw std::invalid_argument("expected four entries per seat");
    std::array<int, kSeats> local{};
    for (int s = 1; s <= kSeats; ++s) local[tableSeat(s) - 1] = perServerSeat[s - 1];
    return local;
}

QString NetworkSession::seatName(int seat) const {
    return seat >= 1 && seat <= kSeats ? _names[seat - 1] : QString();
}

// ---- The processing chain -----------------------------------------------------------------------

void NetworkSession::deliver(const ServerMessage& message) {
    if (!_ready) {
        _early.push_back(message);
        return;
    }
    // The step holds its own copy of the message, since it may run long after the caller's
    // reference has gone.
    _enqueue([this, message] { return _process(message); });
}

void NetworkSession::tableReady() {
    if (_ready) return;
    // Must be set before the replay below, or deliver() would put each message straight back into
    // _early.
    _ready = true;
    emit dealt();
    for (const ServerMessage& m : std::exchange(_early, {})) deliver(m);
}

// A step that causes another message to be queued only appends here; the _drain() already running,
// or its timer, picks it up. That keeps handlers from nesting.
void NetworkSession::_enqueue(Step step) {
    _steps.push_back(std::move(step));
    if (!_running) _drain();
}

void NetworkSession::_drain() {
    while (!_steps.empty()) {
        // The step leaves the queue before it runs, so a follow-up it pushes to the front comes
        // next, ahead of the messages already waiting.
        Step step = std::move(_steps.front());
        _steps.pop_front();
        _running = true;
        // Stays 0 when the step throws, so a failed message causes no pause and the loop goes on.
        qint64 wait = 0;
        try {
            wait = step();
        } catch (const std::exception& e) {
            logFailure(engineLog(), "handle a server message", e.what());
        }
        if (wait > 0) {
            // _running stays true through the pause, which makes _enqueue() hold new messages back
            // and busy() report true until the timer fires.
            _pause.start(wait, [this] {
                _running = false;
                _drain();
            });
            return;
        }
    }
    _running = false;
}

qint64 NetworkSession::_process(const ServerMessage& message) {
    _noteActivity();
    return std::visit(
        [this](const auto& m) -> qint64 {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, RoomStateMsg>) {
                _applyNames(m.seats);
                _catchUpOnHistory(m.history);
            } else if constexpr (std::is_same_v<T, DealHandMsg>) {
                return _onDeal(m);
            } else if constexpr (std::is_same_v<T, TurnChangedMsg>) {
                _onTurn(m);
            } else if constexpr (std::is_same_v<T, CardPlayedMsg>) {
                return _onCardPlayed(m);
            } else if constexpr (std::is_same_v<T, TrickResolvedMsg>) {
                return _onTrick(m);
            } else if constexpr (std::is_same_v<T, RoundEndedMsg>) {
                return _onRoundEnded(m);
            } else if constexpr (std::is_same_v<T, GameOverMsg>) {
                _onGameOver(m);
            } else if constexpr (std::is_same_v<T, ErrorMsg>) {
                _onError(m);
            }
            // sessionToken, playerConnection, pong: only the activity note.
            return 0;
        },
        message.value());
}

// Runs before the handler, so a turn message first stops the old watch and then starts its own in
// _onTurn().
void NetworkSession::_noteActivity() {
    _turnWatch.stop();
    _setStalled(false);
}

// ---- Names and history -------------------------------------------------------------------------

void NetworkSession::_applyNames(const std::vector<SeatDto>& seats) {
    // Names such as "Computer 2" count as no name: the stored name stays empty and the table shows
    // its default.
    static const std::regex computerName("^Computer \\d+$");
    bool changed = false;
    for (const SeatDto& seat : seats) {
        if (seat.seat < 1 || seat.seat > kSeats) continue;
        const int t = tableSeat(seat.seat);
        if (t == 1) continue;
        const bool placeholder = seat.name == "Open" && !seat.connected && !seat.isAi;
        const bool shown = !seat.isOpen && !seat.name.empty() && !std::regex_match(seat.name, computerName) && !placeholder;
        const QString name = shown ? QString::fromStdString(seat.name) : QString();
        if (_names[t - 1] != name) {
            _names[t - 1] = name;
            changed = true;
        }
    }
    if (changed) {
        emit seatNamesChanged();
        emit layoutChanged();
    }
}

void NetworkSession::_catchUpOnHistory(const std::vector<RoundScoreDto>& history) {
    // A history no longer than the results already held brings nothing new, so a repeated room
    // state leaves results and totals alone.
    if (history.size() <= _results.size()) return;
    std::vector<RoundResult> results;
    std::array<int, kSeats> totals{};
    for (const RoundScoreDto& entry : history) {
        const auto local = toLocal(entry.scores);
        results.push_back(RoundResult{entry.round, std::vector<int>(local.begin(), local.end())});
        // Totals are summed in server order, unlike the results, which are in table order. Rounds
        // {1, 2, 3, 4} and {5, 0, 0, 0} give {6, 2, 3, 4}.
        for (std::size_t i = 0; i < kSeats && i < entry.scores.size(); ++i) totals[i] += entry.scores[i];
    }
    _results = std::move(results);
    _gameTotals = totals;
}

// ---- A deal ------------------------------------------------------------------------------------

qint64 NetworkSession::_onDeal(const DealHandMsg& deal) {
    // Converted first because it throws on a short list, at a point where nothing of the old deal
    // has been touched.
    const auto counts = toLocal(deal.handCounts);
    _round = deal.round;
    _setWaiting(false);
    emit roundStatsHidden();

    // Where every card lies: the human's hand, the trick in progress, stand-ins for the rest.
    _pending.reset();
    std::set<std::pair<int, int>> mine;
    for (const CardDto& c : deal.hand) mine.insert({c.num, c.type});
    std::vector<GameCard*> unplaced;
    for (GameCard& card : _cards) {
        card.order = 0;
        card.player = kNotPlaced;
        card.owner = 0;
    }
    int position = 0;
    for (const PlayedCardDto& played : deal.table) {
        GameCard* card = _card({played.card.num, played.card.type});
        if (!card) throw std::invalid_argument("a card on the table that is not in the deck");
        card->player = kOnTable;
        card->owner = tableSeat(played.seat);
        // The list order becomes the play order, 1 for the first card, which isLegal() and the
        // sweep later sort by.
        card->order = ++position;
    }
    for (GameCard& card : _cards) {
        // The table wins over the hand: a card listed in both stays on the table.
        if (card.player == kOnTable) continue;
        if (mine.contains({card.num, card.type})) {
            card.player = card.owner = 1;
        } else {
            unplaced.push_back(&card);
        }
    }
    std::size_t next = 0;
    // Hands out the unknown cards in deck order. With counts of 3, 2 and 3 for seats 2 to 4, the
    // first three go to seat 2, the next two to seat 3 and three more to seat 4. Seat 1 is left
    // out, as its cards are known by name.
    for (int seat = 2; seat <= kSeats; ++seat)
        for (int i = 0; i < counts[seat - 1] && next < unplaced.size(); ++i) unplaced[next]->player = unplaced[next]->owner = seat, ++next;
    // Cards that are in no hand and not on the table count as taken in earlier tricks.
    for (; next < unplaced.size(); ++next) unplaced[next]->player = kTaken;

    emit roundChanged(_round);
    _showScores(toLocal(std::vector<int>(_gameTotals.begin(), _gameTotals.end())), zeros());
    _setInfoVisible(true);
    // Input stays closed after a deal until a turn message names table seat 1.
    _setInputLocked(true);
    emit shuffled();
    emit dealt();
    return 0;
}

void NetworkSession::_onTurn(const TurnChangedMsg& turn) {
    const int t = tableSeat(turn.seat);
    // If it is our turn while our card is still unconfirmed, the server has not accepted that
    // card. It returns to the hand before input opens again.
    if (t == 1) _clearPendingCard();
    _setActiveSeat(t);
    _setInputLocked(t != 1);
    // A deadline of 0 or less starts no watch. A deadline of 20000 ms fires after 35000 ms, unless
    // another message is handled first.
    if (turn.deadlineMs > 0) _turnWatch.start(turn.deadlineMs + kStallGraceMs, [this] { _setStalled(true); });
}

qint64 NetworkSession::_onCardPlayed(const CardPlayedMsg& played) {
    const CardId id{played.card.num, played.card.type};
    if (played.seat == _mySeat) {
        // The flight began with the tap, so only the short turn pause is needed here, and the card
        // must not be moved or announced twice.
        if (_pending && *_pending == id) {
            _pending.reset(); // already on the table since the tap
            return turnPauseMs();
        }
        // The server played for us (a deadline passed) or another card than ours.
        if (_pending) _clearPendingCard();
        GameCard* card = _card(id);
        if (!card) throw std::invalid_argument("an unknown card");
        _toTable(*card, 1);
        emit cardPlayed(id, 1, false);
        return flightPauseMs();
    }
    _revealOpponentCard(tableSeat(played.seat), id);
    return flightPauseMs();
}

void NetworkSession::_revealOpponentCard(int seat, CardId id) {
    GameCard* card = _card(id);
    if (!card) throw std::invalid_argument("an unknown card");
    if (card->player != seat) {
        // The stand-in that seat holds goes to whoever held the real card, so every hand keeps
        // its count.
        if (card->player >= 2 && card->player <= kSeats) {
            const int other = card->player;
            for (GameCard& c : _cards)
                if (c.player == seat) {
                    c.player = c.owner = other;
                    break;
                }
        }
        card->player = card->owner = seat;
        emit layoutChanged();
    }
    _toTable(*card, seat);
    emit cardPlayed(id, seat, false);
}

// Puts the card on top of the trick: one more than the highest order on the table, so 1 on an
// empty table and 3 after two cards.
void NetworkSession::_toTable(GameCard& card, int seat) {
    int order = 0;
    for (const GameCard& c : _cards)
        if (c.player == kOnTable) order = std::max(order, c.order);
    card.player = kOnTable;
    card.owner = seat;
    card.order = order + 1;
}

qint64 NetworkSession::_onTrick(const TrickResolvedMsg& trick) {
    const int winner = tableSeat(trick.winner);
    // Worked out before the sweep is queued, so a short score list throws here and no sweep
    // follows. The step captures the values, not the message.
    const auto roundPoints = toLocal(trick.roundScores);
    // The last card lies for a turn pause, then the trick is swept to its winner.
    _steps.push_front([this, winner, roundPoints] {
        CardList taken;
        for (GameCard& c : _cards)
            if (c.player == kOnTable) taken.push_back(c);
        // The view gets copies sorted by play order. They keep their order values, while the cards
        // in _cards are reset to 0 below.
        std::sort(taken.begin(), taken.end(), [](const GameCard& a, const GameCard& b) { return a.order < b.order; });
        for (GameCard& c : _cards)
            if (c.player == kOnTable) {
                c.player = kTaken;
                c.order = 0;
            }
        for (GameCard& c : taken) c.player = kTaken;
        emit trickTaken(winner, taken);
        // The totals stay as they were before the round; only the round points grow from trick to
        // trick.
        _showScores(toLocal(std::vector<int>(_gameTotals.begin(), _gameTotals.end())), roundPoints);
        return sweepPauseMs();
    });
    return turnPauseMs();
}

qint64 NetworkSession::_onRoundEnded(const RoundEndedMsg& ended) {
    _setActiveSeat(0);
    // Taken before _gameTotals is overwritten, so the table shows the old totals beside the
    // round's points instead of counting the round twice.
    const auto before = toLocal(std::vector<int>(_gameTotals.begin(), _gameTotals.end()));
    const auto roundPoints = toLocal(ended.roundScores);
    const auto totals = toLocal(ended.gameScores); // validates before anything changes
    (void)totals;
    for (std::size_t i = 0; i < kSeats; ++i) _gameTotals[i] = ended.gameScores[i];
    _results.push_back(RoundResult{ended.round, std::vector<int>(roundPoints.begin(), roundPoints.end())});
    _showScores(before, roundPoints);
    const int round = ended.round;
    // Closes the round after the 900 ms pause and ahead of any queued message, so a new deal
    // cannot arrive on an uncleared board.
    _steps.push_front([this, round] {
        _clearBoard();
        if (round < kFinalRound) emit roundEnded(_summary(false));
        return qint64{0};
    });
    return kRoundEndMs;
}

void NetworkSession::_onGameOver(const GameOverMsg& over) {
    _setActiveSeat(0);
    // Converted only for its size check, which must pass before the loop below indexes the list.
    const auto totals = toLocal(over.gameScores);
    (void)totals;
    for (std::size_t i = 0; i < kSeats; ++i) _gameTotals[i] = over.gameScores[i];
    _clearBoard();
    _setInfoVisible(false);
    emit gameOver(_summary(true));
}

void NetworkSession::_onError(const ErrorMsg& error) {
    if (error.code != errors::illegalMove && error.code != errors::notYourTurn) return; // the screen's
    _clearPendingCard();
    // Opening input does not by itself allow a play, since play() also requires seat 1 to be
    // active.
    _setInputLocked(false);
}

GameSummary NetworkSession::_summary(bool isFinal) const {
    GameSummary summary;
    summary.rounds = _results;
    const auto totals = toLocal(std::vector<int>(_gameTotals.begin(), _gameTotals.end()));
    summary.totals.assign(totals.begin(), totals.end());
    summary.isFinal = isFinal;
    return summary;
}

// Touches only table and taken cards; a card still in a hand stays there.
void NetworkSession::_clearBoard() {
    for (GameCard& c : _cards)
        if (c.player == kOnTable || c.player == kTaken) {
            c.player = kTaken;
            c.order = 0;
        }
    emit boardCleared();
}

// ---- The human ---------------------------------------------------------------------------------

GameCard* NetworkSession::_card(CardId id) {
    for (GameCard& c : _cards)
        if (c.sameCard(id)) return &c;
    return nullptr;
}

bool NetworkSession::isLegal(CardId id) const {
    CardList hand, table;
    for (const GameCard& c : _cards) {
        if (c.player == 1) hand.push_back(c);
        if (c.player == kOnTable) table.push_back(c);
    }
    // _cards is in deck order, which does not tell who led, so the table is put in play order
    // before the led suit is asked for.
    std::sort(table.begin(), table.end(), [](const GameCard& a, const GameCard& b) { return a.order < b.order; });
    const CardList legal = DravelRules::legalCards(hand, _round, DravelRules::ledSuit(table));
    return std::any_of(legal.begin(), legal.end(), [id](const GameCard& c) { return c.sameCard(id); });
}

// A tap at the wrong time or on a card not in the hand is ignored without a signal; an illegal
// card from the hand is refused with one, and nothing moves.
GameSession::PlayResult NetworkSession::play(CardId id) {
    GameCard* card = _card(id);
    if (_inputLocked || _activeSeat != 1 || !card || card->player != 1) return PlayResult::ignored;
    if (!isLegal(id)) {
        emit cardRefused(id);
        return PlayResult::refused;
    }
    // Locked before any signal goes out, so a second tap during the flight is ignored and _pending
    // holds one card at a time.
    _setInputLocked(true);
    _pending = id;
    _toTable(*card, 1);
    emit cardPlayed(id, 1, true);
    _client.send(PlayCard{id.num, id.type});
    return PlayResult::played;
}

void NetworkSession::_clearPendingCard() {
    if (!_pending) return;
    const CardId id = *_pending;
    // Forgotten before the signals, so a listener that asks pendingCard() sees none. The card goes
    // back only if it still lies on the table.
    _pending.reset();
    GameCard* card = _card(id);
    if (card && card->player == kOnTable) {
        card->player = card->owner = 1;
        card->order = 0;
        emit cardReturned(id);
        emit layoutChanged();
    }
}

void NetworkSession::continueToNextRound() {
    // Stays set until the next deal arrives and _onDeal() clears it.
    _setWaiting(true);
    _client.send(ReadyForNextRound{});
}

// ---- Shown values ------------------------------------------------------------------------------

void NetworkSession::_setInputLocked(bool locked) {
    if (_inputLocked == locked) return;
    _inputLocked = locked;
    emit inputLockedChanged(locked);
}

void NetworkSession::_setActiveSeat(int seat) {
    if (_activeSeat == seat) return;
    _activeSeat = seat;
    emit activeSeatChanged(seat);
}

void NetworkSession::_setInfoVisible(bool visible) {
    if (_infoVisible == visible) return;
    _infoVisible = visible;
    emit infoVisibleChanged(visible);
}

void NetworkSession::_setWaiting(bool waiting) {
    if (_waitingForRound == waiting) return;
    _waitingForRound = waiting;
    emit waitingForRoundChanged(waiting);
}

void NetworkSession::_setStalled(bool stalled) {
    if (_stalled == stalled) return;
    _stalled = stalled;
    emit stalledChanged(stalled);
}

// Both lists are in table order. Unlike the setters above, it signals on each call, even when the
// numbers are the same.
void NetworkSession::_showScores(const std::array<int, kSeats>& totals, const std::array<int, kSeats>& roundPoints) {
    _shownTotals = totals;
    _shownRound = roundPoints;
    emit scoresChanged();
}

} // namespace dravel
