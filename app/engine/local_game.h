#pragma once
// A local game's engine objects wired together: the queue event and queue, the deck's model,
// the table-side computer player and the game flow, with the load step of a local table (resume
// the saved game if asked and possible, else start a new one). The table controller owns one of
// these and adds the view, the overlays and the frame tick; headless, tests and benchmarks drive
// it with HeadlessDriver below.

#include "engine/ai.h"
#include "engine/deck_model.h"
#include "engine/event.h"
#include "engine/gameplay.h"
#include "engine/queue.h"
#include "engine/settings_enums.h"

#include "dravel/card_list.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace morvane {
class VirtualClock;
}

namespace dravel {

class LocalGame {
public:
    struct Options {
        AiDifficulty difficulty = AiDifficulty::normal; // asked for by the game page
        bool resume = false;                            // the page asked to resume
        std::optional<std::uint64_t> seed;              // none: unseeded
        DeckView* view = nullptr;
        Gameplay::Callbacks callbacks;
        std::function<void(const nlohmann::ordered_json&)> saver; // none: the store
    };

    explicit LocalGame(Options options);

    // Reads the saved game when resuming (its "difficulty" wins when it names one), deals,
    // locks the input, builds the computer player (and reads the neural model), builds the
    // flow, then restores the saved game or starts a new one. A save that cannot be restored
    // is logged as "Failed to restore game state, starting over: ...", cleared, and a new game
    // starts.
    void load();
    // One frame of the table: hands out at most one queued action.
    void tick() { queue.process(); }

    AiDifficulty difficulty() const { return _difficulty; }

    Event<QueueEvent> queueEvent;
    Queue queue{queueEvent};
    DeckModel deck;
    std::unique_ptr<AI> ai;
    std::unique_ptr<Gameplay> game;

private:
    Options _options;
    AiDifficulty _difficulty;
};

// Plays a local game without a screen on a virtual clock: a stand-in for the human plays the
// card `chooseHuman` picks from the legal ones whenever the input unlocks, tutorials and round
// statistics are dismissed at once, and time jumps to the next pending pause whenever nothing
// else can happen. A DOS Version move is awaited on the event loop (the worker is real).
class HeadlessDriver {
public:
    // Given seat 1's legal cards (non-empty, hand order), returns the one to play.
    using HumanChooser = std::function<GameCard(const CardList& legal)>;

    HeadlessDriver(LocalGame& game, morvane::VirtualClock& clock, HumanChooser chooseHuman);

    // Does one thing. Returns false once the game is over and nothing is left to run.
    // Throws std::logic_error when nothing can happen although the game is not over.
    bool step();
    // Steps until step() returns false or `stop` says so (checked before each step).
    void run(const std::function<bool()>& stop = {});

    int humanMoves = 0;
    int steps = 0;

private:
    LocalGame& _game;
    morvane::VirtualClock& _clock;
    HumanChooser _chooseHuman;
};

} // namespace dravel
