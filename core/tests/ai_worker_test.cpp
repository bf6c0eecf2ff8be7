// The worker contract: plain maps in, a plain {num, type} map out, and the same move as the
// strategy on the same position with the taken cards as memory.

#include "dravel/ai_worker.h"
#include "dravel/dravel_ai.h"
#include "dravel/game_state.h"
#include "dravel/random.h"
#include "dravel/rules.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace dravel {
namespace {

TEST(WorkerMaps, FiveIntegerKeysInOrder) {
    const GameCard c{kQueen, kHearts, kOnTable, 3, 2};
    const WorkerCardMaps maps = toWorkerMaps(std::span<const GameCard>(&c, 1));
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].dump(), R"({"num":12,"type":4,"player":100,"owner":3,"order":2})");
}

// A position some way into a seeded game of Normal seats.
GameState midGame(std::uint64_t seed, int moves) {
    Random random(seed);
    GameState game;
    game.deal(random, random.nextInt(kSeats) + 1);
    for (int i = 0; i < moves && !game.roundOver(); ++i) {
        const auto c = chooseMove(requestFor(game, game.player), random);
        game.play(game.player, c->num, c->type);
    }
    return game;
}

TEST(WorkerTask, SameMoveAsTheStrategyWithTakenCardsAsMemory) {
    for (AiDifficulty d : {AiDifficulty::normal, AiDifficulty::hard, AiDifficulty::neural,
                           AiDifficulty::classicDos}) {
        for (int moves : {0, 6, 13, 21, 30}) {
            const GameState game = midGame(Random::derive(5, static_cast<std::uint64_t>(moves)), moves);
            Random unused(1);
            const std::optional<GameCard> expected = chooseMove(
                requestFor(game, game.player, d == AiDifficulty::neural ? AiDifficulty::hard : d),
                unused);
            ASSERT_TRUE(expected);

            const auto answer = runAiWorkerTask(toWorkerMaps(game.cards), d, game.player, game.round);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->dump(), "{\"num\":" + std::to_string(expected->num) +
                                          ",\"type\":" + std::to_string(expected->type) + "}");
            const std::optional<CardId> id = computeAiMove(game.cards, d, game.player, game.round);
            ASSERT_TRUE(id);
            EXPECT_TRUE(expected->sameCard(id->num, id->type));
        }
    }
}

TEST(WorkerTask, SeatWithoutCardsGetsNone) {
    const GameState game = midGame(9, 0);
    std::array<GameCard, kDeckSize> cards = game.cards;
    for (GameCard& c : cards)
        if (c.player == 2) c.player = kTaken;
    EXPECT_FALSE(runAiWorkerTask(toWorkerMaps(cards), AiDifficulty::hard, 2, 1).has_value());
    EXPECT_FALSE(workerAnswerToCard(std::nullopt).has_value());
}

TEST(WorkerTask, MapsAreReadAsCards) {
    WorkerCardMaps maps = toWorkerMaps(midGame(11, 0).cards);
    // Optional members may be missing or null ...
    for (auto& m : maps)
        if (m["player"] != 1) {
            m.erase("order");
            m["owner"] = nullptr;
        }
    EXPECT_TRUE(runAiWorkerTask(maps, AiDifficulty::hard, 1, 1).has_value());
    // ... "num" and "type" may not, and a wrong type fails the task.
    WorkerCardMaps noType = maps;
    noType[3].erase("type");
    EXPECT_THROW(runAiWorkerTask(noType, AiDifficulty::hard, 1, 1), std::invalid_argument);
    WorkerCardMaps textNum = maps;
    textNum[0]["num"] = "7";
    EXPECT_THROW(runAiWorkerTask(textNum, AiDifficulty::hard, 1, 1), std::invalid_argument);
    EXPECT_THROW(workerAnswerToCard(nlohmann::ordered_json{{"num", 7}}), std::invalid_argument);
}

} // namespace
} // namespace dravel
