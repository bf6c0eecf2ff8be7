#pragma once
// The seam between the card table and the game it shows.
//
// A table (the controller, the deck view, the badges, the overlays) is driven through this one
// interface and never learns which game is behind it: the local game (one GameState, the
// computer seats and the saved game) or a networked game (the server's messages through the
// game client). A session says what to show now (the 32 cards with their holders, the round,
// whose turn, the scores), whether and what the human may play, and tells the table, by the
// signals below, what just happened so the view can animate it. The view mirrors; it never
// decides an outcome.
//
// Seats are table seats: 1 is the human at the bottom, 2..4 along the top from left to right.
// Cards are passed by identity (CardId); their holder, owner and trick order are read from
// cards() after the signal.

#include "dravel/card_list.h"
#include "dravel/difficulty.h"
#include "dravel/game_card.h"
#include "dravel/scoring.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <array>
#include <optional>
#include <span>

namespace dravel {

class GameSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(int round READ round NOTIFY roundChanged)
    Q_PROPERTY(int activeSeat READ activeSeat NOTIFY activeSeatChanged)
    Q_PROPERTY(bool inputLocked READ inputLocked NOTIFY inputLockedChanged)
    Q_PROPERTY(bool infoVisible READ infoVisible NOTIFY infoVisibleChanged)
    Q_PROPERTY(bool waitingForRound READ waitingForRound NOTIFY waitingForRoundChanged)
    Q_PROPERTY(bool stalled READ stalled NOTIFY stalledChanged)
    Q_PROPERTY(bool undoAvailable READ undoAvailable NOTIFY undoAvailableChanged)

public:
    // What became of a card the human offered.
    enum class PlayResult {
        played,  // it is on its way to the table
        ignored, // not the human's turn, input locked, or not a card of the human's hand
        refused, // the rules forbid it now (cardRefused was emitted)
    };

    using QObject::QObject;

    // ---- what to show -----------------------------------------------------------------------
    // The 32 cards in the deck's list order, each with the holder the table shows: a seat's
    // hand (1..4), the trick in progress (kOnTable, with its order), a taken trick (kTaken) or
    // nowhere (kNotPlaced). A networked game, which does not know the opponents' cards, puts
    // stand-ins of the right number face down in their hands.
    virtual std::span<const GameCard> cards() const = 0;
    // The round whose title is shown, 1..14.
    virtual int round() const = 0;
    // The seat whose badge is lit (whose turn it is); 0 for none.
    virtual int activeSeat() const = 0;
    // The totals of the finished rounds before this one and this round's points so far, seat 1
    // first, as the badges show them.
    virtual std::array<int, kSeats> gameScores() const = 0;
    virtual std::array<int, kSeats> roundScores() const = 0;
    // Whether the badges and the round title are shown.
    virtual bool infoVisible() const = 0;
    // The name on a seat's badge; empty for the seat's default name in the current language.
    virtual QString seatName(int /*seat*/) const { return {}; }
    // The strength of a seat the session's own computer plays (its badge is named after it);
    // none for a person and for a seat it does not know.
    virtual std::optional<AiDifficulty> computerSeat(int /*seat*/) const { return std::nullopt; }
    // The round's last finished trick, when the session saw it taken (the table's "last trick"
    // after a rebuild); empty when there is none or it is not known.
    virtual CardList lastTrick() const { return {}; }
    // Online only: the user pressed continue and waits for the other players.
    virtual bool waitingForRound() const { return false; }
    // Online only: the server has said nothing well past the turn's deadline.
    virtual bool stalled() const { return false; }

    // ---- the human's turn -------------------------------------------------------------------
    // True while the human may not play (a computer's or another player's turn, a card of the
    // human already on its way, an overlay waiting).
    virtual bool inputLocked() const = 0;
    // Whether the rules let the human play this card of their hand now, with the led suit as
    // it stands (the hints dim the others while input is unlocked).
    virtual bool isLegal(CardId card) const = 0;
    // The human offers a card of their hand.
    virtual PlayResult play(CardId card) = 0;

