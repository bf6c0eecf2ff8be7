/*
 * Pins down the card type on its own: the King of Hearts check, the JSON form written and read
 * back, the text forms and the full deck. Brace values stand in the order num, type, player,
 * owner, order.
 */
#include "dravel/game_card.h"

#include <gtest/gtest.h>

using dravel::GameCard;
using nlohmann::json;

TEST(GameCard, KingOfHeartsIsOnlyKingOfSuitFour) {
    EXPECT_TRUE((GameCard{13, 4}).isKingOfHearts());
    EXPECT_FALSE((GameCard{13, 3}).isKingOfHearts());
    EXPECT_FALSE((GameCard{12, 4}).isKingOfHearts());
}

TEST(GameCard, ToJsonKeepsMemberOrder) {
    EXPECT_EQ((GameCard{12, 4, 100, 3, 2}).toJson().dump(),
              R"({"num":12,"type":4,"player":100,"owner":3,"order":2})");
}

TEST(GameCard, FromJsonDefaultsTheOptionalMembers) {
    EXPECT_EQ(GameCard::fromJson(json::parse(R"({"num":7,"type":2})")), (GameCard{7, 2, 0, 0, 0}));
    // A null member reads like a missing one, and the owner beside it is still kept.
    EXPECT_EQ(GameCard::fromJson(json::parse(R"({"num":7,"type":2,"player":null,"owner":3})")),
              (GameCard{7, 2, 0, 3, 0}));
    const GameCard c{14, 1, -1, 4, 3};
    EXPECT_EQ(GameCard::fromJson(c.toJson()), c);
}

// 7.0 is refused although its value is whole, because the parser stores a number written with a
// fraction as a float.
TEST(GameCard, FromJsonRejectsWrongTypes) {
    for (const char* text : {R"({"num":7})", R"({"type":2})", R"({"num":7.0,"type":2})",
                             R"({"num":"7","type":2})", R"({"num":7,"type":null})",
                             R"({"num":7,"type":2,"order":1.5})", R"([7,2])"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(GameCard::fromJson(json::parse(text)), std::invalid_argument);
    }
}

TEST(GameCard, ToStringAndKey) {
    const GameCard c{13, 4, 1, 2, 0};
    EXPECT_EQ(c.toString(), "[type: 4, num: 13, player: 1, owner: 2, order: 0]");
    EXPECT_EQ((GameCard{12, 4}).key(), "12_4");
}

TEST(GameCard, FullDeckHoldsEachCardOnce) {
    const auto deck = dravel::fullDeck();
    // Starting j at i + 1 compares each pair once and no card with itself.
    for (std::size_t i = 0; i < deck.size(); ++i)
        for (std::size_t j = i + 1; j < deck.size(); ++j) EXPECT_FALSE(deck[i].sameCard(deck[j]));
    EXPECT_EQ(deck.front(), (GameCard{7, 1}));
    EXPECT_EQ(deck.back(), (GameCard{14, 4}));
}
