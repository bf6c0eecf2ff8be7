/*
 * Answers the questions of a local game by handing the deck's current cards to the game core. Card
 * positions are read from the deck again on each call, so no answer outlives a move. The object
 * itself holds the round, the random source, the remembered tricks and the network; the round and
 * the memory are public state that the owner has to keep up to date.
 */
#include "engine/ai.h"

#include "engine/deck_model.h"

#include "art/asset_resolver.h"
#include "dravel/dravel_ai.h"
#include "dravel/rules.h"

#include <algorithm>

namespace dravel {

// The deck is kept by reference and must outlive this object.
AI::AI(const DeckModel& deck, AiDifficulty d, Random r)
    : difficulty(d), random(std::move(r)), _deck(deck) {}

AI::~AI() = default;

std::optional<GameCard> AI::getNextMove(int seat) {
    MoveRequest request;
    request.cards = _deck.cards();
    request.played = playedCards;
    request.round = round;
    request.seat = seat;
    request.difficulty = difficulty;
    // Null until a model load has been tried.
    request.neural = _neural.get();
    return chooseMove(request, random);
}

bool AI::isMoveAllowed(const GameCard& card) const {
    // The hand is that of seat 1, whichever seat is to move, and the legal set depends on `round`
    // being current.
    const CardList hand = DravelRules::cardsOf(_deck.cards(), 1);
    const CardList table = DravelRules::tableCards(_deck.cards());
    const CardList legal = DravelRules::legalCards(hand, round, DravelRules::ledSuit(table));
    return std::any_of(legal.begin(), legal.end(),
                       [&](const GameCard& c) { return c.sameCard(card); });
}

CardList AI::getCards(int player) const {
    // Tested first because the table code, 100, would also pass the check for a seat below and
    // come back in list order.
    if (player == kOnTable) return DravelRules::tableCards(_deck.cards());
    if (player >= 1) return DravelRules::cardsOf(_deck.cards(), player);
    // Any value below 1 lands here, so -1 gives the cards in hands and not the taken ones.
    CardList inHands;
    for (const GameCard& c : _deck.cards())
        if (c.inHand()) inHands.push_back(c);
    return inHands;
}

void AI::recordPlayedCards(std::span<const GameCard> cards) {
    // Appends without looking for duplicates, so hand over each finished trick once.
    playedCards.insert(playedCards.end(), cards.begin(), cards.end());
}

bool AI::loadNeuralModel() {
    if (difficulty != AiDifficulty::neural) return false;
    return loadNeuralModelFrom(AssetResolver::path(QStringLiteral("neural_model.json")));
}

bool AI::loadNeuralModelFrom(const QString& path) {
    auto network = std::make_unique<NeuralAI>();
    const bool loaded = network->loadModel(path.toStdString());
    _neural = std::move(network); // unloaded: chooseMove plays Hard for every neural move
    return loaded;
}

int AI::remainingTricks(std::span<const GameCard> cards) {
    return DravelRules::remainingTricks(cards);
}

// Like the other table counters, this must be asked before removeCardsFromTable(), which leaves
// the table empty and the count at 0.
int AI::heartsCount() const {
    const CardList table = _deck.getCardsTable();
    return static_cast<int>(std::count_if(table.begin(), table.end(),
                                          [](const GameCard& c) { return c.isHeart(); }));
}

int AI::boysCount() const {
    const CardList table = _deck.getCardsTable();
    return static_cast<int>(
        std::count_if(table.begin(), table.end(), [](const GameCard& c) { return c.isBoy(); }));
}

int AI::girlsCount() const {
    const CardList table = _deck.getCardsTable();
    return static_cast<int>(
        std::count_if(table.begin(), table.end(), [](const GameCard& c) { return c.isGirl(); }));
}

bool AI::hasKingOfHeartsByPlayer() const {
    return DravelRules::hasKingOfHearts(_deck.getCardsTable());
}

// Uses the table sorted by play order, since the first card played sets the led suit.
int AI::whoTakesCards() const { return DravelRules::trickWinner(DravelRules::tableCards(_deck.cards())); }

} // namespace dravel
