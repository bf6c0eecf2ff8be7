/*
 * Holds one game as a single array of cards, where each card's player field tells whether it is in
 * a seat's hand, on the table or taken. deal() fills the array, play() checks a card and moves it
 * to the table, and the fourth card is scored by collectTrick(), at once or later when holdTricks
 * is set. Once the round is closed, finishRound() records the scores and startNextRound() deals
 * again. settle() rebuilds the trick memory and trick number from the cards alone. inconsistency()
 * tests the whole state and describes the first contradiction it meets.
 */
#include "dravel/game_state.h"

#include "dravel/random.h"
#include "dravel/rules.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace dravel {

GameState::GameState() : cards(fullDeck()) {}

void GameState::deal(Random& random, int leader) {
    dealCards(cards, random);
    resetRound(leader);
}

// Leaves cards, round and history as they are, so deal() must hand out the cards first:
// roundOver() is asked at the end and has to see the new state.
void GameState::resetRound(int leader) {
    player = leader;
    firstPlayer = leader;
    trick = 1;
    roundScore = {};
    played.clear();
    _held = {};
    _roundClosed = roundOver();
}

int GameState::nextLeader(bool rotate, Random& random) const {
    // With rotation the lead passes to the seat after this round's leader: 2 gives 3, and 4 gives
    // 4 % 4 + 1 = 1. A firstPlayer of 0 means no leader is known, so the seat is drawn.
    if (rotate && firstPlayer >= 1) return firstPlayer % kSeats + 1;
    return random.nextInt(kSeats) + 1;
}

CardList GameState::legalCards(int seat) const {
    const SeatView view = seatView(cards, seat);
    return DravelRules::legalCards(view.hand, round, view.ledSuit);
}

// Nothing in the state is written until every check has passed, so a refused card leaves the game
// unchanged. The order of the checks decides which error is reported when several apply.
PlayOutcome GameState::play(int seat, int num, int type) {
    PlayOutcome out;
    if (gameOver()) return {PlayError::gameOver};
    if (_roundClosed) return {PlayError::roundOver};
    if (_held.trickComplete) return {PlayError::trickOnTable};
    if (seat != player) return {PlayError::notYourTurn};
    // Points into cards, because the entry itself is changed further down.
    GameCard* card = nullptr;
    for (GameCard& c : cards)
        if (c.sameCard(num, type)) card = &c;
    if (!card || card->player != seat) return {PlayError::notInHand};
    const SeatView view = seatView(cards, seat);
    bool legal = false;
    for (const GameCard& c : DravelRules::legalCards(view.hand, round, view.ledSuit))
        legal = legal || c.sameCard(num, type);
    if (!legal) return {PlayError::illegalCard};

    card->player = kOnTable;
    // The view was taken before this card moved, so with two cards on the table the new one gets
    // order 3.
    card->order = static_cast<int>(view.table.size()) + 1;
    out.trick = trick;

    if (card->order < kSeats) {
        player = seat % kSeats + 1;
        return out;
    }
    const CardList full = table();
    out.trickComplete = true;
    out.winner = DravelRules::trickWinner(full);
    // Winner and points are fixed while the four cards still lie on the table; collectTrick()
    // books these held values and does not work them out again.
    out.points = trickPoints(round, full, DravelRules::remainingTricks(cards));
    _held = out;
    // With holdTricks the outcome stays in _held and play() refuses further cards until
    // collectTrick() is called. The caller gets the same outcome either way.
    return holdTricks ? out : collectTrick();
}

PlayOutcome GameState::collectTrick() {
    if (!_held.trickComplete) return {PlayError::roundOver};
    const PlayOutcome out = _held;
    _held = {};
    // Must be read before the loop below marks the cards as taken, since they are off the table
    // afterwards.
    const CardList full = table();
    roundScore[out.winner - 1] += out.points;
    for (GameCard& c : cards)
        if (c.player == kOnTable) c.player = kTaken;
    played.insert(played.end(), full.begin(), full.end());
    player = out.winner;
    ++trick;
    // The closed flag changes here and not in play(), so a held last trick keeps the round open
    // until it is collected.
    _roundClosed = roundOver();
    return out;
}

