/*
 * Runs a computer seat's move on a pool thread, loads the network for the Neural seats and turns a
 * failed future into text.
 */
#include "engine/computer_move.h"

#include "art/asset_resolver.h"
#include "dravel/dravel_ai.h"
#include "dravel/random.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QException>

namespace dravel {

QFuture<std::optional<GameCard>> chooseMoveOffThread(const GameState& state, int seat,
                                                     AiDifficulty difficulty) {
    // The task owns its copy of the state; it touches nothing of the caller's.
    return QtConcurrent::run([game = state, seat, difficulty] {
        Random unused; // the search draws nothing
        return chooseMove(requestFor(game, seat, difficulty), unused);
    });
}

std::unique_ptr<NeuralAI> loadNeuralModel(const QString& path) {
    auto network = std::make_unique<NeuralAI>();
    const QString file =
        path.isEmpty() ? AssetResolver::path(QStringLiteral("neural_model.json")) : path;
    // The result is not passed on: the caller gets a non-null network either way, loaded or not.
    network->loadModel(file.toStdString());
    return network;
}

// Needs a non-null pointer. The Qt wrapper is caught before std::exception, its base, and the
// recursion then reports the exception inside it.
std::string describeFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const QUnhandledException& e) {
        if (e.exception()) return describeFailure(e.exception());
        return "unknown error";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace dravel
