#pragma once
// The card-choosing strategies, each written once on plain card records. Both the game core's
// chooseMove builds a MoveContext and calls these.
//
// Conventions shared by every strategy: the hand and the legal list are in master-list order
// (the shuffled deck as dealt), and "the first card" or "the first of equal scores" refers to
// that order. A later candidate replaces the best so far only with a strictly greater score.

#include "dravel/card_list.h"
#include "dravel/game_card.h"

#include <span>

namespace dravel {

class Random;

struct MoveContext {
    std::span<const GameCard> cards;  // all 32 cards, master-list order
    std::span<const GameCard> hand;   // the seat's hand, master-list order
    std::span<const GameCard> table;  // the current trick, sorted by `order`
    std::span<const GameCard> legal;  // non-empty, hand order
    std::span<const GameCard> played; // memory: cards of finished tricks this deal
    int round = 1;
    int seat = 1;
    int remainingTricks = 0;          // over all cards in hands

    bool isLead() const { return table.empty(); }
    bool isLast() const { return table.size() == 3; }
    int ledSuit() const { return table.empty() ? 0 : table.front().type; }
    bool canFollow() const;            // some legal card has the led suit
    bool endgame() const { return remainingTricks < 3; }
};

// Card tracking -------------------------------------------------------------------------------

// A card of the deck that the seat has not seen: all 32, minus hand, table and memory; listed
// suit by suit (spades first) and rank 7..14 within a suit.
struct UnseenCards {
    std::array<CardId, kDeckSize> ids{};
    int size = 0;
    std::span<const CardId> span() const { return {ids.data(), static_cast<std::size_t>(size)}; }
};
UnseenCards unseenCards(std::span<const GameCard> hand, std::span<const GameCard> table,
                        std::span<const GameCard> played);
int highestUnseenInSuit(int suit, const UnseenCards& unseen); // 0 when none

// Card and table values ------------------------------------------------------------------------

double cardBonusValue(const GameCard& card, int round);
double cardPenaltyDumpValue(const GameCard& card, int round);
double tableBonusValue(std::span<const GameCard> table, int round);
double tablePenaltyValue(std::span<const GameCard> table, int round);

// Strategies -----------------------------------------------------------------------------------

GameCard easyMove(const MoveContext& ctx, Random& random);
GameCard normalMove(const MoveContext& ctx);
GameCard hardMove(const MoveContext& ctx);
// The DOS-style search; falls back to the first legal card when the search finds nothing.
GameCard classicDosMove(const MoveContext& ctx);

// The base evaluation that Normal uses on its own and Hard builds on.
double evaluateCardNormal(const GameCard& card, const MoveContext& ctx);
double evaluateCardHard(const GameCard& card, const MoveContext& ctx);

} // namespace dravel
