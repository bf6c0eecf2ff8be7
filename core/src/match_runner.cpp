/*
 * Plays a complete match between four configured strategies and returns totals, round results and
 * the winning seat. Each pass of the outer loop is one round: the hands are reported, seats choose
 * and play until the round closes, and the result is recorded before the next deal. The observer
 * may be null and is only told what happened.
 */
#include "dravel/match_runner.h"

#include "dravel/dravel_ai.h"
#include "dravel/game_state.h"
#include "dravel/random.h"

#include <stdexcept>

namespace dravel {

MatchResult playMatch(const MatchConfig& config, MatchObserver* observer) {
    Random random(config.seed);
    // Each seat gets its own stream (Easy's coin), so one seat's draws never shift another's.
    std::array<Random, kSeats> seatRandom = {
        Random(Random::derive(config.seed, 1)), Random(Random::derive(config.seed, 2)),
        Random(Random::derive(config.seed, 3)), Random(Random::derive(config.seed, 4))};

    GameState game;
    // The leader is drawn while the arguments are evaluated, so before the shuffle. Swapping the
    // two draws would change the match a seed produces.
    game.deal(random, random.nextInt(kSeats) + 1);
    for (;;) {
        if (observer) {
            std::array<CardList, kSeats> hands;
            for (int s = 1; s <= kSeats; ++s) hands[s - 1] = game.hand(s);
            observer->onDeal(game.round, game.firstPlayer, hands);
        }
        // No call to collectTrick() is made here, so the loop relies on play() collecting each
        // full trick itself, with holdTricks off.
        while (!game.roundClosed()) {
            // Kept in a local because play() moves game.player on.
            const int seat = game.player;
            const std::optional<GameCard> card = chooseMove(
                requestFor(game, seat, config.seats[seat - 1], config.neural), seatRandom[seat - 1]);
            if (!card) throw std::logic_error("a seat to move holds no card");
            const PlayOutcome outcome = game.play(seat, card->num, card->type);
            if (outcome.error != PlayError::none)
                throw std::logic_error("a strategy chose a card the rules refuse: " +
                                       card->toString());
            if (observer) {
                observer->onPlay(game.round, outcome.trick, seat, *card);
                if (outcome.trickComplete) {
                    std::array<int, kSeats> points{};
                    points[outcome.winner - 1] = outcome.points;
                    observer->onTrick(game.round, outcome.trick, outcome.winner, points);
                }
            }
        }
        const RoundResult& result = game.finishRound();
        if (observer) observer->onRound(result);
        if (game.gameOver()) break;
        game.startNextRound(random, game.nextLeader(config.rotateFirst, random));
    }

    MatchResult result;
    result.totals = game.totals();
    result.rounds = game.history;
    result.winnerSeat = winnerIndexOf(result.totals);
    // Turns the index from 0 into a seat from 1; an empty result stays empty.
    if (result.winnerSeat) *result.winnerSeat += 1;
    return result;
}

} // namespace dravel
