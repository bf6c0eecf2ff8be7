/*
 * Starts the search on a pool thread from cards turned into maps, and turns a failed future back
 * into readable text.
 */
#include "engine/ai_worker.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QException>

namespace dravel {

QFuture<std::optional<CardId>> computeAiMoveOffThread(std::span<const GameCard> cards,
                                                      AiDifficulty difficulty, int seat,
                                                      int round) {
    // The maps are built before this call returns, so the span need not stay valid while the task
    // runs.
    return computeAiMoveOffThread(toWorkerMaps(cards), difficulty, seat, round);
}

QFuture<std::optional<CardId>> computeAiMoveOffThread(WorkerCardMaps maps,
                                                      AiDifficulty difficulty, int seat,
                                                      int round) {
    // The lambda owns its copy of the maps; the task touches nothing of the caller's.
    return QtConcurrent::run([maps = std::move(maps), difficulty, seat, round] {
        return workerAnswerToCard(runAiWorkerTask(maps, difficulty, seat, round));
    });
}

// The pointer must not be null, as rethrowing a null one is undefined. QUnhandledException is
// itself a std::exception, so it has to be caught first for the wrapped cause to be reached.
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
