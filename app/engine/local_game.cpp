#include "engine/local_game.h"

#include "engine/storage.h"

#include "clock/clock.h"
#include "dravel/rules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QEventLoop>

#include <stdexcept>

namespace dravel {

namespace {
Random seeded(const std::optional<std::uint64_t>& seed, std::uint64_t stream) {
    return seed ? Random(Random::derive(*seed, stream)) : Random();
}
} // namespace

LocalGame::LocalGame(Options options)
    : deck(seeded(options.seed, 1)), _options(std::move(options)),
      _difficulty(_options.difficulty) {
    deck.setView(_options.view);
}

void LocalGame::load() {
    std::optional<nlohmann::ordered_json> saved;
    if (_options.resume) saved = Storage::loadGameState();
    if (saved) {
        if (auto it = saved->find("difficulty"); it != saved->end() && it->is_string())
            _difficulty = enumFromName(QString::fromStdString(it->get<std::string>()), _difficulty);
    }

    deck.initCards();
    deck.setInputLocked(true);

    ai = std::make_unique<AI>(deck, _difficulty, seeded(_options.seed, 2));
    ai->loadNeuralModel();
    game = std::make_unique<Gameplay>(*ai, deck, queue, _options.callbacks,
                                      seeded(_options.seed, 3));
    game->saver = _options.saver;

    if (!saved) {
        game->start();
        return;
    }
    try {
        game->restoreState(*saved);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to restore game state, starting over: ") +
                                  QString::fromUtf8(e.what());
        try {
            Storage::clearGameState();
        } catch (const StorageError&) {
            // The new game's first save overwrites it anyway.
        }
        game->start();
    }
}

HeadlessDriver::HeadlessDriver(LocalGame& game, morvane::VirtualClock& clock,
                               HumanChooser chooseHuman)
    : _game(game), _clock(clock), _chooseHuman(std::move(chooseHuman)) {}

bool HeadlessDriver::step() {
    Gameplay& flow = *_game.game;
    DeckModel& deck = _game.deck;
    ++steps;
    if (flow.awaitingTutorial) {
        flow.dismissTutorial();
        return true;
    }
    if (flow.awaitingContinue) {
        flow.startNextRound();
        return true;
    }
    if (!_game.queue.pending().empty() && !_game.queue.busy()) {
        _game.tick();
        return true;
    }
    if (!deck.inputLocked() && _game.queue.isIdle()) {
        const CardList hand = DravelRules::cardsOf(deck.cards(), 1);
        const CardList legal = DravelRules::legalCards(
            hand, flow.round, DravelRules::ledSuit(DravelRules::tableCards(deck.cards())));
        if (legal.empty()) throw std::logic_error("the human is to move without a card");
        const GameCard card = _chooseHuman(legal);
        if (deck.playUserCard(card.num, card.type) != DeckModel::PlayResult::played)
            throw std::logic_error("the deck refused the stand-in's card " + card.toString());
        ++humanMoves;
        return true;
    }
    if (_clock.pendingCount() > 0) {
        _clock.advanceToNext();
        return true;
    }
    if (flow.isComputing()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return true;
    }
    if (flow.gameOver) return false;
    throw std::logic_error("the game cannot go on: nothing queued, nothing pending");
}

void HeadlessDriver::run(const std::function<bool()>& stop) {
    while (!(stop && stop()) && step()) {
    }
}

} // namespace dravel
