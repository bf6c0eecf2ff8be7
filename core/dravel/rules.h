#pragma once
// The rounds of a game and the one rule of legal play.
//
// A game is 14 rounds; the round number is its contract. Rounds 1-7 are penalty rounds, 8-14 the
// matching bonus rounds. Players must follow suit; in the heart rounds (2, 5, 7, 9, 12, 14) a
// leader holding two or more suits may not lead a heart; in the King of Hearts rounds (5, 12) a
// seat that cannot follow suit must throw the King of Hearts if it holds it.

#include "dravel/card_list.h"
#include "dravel/game_card.h"

#include <span>
#include <string_view>

namespace dravel {

inline constexpr int kRounds = 14;

constexpr bool isPenaltyRound(int round) { return round >= 1 && round <= 7; }
constexpr bool isBonusRound(int round) { return !isPenaltyRound(round); }

// Deal families: which cards or tricks a round counts (rounds 7 and 14 count them all).
constexpr bool isTrickDeal(int r) { return r == 1 || r == 7 || r == 8 || r == 14; }
constexpr bool isHeartsDeal(int r) { return r == 2 || r == 7 || r == 9 || r == 14; }
constexpr bool isBoysDeal(int r) { return r == 3 || r == 7 || r == 10 || r == 14; }
constexpr bool isQueensDeal(int r) { return r == 4 || r == 7 || r == 11 || r == 14; }
constexpr bool isKingOfHeartsDeal(int r) { return r == 5 || r == 7 || r == 12 || r == 14; }
constexpr bool isLastTwoDeal(int r) { return r == 6 || r == 7 || r == 13 || r == 14; }

// Rounds in which a leader holding another suit may not lead a heart.
constexpr bool forbidsHeartLead(int r) {
    return r == 2 || r == 5 || r == 7 || r == 9 || r == 12 || r == 14;
}
// Rounds in which a seat that cannot follow suit must throw the King of Hearts.
constexpr bool forcesKingOfHearts(int r) { return r == 5 || r == 12; }

// Message keys of a round's title and rule sentence; empty outside 1..14.
std::string_view roundTitleKey(int round);
std::string_view roundRuleKey(int round);

// Why the rule refuses a card, in the order the rule tests them.
enum class Refusal { none, followSuit, heartLead, kingOfHearts };

class DravelRules {
public:
    // The legal cards of `hand` in `round` when the trick was led with `ledSuit` (0: the seat
    // leads). Keeps the hand's order; never empty for a non-empty hand.
    static CardList legalCards(std::span<const GameCard> hand, int round, int ledSuit);
    // Why `card` of `hand` is not among legalCards: none when it is legal; heartLead for a
    // refused lead, followSuit while the hand holds the led suit, kingOfHearts otherwise.
    static Refusal refusal(std::span<const GameCard> hand, int round, int ledSuit, const GameCard& card);
    static int suitCount(std::span<const GameCard> cards);
    static bool hasKingOfHearts(std::span<const GameCard> cards);
    // Cards still in hands (holder 1..4) divided by 4, remainder dropped.
    static int remainingTricks(std::span<const GameCard> cards);

    // The suit of the card with the smallest `order` among the table cards; 0 when empty.
    static int ledSuit(std::span<const GameCard> table);
    // The owner of the highest card of the led suit; 0 when the table is empty.
    static int trickWinner(std::span<const GameCard> table);
    // The largest rank of the led suit on the table; 0 for an empty table.
    static int currentWinnerNum(std::span<const GameCard> table);

    // Cards with that holder code, in list order.
    static CardList cardsOf(std::span<const GameCard> cards, int holder);
    // Cards on the table sorted by `order` ascending.
    static CardList tableCards(std::span<const GameCard> cards);
};

// What one seat sees of the cards, gathered in a single pass: its hand (list order), the trick
// on the table (sorted by order), the led suit and the number of cards still in hands.
struct SeatView {
    CardList hand;
    CardList table;
    int ledSuit = 0;
    int cardsInHands = 0;
    int remainingTricks() const { return cardsInHands / 4; }
};
SeatView seatView(std::span<const GameCard> cards, int seat);

class Random;

// Shuffles the 32 cards and deals them in runs of eight: positions 0-7 to seat 1, 8-15 to seat
// 2, ... Each card's `player` and `owner` become its seat; `order` is left as it was.
void dealCards(std::span<GameCard> cards, Random& random);

} // namespace dravel
