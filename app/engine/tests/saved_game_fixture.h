#pragma once
// Saved games built by hand for the engine and table tests, each one play could reach.

#include "dravel/game_card.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace dravel::test {

// The 32 cards with the given holders, the rest taken; each seat was dealt eight, and seat 1
// won every point so far (finished rounds and this round's tricks).
nlohmann::ordered_json savedGame(int round, int player, const std::vector<GameCard>& placed);
// A save made when `round` ended: its result recorded and waiting for the player.
nlohmann::ordered_json finishedRound(int round);

} // namespace dravel::test
