#pragma once
// The deck as a model: the 32 cards of the table with their five values, and every change to
// them. The game flow changes the game only through these operations.
//
// The seam to the screen: the deck calls a DeckView (none, or the table's animated deck) after
// it has changed the model, and for operations that are pure presentation. The view mirrors the
// model and animates; it never decides anything. It finds its card items by identity (num, type)
// and reads positions, holders and trick order from cards(). Pointer input comes back into the
// model through playUserCard(), which checks the lock and legality and does the rest; hints come
// from isDimmed(). Without a view the deck is fully usable headless.

#include "engine/event.h"
#include "engine/queue_event.h"

#include "dravel/card_list.h"
#include "dravel/game_card.h"
#include "dravel/random.h"

#include <array>
#include <memory>
#include <span>

namespace dravel {

class AI;

class DeckView {
public:
    virtual ~DeckView() = default;
    // The cards were shuffled and dealt in place (cards() holds the new master-list order):
    // hands full size for seat 1, small for the others, everything visible, laid out anew.
    virtual void cardsDealt() {}
    // `card` has just left `fromSeat`'s hand for the table (its `player` is 100, its `order` set,
    // table slot order - 1). byHuman: the human's own card (no grow effect, selection haptic);
    // otherwise a computer card (grows to full size). Plays the move sound.
    virtual void cardPlayed(const GameCard& /*card*/, int /*fromSeat*/, bool /*byHuman*/) {}
    // The trick (in play order, now with `player` -1) is taken by `winner`: sweep it off.
    virtual void trickTaken(int /*winner*/, std::span<const GameCard> /*trick*/) {}
    // The human offered a card the rules refuse: alert sound, error haptic, lower the hand.
    virtual void cardRefused(const GameCard& /*card*/) {}
    virtual void inputLockChanged(bool /*locked*/) {}
    virtual void playShuffleSound() {}

    // Presentation only.
    virtual void positionElements() {}
    virtual void updateHints() {}
    virtual void setActivePlayer(int /*seat*/) {}
    virtual void setRoundTitle(int /*round*/) {}
    virtual void setScore(const std::array<int, kSeats>& /*gameScore*/,
                          const std::array<int, kSeats>& /*roundScore*/) {}
    virtual void setInfoVisible(bool /*visible*/) {}
    virtual void clearBoard() {}
    virtual void restoreLayout() {}
};

class DeckModel {
public:
    // The 32 cards suit by suit, rank 7..14 within a suit, not yet dealt.
    explicit DeckModel(Random random = Random());

    void setView(DeckView* view) { _view = view; }
    DeckView* view() const { return _view; }
    // The table-side computer player, used for the human's legality check and the hints.
    void setAi(const AI* ai) { _ai = ai; }
    const AI* ai() const { return _ai; }

    // All 32 cards in master-list order (the shuffled deck as dealt).
    std::span<const GameCard> cards() const { return _cards; }
    // Index of the card with that identity in cards(), or -1.
    int indexOf(int num, int type) const;
    // The cards on the table (player 100), in list order.
    CardList getCardsTable() const;

    // Shuffles the list and deals it in runs of eight to seats 1..4 (player and owner = seat;
    // order unchanged).
    void initCards();
    // The card with that identity goes to the table: player 100, order = cards on table + 1.
    // Returns false (and changes nothing) for a card that does not exist.
    bool movePlayerCard(int num, int type);
    // Every card on the table becomes part of a taken trick (player -1).
    void removeCardsFromTable(int winner);
    // Sets a card's three place values by identity (restoring a saved game).
    bool placeCard(int num, int type, int player, int owner, int order);

    bool inputLocked() const { return _inputLocked; }
    void setInputLocked(bool locked);

    enum class PlayResult { played, ignored, refused };
    // The human's tap or drag on a card of seat 1. Ignored while input is locked or when the
    // card is not in seat 1's hand; refused (view told) when the rules do not allow it.
    // Otherwise the input locks, the card goes to the table, and one turn pause later the
    // user-move event is broadcast.
    PlayResult playUserCard(int num, int type);
    // Whether a card of the human's hand is shown dimmed: hints are on (setting), input is
    // unlocked, a computer player is set, and the card is not a legal play.
    bool isDimmed(const GameCard& card) const;

    // Presentation; the model keeps what the view shows so a view built later can catch up.
    void positionElements();
    void updateHints();
    void setActivePlayer(int seat);
    void setRoundTitle(int round);
    void setScore(const std::array<int, kSeats>& gameScore,
                  const std::array<int, kSeats>& roundScore);
    void setInfoVisible(bool visible);
    void clearBoard();
    void restoreLayout();
    void playShuffleSound();

    int activePlayer() const { return _activePlayer; }
    int titleRound() const { return _titleRound; }
    bool infoVisible() const { return _infoVisible; }
    const std::array<int, kSeats>& shownGameScore() const { return _gameScore; }
    const std::array<int, kSeats>& shownRoundScore() const { return _roundScore; }

    // The human's moves, broadcast after the turn pause that follows the card's flight.
    Event<UserMoveEventArgs> userMoveEvent;
    Random random;

private:
    std::array<GameCard, kDeckSize> _cards;
    DeckView* _view = nullptr;
    const AI* _ai = nullptr;
    bool _inputLocked = false;
    int _activePlayer = 0;
    int _titleRound = 1;
    bool _infoVisible = true;
    std::array<int, kSeats> _gameScore{};
    std::array<int, kSeats> _roundScore{};
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true); // guards late timer callbacks
};

} // namespace dravel
