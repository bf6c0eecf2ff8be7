#pragma once
// The deck on the screen: the 32 card items, the four seat badges and the round title, laid out
// for any window size and animated. It is the view of the engine's deck model: the model holds
// the cards' values and decides every change (deal, play, legality, the input lock, the human's
// move event); this class mirrors each change and moves its items, and turns the pointer and the
// keyboard into a raised card and, on release, into a card offered to the model.
//
// Every length is a multiple of the table scale of table_layout.h. Cards are found by identity
// (num, type), never by position in a list.

#include "table/card.h"
#include "table/player_info.h"
#include "table/table_layout.h"

#include "engine/game_session.h"

#include "art/card_art_utils.h"

#include "clock/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtWidgets/QGraphicsItem>

#include <array>
#include <memory>
#include <vector>

namespace dravel {

// The text of a round's title in the current language ("No Tricks"); empty outside 1..14.
QString roundTitleFor(int round);
// The round's rule as the rules page states it; empty outside 1..14.
QString roundRuleFor(int round);
// What scores in the round, in a line: the rule's opening sentences up to the first that names
// the points; where none does, the first sentence up to its colon ("Take nothing — every penalty
// applies at once").
QString roundReminderFor(int round);
// The table's header for a round: "Round 5 of 14 — No King of Hearts".
QString roundHeaderFor(int round);
// The default name of a seat in the current language ("You", "Player 1", ...).
QString defaultSeatName(int seat);
// The name of a computer strength in the current language ("Hard").
QString difficultyLabel(AiDifficulty difficulty);

class Deck : public QObject {
    Q_OBJECT

public:
    static constexpr double kResumeZ = 20000;
    static constexpr double kFlyingZ = 5000;
    static constexpr double kInfoZ = 1000; // the human's badge and the round title

    Deck();
    ~Deck() override;

    // The session this view shows (before its first deal); it follows the session's signals.
    void attach(GameSession& session);
    GameSession* session() const { return _session; }

    // The item that holds everything; add it to a scene.
    QGraphicsItem* root() const { return _root.get(); }

    // Screen size in logical pixels; re-applies the scale (and re-sizes the cards when it
    // changed by 0.001 or more). Does not lay out.
    void setScreenSize(QSizeF size);
    QSizeF screenSize() const { return _screenSize; }
    double scale() const { return _s; }

    // The art and the atlas sprites (before the cards are made), and the 32 cards.
    void setArt(const SpriteMap& sprites, const SpriteMap& art);
    void createCards();
    // Cards in the session's list order; empty before createCards().
    std::vector<Card*> cards() const;
    Card* card(int num, int type) const;
    Card* card(CardId id) const { return card(id.num, id.type); }
    // What the session holds for the card drawn by `c` (its holder, dealt seat, place in the
    // trick); the items keep no copy of it. An empty GameCard without a session.
    GameCard stateOf(const Card* c) const;
    bool inHand(const Card* c) const;
    // The table cards in list order.
    std::vector<Card*> getCardsTable() const;

    PlayerInfo* badge(int seat) const { return _badges[static_cast<std::size_t>(seat - 1)]; }
    RoundTitleItem* title() const { return _title; }
    // What scores in this round, above the title (roundReminderFor).
    RoundReminderItem* reminder() const { return _reminder; }
    // Says near the hand, for kNoteMs, why the rules refused a card.
    TableNote* note() const { return _note; }
    static constexpr qint64 kNoteMs = 2500;
    BadgeLegend* legend() const { return _legend; }
    // The trick on the table: each card marked with its player's name, the winner of a full
    // trick framed in gold.
    TableNote* seatMark(int order) const { return _seatMarks[static_cast<std::size_t>(order - 1)]; }
    WinnerFrame* winnerFrame() const { return _winnerFrame; }
    // The last trick taken this round, shown on request while the next one is played: the
    // button beside the round title, or the key L.
    TableNote* lastTrickButton() const { return _lastTrickButton; }
    QGraphicsItem* lastTrickView() const { return _lastTrickView; }
    const CardList& lastTrick() const { return _lastTrick; }
    void toggleLastTrick();
    QStringList playerNames() const;
    int titleRound() const { return _titleRound; }
    double handMargin() const { return _handMargin; }
    int initialHandSize() const { return _initialHandSize; }
    int initialSuitCount() const { return _initialSuitCount; }
    // The human's hand as last laid out, left to right.
    const layout::HandLayout& handLayout() const { return _hand; }