// Refills played in the order of the cards array, not in the order of play. Twelve taken cards
// give trick 12 / 4 + 1 = 4. The seat to move and the scores are not touched.
void GameState::settle() {
    _held = {};
    played.clear();
    int taken = 0;
    for (const GameCard& c : cards)
        if (c.player == kTaken) {
            played.push_back(c);
            ++taken;
        }
    trick = taken / kSeats + 1;
    _roundClosed = roundOver();
}

// Each call appends an entry, so call it once per round. The returned reference points into
// history; use it before history changes again.
const RoundResult& GameState::finishRound() {
    history.push_back(RoundResult{round, {roundScore.begin(), roundScore.end()}});
    return history.back();
}

void GameState::startNextRound(Random& random, int leader) {
    ++round;
    deal(random, leader);
}

// Sums recorded rounds only; the running roundScore counts once finishRound() has stored it.
std::array<int, kSeats> GameState::totals() const {
    std::array<int, kSeats> t{};
    const std::vector<int> sums = historyTotals(history);
    for (int i = 0; i < kSeats; ++i) t[i] = sums[i];
    return t;
}


namespace {

std::string seatText(int seat) { return "seat " + std::to_string(seat); }

// Marks the entire deck as taken, which gives the sum that the four scores of a finished round
// must reach.
int pointsOfRound(int round) {
    std::array<GameCard, kDeckSize> all = fullDeck();
    for (GameCard& c : all) c.player = kTaken;
    return pointsOfTaken(round, all);
}

bool signFits(int round, int points) { return isPenaltyRound(round) ? points <= 0 : points >= 0; }

// Reads one score per seat without checking the length, so the caller must make sure of it first.
// An empty string means no fault.
std::string scoresFault(int round, std::span<const int> scores, int expectedSum) {
    for (int s = 0; s < kSeats; ++s)
        if (!signFits(round, scores[s]))
            return seatText(s + 1) + " has " + std::to_string(scores[s]) + " points in round " +
                   std::to_string(round) + (isPenaltyRound(round) ? ", a penalty round" : ", a bonus round");
    const int sum = std::accumulate(scores.begin(), scores.end(), 0);
    if (sum != expectedSum)
        return "the scores of round " + std::to_string(round) + " add up to " + std::to_string(sum) +
               ", but the cards taken are worth " + std::to_string(expectedSum);
    return {};
}

} // namespace

