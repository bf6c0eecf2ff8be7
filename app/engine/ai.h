#pragma once
// The table-side computer player of a local game. It reads the deck's cards as plain card
// records and asks the game core for every decision: legality, the strategies (chooseMove), the
// trick winner and the counters of the scoring. It keeps the memory of the cards of finished
// tricks in the current deal and, for the Neural difficulty, the network read from the assets.
// It only reads the deck; it never moves a card.

#include "engine/settings_enums.h"

#include "dravel/card_list.h"
#include "dravel/game_card.h"
#include "dravel/neural_ai.h"
#include "dravel/random.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace dravel {

class DeckModel;

class AI {
public:
    explicit AI(const DeckModel& deck, AiDifficulty difficulty = AiDifficulty::normal,
                Random random = Random());
    ~AI();

    // A legal card for the seat, or none when it holds no card. classicDos runs the search
    // here on the calling thread; the game flow uses the worker for it instead.
    std::optional<GameCard> getNextMove(int seat);
    // Whether the human (seat 1) may play a card of this identity now.
    bool isMoveAllowed(const GameCard& card) const;
    // player < 1: every card in a hand, list order; 100: the table sorted by order; otherwise
    // the cards with exactly that holder code, list order.
    CardList getCards(int player = 0) const;

    void recordPlayedCards(std::span<const GameCard> cards);
    void resetMemory() { playedCards.clear(); }

    // Neural only: reads assets/neural_model.json. Returns whether a model is in use; on any
    // failure the core logs why and the Neural seats play Hard.
    bool loadNeuralModel();
    bool loadNeuralModelFrom(const QString& path);
    const NeuralAI* neural() const { return _neural.get(); }

    // Counters over the deck as it is now.
    static int remainingTricks(std::span<const GameCard> cards);
    int heartsCount() const;
    int boysCount() const;
    int girlsCount() const;
    bool hasKingOfHeartsByPlayer() const;
    int whoTakesCards() const; // owner of the highest card of the led suit; 0 for an empty table

    const AiDifficulty difficulty;
    int round = 1;
    Random random;
    std::vector<GameCard> playedCards;

private:
    const DeckModel& _deck;
    std::unique_ptr<NeuralAI> _neural;
};

} // namespace dravel
