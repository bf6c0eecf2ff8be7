/*
 * Keeps the table's picture in step with a game session: session signals become card layout,
 * flights, notes and sounds, and the human's input becomes raised cards or a play request to the
 * session. Who holds a card and its order in the trick are read afresh from the session; the deck
 * itself keeps picture state such as the raised card, the hand layout and the last trick.
 * positionElements is the central layout pass. It leaves cards in flight where they are, so it can
 * run in the middle of a motion, and it returns at once until a session is attached and the cards
 * are created. Flights advance in step, which the owner calls with the clock's time.
 */
#include "table/deck.h"

#include "table/game_audio.h"
#include "table/table_log.h"

#include "engine/game_settings.h"

#include "dravel/rules.h"
#include "texts/texts.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QGraphicsRectItem>
#include <QtWidgets/QGraphicsScene>

#include <algorithm>
#include <cmath>

namespace dravel {

namespace {

// Eight slots per type: the lowest rank of type 1 lands at 0, that of type 2 at 8, the next rank
// at 9. The pair must be valid, since type 0 would give a negative number that the cast turns into
// a huge index.
std::size_t identityIndex(int num, int type) {
    return static_cast<std::size_t>((type - 1) * 8 + (num - kLowestRank));
}
// The range check that has to come before identityIndex for ids of unknown origin; Deck::card
// relies on it to answer null instead of reading outside the array.
bool validCard(int num, int type) {
    return type >= 1 && type <= 4 && num >= kLowestRank && num <= kAce;
}

// The container of the deck's items: draws nothing itself.
class DeckRoot : public QGraphicsItem {
public:
    // Qt skips paint for an item with this flag but still draws its children, so the empty
    // bounding rectangle does no harm.
    DeckRoot() { setFlag(ItemHasNoContents); }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

} // namespace

namespace {
// An empty key gives an empty text without a lookup, which roundHeaderFor uses to recognise a
// round that has no title. The length is passed along because a string_view need not end in a null
// character.
QString textOfKey(std::string_view key) {
    if (key.empty()) return {};
    return S::current().text(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
}
} // namespace

QString roundTitleFor(int round) { return textOfKey(roundTitleKey(round)); }

QString roundRuleFor(int round) { return textOfKey(roundRuleKey(round)); }

QString roundReminderFor(int round) {
    // The rule itself, cut short: the reminder can never say something the rules page does not.
    const QString rule = roundRuleFor(round);
    // The lookahead wants white space or the end of the text after the mark, so the point inside
    // "2.5" does not end a sentence.
    static const QRegularExpression sentenceEnd(QStringLiteral("[.!?](?=\\s|$)"));
    static const QRegularExpression digit(QStringLiteral("\\d"));
    qsizetype firstEnd = -1;
    for (auto it = sentenceEnd.globalMatch(rule); it.hasNext();) {
        const qsizetype end = it.next().capturedEnd();
        // The first sentence end is kept for the case that no digit turns up; -1 afterwards means
        // the rule has no sentence end at all.
        if (firstEnd < 0) firstEnd = end;
        // Cuts from the start of the rule through the first sentence by whose end a digit has
        // appeared: "Avoid hearts. Each costs 2. Play on." becomes "Avoid hearts. Each costs 2."
        if (rule.left(end).contains(digit)) return rule.left(end);
    }
    // No points named (take or avoid everything): the first sentence's claim, without the list
    // after its colon.
    const QString first = firstEnd < 0 ? rule : rule.left(firstEnd);
    const qsizetype colon = first.indexOf(QLatin1Char(':'));
    // A colon at position 0 would leave an empty reminder, so the sentence then stays whole, just
    // as it does without a colon.
    return colon > 0 ? first.left(colon).trimmed() : first;
}

// Empty for a round without a title, so that no header with a bare round number appears.
QString roundHeaderFor(int round) {
    const QString contract = roundTitleFor(round);
    return contract.isEmpty() ? QString() : S::current().roundHeader(round, contract);
}

QString difficultyLabel(AiDifficulty difficulty) {
    const S s = S::current();
    // With no default label, a compiler can warn when a new strength is missing here; the return
    // after the switch covers values outside the enumeration.
    switch (difficulty) {
    case AiDifficulty::easy: return s.difficultyEasy();
    case AiDifficulty::normal: return s.difficultyNormal();
    case AiDifficulty::hard: return s.difficultyHard();
    case AiDifficulty::neural: return s.difficultyNeural();
    case AiDifficulty::classicDos: return s.difficultyClassicDos();
    }
    return s.difficultyNormal();
}

QString defaultSeatName(int seat) {
    const S s = S::current();
    switch (seat) {
    case 1: return s.player1();
    case 2: return s.player2();
    case 3: return s.player3();
    case 4: return s.player4();
    default: return {};
    }
}

// The items are handed to the root or to one of its descendants as parent, and a parent deletes
// its children, so the raw member pointers are views and not owners.
Deck::Deck() : _root(std::make_unique<DeckRoot>()) {
    for (int seat = 1; seat <= kSeats; ++seat)
        _badges[static_cast<std::size_t>(seat - 1)] = new PlayerInfo(defaultSeatName(seat), _root.get());
    _title = new RoundTitleItem(_root.get());
    _reminder = new RoundReminderItem(_root.get());
    _title->setText(roundHeaderFor(_titleRound));
    _reminder->setText(roundReminderFor(_titleRound));
    // Over the hand: on a short screen a lifted card may reach the badge's row.
    _badges[0]->setZValue(kInfoZ);
    _title->setZValue(kInfoZ);
    _reminder->setZValue(kInfoZ);
    _legend = new BadgeLegend(_root.get());
    _legend->setTexts(S::current().badgeRound(), S::current().badgeTotal());
    _legend->setZValue(kInfoZ);
    // The marks start under the root, hidden; _markTrick later hangs them on the cards of the
    // trick and brings them back.
    for (TableNote*& mark : _seatMarks) {
        mark = new TableNote(_root.get(), 12);
        mark->setVisible(false);
    }
    _winnerFrame = new WinnerFrame(_root.get());
    _winnerFrame->setVisible(false);
    _note = new TableNote(_root.get());
    _note->setZValue(kInfoZ + 1);
    _note->setVisible(false);
    _lastTrickButton = new TableNote(_root.get(), 12);
    _lastTrickButton->setText(S::current().lastTrick());
    _lastTrickButton->setZValue(kInfoZ);
    _lastTrickButton->setVisible(false);
}

Deck::~Deck() {
    // The items are children of the root; a scene that still holds the root lets go of it first.
    if (_root && _root->scene()) _root->scene()->removeItem(_root.get());
}

// The session is borrowed, so it has to live as long as the deck uses it. Call this once per
// session: a second call would connect the slots again and each signal would then be handled
// twice.
void Deck::attach(GameSession& session) {
    _session = &session;
    connect(&session, &GameSession::dealt, this, &Deck::cardsDealt);
    connect(&session, &GameSession::shuffled, this, &Deck::playShuffleSound);
    connect(&session, &GameSession::cardPlayed, this, &Deck::cardPlayed);
    connect(&session, &GameSession::cardRefused, this, &Deck::cardRefused);
    connect(&session, &GameSession::cardReturned, this, &Deck::cardReturned);
    connect(&session, &GameSession::trickTaken, this, &Deck::trickTaken);
    connect(&session, &GameSession::boardCleared, this, &Deck::clearBoard);
    connect(&session, &GameSession::layoutChanged, this, &Deck::positionElements);
    connect(&session, &GameSession::roundChanged, this, &Deck::setRoundTitle);
    connect(&session, &GameSession::activeSeatChanged, this, &Deck::setActivePlayer);
    connect(&session, &GameSession::scoresChanged, this,
            [this] { setScore(_session->gameScores(), _session->roundScores()); });
    connect(&session, &GameSession::infoVisibleChanged, this, &Deck::setInfoVisible);
    connect(&session, &GameSession::seatNamesChanged, this, &Deck::refreshSeatNames);
    connect(&session, &GameSession::inputLockedChanged, this, &Deck::inputLockChanged);
    refreshSeatNames(); // the computer seats are named after their strength from the start
}

// ---- geometry and cards ------------------------------------------------------------------------

void Deck::setScreenSize(QSizeF size) {
    // Stored before the scale test, because places depend on the size even when the scale stays
    // the same. The new places come with the next positionElements.
    _screenSize = size;
    const double s = layout::scaleForScreen(size, GameSettings::instance().cardSize());
    // Differences under 0.001 (1.0000 to 1.0004, say) are not worth rescaling the cards. _hasScale
    // lets the first call through even if the result happens to equal the initial _s.
    if (_hasScale && std::abs(s - _s) < 0.001) return;
    _s = s;
    _hasScale = true;
    for (Card* c : _byIdentity)
        if (c) c->applyCardScale(_s);
}

// Kept for cards made later, by createCards and by the last-trick view. Cards that already exist
// get new art through refreshCardFaces.
void Deck::setArt(const SpriteMap& sprites, const SpriteMap& art) {
    _deckSprites = sprites;
    _deckArt = art;
}

void Deck::createCards() {
    // The cards are created together, so a filled first slot stands for the whole deck, here and
    // in the other tests of _byIdentity[0]. The items then stay for later deals; a new deal
    // changes their looks and places.
    if (_byIdentity[0]) return;
    for (const GameCard& g : fullDeck()) {
        auto* c = new Card(_deckArt, _deckSprites, g.num, g.type, _s);
        c->setParentItem(_root.get());
        _byIdentity[identityIndex(g.num, g.type)] = c;
    }
}

// Null for an id outside the deck and also before createCards has run.
Card* Deck::card(int num, int type) const {
    return validCard(num, type) ? _byIdentity[identityIndex(num, type)] : nullptr;
}

Card* Deck::_byIndex(std::size_t i) const {
    if (!_session) return nullptr;
    const GameCard& g = _session->cards()[i];
    return card(g.num, g.type);
}

// In the order of the session's cards, not by identity; cardsDealt numbers each seat's cards in
// this order. Empty until there is a session and the cards exist.
std::vector<Card*> Deck::cards() const {
    std::vector<Card*> out;
    if (!_session || !_byIdentity[0]) return out;
    out.reserve(kDeckSize);
    for (std::size_t i = 0; i < _session->cards().size(); ++i) out.push_back(_byIndex(i));
    return out;
}

// The result is in session order, not in play order; positionElements sorts it before it gives out
// slots.
std::vector<Card*> Deck::getCardsTable() const {
    std::vector<Card*> out;
    for (Card* c : cards())
        if (stateOf(c).player == kOnTable) out.push_back(c);
    return out;
}

QStringList Deck::playerNames() const {
    QStringList names;
    for (const PlayerInfo* b : _badges) names << b->name();
    return names;
}

// No session counts as locked, which lets the input methods use _session after this test without a
// null check of their own.
bool Deck::inputLocked() const { return !_session || _session->inputLocked(); }

// Looks the card up by identity on each call and returns a copy, so the answer is current but does
// not follow later changes. Null or an unknown card gives a default state; callers that may pass
// null test the pointer too.
GameCard Deck::stateOf(const Card* c) const {
    if (!_session || !c) return {};
    for (const GameCard& g : _session->cards())
        if (g.sameCard(c->num(), c->type())) return g;
    return {};
}

bool Deck::inHand(const Card* c) const { return c && stateOf(c).player == 1; }

void Deck::_motion() {
    emit activity();
}

// ---- dealing and layout ------------------------------------------------------------------------

void Deck::cardsDealt() {
    // positionElements stores what layoutHand returns in these two and passes it in again on each
    // later layout. The zeros end that carry-over from the previous deal.
    _initialHandSize = _initialSuitCount = 0;
    // The items are reused, so the raised card may belong to another seat after the deal.
    _raisedCard = nullptr;
    _hideLastTrick();
    // Taken from the session instead of just cleared, so a deal that arrives with a trick already
    // taken can still show it.
    _lastTrick = _session ? _session->lastTrick() : CardList{};
    // One entry more than there are seats, so a seat number is the index itself. The third card
    // found for seat 2 gets z 3.
    std::array<int, kSeats + 1> place{};
    for (Card* c : cards()) {
        c->effectsStop(); // no flight or growth survives a new deal
        const int seat = stateOf(c).player;
        if (seat >= 1 && seat <= kSeats) c->setZValue(++place[static_cast<std::size_t>(seat)]);
        c->setCardSize(seat == 1 || seat == kOnTable);
        if (seat == 1 || seat == kOnTable) c->setBackVisible(false);
        c->setCardVisible(true);
    }
    // Comes after the loop because positionElements skips cards in flight; with the flights
    // stopped, it can place the whole deal.
    positionElements();
}

// Rebuilds the layout from the session's present state, so running it twice is harmless. The hand
// comes before the badges because it yields the margin that _placeInfo uses.
void Deck::positionElements() {
    if (!_session || !_byIdentity[0]) return;
    const double s = _s;
    const GameSettings& settings = GameSettings::instance();

    // 1-7: the human's hand.
    std::vector<GameCard> hand;
    for (const GameCard& g : _session->cards())
        if (g.player == 1) hand.push_back(g);
    _hand = layout::layoutHand(hand, _screenSize, s, _initialHandSize, _initialSuitCount,
                               settings.handOrder(), settings.alternateSuitColours());
    _initialHandSize = _hand.initialHandSize;
    _initialSuitCount = _hand.initialSuitCount;
    _handMargin = _hand.handMargin;
    for (const layout::HandSlot& slot : _hand.places) {
        Card* c = card(slot.card.num, slot.card.type);
        c->setBackVisible(false);
        c->baseY = _hand.baseY;
        // A card in flight keeps its position, but its resting height, hit width and z are still
        // brought up to date.
        if (!c->inFlight()) c->setPos(slot.x, _hand.baseY);
        c->hitWidth = slot.hitWidth;
        c->setZValue(slot.z);
    }
    // The loop above has just put the hand back at its resting height, so the lifted card must be
    // lifted again or every layout would drop it. inHand filters out null and a card that has been
    // played meanwhile.
    Card* keep = _selectedCard ? _selectedCard : _raisedCard;
    if (inHand(keep)) keep->setUp(true);

    // 8: the trick.
    std::vector<Card*> trick = getCardsTable();
    // The session numbers the trick from 1 in play order, so the card with order 1 gets slot 0.
    std::sort(trick.begin(), trick.end(), [this](Card* a, Card* b) { return stateOf(a).order < stateOf(b).order; });
    for (std::size_t j = 0; j < trick.size(); ++j) {
        Card* c = trick[j];
        const QPointF slot = layout::tableSlot(static_cast<int>(j), _screenSize, s);
        c->setBackVisible(false);
        c->baseY = slot.y();
        // The z waits along with the position: a flying card keeps kFlyingZ until the landing
        // callback from _flyToTable gives it its order.
        if (!c->inFlight()) {
            c->setPos(slot);
            c->setZValue(static_cast<double>(j + 1));
        }
    }

    _markTrick(trick);

    // 9: the opponents' stacks.
    const std::vector<Card*> all = cards();
    for (int seat = 2; seat <= kSeats; ++seat) {
        std::vector<Card*> stack;
        for (Card* c : all)
            if (stateOf(c).player == seat) stack.push_back(c);
        const int count = static_cast<int>(stack.size());
        for (int k = 0; k < count; ++k) {
            Card* c = stack[static_cast<std::size_t>(k)];
            c->setCardSize(false);
            c->setBackVisible(true);
            c->baseY = layout::kStackTop * s;
            if (c->inFlight()) continue;
            c->setPos(layout::opponentCard(seat, k, count, _screenSize.width(), s));
            c->setZValue(k + 1); // each card of a stack covers the one to its left
        }
    }

    // 10: taken cards wait off screen.
    for (Card* c : all)
        if (stateOf(c).player == kTaken && !c->inFlight()) c->setPos(layout::parkedX(s), c->pos().y());

    // 11-13: badges and title.
    _placeInfo();

    // 14.
    updateHints();
    _motion();
}

void Deck::_placeInfo() {
    const double s = _s;
    // The opponents first: the round's reminder keeps below their badges.
    const double maxName = layout::opponentMaxNameWidth(_screenSize.width(), s);
    for (int seat = 2; seat <= kSeats; ++seat) {
        PlayerInfo* b = badge(seat);
        // The new limit has to be applied before setPos, because the badge's place is worked out
        // from its width.
        if (b->maxNameWidth() != maxName) {
            b->setMaxNameWidth(maxName);
            b->_layoutName();
        }
        b->setPos(layout::opponentBadge(seat, b->width(), _screenSize.width(), s));
    }
    PlayerInfo* human = badge(1);
    if (human->maxNameWidth() != maxName) { // a long own name keeps clear of the round header
        human->setMaxNameWidth(maxName);
        human->_layoutName();
    }
    human->setPos(layout::humanBadge(_handMargin, _screenSize, s, human->height()));
    _placeTitle();
}

// Needs the human's badge in place and the title's text set, as it measures from both. It also
// decides whether the legend, the button and the reminder show, so it has to run after a change of
// _lastTrick or of visibility.
void Deck::_placeTitle() {
    _title->setPos(layout::roundTitle(_handMargin, _title->width(), badge(1)->pos(), _screenSize, _s));
    // The legend follows the human's badge where it fits before the title; the last-trick
    // button stands just before the title.
    const PlayerInfo* human = badge(1);
    const QPointF at(human->pos().x() + human->width() + 16,
                     human->pos().y() + (human->height() - _legend->height()) / 2);
    const QPointF button(_title->pos().x() - _lastTrickButton->size().width() - 12,
                         human->pos().y() + (human->height() - _lastTrickButton->size().height()) / 2);
    _lastTrickButton->setPos(button);
    // Set before roomEnd is worked out, since the legend may reach up to the button when it shows
    // and up to the title otherwise.
    _lastTrickButton->setVisible(human->isVisible() && !_lastTrick.empty() &&
                                 button.x() > human->pos().x() + human->width() + 8);
    const double roomEnd = _lastTrickButton->isVisible() ? button.x() : _title->pos().x();
    _legend->setPos(at);
    // With the badge at x 20 and 120 wide, the legend starts at 156; if it is 60 wide, it needs
    // roomEnd to be at least 232. Otherwise it is hidden, not squeezed.
    _legend->setVisible(human->isVisible() && at.x() + _legend->width() + 16 <= roomEnd);
    _placeReminder();
}

void Deck::_placeReminder() {
    // One line under the trick's row where it fits; else wrapped beside the trick, right of it,
    // and never up into the opponents' badges.
    const layout::ReminderRoom room = layout::roundReminder(_title->pos(), _title->width(), _screenSize, _s);
    // The height is known only once a width limit is set, so the wide limit is tried first and the
    // narrow one replaces it if the text comes out too tall.
    _reminder->setMaxWidth(room.wideWidth);
    if (_reminder->size().height() > room.belowTrick) _reminder->setMaxWidth(room.besideTrick);
    const QSizeF size = _reminder->size();
    const QPointF at(room.right - size.width(), room.bottom - size.height());
    // The lowest edge of the opponents' badges plus 4; a reminder that would start higher than
    // this is hidden.
    double top = 0;
    for (int seat = 2; seat <= kSeats; ++seat) top = std::max(top, badge(seat)->pos().y() + badge(seat)->height() + 4);
    _reminder->setPos(at);
    // This overrides whatever setInfoVisible set before. A text that stays wider than both rooms,
    // even after wrapping, is hidden as well.
    _reminder->setVisible(_title->isVisible() && !_reminder->text().isEmpty() && at.y() >= top &&
                          size.width() <= std::max(room.wideWidth, room.besideTrick));
}

bool Deck::_dimmed(const GameCard& g) const {
    // Needs a session, which updateHints has checked. While input is locked nothing is dimmed, so
    // the hand does not look unplayable during the others' turns.
    if (!GameSettings::instance().highlightPlayable() || _session->inputLocked()) return false;
    return g.player == 1 && !_session->isLegal(g.id());
}

// Sets the flag both ways on each card, so one that has left the hand or become legal loses its
// dimming.
void Deck::updateHints() {
    if (!_session) return;
    for (const GameCard& g : _session->cards())
        if (Card* c = card(g.num, g.type)) c->setDimmed(_dimmed(g));
}

// ---- cards to the table and off it -------------------------------------------------------------

void Deck::_flyToTable(Card* c, int slot, QPointF from) {
    c->setZValue(kFlyingZ);
    // Read now and captured by value, so the z given on landing is the card's place in this trick
    // even if the session has moved on by then.
    const int order = stateOf(c).order;
    c->flyTo(layout::tableSlot(slot, _screenSize, _s), [c, order] { c->setZValue(order); },
             GameSettings::instance().animDelayLong(), curves::easeOutCubic, 0, from);
}

void Deck::cardPlayed(CardId played, int /*seat*/, bool byHuman) {
    Card* c = card(played);
    if (!c) return;
    // Taken before the size effect starts, so the flight begins where the card was last seen.
    const QPointF from = c->pos();
    GameAudio& audio = GameAudio::instance();
    if (byHuman) {
        _raisedCard = nullptr;
        audio.move();
        audio.hapticSelection();
    } else {
        // A computer's card comes from a small, face-down stack, so it turns over and grows on the
        // way; the human's card already has full size.
        c->addCardSizeEffect(GameSettings::instance().animDelay());
        audio.move();
    }
    // The session has already numbered the card: the third of the trick has order 3 and flies to
    // slot 2.
    _flyToTable(c, stateOf(c).order - 1, from);
    // Has to follow the start of the flight: a card not yet in the air would be put straight into
    // its slot.
    positionElements(); // the hand it left closes up; the card itself is in the air
    _motion();
}

void Deck::trickTaken(int winner, const CardList& trick) {
    const GameSettings& settings = GameSettings::instance();
    const QPointF target = layout::sweepTarget(winner, _screenSize, _s);
    const double parked = layout::parkedX(_s);
    std::vector<GameCard> ordered(trick.begin(), trick.end());
    std::sort(ordered.begin(), ordered.end(),
              [](const GameCard& a, const GameCard& b) { return a.order < b.order; });
    // The name marks and the winner's frame are children of the cards and would otherwise travel
    // along in the sweep.
    _markTrick({});
    _hideLastTrick();
    _lastTrick = trick;
    // Called after _lastTrick is set, because the button's visibility depends on it.
    _placeTitle();
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        Card* c = card(ordered[i].num, ordered[i].type);
        if (!c) continue;
        // Under the hand, which it may cross on its way to seat 1, even when the last card's
        // flight to the table (drawn above everything) was cut short.
        c->setZValue(static_cast<double>(i + 1));
        // The cards leave one after another in play order: with a stagger of 0.1 s, the fourth
        // starts 0.3 s after the first.
        c->flyTo(
            target,
            [c, parked] {
                // If the card is already on another flight when this runs, parking it would pull
                // it out of the air.
                if (!c->inFlight()) c->setPos(parked, c->pos().y());
            },
            settings.animDelay(), curves::easeInCubic,
            static_cast<double>(i) * settings.collectStagger());
    }
    _motion();
}

// Takes a played card back into the hand. The flight is stopped first, since positionElements
// would otherwise leave the card where it is.
void Deck::cardReturned(CardId returned) {
    if (Card* c = card(returned)) {
        c->effectsStop();
        c->setCardSize(true);
        c->setUp(false);
    }
    // Without this, positionElements would lift the returned card again.
    if (_raisedCard && _raisedCard->num() == returned.num && _raisedCard->type() == returned.type)
        _raisedCard = nullptr;
    positionElements();
}

// The signal carries just the card, so the reason is worked out again from the hand, the round and
// the led suit. A card that is not in the hand, or that the rules allow, gets the alert without a
// note.
void Deck::cardRefused(CardId refused) {
    _raiseUserCard(nullptr);
    if (_session) {
        const std::span<const GameCard> all = _session->cards();
        const CardList hand = DravelRules::cardsOf(all, 1);
        const auto it = std::find_if(hand.begin(), hand.end(),
                                     [&](const GameCard& c) { return c.sameCard(refused.num, refused.type); });
        const S s = S::current();
        if (it != hand.end()) {
            switch (DravelRules::refusal(hand, _session->round(),
                                         DravelRules::ledSuit(DravelRules::tableCards(all)), *it)) {
            case Refusal::followSuit: _showNote(s.illegalFollowSuit()); break;
            case Refusal::heartLead: _showNote(s.illegalHeartLead()); break;
            case Refusal::kingOfHearts: _showNote(s.illegalKingOfHearts()); break;
            case Refusal::none: break;
            }
        }
    }
    GameAudio& audio = GameAudio::instance();
    audio.alert();
    audio.hapticError();
}

// Takes the trick in play order; an empty list clears the marks. The loop runs over the marks and
// not over the cards, so those left over from a fuller trick are hidden too.
void Deck::_markTrick(const std::vector<Card*>& trick) {
    for (std::size_t j = 0; j < _seatMarks.size(); ++j) {
        TableNote* mark = _seatMarks[j];
        Card* c = j < trick.size() ? trick[j] : nullptr;
        // A card on the table has kOnTable as its player, so the seat that played it is found in
        // owner.
        const int owner = stateOf(c).owner;
        if (!c || owner < 1 || owner > kSeats) {
            mark->setParentItem(_root.get());
            mark->setVisible(false);
            continue;
        }
        // On the card's foot, moving with it; the seat's badge name, so in the table's language.
        mark->setParentItem(c);
        mark->setText(badge(owner)->name());
        // In the card's own coordinates, from its top left corner, and after setText because the
        // text decides the width. A mark 20 wide on a card 100 wide goes to x 40.
        mark->setPos((layout::kCardWidth * _s - mark->size().width()) / 2,
                     layout::kCardHeight * _s - mark->size().height() - 4 * _s);
        mark->setVisible(true);
    }
    // The frame waits for a full trick, as an unfinished one has no final winner; until then it is
    // parked under the root.
    Card* winner = nullptr;
    if (trick.size() == static_cast<std::size_t>(kSeats) && _session) {
        const int seat = DravelRules::trickWinner(DravelRules::tableCards(_session->cards()));
        for (Card* c : trick)
            if (stateOf(c).owner == seat) winner = c;
    }
    if (!winner) {
        _winnerFrame->setParentItem(_root.get());
        _winnerFrame->setVisible(false);
        return;
    }
    _winnerFrame->setParentItem(winner);
    _winnerFrame->setCardSize(QSizeF(layout::kCardWidth * _s, layout::kCardHeight * _s));
    _winnerFrame->setPos(0, 0);
    _winnerFrame->setVisible(true);
}

void Deck::_showNote(const QString& text) {
    _note->setText(text);
    // Above a lifted card and above the badge row that sits over it.
    const double liftedTop = _hand.baseY - layout::kRaise * _s;
    // With the lifted edge at 480 and the badge at 470, the note's bottom edge lies at 464. The
    // clamp to 0 below keeps a tall note from leaving the top of the screen.
    const double above = std::min(liftedTop, badge(1)->pos().y());
    _note->setPos((_screenSize.width() - _note->size().width()) / 2,
                  std::max(above - _note->size().height() - 6, 0.0));
    _note->setVisible(true);
    // inputLockChanged stops this timer when it hides the note early.
    _noteTimer.start(kNoteMs, [this] { _note->setVisible(false); });
}

void Deck::toggleLastTrick() {
    if (_lastTrickView) {
        _hideLastTrick();
        return;
    }
    // The view needs a full trick and is tied to the button: where the bar is too narrow for the
    // button, it does not open either.
    if (_lastTrick.size() != static_cast<std::size_t>(kSeats) || !_lastTrickButton->isVisible()) return;
    _buildLastTrickView();
}

// Works with no view open as well, since deleting null does nothing. The pointer doubles as the
// "view is open" flag, so it must be cleared.
void Deck::_hideLastTrick() {
    delete _lastTrickView; // its cards and tags with it
    _lastTrickView = nullptr;
}

// Must not run while a view is open, or the old one would lose its pointer; toggleLastTrick sees
// to that. The view has cards of its own because the deck's cards have been swept away and may be
// needed elsewhere.
void Deck::_buildLastTrickView() {
    // A dark plate just above the trick's row (over it where the window is too short) with the
    // four cards at half size, in play order, each with its player's name, the winner framed.
    const double cs = 0.5 * _s;
    const double w = layout::kCardWidth * cs, h = layout::kCardHeight * cs, gap = 8, pad = 10;
    // Four cards, three gaps and two margins across: with w 50, that is 200 + 24 + 20 = 244. The
    // extra 22 at the bottom holds the name tags.
    const QSizeF plate(4 * w + 3 * gap + 2 * pad, h + 2 * pad + 22);
    auto* view = new QGraphicsRectItem(QRectF(QPointF(0, 0), plate), _root.get());
    view->setBrush(QColor(0x20, 0x20, 0x20, 0xE0));
    view->setPen(Qt::NoPen);
    view->setZValue(kInfoZ + 2);
    const QPointF slot = layout::tableSlot(0, _screenSize, _s);
    view->setPos((_screenSize.width() - plate.width()) / 2, std::max(slot.y() - plate.height() - 8, 0.0));
    CardList trick = _lastTrick;
    std::sort(trick.begin(), trick.end(), [](const GameCard& a, const GameCard& b) { return a.order < b.order; });
    const int winner = DravelRules::trickWinner(_lastTrick);
    for (std::size_t j = 0; j < trick.size(); ++j) {
        // The halving is already in cs, so the card is then set to full size; the small size would
        // shrink it a second time.
        auto* c = new Card(_deckArt, _deckSprites, trick[j].num, trick[j].type, cs);
        c->setParentItem(view);
        c->setCardSize(true);
        c->setBackVisible(false);
        c->setCardVisible(true);
        c->setPos(pad + static_cast<double>(j) * (w + gap), pad);
        if (trick[j].owner == winner) {
            // As a child of the card the frame starts at the card's corner, so it needs a size but
            // no position.
            auto* frame = new WinnerFrame(c);
            frame->setCardSize(QSizeF(w, h));
        }
        auto* tag = new TableNote(view, 11);
        tag->setText(badge(trick[j].owner)->name());
        tag->setPos(c->pos().x() + (w - tag->size().width()) / 2, pad + h + 2);
    }
    _lastTrickView = view;
}

void Deck::inputLockChanged(bool locked) {
    if (locked) {
        _raiseUserCard(nullptr);
        _noteTimer.stop();
        _note->setVisible(false);
    }
    // Runs on unlocking too, because _dimmed depends on the lock.
    updateHints();
    _motion();
}

void Deck::playShuffleSound() { GameAudio::instance().shuffle(); }

// ---- seat information --------------------------------------------------------------------------

void Deck::setActivePlayer(int seat) {
    // The seats other than the active one are set to transparent, so a number outside 1 to 4
    // clears the highlight everywhere.
    for (int i = 1; i <= kSeats; ++i)
        badge(i)->setHighlight(i == seat ? QColor::fromRgba(PlayerInfo::kHighlightColour)
                                         : QColor(Qt::transparent));
    _motion(); // a new turn: the flow may have queued the computer's card
}

void Deck::setRoundTitle(int round) {
    // Remembered so that refreshLocalizedText can build the same round's texts again in another
    // language.
    _titleRound = round;
    _title->setText(roundHeaderFor(round));
    _title->setToolTip(roundRuleFor(round)); // the whole rule, where the reminder is its start
    _reminder->setText(roundReminderFor(round));
    _placeTitle();
}

void Deck::setScore(const std::array<int, kSeats>& gameScore,
                    const std::array<int, kSeats>& roundScore) {
    for (std::size_t i = 0; i < kSeats; ++i) _badges[i]->setScore(gameScore[i], roundScore[i]);
    // Scores may arrive before the table has a size; the boxes then just take their values and a
    // later layout places them.
    if (_hasScale && !_screenSize.isEmpty()) _placeInfo(); // wider boxes move the names
}

void Deck::setInfoVisible(bool visible) {
    for (PlayerInfo* b : _badges) b->setVisible(visible);
    _title->setVisible(visible);
    _reminder->setVisible(visible);
    // Comes last because it works from the visibility just set: it hides the legend and the button
    // along with the human's badge, and a reminder that has no room.
    _placeTitle();
}

// The cards are hidden, not deleted; cardsDealt shows them again. _placeTitle follows the clearing
// of _lastTrick so that the button disappears.
void Deck::clearBoard() {
    _markTrick({});
    _lastTrick.clear();
    _hideLastTrick();
    _placeTitle();
    for (Card* c : _byIdentity) {
        if (!c) continue;
        c->cancelFlight();
        c->setCardVisible(false);
        c->setBackVisible(false);
    }
}

void Deck::hideAllCards() {
    clearBoard();
    setInfoVisible(false);
}

// The first source that has a name wins: the session's name, then a numbered computer label, then
// the player's own name for seat 1, then the default.
QString Deck::seatNameFor(int seat) const {
    if (_session) {
        if (const QString name = _session->seatName(seat); !name.isEmpty()) return name;
        if (const auto strength = _session->computerSeat(seat)) {
            // Numbered among the computer seats, left to right, as the default names are.
            int number = 0;
            // With a human in seat 1 and computers in 2 to 4, seat 3 counts seats 2 and 3 and gets
            // number 2.
            for (int s = 1; s <= seat; ++s) number += _session->computerSeat(s) ? 1 : 0;
            return S::current().seatComputer(number, difficultyLabel(*strength));
        }
    }
    // Reached when the session reports no computer here, so a computer in seat 1 does not take the
    // player's name.
    if (seat == 1) {
        const QString own = GameSettings::instance().playerName();
        if (!own.isEmpty()) return own;
    }
    return defaultSeatName(seat);
}

void Deck::refreshSeatNames() {
    for (int seat = 1; seat <= kSeats; ++seat) {
        PlayerInfo* b = badge(seat);
        const QString name = seatNameFor(seat);
        if (name != b->name()) b->setName(name);
    }
    // New names change the badge widths, and the marks on the trick copy their text from the
    // badges, so both need a fresh layout.
    positionElements();
}

// The items hold finished texts, so a change of language has to write them again. The card faces
// are separate and go through refreshCardFaces.
void Deck::refreshLocalizedText() {
    refreshSeatNames();
    _legend->setTexts(S::current().badgeRound(), S::current().badgeTotal());
    _lastTrickButton->setText(S::current().lastTrick());
    setRoundTitle(_titleRound);
    positionElements();
}

void Deck::refreshCardFaces(const SpriteMap& art) {
    _deckArt = art;
    for (Card* c : _byIdentity)
        if (c) c->setFaceArt(art);
}

void Deck::pause() {
    try {
        positionElements();
    } catch (const std::exception& e) {
        logFailure(tableLog(), "pause deck", e.what());
    }
}

void Deck::resume() {
    try {
        // Flights and growth are ended first, so that the delayed layout below finds no card in
        // the air to skip.
        for (Card* c : _byIdentity)
            if (c) c->effectsStop();
        _resumeTimer.start(GameSettings::instance().turnPause(), [this] {
            // The timer runs this after resume has returned, when the outer try no longer covers
            // it.
            try {
                positionElements();
                _root->setZValue(kResumeZ);
            } catch (const std::exception& e) {
                logFailure(tableLog(), "resume deck", e.what());
            }
        });
    } catch (const std::exception& e) {
        logFailure(tableLog(), "resume deck", e.what());
    }
}

// ---- the human's input -------------------------------------------------------------------------

Card* Deck::_userCardAt(QPointF p) const {
    if (p.y() > _screenSize.height()) return nullptr;
    const double raise = layout::kRaise * _s;
    const double height = layout::kCardHeight * _s;
    Card* found = nullptr;
    for (Card* c : cards()) {
        if (!inHand(c)) continue;
        // Tests against the resting height, not the card's present one, so lifting a card does not
        // move its hit area from under the pointer. With baseY 400, height 140 and raise 20, y
        // from 380 to 560 counts.
        const double x = c->pos().x();
        if (p.x() >= x && p.x() <= x + c->hitWidth && p.y() >= c->baseY - raise &&
            p.y() <= c->baseY + height + raise)
            found = c;
    }
    return found;
}

// Lifts the target and lowers the rest of the hand, so null lowers them all. A selected card and
// cards in flight are left alone.
void Deck::_raiseUserCard(Card* target) {
    // While input is locked, a request to raise turns into lowering.
    if (inputLocked()) target = nullptr;
    for (Card* c : cards()) {
        if (!inHand(c) || c == _selectedCard || c->inFlight()) continue;
        c->setUp(c == target);
    }
    _raisedCard = target;
}

void Deck::_selectUserCard(Card* c) {
    if (!c || inputLocked()) return;
    // The session checks the lock and the rules; a refusal comes back through cardRefused and
    // a played card through cardPlayed.
    _session->play(CardId{c->num(), c->type()});
}

// Pressing just lifts the card; it is played on release, which leaves time to slide off it.
void Deck::tapDown(QPointF position) { _raiseUserCard(_userCardAt(position)); }

void Deck::tapUp(QPointF position) {
    if (_lastTrickButton->isVisible() && _lastTrickButton->sceneBoundingRect().contains(position)) {
        toggleLastTrick();
        return;
    }
    // A tap elsewhere closes the view and then still counts for the card under it.
    if (_lastTrickView) _hideLastTrick();
    Card* c = _userCardAt(position);
    if (!c) {
        _raiseUserCard(nullptr);
        return;
    }
    _selectUserCard(c);
}

void Deck::tapCancel() {
    if (!_selectedCard) _raiseUserCard(nullptr);
}

void Deck::dragStart(QPointF position) {
    if (inputLocked()) return;
    // Kept because dragEnd is given no position of its own.
    _dragPosition = position;
    _raiseUserCard(_userCardAt(position));
}

void Deck::dragUpdate(QPointF position) {
    if (inputLocked()) return;
    _dragPosition = position;
    // Between cards the last one stays up, but dragEnd tests the final position again, so letting
    // go outside the hand plays nothing.
    if (Card* c = _userCardAt(position)) _raiseUserCard(c);
}

void Deck::dragEnd() {
    Card* c = _userCardAt(_dragPosition);
    if (!c) {
        _raiseUserCard(nullptr);
        return;
    }
    _selectUserCard(c);
}

void Deck::hover(QPointF position) {
    if (inputLocked()) return;
    Card* c = _userCardAt(position);
    // Hovering repeats with each pointer movement; the hand is gone through just when the card
    // under the pointer changes.
    if (c != _raisedCard) _raiseUserCard(c);
}

void Deck::raiseNext(int direction) {
    if (inputLocked() || _hand.places.empty()) return;
    const int n = static_cast<int>(_hand.places.size());
    // -1 means that no card of the hand is raised: a step forward then starts at the first card
    // and a step back at the last. From there the index stops at the ends and does not wrap, so in
    // a hand of 8 a step forward from 7 stays at 7.
    int index = -1;
    for (int i = 0; i < n; ++i) {
        const GameCard& g = _hand.places[static_cast<std::size_t>(i)].card;
        if (_raisedCard && _raisedCard->num() == g.num && _raisedCard->type() == g.type) index = i;
    }
    if (index < 0)
        index = direction > 0 ? 0 : n - 1;
    else
        index = std::clamp(index + (direction > 0 ? 1 : -1), 0, n - 1);
    const GameCard& g = _hand.places[static_cast<std::size_t>(index)].card;
    _raiseUserCard(card(g.num, g.type));
}

void Deck::raiseCard(CardId id) {
    Card* c = card(id);
    // A flying card is refused here because _raiseUserCard would not lift it but would still
    // record it as raised.
    if (inHand(c) && !c->inFlight()) _raiseUserCard(c);
}

void Deck::playRaised() {
    // A copy, because cardPlayed and cardRefused both reset _raisedCard while the play is being
    // handled.
    Card* raised = _raisedCard;
    if (!inHand(raised)) return;
    // The session can answer through its signals before this returns, so the hand and the lock are
    // asked again afterwards.
    _selectUserCard(raised);
    // A refused card stays raised: the keyboard keeps its place in the hand (Right went back to
    // the first card after every refusal).
    if (inHand(raised) && !inputLocked()) _raiseUserCard(raised);
}

// ---- motion ------------------------------------------------------------------------------------

bool Deck::step(qint64 nowMs) {
    bool any = false;
    // The step call stands on the left of the || so that it runs for each moving card; the other
    // way round, the first one still moving would freeze the rest for that frame.
    for (Card* c : _byIdentity)
        if (c && c->moving()) any = c->step(nowMs) || any;
    return any;
}

bool Deck::moving() const {
    return std::any_of(_byIdentity.begin(), _byIdentity.end(),
                       [](const Card* c) { return c && c->moving(); });
}

} // namespace dravel
