/*
 * Chooses a card by a minimax search that looks into all four hands. selectCard() turns the hands
 * into rows of ascending card codes with the count in slot 0 and the card on the table in
 * kTrickSlot, and chooseIndexForState() enters at the same search with ready-made rows.
 * _chooseIndex() sets the depth, settles simple cases directly and otherwise tries each candidate
 * with _minimax(). The deal kind, bonus flag, seat and depth are members that the search reads, so
 * they must be set before it starts.
 */
#include "dravel/original_dos_ai.h"

#include "dravel/card_list.h"

#include <algorithm>

namespace dravel {

namespace {

constexpr int kHandSlots = 8;
constexpr int kLastHeartlessCode = 39; // codes above are hearts
constexpr int kKingOfHeartsCode = 50;
constexpr int kSeatShift = 256;        // lead code = seat * 256 + winning code
// Every evaluation of a legal position lies strictly inside (-kBound, kBound).
constexpr int kBound = 1000;

// Codes run thirteen to a suit, so 50 / 13 = 3 is the suit and 50 % 13 = 11 the place within it.
constexpr int suitOf(int code) { return code / 13; }
constexpr bool isHeartCode(int code) { return code > kLastHeartlessCode; }

// Search depth by the number of tricks already taken; other counts keep the current depth.
int depthFor(int completedTricks, int current) {
    if (completedTricks >= 0 && completedTricks <= 3) return 2;
    // With five to seven tricks taken the depth equals the tricks left, 8 - 5 = 3, 8 - 6 = 2 and 8
    // - 7 = 1, so the search reaches the end of the round.
    if (completedTricks == 4 || completedTricks == 5) return 3;
    if (completedTricks == 6) return 2;
    if (completedTricks == 7 || completedTricks == 8) return 1;
    return current;
}

} // namespace

// Applies to three deal kinds, and only while the hand holds something other than hearts. A hand
// of hearts alone may lead one, otherwise it would have no move.
bool OriginalDosAi::_forbidsHeartLead(const Row& row) const {
    if (dealKind != 1 && dealKind != 5 && dealKind != 6) return false;
    for (int i = 1; i <= row[0]; ++i)
        if (!isHeartCode(row[i])) return true;
    return false;
}

// A lower value is better for the seat that takes the trick, so bonus rounds negate it. In kind 6
// the parts add up: the king of hearts, one queen and two plain cards of other suits give 20 + 20
// + 20 + 40 + 160 = 260, as the king counts as a heart and as a boy too.
int OriginalDosAi::_scoreTrick(const std::array<int, kSeats>& trickCodes) const {
    auto count = [&trickCodes](auto pred) {
        return static_cast<int>(std::count_if(trickCodes.begin(), trickCodes.end(), pred));
    };
    const int hearts = count([](int c) { return isHeartCode(c); });
    const int boys = count([](int c) { return c % 13 == 9 || c % 13 == 11; });
    const int queens = count([](int c) { return c % 13 == 10; });
    const int kingOfHearts = count([](int c) { return c == kKingOfHeartsCode; });
    int score = 0;
    switch (dealKind) {
    case 0:
    case 4: score = 20; break;
    case 1: score = 20 * hearts; break;
    case 2: score = 20 * boys; break;
    case 3: score = 40 * queens; break;
    case 5: score = 160 * kingOfHearts; break;
    case 6: score = 20 + 20 * hearts + 20 * boys + 40 * queens + 160 * kingOfHearts; break;
    default: score = 0; break;
    }
    return isBonus ? -score : score;
}

// Cards of an open trick are subtracted first: 18 in the hands and 2 on the table leave 12, which
// is 3 tricks.
int OriginalDosAi::_completedTricks(const HandsBySeat& hands, std::span<const GameCard> table) {
    std::size_t inHands = 0;
    for (const auto& hand : hands) inHands += hand.size();
    return (kDeckSize - static_cast<int>(inHands) - static_cast<int>(table.size())) / 4;
}

// Packs the winning seat and card into one number: seat 3 with code 50 gives 3 * 256 + 50 = 818.
// An empty table gives 0, which the search reads as no card led.
int OriginalDosAi::_computeLeadCard(std::span<const GameCard> table) {
    if (table.empty()) return 0;
    const GameCard* led = &table.front();
    // The led card is found by its order, so the table need not be sorted by play.
    for (const GameCard& c : table)
        if (c.order < led->order) led = &c;
    const GameCard* best = led;
    for (const GameCard& c : table)
        if (c.type == led->type && dosCode(c) > dosCode(*best)) best = &c;
    return best->owner * kSeatShift + dosCode(*best);
}

std::optional<GameCard> OriginalDosAi::selectCard(const HandsBySeat& hands, int choosingSeat,
                                                  int deal, std::span<const GameCard> table) {
    if (choosingSeat < 1 || choosingSeat > kSeats) return std::nullopt;
    seat = choosingSeat;
    dealKind = dosDealKind(deal);
    isBonus = deal >= 8;

    SeatRows rows{};
    CardList ownSorted;
    for (int s = 0; s < kSeats; ++s) {
        CardList sorted;
        for (const GameCard& c : hands[s].first(std::min<std::size_t>(hands[s].size(), kDeckSize)))
            sorted.push_back(c);
        std::sort(sorted.begin(), sorted.end(),
                  [](const GameCard& a, const GameCard& b) { return dosCode(a) < dosCode(b); });
        // A row holds eight codes; a longer list cannot come from a real deal.
        const int count = std::min<int>(static_cast<int>(sorted.size()), kHandSlots);
        rows[s][0] = count;
        for (int i = 0; i < count; ++i) rows[s][i + 1] = dosCode(sorted[i]);
        // Kept in the same order as the row, so that the chosen index can be turned back into a
        // card.
        if (s == choosingSeat - 1) ownSorted = sorted;
    }
    for (const GameCard& c : table)
        if (c.owner >= 1 && c.owner <= kSeats) rows[c.owner - 1][kTrickSlot] = dosCode(c);

    const int leadCode = _computeLeadCard(table);
    const int completed = _completedTricks(hands, table);
    const std::optional<int> index =
        chooseIndexForState(static_cast<int>(table.size()), dealKind + (isBonus ? 7 : 0),
                            leadCode, choosingSeat, rows, completed);
    if (index && *index >= 1 && *index <= static_cast<int>(ownSorted.size()))
        return ownSorted[static_cast<std::size_t>(*index - 1)];
    if (ownSorted.empty()) return std::nullopt;
    return ownSorted.front();
}

std::optional<int> OriginalDosAi::chooseIndexForState(int cardsInTrick, int state, int leadCode,
                                                      int choosingSeat, const SeatRows& rows,
                                                      int completedTricks) {
    if (choosingSeat < 1 || choosingSeat > kSeats) return std::nullopt;
    dealKind = state % 7;
    isBonus = state >= 7;
    seat = choosingSeat;
    SeatRows checked = rows;
    // Counts from outside are limited to the eight card slots, because the loops below trust slot
    // 0.
    for (Row& row : checked) row[0] = std::clamp(row[0], 0, kHandSlots);
    return _chooseIndex(checked, cardsInTrick, leadCode, completedTricks);
}

// The result is an index from 1 into the own row, or nothing if the hand is empty.
std::optional<int> OriginalDosAi::_chooseIndex(const SeatRows& rows, int cardsInTrick,
                                               int leadCode, int completedTricks) {
    depth = depthFor(completedTricks, depth);
    const Row& own = rows[seat - 1];
    const int count = own[0];
    // A single card is the only move, so no search is needed.
    if (count == 1) return 1;

    std::array<bool, kRowSize> candidate{};
    for (int i = 1; i <= count; ++i) candidate[i] = true;
    if (cardsInTrick == 0) {
        if (_forbidsHeartLead(own))
            for (int i = 1; i <= count; ++i) candidate[i] = !isHeartCode(own[i]);
    } else {
        const int winning = leadCode % kSeatShift;
        const int led = suitOf(winning);
        int highestOfLed = 0;
        for (int i = 1; i <= count; ++i)
            if (suitOf(own[i]) == led) highestOfLed = i; // ascending: the last one is the highest
        // Cannot win the trick: shed the highest card of the suit straight away.
        if (highestOfLed != 0 && own[highestOfLed] < winning) return highestOfLed;
        if (highestOfLed != 0) {
            for (int i = 1; i <= count; ++i) candidate[i] = suitOf(own[i]) == led;
        } else if (dealKind == 5) {
            const int* kh = std::find(own.begin() + 1, own.begin() + 1 + count, kKingOfHeartsCode);
            if (kh != own.begin() + 1 + count)
                for (int i = 1; i <= count; ++i) candidate[i] = own[i] == kKingOfHeartsCode;
        }
    }

    _scores = {};
    int best = kBound;
    std::optional<int> bestIndex;
    for (int i = 1; i <= count; ++i) {
        if (!candidate[i]) continue;
        const int value = _minimax(rows, _scores, i, seat, cardsInTrick, 0, leadCode);
        // Strictly less, so among equal values the first candidate stays, which is the lowest
        // code.
        if (value < best) {
            best = value;
            bestIndex = i;
        }
    }
    return bestIndex;
}

// Plays one card and returns the searching seat's score after best play to the set depth. That
// seat minimises its score and the other three all maximise it. Rows and scores are copied on
// entry, so the caller can try its next card on an unchanged position.
int OriginalDosAi::_minimax(const SeatRows& rowsIn, const Scores& scoresIn, int index, int player,
                            int cardsInTrick, int tricksDone, int leadCode) const {
    SeatRows rows = rowsIn;
    Scores scores = scoresIn;
    Row& row = rows[player - 1];
    const int code = row[index];

    if (leadCode == 0) {
        leadCode = player * kSeatShift + code;
    } else {
        const int winning = leadCode % kSeatShift;
        if (suitOf(code) == suitOf(winning) && code > winning) leadCode = player * kSeatShift + code;
    }

    row[kTrickSlot] = code;
    // Closing the gap keeps the row ascending and its codes in slots 1 to count.
    for (int k = index; k < row[0]; ++k) row[k] = row[k + 1];
    row[row[0]] = 0;
    --row[0];

    int next;
    if (cardsInTrick == 3) {
        const int winner = leadCode / kSeatShift;
        // Only a table card of a seat outside 1-4 can make this happen; nobody can lead on.
        if (winner < 1 || winner > kSeats) return scores[seat - 1];
        // Slots of earlier tricks are never cleared, but by the fourth card every seat has
        // overwritten its own.
        scores[winner - 1] += _scoreTrick({rows[0][kTrickSlot], rows[1][kTrickSlot],
                                           rows[2][kTrickSlot], rows[3][kTrickSlot]});
        cardsInTrick = 0;
        leadCode = 0;
        ++tricksDone;
        // The winner leads the next trick; the zeroed lead code above makes its card the new led
        // card.
        next = winner;
    } else {
        ++cardsInTrick;
        next = player % kSeats + 1;
    }
    // Tested after the trick is scored and before another seat moves, so only whole tricks count
    // towards the depth.
    if (tricksDone == depth) return scores[seat - 1];

    const Row& nextRow = rows[next - 1];
    const int count = nextRow[0];
    bool restrictToSuit = false;
    int suit = -1;
    bool noHearts = false;
    if (cardsInTrick > 0) {
        suit = suitOf(leadCode % kSeatShift);
        for (int i = 1; i <= count; ++i)
            if (suitOf(nextRow[i]) == suit) restrictToSuit = true;
    } else {
        noHearts = _forbidsHeartLead(nextRow);
    }

    const bool minimise = next == seat;
    int best = minimise ? kBound : -kBound;
    for (int i = 1; i <= count; ++i) {
        if (restrictToSuit && suitOf(nextRow[i]) != suit) continue;
        if (noHearts && isHeartCode(nextRow[i])) continue;
        const int value = _minimax(rows, scores, i, next, cardsInTrick, tricksDone, leadCode);
        best = minimise ? std::min(best, value) : std::max(best, value);
    }
    return best;
}

} // namespace dravel
