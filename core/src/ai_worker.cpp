/*
 * Runs one AI move with plain JSON going in and coming out, so the caller exchanges only card maps
 * and a small answer object. computeAiMove chains the steps: cards become maps, runAiWorkerTask
 * rebuilds them and asks a fresh DravelAi, and the answer becomes a CardId. A missing move stays
 * an empty optional all the way through.
 */
#include "dravel/ai_worker.h"

#include "dravel/dravel_ai.h"

#include <stdexcept>

namespace dravel {

WorkerCardMaps toWorkerMaps(std::span<const GameCard> cards) {
    WorkerCardMaps maps;
    maps.reserve(cards.size());
    for (const GameCard& c : cards) maps.push_back(c.toJson());
    return maps;
}

std::optional<nlohmann::ordered_json> runAiWorkerTask(const WorkerCardMaps& maps,
                                                      AiDifficulty difficulty, int seat,
                                                      int round) {
    std::vector<GameCard> cards;
    cards.reserve(maps.size());
    for (const auto& map : maps) cards.push_back(GameCard::fromJson(map));

    // The fresh AI is told of finished tricks through recordPlayedCards, so the taken cards are
    // collected here, before the list is moved into it.
    std::vector<GameCard> taken;
    for (const GameCard& c : cards)
        if (c.player == kTaken) taken.push_back(c);

    DravelAi ai(std::move(cards), difficulty);
    ai.round = round;
    ai.recordPlayedCards(taken);
    const std::optional<GameCard> card = ai.getNextMove(seat);
    if (!card) return std::nullopt;
    nlohmann::ordered_json answer;
    answer["num"] = card->num;
    answer["type"] = card->type;
    return answer;
}

std::optional<CardId> workerAnswerToCard(const std::optional<nlohmann::ordered_json>& answer) {
    if (!answer) return std::nullopt;
    const GameCard card = GameCard::fromJson(*answer); // "num" and "type" must be integers
    return CardId{card.num, card.type};
}

std::optional<CardId> computeAiMove(std::span<const GameCard> cards, AiDifficulty difficulty,
                                    int seat, int round) {
    return workerAnswerToCard(runAiWorkerTask(toWorkerMaps(cards), difficulty, seat, round));
}

} // namespace dravel
