/*
 * Turns a game position into one card by sending it to the strategy for the requested difficulty.
 * requestFor gathers the inputs from a GameState; chooseMove derives the seat's view and legal
 * cards, packs them into a MoveContext and dispatches. Only the easy strategy draws from the
 * random source.
 */
#include "dravel/dravel_ai.h"

#include "dravel/game_state.h"
#include "dravel/neural_ai.h"
#include "dravel/rules.h"
#include "dravel/strategies.h"

namespace dravel {

MoveRequest requestFor(const GameState& game, int seat, AiDifficulty difficulty,
                       const NeuralAI* neural) {
    MoveRequest request;
    request.cards = game.cards;
    request.played = game.played;
    request.round = game.round;
    request.seat = seat;
    request.difficulty = difficulty;
    request.neural = neural;
    return request;
}

std::optional<GameCard> chooseMove(const MoveRequest& request, Random& random) {
    const SeatView view = seatView(request.cards, request.seat);
    const CardList& hand = view.hand;
    const CardList& table = view.table;
    const CardList legal = DravelRules::legalCards(hand, request.round, view.ledSuit);
    // Legal cards are never empty for a non-empty hand, so this means the seat has nothing to
    // play. The strategies rely on it, as they take the first legal card as a fallback.
    if (legal.empty()) return std::nullopt;

    // The context holds spans into view and legal, so it must not outlive this call.
    MoveContext ctx;
    ctx.cards = request.cards;
    ctx.hand = hand;
    ctx.table = table;
    ctx.legal = legal;
    ctx.played = request.played;
    ctx.round = request.round;
    ctx.seat = request.seat;
    ctx.remainingTricks = view.remainingTricks();

    switch (request.difficulty) {
    case AiDifficulty::easy: return easyMove(ctx, random);
    case AiDifficulty::normal: return normalMove(ctx);
    case AiDifficulty::hard: return hardMove(ctx);
    case AiDifficulty::neural:
        // A null or unloaded network, or one that returns no card, falls through to the hard
        // strategy.
        if (request.neural && request.neural->isLoaded())
            if (auto card = request.neural->selectCard(hand, legal, request.played, request.seat,
                                                       request.round, table, ctx.remainingTricks))
                return card;
        return hardMove(ctx);
    case AiDifficulty::classicDos: return classicDosMove(ctx);
    }
    return legal.front();
}

} // namespace dravel
