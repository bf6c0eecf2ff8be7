/*
 * Picks a move by giving the search the actual hands of all four seats, not just the mover's,
 * together with the current trick.
 */
#include "dravel/original_dos_ai.h"
#include "dravel/rules.h"
#include "dravel/strategies.h"

namespace dravel {

GameCard classicDosMove(const MoveContext& ctx) {
    std::array<CardList, kSeats> hands;
    OriginalDosAi::HandsBySeat bySeat;
    for (int s = 1; s <= kSeats; ++s) {
        hands[s - 1] = DravelRules::cardsOf(ctx.cards, s);
        bySeat[s - 1] = hands[s - 1];
    }
    OriginalDosAi search;
    const std::optional<GameCard> card = search.selectCard(bySeat, ctx.seat, ctx.round, ctx.table);
    return card ? *card : ctx.legal.front();
}

} // namespace dravel
