// The DOS-style search: card codes, deal kinds, the root's shortcuts and the minimax itself,
// on small open-hand positions whose best line can be worked out by hand.

#include "dravel/original_dos_ai.h"
#include "dravel/rules.h"
#include "dravel/strategies.h"
#include "test_cards.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using test::cards;
using test::names;
using test::trick;

// Four hands and a trick in play order, the first table card led by `leader`.
struct OpenPosition {
    std::array<CardList, kSeats> hands;
    CardList table;

    OpenPosition(std::array<const char*, kSeats> handNames, const std::string& tableNames = "",
                 int leader = 1) {
        for (int s = 0; s < kSeats; ++s) hands[s] = cards(handNames[s], s + 1);
        table = trick(tableNames, leader);
    }
    OriginalDosAi::HandsBySeat bySeat() const {
        OriginalDosAi::HandsBySeat h;
        for (int s = 0; s < kSeats; ++s) h[s] = hands[s];
        return h;
    }
    std::string choose(int seat, int deal) const {
        OriginalDosAi ai;
        const std::optional<GameCard> c = ai.selectCard(bySeat(), seat, deal, table);
        return c ? names(std::span<const GameCard>(&*c, 1)) : "none";
    }
};

TEST(DosCode, ThirteenPerSuit) {
    EXPECT_EQ(dosCode(7, kSpades), 5);
    EXPECT_EQ(dosCode(kAce, kSpades), 12);
    EXPECT_EQ(dosCode(7, kClubs), 18);
    EXPECT_EQ(dosCode(kAce, kDiamonds), 38);
    EXPECT_EQ(dosCode(7, kHearts), 44);
    EXPECT_EQ(dosCode(kKing, kHearts), 50);
}

TEST(DosDealKind, PenaltyAndBonusDealsShareTheTable) {
    const int expected[14] = {0, 1, 2, 3, 5, 4, 6, 0, 1, 2, 3, 5, 4, 6};
    for (int deal = 1; deal <= 14; ++deal) EXPECT_EQ(dosDealKind(deal), expected[deal - 1]) << deal;
}

TEST(DosScoreTrick, WeightsPerDealKindNegatedInBonusDeals) {
    // King of Hearts, queen of spades, jack of spades, seven of hearts.
    const std::array<int, kSeats> trickCodes = {50, 10, 9, 44};
    const int expected[8] = {20, 40, 40, 40, 20, 160, 20 + 40 + 40 + 40 + 160, 0};
    for (int kind = 0; kind < 8; ++kind) {
        OriginalDosAi ai;
        ai.dealKind = kind;
        EXPECT_EQ(ai._scoreTrick(trickCodes), expected[kind]) << "kind " << kind;
        ai.isBonus = true;
        EXPECT_EQ(ai._scoreTrick(trickCodes), -expected[kind]) << "bonus kind " << kind;
    }
}

TEST(DosLeadCode, HighestOfTheLedSuitWhateverTheListOrder) {
    EXPECT_EQ(OriginalDosAi::_computeLeadCard({}), 0);
    // Listed out of play order: 7S led by seat 2, 8C by 3, JS by 4.
    const CardList table = {GameCard{8, kClubs, kOnTable, 3, 2}, GameCard{7, kSpades, kOnTable, 2, 1},
                            GameCard{kJack, kSpades, kOnTable, 4, 3}};
    EXPECT_EQ(OriginalDosAi::_computeLeadCard(table), 4 * 256 + dosCode(kJack, kSpades));
}

TEST(DosCompletedTricks, CountsWhatIsNeitherInHandNorOnTheTable) {
    const OpenPosition p({"7S 8S", "9S 10S", "JS", "QS"}, "KS", 3);
    EXPECT_EQ(OriginalDosAi::_completedTricks(p.bySeat(), p.table), (32 - 6 - 1) / 4);
}

TEST(DosDepth, ByTricksAlreadyTaken) {
    // completed tricks -> depth; 9 is outside the table and keeps the depth it had.
    const int expected[10] = {2, 2, 2, 2, 3, 3, 2, 1, 1, 7};
    OriginalDosAi::SeatRows rows{};
    for (auto& row : rows) row = {1, 5, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int completed = 0; completed <= 9; ++completed) {
        OriginalDosAi ai;
        ai.depth = 7;
        ai.chooseIndexForState(0, 0, 0, 1, rows, completed);
        EXPECT_EQ(ai.depth, expected[completed]) << completed;
    }
}

struct RootCase {
    const char* what;
    std::array<const char*, kSeats> hands;
    const char* table;
    int leader;
    int seat;
    int deal;
    const char* expected;
};

void PrintTo(const RootCase& c, std::ostream* os) { *os << c.what; }

class DosRoot : public testing::TestWithParam<RootCase> {};

