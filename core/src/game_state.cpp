#include "dravel/game_state.h"

#include "dravel/random.h"
#include "dravel/rules.h"

namespace dravel {

GameState::GameState() : cards(fullDeck()) {}

void GameState::deal(Random& random, int leader) {
    dealCards(cards, random);
    player = leader;
    firstPlayer = leader;
    trick = 1;
    roundScore = {};
    played.clear();
}

int GameState::nextLeader(bool rotate, Random& random) const {
    if (rotate && firstPlayer >= 1) return firstPlayer % kSeats + 1;
    return random.nextInt(kSeats) + 1;
}

CardList GameState::legalCards(int seat) const {
    const CardList tableNow = table();
    return DravelRules::passingCards(hand(seat), round, DravelRules::ledSuit(tableNow));
}

PlayOutcome GameState::play(int seat, int num, int type) {
    PlayOutcome out;
    if (gameOver()) return {PlayError::gameOver};
    if (roundOver()) return {PlayError::roundOver};
    if (seat != player) return {PlayError::notYourTurn};
    GameCard* card = nullptr;
    for (GameCard& c : cards)
        if (c.sameCard(num, type)) card = &c;
    if (!card || card->player != seat) return {PlayError::notInHand};
    bool legal = false;
    for (const GameCard& c : legalCards(seat)) legal = legal || c.sameCard(num, type);
    if (!legal) return {PlayError::illegalCard};

    const CardList before = table();
    card->player = kOnTable;
    card->order = static_cast<int>(before.size()) + 1;
    out.trick = trick;

    if (card->order < kSeats) {
        player = seat % kSeats + 1;
        return out;
    }
    const CardList full = table();
    out.trickComplete = true;
    out.winner = DravelRules::trickWinner(full);
    out.points = trickPoints(round, full, DravelRules::remainingTricks(cards));
    roundScore[out.winner - 1] += out.points;
    for (GameCard& c : cards)
        if (c.player == kOnTable) c.player = kTaken;
    played.insert(played.end(), full.begin(), full.end());
    player = out.winner;
    ++trick;
    return out;
}

const RoundResult& GameState::finishRound() {
    history.push_back(RoundResult{round, {roundScore.begin(), roundScore.end()}});
    return history.back();
}

void GameState::startNextRound(Random& random, int leader) {
    ++round;
    deal(random, leader);
}

std::array<int, kSeats> GameState::totals() const {
    std::array<int, kSeats> t{};
    const std::vector<int> sums = historyTotals(history);
    for (int i = 0; i < kSeats; ++i) t[i] = sums[i];
    return t;
}

} // namespace dravel