    // ---- what the session signals ----
    // A deal or a rebuilt table: no flight survives; hand and table cards full size, the
    // opponents' small; everything visible and laid out.
    void cardsDealt();
    void cardPlayed(CardId card, int seat, bool byHuman);
    void trickTaken(int winner, const CardList& trick);
    void cardRefused(CardId card);
    void cardReturned(CardId card);
    void inputLockChanged(bool locked);
    void playShuffleSound();
    void positionElements();
    void updateHints();
    void setActivePlayer(int seat);
    void setRoundTitle(int round);
    void setScore(const std::array<int, kSeats>& gameScore,
                  const std::array<int, kSeats>& roundScore);
    void setInfoVisible(bool visible);
    void clearBoard();
    // Each badge shows the session's name for its seat; else a computer seat is named by its
    // strength, the human by their name setting, and any other seat by its default name.
    void refreshSeatNames();
    QString seatNameFor(int seat) const;

    // ---- table operations ----
    void hideAllCards();
    void refreshLocalizedText();
    void refreshCardFaces(const SpriteMap& art);
    void pause();
    void resume();

    // ---- input (logical pixels of the table) ----
    void tapDown(QPointF position);
    void tapUp(QPointF position);
    void tapCancel();
    void dragStart(QPointF position);
    void dragUpdate(QPointF position);
    void dragEnd();
    // The pointer moves over the table without a button: the card under it is lifted, none
    // lowers the hand.
    void hover(QPointF position);
    // Keyboard: the next card to the right (+1) or left (-1) is raised; the raised card is
    // offered as a tap would; the hand is lowered.
    void raiseNext(int direction);
    void playRaised();
    void lowerHand() { _raiseUserCard(nullptr); }
    // Raises the card of the hand a hint names, as hovering over it would (while the human may
    // play; a card no longer in the hand is ignored). Enter then plays it.
    void raiseCard(CardId id);
    // Says `text` near the hand for kNoteMs (why a request was refused).
    void showNote(const QString& text) { _showNote(text); }

    Card* raisedCard() const { return _raisedCard; }
    Card* selectedCard() const { return _selectedCard; }
    Card* _userCardAt(QPointF position) const;
    bool inputLocked() const;

    // ---- motion ----
    // Advances every card to `nowMs`; true while anything still moves.
    bool step(qint64 nowMs);
    bool moving() const;

signals:
    // Motion started or the game moved on: the table runs its frames again.
    void activity();

private:
    void _placeInfo();
    void _placeTitle();
    void _placeReminder();
    void _raiseUserCard(Card* card);
    void _selectUserCard(Card* card);
    void _flyToTable(Card* card, int slot, QPointF from);
    void _motion();
    void _showNote(const QString& text);
    void _markTrick(const std::vector<Card*>& trick);
    void _buildLastTrickView();
    void _hideLastTrick();
    bool _dimmed(const GameCard& card) const;
    Card* _byIndex(std::size_t i) const;

    GameSession* _session = nullptr;
    std::unique_ptr<QGraphicsItem> _root;
    std::array<Card*, kDeckSize> _byIdentity{}; // (type - 1) * 8 + num - 7
    std::array<PlayerInfo*, kSeats> _badges{};
    RoundTitleItem* _title = nullptr;
    RoundReminderItem* _reminder = nullptr;
    TableNote* _note = nullptr;
    std::array<TableNote*, kSeats> _seatMarks{};
    WinnerFrame* _winnerFrame = nullptr;
    BadgeLegend* _legend = nullptr;
    morvane::ClockTimer _noteTimer;
    CardList _lastTrick;
    TableNote* _lastTrickButton = nullptr;
    QGraphicsItem* _lastTrickView = nullptr; // built when shown
    SpriteMap _deckSprites;
    SpriteMap _deckArt;
    QSizeF _screenSize;
    double _s = 1.0;
    bool _hasScale = false;
    layout::HandLayout _hand;
    int _initialHandSize = 0;
    int _initialSuitCount = 0;
    double _handMargin = 10;
    int _titleRound = 1;
    Card* _raisedCard = nullptr;
    Card* _selectedCard = nullptr; // online only; always none in a local game
    QPointF _dragPosition;
    morvane::ClockTimer _resumeTimer;
};

} // namespace dravel
