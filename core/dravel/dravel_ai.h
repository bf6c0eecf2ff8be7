#pragma once
// The game core's computer player: one move request over a plain list of the 32 cards.
//
// Dispatch by difficulty: easy, normal and hard call the strategies of strategies.h; neural
// plays the network when a loaded one is attached (the app and the arena attach one) and Hard
// otherwise, also for any single move the network yields no card for; classicDos runs the
// DOS-style search.

#include "dravel/difficulty.h"
#include "dravel/game_card.h"
#include "dravel/random.h"

#include <optional>
#include <span>
#include <vector>

namespace dravel {

class GameState;
class NeuralAI;

struct MoveRequest {
    std::span<const GameCard> cards;  // all 32, master-list order
    std::span<const GameCard> played; // memory of finished tricks this deal
    int round = 1;
    int seat = 1;
    AiDifficulty difficulty = AiDifficulty::normal;
    const NeuralAI* neural = nullptr; // used for AiDifficulty::neural when set
};

// The card the seat plays, or none when it holds no card.
std::optional<GameCard> chooseMove(const MoveRequest& request, Random& random);

// The request for `seat` in a game held as a GameState (which must outlive it).
MoveRequest requestFor(const GameState& game, int seat,
                       AiDifficulty difficulty = AiDifficulty::normal,
                       const NeuralAI* neural = nullptr);

} // namespace dravel
