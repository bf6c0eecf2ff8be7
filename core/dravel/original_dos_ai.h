#pragma once
// The DOS Version computer player: a short exhaustive minimax in the manner of an old DOS
// implementation of the game.
//
// Cards are coded 13 per suit: code = 13 * (type - 1) + (num - 2), so spades 5-12, clubs 18-25,
// diamonds 31-38 and hearts 44-51 (the King of Hearts is 50). The search sees every hand (it is
// the "open cards" player), looks one to three tricks ahead depending on how far the deal is,
// scores every simulated trick with its own weights and assumes that the three other seats play
// against the choosing seat. It has no pruning; all of its state lives in fixed arrays, so a
// search never touches the heap.
//
// Choices of the original kept on purpose: a follower that cannot beat the current winner sheds
// its highest card of the suit without searching; simulated seats follow suit and keep to the
// no-hearts lead, but are not forced to throw the King of Hearts; equal values keep the
// lowest-coded card.

#include "dravel/game_card.h"

#include <array>
#include <optional>
#include <span>

namespace dravel {

// The card's code in the 13-per-suit numbering.
constexpr int dosCode(const GameCard& c) { return 13 * (c.type - 1) + (c.num - 2); }
constexpr int dosCode(int num, int type) { return 13 * (type - 1) + (num - 2); }

// Deal kind 0-6 of a deal number: rounds 1..7 (and 8..14) map through 0, 1, 2, 3, 5, 4, 6.
constexpr int dosDealKind(int deal) {
    constexpr int kinds[7] = {0, 1, 2, 3, 5, 4, 6};
    return kinds[((deal - 1) % 7 + 7) % 7];
}

class OriginalDosAi {
public:
    // Slot 0 the number of cards, slots 1-8 the hand's codes ascending, slot 9 the code the seat
    // has put into the current trick (0 when none).
    static constexpr int kRowSize = 10;
    static constexpr int kTrickSlot = 9;
    using Row = std::array<int, kRowSize>;
    using SeatRows = std::array<Row, kSeats>; // index seat - 1
    using Scores = std::array<int, kSeats>;   // index seat - 1
    // Each seat's cards, index seat - 1; an empty span for a seat without cards.
    using HandsBySeat = std::array<std::span<const GameCard>, kSeats>;

    // The card the seat plays, or none when its hand is empty. `table` is the current trick.
    std::optional<GameCard> selectCard(const HandsBySeat& hands, int seat, int deal,
                                       std::span<const GameCard> table);

    // The search on a prepared position. `state` is the deal kind plus 7 in a bonus deal.
    // Returns a 1-based index into the seat's row, or none.
    std::optional<int> chooseIndexForState(int cardsInTrick, int state, int leadCode, int seat,
                                           const SeatRows& rows, int completedTricks);

    // Trick score of the four seats' current-trick codes, negated in a bonus deal.
    int _scoreTrick(const std::array<int, kSeats>& trickCodes) const;
    // Tricks already taken: (32 - cards in hands - cards on the table) / 4.
    static int _completedTricks(const HandsBySeat& hands, std::span<const GameCard> table);
    // owner * 256 + code of the highest card of the led suit; 0 for an empty table.
    static int _computeLeadCard(std::span<const GameCard> table);

    int dealKind = 0;
    bool isBonus = false;
    int seat = 1;
    int depth = 2;

private:
    std::optional<int> _chooseIndex(const SeatRows& rows, int cardsInTrick, int leadCode,
                                    int completedTricks);
    int _minimax(const SeatRows& rows, const Scores& scores, int index, int player,
                 int cardsInTrick, int tricksDone, int leadCode) const;
    bool _forbidsHeartLead(const Row& row) const;

    Scores _scores{};
};

} // namespace dravel
