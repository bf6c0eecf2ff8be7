// A saved game from the preferences store, resumed by the local game and played to its end.
//
// Whatever the store holds, resuming either restores the game or starts a new one, and the game
// then runs to its end: every card of the deck is held exactly once at every step, nothing gets
// stuck, every round dealt after the resume hands out what the rules say, and no finished round
// is lost.

#include "qt_fuzz_support.h"

#include "engine/game_settings.h"
#include "engine/local_game.h"
#include "engine/storage.h"

#include "clock/clock.h"
#include "dravel/rules.h"

#include <array>
#include <stdexcept>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>

namespace {

using namespace dravel;

// A whole game is at most 14 rounds of 32 cards, each a handful of steps; far more means stuck.
constexpr int kStepLimit = 200000;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "saved game fuzzer: %s\n", what.c_str());
    std::abort();
}

int roundTotal(int round) {
    if (round == 7) return -96;
    if (round == 14) return 96;
    return isPenaltyRound(round) ? -16 : 16;
}

void checkDeck(const LocalGame& game) {
    const auto cards = game.cards();
    if (cards.size() != static_cast<std::size_t>(kDeckSize)) fault("the deck lost or gained cards");
    std::array<int, kDeckSize> seen{};
    for (const GameCard& c : cards) {
        if (c.num < kLowestRank || c.num > kAce || c.type < kSpades || c.type > kHearts)
            fault("a card outside the deck: " + c.toString());
        if (++seen[static_cast<std::size_t>((c.type - 1) * 8 + (c.num - kLowestRank))] > 1)
            fault("a card held twice: " + c.toString());
    }
}

std::uint64_t hashOf(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dravel::fuzz::initQt();
    GameSettings::instance().load();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Text that is not a JSON object is discarded by the store before the game sees it; the
    // preferences target covers that path.
    const auto parsed = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
    if (!parsed.is_object()) return 0;
    try {
        Storage::putString(QString::fromLatin1(keys::gameState),
                           QString::fromUtf8(reinterpret_cast<const char*>(data),
                                             static_cast<qsizetype>(size)));
    } catch (const StorageError&) {
        fault("the store refused a write");
    }

    morvane::ScopedVirtualClock clock;
    std::vector<RoundResult> roundsAfterResume;
    int firstRoundDealt = 0;
    LocalGame::Options options;
    options.resume = true;
    options.seed = hashOf(data, size);
    options.save = false;
    LocalGame game(options);
    const auto roundEnded = [&](const GameSummary& s) {
        if (!s.rounds.empty()) roundsAfterResume.push_back(s.rounds.back());
    };
    QObject::connect(&game, &GameSession::roundEnded, roundEnded);
    QObject::connect(&game, &GameSession::gameOver, roundEnded);
    game.load();
    checkDeck(game);
    // Rounds already under way when the game was saved may carry any score; rounds dealt from
    // here on must hand out exactly the round's total.
    firstRoundDealt = game.round() + 1;
    const std::size_t restoredRounds = game.state().history.size();
    roundsAfterResume.clear();

    std::uint64_t choice = *options.seed;
    HeadlessDriver driver(game, clock.clock(), [&](const CardList& legal) {
        choice = choice * 6364136223846793005ull + 1442695040888963407ull;
        return legal[static_cast<std::size_t>((choice >> 33) % legal.size())];
    });
    try {
        while (driver.step()) {
            checkDeck(game);
            if (driver.steps > kStepLimit) fault("the game does not end");
        }
    } catch (const std::logic_error& e) {
        fault(std::string("stuck: ") + e.what());
    }
    if (!game.isGameOver()) fault("the driver stopped before the game was over");

    for (const RoundResult& r : roundsAfterResume) {
        if (r.round < firstRoundDealt || r.round < 1 || r.round > kRounds) continue;
        const int sum = std::accumulate(r.scores.begin(), r.scores.end(), 0);
        if (sum != roundTotal(r.round))
            fault("round " + std::to_string(r.round) + " handed out " + std::to_string(sum));
    }
    if (game.state().history.size() < restoredRounds) fault("the game lost finished rounds");
    return 0;
}
