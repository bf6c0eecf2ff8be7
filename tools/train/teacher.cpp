/*
 * Chooses a card by simulating the rest of the round in many guessed deals. teacherMove first has
 * inferKnowledge read the finished tricks and the table, then for each world lets sampleWorld
 * redeal the hidden cards in a copy of the game, plays out the round once per legal card in
 * further copies, and averages the seat's scores. The caller's game is never changed, but its
 * random generator advances whenever there is a real choice.
 */
#include "teacher.h"

#include "dravel/dravel_ai.h"
#include "dravel/random.h"
#include "dravel/rules.h"

#include <stdexcept>

namespace dravel::train {

namespace {

// Reads one trick (in play order) into the knowledge.
void learnFromTrick(std::span<const GameCard> trick, int round, SeatKnowledge& k) {
    if (trick.empty()) return;
    const GameCard& led = trick.front();
    // Marks every suit numbered below hearts, so this depends on hearts having the highest suit
    // number.
    if (forbidsHeartLead(round) && led.isHeart() && led.owner >= 1 && led.owner <= kSeats)
        for (int suit = kSpades; suit < kHearts; ++suit) k.void_[led.owner][suit] = true;
    for (std::size_t i = 1; i < trick.size(); ++i) {
        const GameCard& c = trick[i];
        // A card of the led suit proves nothing, and one without a valid seat as owner cannot be
        // credited to anybody.
        if (c.owner < 1 || c.owner > kSeats || c.type == led.type) continue;
        k.void_[c.owner][led.type] = true;
        if (forcesKingOfHearts(round) && !c.isKingOfHearts()) k.noKingOfHearts[c.owner] = true;
    }
}

bool allowed(const SeatKnowledge& k, int seat, const GameCard& c) {
    return !k.void_[seat][c.type] && !(c.isKingOfHearts() && k.noKingOfHearts[seat]);
}

} // namespace

SeatKnowledge inferKnowledge(const GameState& game) {
    SeatKnowledge k;
    const std::span<const GameCard> played = game.played;
    // Cuts the finished cards into tricks of kSeats, which needs them in play order; the
    // unfinished trick is read from the table below.
    for (std::size_t start = 0; start + kSeats <= played.size(); start += kSeats)
        learnFromTrick(played.subspan(start, kSeats), game.round, k);
    const CardList table = game.table();
    learnFromTrick(table, game.round, k);
    return k;
}

bool sampleWorld(std::array<GameCard, kDeckSize>& cards, int seat, const SeatKnowledge& knowledge,
                 Random& random) {
    std::array<int, kSeats + 1> need{};
    std::array<int, kDeckSize> hidden{}; // positions in `cards`
    int hiddenCount = 0;
    // The hand sizes and hidden places are noted before any card moves, so later attempts can
    // overwrite the owners freely.
    for (int i = 0; i < kDeckSize; ++i) {
        const GameCard& c = cards[static_cast<std::size_t>(i)];
        if (c.inHand() && c.player != seat) {
            ++need[c.player];
            hidden[static_cast<std::size_t>(hiddenCount++)] = i;
        }
    }
    auto place = [&](int pos, int owner) {
        GameCard& c = cards[static_cast<std::size_t>(pos)];
        c.player = owner;
        c.owner = owner;
    };

    // Most constrained cards first; each goes to an allowed seat with room, chosen in proportion
    // to the room left. A dead end starts over with a new order.
    constexpr int kAttempts = 64;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::span<int> order(hidden.data(), static_cast<std::size_t>(hiddenCount));
        // The span refers to hidden itself, so each attempt reshuffles the previous order in
        // place.
        random.shuffle(order);
        std::array<int, kDeckSize> options{};
        for (int h = 0; h < hiddenCount; ++h) {
            const GameCard& c = cards[static_cast<std::size_t>(order[static_cast<std::size_t>(h)])];
            for (int s = 1; s <= kSeats; ++s)
                options[static_cast<std::size_t>(h)] += s != seat && need[s] > 0 && allowed(knowledge, s, c);
        }
        std::array<int, kDeckSize> byConstraint{};
        for (int h = 0; h < hiddenCount; ++h) byConstraint[static_cast<std::size_t>(h)] = h;
        // Sorts places in the shuffled order, not cards. Being stable, it leaves cards with
        // equally many possible seats in random order.
        std::stable_sort(byConstraint.begin(), byConstraint.begin() + hiddenCount,
                         [&](int a, int b) {
                             return options[static_cast<std::size_t>(a)] <
                                    options[static_cast<std::size_t>(b)];
                         });
        std::array<int, kSeats + 1> room = need;
        bool ok = true;
        for (int h = 0; h < hiddenCount && ok; ++h) {
            const int pos = order[static_cast<std::size_t>(byConstraint[static_cast<std::size_t>(h)])];
            const GameCard& c = cards[static_cast<std::size_t>(pos)];
            // Weighs the seats by room: with 3, 1 and 2 places left, total is 6, and a pick of 4
            // passes the first seat (4 - 3 = 1) and the second (1 - 1 = 0) and lands on the third.
            int total = 0;
            for (int s = 1; s <= kSeats; ++s)
                if (s != seat && room[s] > 0 && allowed(knowledge, s, c)) total += room[s];
            // Cards already placed in this attempt need no undoing, because the next attempt or
            // the free deal assigns every hidden card again.
            if (total == 0) {
                ok = false;
                break;
            }
            int pick = random.nextInt(total);
            for (int s = 1; s <= kSeats; ++s) {
                if (s == seat || room[s] == 0 || !allowed(knowledge, s, c)) continue;
                if (pick < room[s]) {
                    place(pos, s);
                    --room[s];
                    break;
                }
                pick -= room[s];
            }
        }
        if (ok) return true;
    }

