#pragma once
// One game of 14 rounds as data: the 32 cards in master-list order, whose turn it is, the
// current trick and the scores. It applies the rules and the scoring and nothing else: no
// timing, no strategy. The match runner, the game server and the local game all drive it.
//
// A table that shows the finished trick before it is swept holds it (holdTricks): the fourth
// card then stays on the table with the other three, play() reports the winner and the points,
// and collectTrick() takes the trick when the table is done showing it.

#include "dravel/card_list.h"
#include "dravel/game_card.h"
#include "dravel/rules.h"
#include "dravel/scoring.h"

#include <array>
#include <string>
#include <vector>

namespace dravel {

class Random;

enum class PlayError { none, gameOver, roundOver, notYourTurn, notInHand, illegalCard, trickOnTable };

struct PlayOutcome {
    PlayError error = PlayError::none;
    bool trickComplete = false;
    int trick = 0;   // 1-based within the round, the trick the card went into
    int winner = 0;  // when the trick completed
    int points = 0;  // what the trick scored for its winner
};

class GameState {
public:
    GameState();

    // Shuffles and deals the current round; `leader` leads its first trick.
    void deal(Random& random, int leader);
    // Starts the current round on the cards as they stand (a deal made elsewhere, a replay).
    void resetRound(int leader);
    // After round 1: the leader of the next round, rotating from the last one or at random.
    int nextLeader(bool rotate, Random& random) const;

    CardList hand(int seat) const { return DravelRules::cardsOf(cards, seat); }
    CardList table() const { return DravelRules::tableCards(cards); }
    CardList legalCards(int seat) const;

    // Plays the card for the seat if it is that seat's turn and the card is legal; a completed
    // trick is scored for its winner, taken, remembered, and the winner is to lead next (unless
    // tricks are held: then that waits for collectTrick()).
    PlayOutcome play(int seat, int num, int type);
    PlayOutcome play(int seat, CardId card) { return play(seat, card.num, card.type); }
    // With holdTricks: a complete trick lies on the table, waiting for collectTrick().
    bool trickOnTable() const { return _held.trickComplete; }
    // Scores, takes and remembers the held trick; the winner is to lead next. Returns what it
    // scored; nothing (error roundOver) when no trick is held.
    PlayOutcome collectTrick();
    // After the cards, the round and the scores were set from outside (a saved game): works out
    // the trick in progress, the memory of taken cards (in list order) and whether the round is
    // closed.
    void settle();

    bool roundOver() const { return isRoundOver(round, cards); }
    // Whether the round ended with the last trick; play() refuses cards after that.
    bool roundClosed() const { return _roundClosed; }
    // Records the finished round; returns its result. The next deal is `startNextRound`.
    const RoundResult& finishRound();
    void startNextRound(Random& random, int leader);
    bool gameOver() const { return static_cast<int>(history.size()) >= kRounds; }
    std::array<int, kSeats> totals() const;

    // Why this position cannot have been reached by play, or an empty string when it can: every
    // card of the deck exactly once, each seat dealt eight, hands and trick consistent with the
    // trick count and the turn, round scores matching the cards taken, and one history entry with
    // the round's full points for each finished round. Positions from outside are checked with
    // it before anything plays on them; one that fails could leave a seat to move with no card.
    std::string inconsistency() const;

    std::array<GameCard, kDeckSize> cards;
    int round = 1;
    int player = 0;      // seat to move
    int firstPlayer = 0; // seat that led the round's first trick
    int trick = 1;       // 1-based number of the trick in progress
    std::array<int, kSeats> roundScore{};
    std::vector<RoundResult> history;
    std::vector<GameCard> played; // the cards of this round's finished tricks, in play order
    bool holdTricks = false;      // a complete trick waits on the table for collectTrick()

private:
    bool _roundClosed = false;
    PlayOutcome _held; // the outcome of the trick held on the table
};

} // namespace dravel