// Returns an empty string for a consistent state. The order matters: later checks use seats, ranks
// and counts as indexes that earlier ones have confirmed to be in range.
std::string GameState::inconsistency() const {
    if (round < 1 || round > kRounds) return "round " + std::to_string(round) + " is outside 1 to 14";

    // The deck: each card once, each seat dealt eight, each card somewhere it can be.
    std::array<int, kDeckSize> seen{};
    std::array<int, kSeats> dealt{}, held{};
    for (const GameCard& c : cards) {
        if (c.num < kLowestRank || c.num > kAce || c.type < kSpades || c.type > kHearts)
            return "unknown card " + c.toString();
        // Each suit takes eight cells, so suit 2 at three ranks above the lowest lands in cell 8 +
        // 3 = 11. The old value is tested before the increment, so the second sighting is the one
        // reported.
        if (seen[(c.type - 1) * kHandSize + c.num - kLowestRank]++)
            return "the card " + c.key() + " is listed twice";
        if (c.owner < 1 || c.owner > kSeats) return "card " + c.toString() + " was dealt to no seat";
        ++dealt[c.owner - 1];
        if (c.inHand()) {
            if (c.owner != c.player)
                return "card " + c.toString() + " is in the hand of a seat it was not dealt to";
            ++held[c.player - 1];
        } else if (c.player != kOnTable && c.player != kTaken) {
            return "card " + c.toString() + " is in no hand, trick or taken trick";
        }
    }
    for (int s = 0; s < kSeats; ++s)
        if (dealt[s] != kHandSize)
            return seatText(s + 1) + " was dealt " + std::to_string(dealt[s]) + " cards, not 8";

    // The trick: orders 1..k, played by consecutive seats; the next seat is to move.
    const CardList onTable = table();
    const int k = static_cast<int>(onTable.size());
    // A full trick lies on the table only while it is held for showing.
    if (k > kSeats || (k == kSeats && !trickOnTable()))
        return std::to_string(k) + " cards lie on the table";
    for (int j = 0; j < k; ++j) {
        if (onTable[j].order != j + 1)
            return "the cards on the table are not in play order 1 to " + std::to_string(k);
        if (j > 0 && onTable[j].owner != onTable[j - 1].owner % kSeats + 1)
            return "the cards on the table were not played by seats in turn";
    }
    const int taken = static_cast<int>(std::count_if(
        cards.begin(), cards.end(), [](const GameCard& c) { return c.player == kTaken; }));
    if (taken % kSeats != 0) return std::to_string(taken) + " cards taken, not whole tricks";
    // With 8 cards taken each seat should hold (32 - 8) / 4 = 6, or 5 if it has already played to
    // the open trick.
    const int handSize = (kDeckSize - taken) / kSeats;
    for (int s = 1; s <= kSeats; ++s) {
        const bool playedToTrick = std::any_of(onTable.begin(), onTable.end(),
                                               [&](const GameCard& c) { return c.owner == s; });
        const int expected = handSize - (playedToTrick ? 1 : 0);
        if (held[s - 1] != expected)
            return seatText(s) + " holds " + std::to_string(held[s - 1]) + " cards, not " +
                   std::to_string(expected);
    }
    if (trick != taken / kSeats + 1)
        return "trick " + std::to_string(trick) + " while " + std::to_string(taken) + " cards are taken";
    if (player < 1 || player > kSeats) return "the seat to move is " + std::to_string(player);
    // Only a trick of one to three cards fixes who moves next; with an empty table or a held full
    // trick, a seat from 1 to 4 is accepted.
    if (k > 0 && k < kSeats && player != onTable[k - 1].owner % kSeats + 1)
        return seatText(player) + " is to move, but the trick goes on with " +
               seatText(onTable[k - 1].owner % kSeats + 1);
    if (firstPlayer < 0 || firstPlayer > kSeats)
        return "the round's first seat is " + std::to_string(firstPlayer);

    // Scores: this round's match the cards taken; each finished round has its full points.
    if (std::string fault = scoresFault(round, roundScore, pointsOfTaken(round, cards));
        !fault.empty())
        return fault;
    const int finished = static_cast<int>(history.size());
    // The history is one short while a round is being played and level with it between
    // finishRound() and startNextRound().
    if (finished != round - 1 && !(finished == round && roundOver()))
        return std::to_string(finished) + " finished rounds recorded in round " + std::to_string(round);
    for (int i = 0; i < finished; ++i) {
        const RoundResult& r = history[i];
        if (r.round != i + 1)
            return "finished round " + std::to_string(i + 1) + " is recorded as round " + std::to_string(r.round);
        if (r.scores.size() != kSeats)
            return "finished round " + std::to_string(r.round) + " has " + std::to_string(r.scores.size()) +
                   " scores, not 4";
        if (std::string fault = scoresFault(r.round, r.scores, pointsOfRound(r.round)); !fault.empty())
            return fault;
    }
    // The loop above has confirmed four scores per entry, so comparing from the start of the
    // recorded list stays within it.
    if (finished == round && !std::equal(roundScore.begin(), roundScore.end(), history.back().scores.begin()))
        return "the recorded result of round " + std::to_string(round) + " differs from its scores";
    return {};
}

} // namespace dravel
