/*
 * Decides which cards may be played, who wins a trick and how a position splits into hand and
 * table. A card's place is read from `player`, a seat number or one of the markers kOnTable and
 * kTaken, while `owner` still names its seat once it has left the hand. legalCards is the base
 * that refusal builds on to explain a no. No state is kept between calls, and dealCards alone
 * writes to the caller's cards.
 */
#include "dravel/rules.h"

#include "dravel/random.h"

#include <array>
#include <bit>

namespace dravel {

namespace {
// Entry i belongs to round i + 1; the take form of a round stands seven entries after its avoid
// form.
constexpr std::array<std::string_view, kRounds> kTitleKeys = {
    "gameNoTricks",   "gameNoHearts",         "gameNoBoys",          "gameNoQueens",
    "gameNoKingOfHearts", "gameNoLastTwoTricks", "gameNothing",      "gameTakeTricks",
    "gameTakeHearts", "gameTakeBoys",         "gameTakeQueens",      "gameTakeKingOfHearts",
    "gameTakeLastTwoTricks", "gameEverything"};
constexpr std::array<std::string_view, kRounds> kRuleKeys = {
    "ruleNoTricks",   "ruleNoHearts",         "ruleNoBoys",          "ruleNoQueens",
    "ruleNoKingOfHearts", "ruleNoLastTwoTricks", "ruleNothing",      "ruleTakeTricks",
    "ruleTakeHearts", "ruleTakeBoys",         "ruleTakeQueens",      "ruleTakeKingOfHearts",
    "ruleTakeLastTwoTricks", "ruleEverything"};
} // namespace

std::string_view roundTitleKey(int round) {
    return round >= 1 && round <= kRounds ? kTitleKeys[round - 1] : std::string_view{};
}
std::string_view roundRuleKey(int round) {
    return round >= 1 && round <= kRounds ? kRuleKeys[round - 1] : std::string_view{};
}

CardList DravelRules::legalCards(std::span<const GameCard> hand, int round, int ledSuit) {
    CardList legal;
    if (ledSuit < 1) {
        // Two suits or more mean at least one card is not a heart, so this list cannot be empty. A
        // hand of hearts alone counts one suit and may lead any card.
        if (forbidsHeartLead(round) && suitCount(hand) >= 2) {
            for (const GameCard& c : hand)
                if (!c.isHeart()) legal.push_back(c);
            return legal;
        }
        return CardList(hand);
    }
    for (const GameCard& c : hand)
        if (c.type == ledSuit) legal.push_back(c);
    if (!legal.empty()) return legal;
    // Void in the led suit: in these rounds a held King of Hearts becomes the only legal card.
    if (forcesKingOfHearts(round)) {
        for (const GameCard& c : hand)
            if (c.isKingOfHearts()) {
                legal.push_back(c);
                return legal;
            }
    }
    return CardList(hand);
}

// Finds the reason by elimination after legalCards has said no, so it fits only a card that is in
// the hand.
Refusal DravelRules::refusal(std::span<const GameCard> hand, int round, int ledSuit,
                             const GameCard& card) {
    for (const GameCard& c : legalCards(hand, round, ledSuit))
        if (c.sameCard(card)) return Refusal::none;
    if (ledSuit < 1) return Refusal::heartLead;
    for (const GameCard& c : hand)
        if (c.type == ledSuit) return Refusal::followSuit;
    return Refusal::kingOfHearts;
}

int DravelRules::suitCount(std::span<const GameCard> cards) {
    // One bit per suit: types 1, 4 and 4 give the mask 10010 and a count of 2.
    unsigned mask = 0;
    for (const GameCard& c : cards) mask |= 1u << (c.type & 31);
    return std::popcount(mask);
}

bool DravelRules::hasKingOfHearts(std::span<const GameCard> cards) {
    for (const GameCard& c : cards)
        if (c.isKingOfHearts()) return true;
    return false;
}

int DravelRules::remainingTricks(std::span<const GameCard> cards) {
    int inHands = 0;
    for (const GameCard& c : cards)
        if (c.inHand()) ++inHands;
    // Rounds down during a trick: 30 cards in hands with two on the table give 7.
    return inHands / 4;
}

int DravelRules::ledSuit(std::span<const GameCard> table) {
    const GameCard* led = nullptr;
    for (const GameCard& c : table)
        if (!led || c.order < led->order) led = &c;
    return led ? led->type : 0;
}

// Only the led suit can win, however high a discard is. An empty table gives 0, which is no seat.
int DravelRules::trickWinner(std::span<const GameCard> table) {
    const int suit = ledSuit(table);
    const GameCard* best = nullptr;
    for (const GameCard& c : table)
        if (c.type == suit && (!best || c.num > best->num)) best = &c;
    return best ? best->owner : 0;
}

int DravelRules::currentWinnerNum(std::span<const GameCard> table) {
    const int suit = ledSuit(table);
    int best = 0;
    for (const GameCard& c : table)
        if (c.type == suit && c.num > best) best = c.num;
    return best;
}

CardList DravelRules::cardsOf(std::span<const GameCard> cards, int holder) {
    CardList out;
    for (const GameCard& c : cards) out.pushIf(c, c.player == holder);
    return out;
}

namespace {
// At most four cards: an insertion sort is stable and touches no heap.
void sortByOrder(CardList& table) {
    for (std::size_t i = 1; i < table.size(); ++i)
        for (std::size_t j = i; j > 0 && table[j].order < table[j - 1].order; --j)
            std::swap(table[j], table[j - 1]);
}
} // namespace

CardList DravelRules::tableCards(std::span<const GameCard> cards) {
    CardList out = cardsOf(cards, kOnTable);
    sortByOrder(out);
    return out;
}

SeatView seatView(std::span<const GameCard> cards, int seat) {
    SeatView view;
    for (const GameCard& c : cards) {
        view.hand.pushIf(c, c.player == seat);
        view.table.pushIf(c, c.player == kOnTable);
        view.cardsInHands += c.inHand();
    }
    sortByOrder(view.table);
    // The front card is the one led only after the sort.
    view.ledSuit = view.table.empty() ? 0 : view.table.front().type;
    return view;
}

void dealCards(std::span<GameCard> cards, Random& random) {
    random.shuffle(cards);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // With hands of eight, index 17 goes to seat 17 / 8 + 1 = 3.
        const int seat = static_cast<int>(i / kHandSize) + 1;
        cards[i].player = seat;
        cards[i].owner = seat;
    }
}

} // namespace dravel
