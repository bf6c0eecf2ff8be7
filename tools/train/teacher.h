#pragma once
// The teacher the network imitates: a determinized search for the seat to move.
//
// It deals the cards the seat has not seen to the other seats many times over ("worlds"),
// consistently with the hand sizes and with what the play so far has shown (a seat that did not
// follow a suit holds none of it; in the King of Hearts rounds one that did not follow and did
// not throw the King does not hold it; a heart led in a round that forbids it while holding
// another suit means the leader held hearts only). In each world it plays every legal card and
// then the rest of the round with a fast strategy for all four seats, and keeps the mean round
// score of the seat for each card. The same worlds serve every candidate, so the comparison
// between cards is paired. Rounds are scored on their own, so the end of the round is as far as
// the search needs to look.

#include "dravel/card_list.h"
#include "dravel/difficulty.h"
#include "dravel/game_card.h"
#include "dravel/game_state.h"

#include <array>
#include <vector>

namespace dravel {
class Random;
}

namespace dravel::train {

struct TeacherConfig {
    int worlds = 32;                        // determinizations per decision
    AiDifficulty rollout = AiDifficulty::hard; // strategy of all seats after the candidate
};

// What the play of the current round has shown about the other seats.
struct SeatKnowledge {
    std::array<std::array<bool, 5>, kSeats + 1> void_{}; // [seat][suit]: holds none of that suit
    std::array<bool, kSeats + 1> noKingOfHearts{};
};
SeatKnowledge inferKnowledge(const GameState& game);

// Reassigns every card that `seat` cannot see (the other seats' hands) at random, keeping each
// seat's number of cards and, when possible, what `knowledge` says. Returns false when the
// constraints could not be met and the cards were dealt without them.
bool sampleWorld(std::array<GameCard, kDeckSize>& cards, int seat, const SeatKnowledge& knowledge,
                 Random& random);

struct TeacherChoice {
    CardList legal;             // hand order
    std::vector<double> values; // mean round score of the seat per legal card (0s for one card)
    GameCard chosen;            // the best value; the first of equal values
};

// The teacher's choice for the seat to move in `game` (whose round is not over).
TeacherChoice teacherMove(const GameState& game, const TeacherConfig& config, Random& random);

} // namespace dravel::train
