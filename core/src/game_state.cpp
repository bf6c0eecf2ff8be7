#include "dravel/game_state.h"

#include "dravel/random.h"
#include "dravel/rules.h"

namespace dravel {

GameState::GameState() : cards(fullDeck()) {}

void GameState::deal(Random& random, int leader) {
    dealCards(cards, random);
    resetRound(leader);
}

void GameState::resetRound(int leader) {
    player = leader;
    firstPlayer = leader;
    trick = 1;
    roundScore = {};
    played.clear();
    _held = {};
    _roundClosed = roundOver();
}

int GameState::nextLeader(bool rotate, Random& random) const {
    if (rotate && firstPlayer >= 1) return firstPlayer % kSeats + 1;
    return random.nextInt(kSeats) + 1;
}

CardList GameState::legalCards(int seat) const {
    const SeatView view = seatView(cards, seat);
    return DravelRules::legalCards(view.hand, round, view.ledSuit);
}

PlayOutcome GameState::play(int seat, int num, int type) {
    PlayOutcome out;
    if (gameOver()) return {PlayError::gameOver};
    if (_roundClosed) return {PlayError::roundOver};
    if (_held.trickComplete) return {PlayError::trickOnTable};
    if (seat != player) return {PlayError::notYourTurn};
    GameCard* card = nullptr;
    for (GameCard& c : cards)
        if (c.sameCard(num, type)) card = &c;
    if (!card || card->player != seat) return {PlayError::notInHand};
    const SeatView view = seatView(cards, seat);
    bool legal = false;
    for (const GameCard& c : DravelRules::legalCards(view.hand, round, view.ledSuit))
        legal = legal || c.sameCard(num, type);
    if (!legal) return {PlayError::illegalCard};

    card->player = kOnTable;
    card->order = static_cast<int>(view.table.size()) + 1;
    out.trick = trick;

    if (card->order < kSeats) {
        player = seat % kSeats + 1;
        return out;
    }
    const CardList full = table();
    out.trickComplete = true;
    out.winner = DravelRules::trickWinner(full);
    out.points = trickPoints(round, full, DravelRules::remainingTricks(cards));
    _held = out;
    return holdTricks ? out : collectTrick();
}

PlayOutcome GameState::collectTrick() {
    if (!_held.trickComplete) return {PlayError::roundOver};
    const PlayOutcome out = _held;
    _held = {};
    const CardList full = table();
    roundScore[out.winner - 1] += out.points;
    for (GameCard& c : cards)
        if (c.player == kOnTable) c.player = kTaken;
    played.insert(played.end(), full.begin(), full.end());
    player = out.winner;
    ++trick;
    _roundClosed = roundOver();
    return out;
}

void GameState::settle() {
    _held = {};
    played.clear();
    int taken = 0;
    for (const GameCard& c : cards)
        if (c.player == kTaken) {
            played.push_back(c);
            ++taken;
        }
    trick = taken / kSeats + 1;
    _roundClosed = roundOver();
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