    // The constraints could not be met (the inference is only as good as the play it read):
    // deal the hidden cards freely.
    std::span<int> order(hidden.data(), static_cast<std::size_t>(hiddenCount));
    random.shuffle(order);
    // The needs add up to hiddenCount, so h runs through each hidden card exactly once.
    int h = 0;
    for (int s = 1; s <= kSeats; ++s)
        for (int n = 0; s != seat && n < need[s]; ++n) place(order[static_cast<std::size_t>(h++)], s);
    return false;
}

TeacherChoice teacherMove(const GameState& game, const TeacherConfig& config, Random& random) {
    const int seat = game.player;
    TeacherChoice choice;
    choice.legal = game.legalCards(seat);
    if (choice.legal.empty()) throw std::logic_error("the seat to move holds no card");
    choice.values.assign(choice.legal.size(), 0.0);
    choice.chosen = choice.legal.front();
    // A forced card costs no simulation and draws no random number.
    if (choice.legal.size() == 1) return choice;

    const SeatKnowledge knowledge = inferKnowledge(game);
    GameState base = game;
    base.history.clear(); // the rollouts only play out this round
    base.roundScore = {};
    // Rollouts draw from their own generator, so the number of draws they make does not shift the
    // worlds dealt from random.
    Random rolloutRandom(random.nextU64());

    for (int w = 0; w < config.worlds; ++w) {
        // A world that had to be dealt without the constraints counts like the others, so the sums
        // always cover config.worlds deals.
        GameState world = base;
        sampleWorld(world.cards, seat, knowledge, random);
        for (std::size_t k = 0; k < choice.legal.size(); ++k) {
            GameState sim = world;
            const GameCard& candidate = choice.legal[k];
            if (sim.play(seat, candidate.num, candidate.type).error != PlayError::none)
                throw std::logic_error("the search tried a card the rules refuse");
            while (!sim.roundClosed()) {
                const std::optional<GameCard> card =
                    chooseMove(requestFor(sim, sim.player, config.rollout), rolloutRandom);
                if (!card || sim.play(sim.player, card->num, card->type).error != PlayError::none)
                    throw std::logic_error("a rollout strategy chose no legal card");
            }
            // Seats count from 1 and scores from 0: seat 1 reads roundScore[0].
            choice.values[k] += sim.roundScore[static_cast<std::size_t>(seat - 1)];
        }
    }
    for (double& v : choice.values) v /= config.worlds;
    // Higher is better, and the strict comparison keeps the earlier card on a tie: values -4, -2,
    // -2 choose index 1.
    std::size_t best = 0;
    for (std::size_t k = 1; k < choice.legal.size(); ++k)
        if (choice.values[k] > choice.values[best]) best = k;
    choice.chosen = choice.legal[best];
    return choice;
}

} // namespace dravel::train
