#pragma once
// The background worker of the DOS Version: the search runs on Qt Concurrent's thread pool on a
// copy of the cards and hands back a copied answer. Nothing else crosses the boundary: the cards
// go in as five-key maps, the answer comes out as a card identity (or none). An exception
// inside the task reaches the caller as a failed future. Await it on the interface thread with
// a QFutureWatcher (its signals arrive in the watcher's thread).

#include "dravel/ai_worker.h"
#include "dravel/difficulty.h"
#include "dravel/game_card.h"
#include "dravel/strategies.h"

#include <QtCore/QFuture>

#include <exception>
#include <optional>
#include <span>
#include <string>

namespace dravel {

QFuture<std::optional<CardId>> computeAiMoveOffThread(std::span<const GameCard> cards,
                                                      AiDifficulty difficulty, int seat,
                                                      int round);
// The same from maps already built (a malformed map makes the future fail).
QFuture<std::optional<CardId>> computeAiMoveOffThread(WorkerCardMaps maps,
                                                      AiDifficulty difficulty, int seat,
                                                      int round);

// The text of a failure caught from a future (Qt wraps foreign exceptions; this unwraps them).
std::string describeFailure(std::exception_ptr failure);

} // namespace dravel