    // ---- help for the human (a local game; other sessions offer none) -----------------------
    // Whether undo() would take a card back now.
    virtual bool undoAvailable() const { return false; }
    // Takes back the human's last card of the round, and the cards played after it: the game
    // goes back to the human's turn before it (the whole table is shown anew by dealt()).
    // False, and nothing changed, when there is nothing to take back.
    virtual bool undo() { return false; }
    // Whether requestHint() would work out a card now (the human is to move).
    virtual bool hintAvailable() const { return false; }
    // Works out the card the strongest computer player would play for the human and reports it
    // by hintReady, now or later (never plays it). False when no hint is available.
    virtual bool requestHint() { return false; }

    // ---- the overlays and the application ---------------------------------------------------
    // The round statistics' continue button. A local game deals the next round at once; an
    // online one waits for the other players (waitingForRound) until the server deals.
    virtual void continueToNextRound() = 0;
    // The tutorial's dismiss button.
    virtual void dismissTutorial() = 0;
    // The user leaves the game-over view (a local game forgets its saved game).
    virtual void leaveFinishedGame() = 0;
    // The application went to the background (a local game saves if nothing moves).
    virtual void suspend() = 0;

    // ---- stepping ---------------------------------------------------------------------------
    // The table is built and listens to the signals: the session starts (a local game deals
    // and starts or resumes; a networked one shows what arrived meanwhile).
    virtual void tableReady() = 0;
    // One frame of the table's loop; a session with steps to hand out does at most one.
    virtual void tick() {}
    // Whether the session still has something to do without the human: a step queued or
    // running, a computer thinking. The table keeps its frames running while it does.
    virtual bool busy() const = 0;
    // The player tapped or pressed a key while the game waits only to be read (a finished
    // trick on show): the wait ends now. True when there was such a wait.
    virtual bool skipPause() { return false; }

signals:
    // A new deal, or the whole table rebuilt (a restored game, an online catch-up): every card
    // is shown anew where cards() puts it, full size in the human's hand and on the table,
    // small in the opponents' hands; nothing keeps flying.
    void dealt();
    // The cards are being shuffled for a new game or a new round (the shuffle sound).
    void shuffled();
    // `card` has just left `seat`'s hand for the table (now kOnTable, with its order). byHuman:
    // the human's own card, already under the finger (no grow effect).
    void cardPlayed(dravel::CardId card, int seat, bool byHuman);
    // The human offered a card the rules refuse now: alert sound, the hand lowered.
    void cardRefused(dravel::CardId card);
    // Online: the human's card that the server did not confirm is back in the hand.
    void cardReturned(dravel::CardId card);
    // The trick (in play order, the cards now kTaken) goes to `winner`: sweep it off the table.
    void trickTaken(int winner, const dravel::CardList& trick);
    // The round is over and the board empties: every card leaves the table unseen.
    void boardCleared();
    // Lay everything out again where cards() puts it (after a card left a hand, say).
    void layoutChanged();
    // Steps were queued outside a frame (after a pause, a computer's answer): the table runs
    // its frames again if they had stopped.
    void stepsQueued();

    void roundChanged(int round);
    void activeSeatChanged(int seat);
    void scoresChanged();
    void infoVisibleChanged(bool visible);
    void seatNamesChanged();
    void inputLockedChanged(bool locked);

    // A round ended and its statistics wait for the user (continueToNextRound).
    void roundEnded(const dravel::GameSummary& summary);
    // The next round begins (online: its deal came); the round statistics go away.
    void roundStatsHidden();
    // The game is over; the final summary waits for the user (leaveFinishedGame).
    void gameOver(const dravel::GameSummary& summary);
    // The round's tutorial waits for the user (dismissTutorial).
    void tutorialShown(int round);
    void waitingForRoundChanged(bool waiting);
    void stalledChanged(bool stalled);
    void undoAvailableChanged(bool available);
    // The card requestHint() worked out, while the human is still to move.
    void hintReady(dravel::CardId card);
};

} // namespace dravel