TEST_P(DosRoot, ChoosesTheCard) {
    const RootCase& c = GetParam();
    const OpenPosition p(c.hands, c.table, c.leader);
    EXPECT_EQ(p.choose(c.seat, c.deal), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DosRoot,
    testing::Values(
        RootCase{"one card, no search", {"9D", "8D", "10D", ""}, "7S", 4, 1, 1, "9D"},
        // Cannot beat the king: the highest spade goes at once (the search would keep 7S).
        RootCase{"shed highest lower, penalty",
                 {"7S 9S QS 8D", "8S 10S 7C 8C", "JS AS 9C 10C", "JC QC KC"}, "KS", 4, 1, 1, "QS"},
        RootCase{"shed highest lower, bonus",
                 {"7S 9S QS 8D", "8S 10S 7C 8C", "JS AS 9C 10C", "JC QC KC"}, "KS", 4, 1, 8, "QS"},
        RootCase{"no heart lead in deal 2",
                 {"8H 9H 10H 7S", "8S 9S 7C 8C", "10S JS 9C 10C", "QS KS JC QC"}, "", 1, 1, 2, "7S"},
        RootCase{"King of Hearts thrown, deal 5",
                 {"8H KH 9D", "8S 10D JD", "9S QD KD", "10S AD"}, "7S", 4, 1, 5, "KH"},
        RootCase{"King of Hearts thrown, deal 12",
                 {"8H KH 9D", "8S 10D JD", "9S QD KD", "10S AD"}, "7S", 4, 1, 12, "KH"},
        // Deal 2 without a heart anywhere: every line scores 0, the lowest code wins.
        RootCase{"equal values keep the lowest code", {"10D 9C", "JS", "QS", "KS"}, "7S 8S 9S", 2, 1, 2,
                 "9C"},
        // Seat 4 last: 9S gives the trick away and nothing after (0); JS takes both tricks.
        RootCase{"penalty deal ducks", {"7D", "8D", "9D", "9S JS"}, "7S 10S 8S", 1, 4, 1, "9S"},
        RootCase{"bonus deal takes (negated scores)", {"7D", "8D", "9D", "9S JS"}, "7S 10S 8S", 1, 4, 8,
                 "JS"},
        // Leading 9S: seat 2 would duck with 8S and hand seat 1 the trick (20); 7D loses both
        // tricks for sure (0). A search that let opponents help would keep the lower code 9S.
        RootCase{"opponents play against the seat", {"9S 7D", "10S 8S", "JD QD", "KD AD"}, "", 1, 1, 1,
                 "7D"}),
    [](const testing::TestParamInfo<RootCase>& param) {
        std::string n = param.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(DosRoot, TableCardsOfUnknownSeatsAreLeftOutOfTheRows) {
    OpenPosition p({"7S AS 8D", "8S 9D", "10S 10D", "JS JD"});
    p.table = {GameCard{9, kSpades, kOnTable, 0, 1}, GameCard{kQueen, kSpades, kOnTable, 7, 2}};
    const std::string chosen = p.choose(1, 1);
    EXPECT_TRUE(chosen == "7S" || chosen == "AS") << chosen;
}

TEST(DosRoot, EmptyHandOrBadSeatGivesNone) {
    const OpenPosition p({"", "8S", "9S", "10S"}, "7S", 4);
    EXPECT_EQ(p.choose(1, 1), "none");
    EXPECT_EQ(p.choose(0, 1), "none");
    EXPECT_EQ(p.choose(5, 1), "none");
}

TEST(ClassicDosMove, PlaysTheSearchOnTheMasterList) {
    // Seat 4's position from "penalty deal ducks", as the 32 cards of a deal.
    std::array<GameCard, kDeckSize> deck = fullDeck();
    for (GameCard& c : deck) c.player = c.owner = kTaken;
    auto place = [&deck](const GameCard& c) {
        for (GameCard& d : deck)
            if (d.sameCard(c)) d = c;
    };
    for (const GameCard& c : cards("7D", 1)) place(c);
    for (const GameCard& c : cards("8D", 2)) place(c);
    for (const GameCard& c : cards("9D", 3)) place(c);
    for (const GameCard& c : cards("JS 9S", 4)) place(c);
    for (const GameCard& c : trick("7S 10S 8S", 1)) place(c);

    const CardList hand = DravelRules::cardsOf(deck, 4);
    const CardList table = DravelRules::tableCards(deck);
    const CardList legal = DravelRules::legalCards(hand, 1, DravelRules::ledSuit(table));
    MoveContext ctx;
    ctx.cards = deck;
    ctx.hand = hand;
    ctx.table = table;
    ctx.legal = legal;
    ctx.round = 1;
    ctx.seat = 4;
    ctx.remainingTricks = DravelRules::remainingTricks(deck);
    EXPECT_TRUE(classicDosMove(ctx).sameCard(9, kSpades));
    ctx.round = 8;
    EXPECT_TRUE(classicDosMove(ctx).sameCard(kJack, kSpades));
}

} // namespace
} // namespace dravel
