/*
 * Builds the JSON of a saved game whose parts agree with each other, because loading checks them
 * against each other. The cards are settled first; the round's score is then computed from the
 * taken ones and the game score from the earlier rounds. finishedRound() takes that result and
 * adds the record of the round itself.
 */
#include "saved_game_fixture.h"

#include "dravel/rules.h"
#include "dravel/scoring.h"

#include <array>

namespace dravel::test {

nlohmann::ordered_json savedGame(int round, int player, const std::vector<GameCard>& placed) {
    // The other cards are taken; each seat was dealt eight. Every finished round gave its points
    // to seat 1, and so did this round's tricks so far, so the save is one play could reach.
    std::array<GameCard, kDeckSize> deck = fullDeck();
    // Placed cards are counted first, so the rest fill each seat up to eight. With nothing placed,
    // cards 0 to 7 go to seat 1 and 24 to 31 to seat 4.
    std::array<int, kSeats> dealt{};
    for (const GameCard& p : placed) ++dealt[p.owner - 1];
    for (GameCard& c : deck) {
        c.player = kTaken;
        for (const GameCard& p : placed)
            if (p.sameCard(c)) c = p;
        if (c.player == kTaken) {
            int seat = 0;
            while (dealt[seat] >= kHandSize) ++seat;
            c.owner = seat + 1;
            ++dealt[seat];
        }
    }
    std::array<GameCard, kDeckSize> all = deck;
    // In a finished round the whole deck was taken, so its points ignore the placed cards.
    for (GameCard& c : all) c.player = kTaken;
    nlohmann::ordered_json history = nlohmann::ordered_json::array();
    int finished = 0;
    for (int r = 1; r < round; ++r) {
        const int points = pointsOfTaken(r, all);
        history.push_back({{"round", r}, {"scores", {points, 0, 0, 0}}});
        finished += points;
    }

    nlohmann::ordered_json j;
    j["difficulty"] = "normal";
    j["round"] = round;
    j["player"] = player;
    j["firstPlayer"] = player;
    j["roundScore"] = {pointsOfTaken(round, deck), 0, 0, 0};
    j["gameScore"] = {finished, 0, 0, 0};
    j["roundHistory"] = history;
    j["awaitingContinue"] = false;
    j["awaitingTutorial"] = false;
    j["gameOver"] = false;
    nlohmann::ordered_json cards = nlohmann::ordered_json::array();
    for (const GameCard& c : deck) cards.push_back(c.toJson());
    j["cards"] = cards;
    return j;
}

nlohmann::ordered_json finishedRound(int round) {
    nlohmann::ordered_json j = savedGame(round, 1, {});
    // gameScore still leaves this round out, although the history now has it.
    j["roundHistory"].push_back({{"round", round}, {"scores", j["roundScore"]}});
    j[round == kRounds ? "gameOver" : "awaitingContinue"] = true;
    return j;
}

} // namespace dravel::test
