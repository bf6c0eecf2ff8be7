#pragma once
// The computer seats of a local game: the core's chooseMove on the request a GameState gives
// (requestFor), exactly as the server asks it. Easy, Normal, Hard and Neural answer at once on
// the calling thread; the DOS Version's search runs on the background worker (Qt Concurrent's
// pool) on a copy of the state and hands back a copied card. Await the future on the interface
// thread with a QFutureWatcher.

#include "dravel/difficulty.h"
#include "dravel/game_card.h"
#include "dravel/game_state.h"
#include "dravel/neural_ai.h"

#include <QtCore/QFuture>
#include <QtCore/QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace dravel {

// The seat's card chosen on the worker from a copy of `state`; none when it holds no card. An
// exception inside the task reaches the caller as a failed future.
QFuture<std::optional<GameCard>> chooseMoveOffThread(const GameState& state, int seat,
                                                     AiDifficulty difficulty);

// The network of the Neural seats read from `path` (the assets' model by default). On any
// failure the core logs why and the network stays unloaded: chooseMove then plays Hard.
std::unique_ptr<NeuralAI> loadNeuralModel(const QString& path = {});

// The text of a failure caught from a future (Qt wraps foreign exceptions; this unwraps them).
std::string describeFailure(std::exception_ptr failure);

} // namespace dravel
