#pragma once
// One seat's view of a position for strategy tests: seat 1's hand, the trick so far in play
// order, the memory of finished tricks and the tricks still to play, with the move context the
// strategies read.

#include "dravel/rules.h"
#include "dravel/strategies.h"
#include "test_cards.h"

#include <string>

namespace dravel::test {

struct SeatView {
    CardList hand;
    CardList table;
    CardList legal;
    CardList played;
    MoveContext ctx;

    SeatView(int round, const std::string& handNames, const std::string& trickNames,
             const std::string& playedNames, int remainingTricks)
        : hand(cards(handNames)), table(trick(trickNames, 2)), played(cards(playedNames, kTaken)) {
        legal = DravelRules::legalCards(hand, round, DravelRules::ledSuit(table));
        ctx.hand = hand;
        ctx.table = table;
        ctx.legal = legal;
        ctx.played = played;
        ctx.round = round;
        ctx.seat = 1;
        ctx.remainingTricks = remainingTricks;
    }
};

} // namespace dravel::test
