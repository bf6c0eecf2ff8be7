#pragma once
// What the background worker computes for one computer move. The input crosses the worker
// boundary as plain maps, one per card with the integer keys "num", "type", "player", "owner" and
// "order", and the answer as none or a map with "num" and "type": nothing but copied values goes
// in or comes out, so the task shares no state with the caller.
//
// The app runs runAiWorkerTask on its worker pool and maps the answer back onto the table's card
// of that identity; computeAiMove does the three steps in one call for callers without a thread.

#include "dravel/difficulty.h"
#include "dravel/game_card.h"
#include "dravel/strategies.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <vector>

namespace dravel {

using WorkerCardMaps = std::vector<nlohmann::ordered_json>;

// One five-key map per card, in the list's order.
WorkerCardMaps toWorkerMaps(std::span<const GameCard> cards);

// The task itself: rebuilds the cards with GameCard::fromJson, creates a fresh DravelAi with the
// difficulty and deal number, records every card with holder code -1 as played, and asks for the
// seat's move. Throws std::invalid_argument when a map is not a card (the caller's future fails).
std::optional<nlohmann::ordered_json> runAiWorkerTask(const WorkerCardMaps& cards,
                                                      AiDifficulty difficulty, int seat,
                                                      int round);

// The answer read back as a card identity. Throws std::invalid_argument on a malformed map.
std::optional<CardId> workerAnswerToCard(const std::optional<nlohmann::ordered_json>& answer);

// toWorkerMaps, runAiWorkerTask and workerAnswerToCard on the calling thread.
std::optional<CardId> computeAiMove(std::span<const GameCard> cards, AiDifficulty difficulty,
                                    int seat, int round);

} // namespace dravel
