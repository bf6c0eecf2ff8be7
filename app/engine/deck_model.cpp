/*
 * Keeps the cards and tells the view about each change once the model already holds it. A human
 * move enters through playUserCard(), which locks input, puts the card on the table and broadcasts
 * the move after a pause; a computer move goes through movePlayerCard() at once. Nothing here
 * unlocks the input again, so the game flow has to do it. Cards are looked up by identity because
 * their index changes with each deal.
 */
#include "engine/deck_model.h"

#include "engine/ai.h"
#include "engine/game_settings.h"

#include "clock/clock.h"
#include "dravel/rules.h"

namespace dravel {

DeckModel::DeckModel(Random r) : random(std::move(r)), _cards(fullDeck()) {}

int DeckModel::indexOf(int num, int type) const {
    for (std::size_t i = 0; i < _cards.size(); ++i)
        if (_cards[i].sameCard(num, type)) return static_cast<int>(i);
    return -1;
}

// List order, not play order; use it for counting, not to find the led card.
CardList DeckModel::getCardsTable() const { return DravelRules::cardsOf(_cards, kOnTable); }

void DeckModel::initCards() {
    dealCards(_cards, random);
    if (_view) _view->cardsDealt();
}

bool DeckModel::movePlayerCard(int num, int type) {
    const int i = indexOf(num, type);
    if (i < 0) return false;
    GameCard& card = _cards[static_cast<std::size_t>(i)];
    // The seat is read before the holder code is overwritten, because the view needs to know where
    // the card came from.
    const int fromSeat = card.player;
    // Counted before the card moves, or it would count itself: with two cards on the table this
    // one gets order 3.
    const int onTable = static_cast<int>(getCardsTable().size());
    card.player = kOnTable;
    card.order = onTable + 1;
    if (_view) _view->cardPlayed(card, fromSeat, false);
    return true;
}

void DeckModel::removeCardsFromTable(int winner) {
    // Copied while the cards still carry the table code, which is how they are found. The copies
    // need the new code as well, since the loop over _cards does not reach them.
    CardList trick = DravelRules::tableCards(_cards);
    for (GameCard& c : _cards)
        if (c.player == kOnTable) c.player = kTaken;
    for (GameCard& c : trick) c.player = kTaken;
    if (_view) _view->trickTaken(winner, trick);
}

bool DeckModel::placeCard(int num, int type, int player, int owner, int order) {
    const int i = indexOf(num, type);
    if (i < 0) return false;
    GameCard& card = _cards[static_cast<std::size_t>(i)];
    // The values are stored unchecked and the view is not told, so the caller has to refresh the
    // layout afterwards.
    card.player = player;
    card.owner = owner;
    card.order = order;
    return true;
}

void DeckModel::setInputLocked(bool locked) {
    // Setting the same state again sends no second notice to the view.
    if (_inputLocked == locked) return;
    _inputLocked = locked;
    if (_view) _view->inputLockChanged(locked);
}

DeckModel::PlayResult DeckModel::playUserCard(int num, int type) {
    const int i = indexOf(num, type);
    // The index test comes before the array access, so an unknown card never reads out of range.
    if (_inputLocked || i < 0 || _cards[static_cast<std::size_t>(i)].player != 1)
        return PlayResult::ignored;
    GameCard& card = _cards[static_cast<std::size_t>(i)];
    // Without a computer player there is no legality check and any card of seat 1 is accepted.
    if (_ai && !_ai->isMoveAllowed(card)) {
        if (_view) _view->cardRefused(card);
        return PlayResult::refused;
    }
    setInputLocked(true);
    const int onTable = static_cast<int>(getCardsTable().size());
    card.player = kOnTable;
    card.order = onTable + 1;
    if (_view) _view->cardPlayed(card, 1, true);

    // The deck may be gone when the timer fires. The weak pointer expires with it, and the
    // callback checks that before touching `this`.
    const std::weak_ptr<bool> alive = _alive;
    morvane::Clock::instance().schedule(GameSettings::instance().turnPause(), [this, alive, num, type] {
        if (alive.expired()) return;
        userMoveEvent.broadcast(UserMoveEventArgs{num, type});
    });
    return PlayResult::played;
}

bool DeckModel::isDimmed(const GameCard& card) const {
    // While input is locked nothing is dimmed, so the hand does not grey out during the other
    // seats' turns.
    if (!GameSettings::instance().highlightPlayable() || _inputLocked || !_ai) return false;
    return card.player == 1 && !_ai->isMoveAllowed(card);
}

void DeckModel::positionElements() {
    if (_view) _view->positionElements();
}
void DeckModel::updateHints() {
    if (_view) _view->updateHints();
}
void DeckModel::setActivePlayer(int seat) {
    // Stored before the view is called, so a view that reads the value back gets the new one.
    _activePlayer = seat;
    if (_view) _view->setActivePlayer(seat);
}
void DeckModel::setRoundTitle(int round) {
    _titleRound = round;
    if (_view) _view->setRoundTitle(round);
}
void DeckModel::setScore(const std::array<int, kSeats>& gameScore,
                         const std::array<int, kSeats>& roundScore) {
    _gameScore = gameScore;
    _roundScore = roundScore;
    if (_view) _view->setScore(gameScore, roundScore);
}
void DeckModel::setInfoVisible(bool visible) {
    _infoVisible = visible;
    if (_view) _view->setInfoVisible(visible);
}
void DeckModel::clearBoard() {
    // Touches the screen only; the cards keep their holders.
    if (_view) _view->clearBoard();
}
void DeckModel::restoreLayout() {
    if (_view) _view->restoreLayout();
}
void DeckModel::playShuffleSound() {
    if (_view) _view->playShuffleSound();
}

} // namespace dravel
