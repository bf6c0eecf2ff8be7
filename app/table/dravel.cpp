/*
 * Runs the card table as a loop that can sleep: _wake() starts the frame timer, _tick() runs
 * update() and restarts the timer while needsFrames() holds, so code that may start motion or
 * queue an action has to call _wake() again. onLoad() comes first, because until it sets _loaded
 * most entry points return early, and onRemove() ends the table for good through _removed. The
 * engine reports through callbacks that publish a value and then open an overlay; the player's
 * answers travel back through gameplay().
 */
#include "table/dravel.h"

#include "engine/game_settings.h"
#include "engine/gameplay.h"
#include "engine/storage.h"

#include "art/app_fonts.h"

#include "dravel/texts.h"

#include <QtCore/QDebug>
#include <QtCore/QLocale>
#include <QtGui/QFont>

namespace dravel {

namespace {

void logLine(const QString& line) { qDebug().noquote() << line; }

// The fonts are the application's; a page or a test that did not register them yet gets them
// here, once.
void ensureFonts() {
    // Set before the work starts, so fonts that fail to register are logged once and not tried
    // again.
    static bool done = false;
    if (done) return;
    done = true;
    // QFont::substitute() returns the family name itself when it knows no substitute, so a
    // different answer means the fonts are already set up.
    if (QFont::substitute(kBodyFontFamily) != kBodyFontFamily) return; // the page did it
    for (const QString& problem : registerAppFonts()) logLine(problem);
}

} // namespace

Dravel::Dravel(AiDifficulty d, bool r, QObject* parent) : Dravel(Options{d, r, std::nullopt}, parent) {}

// difficulty and resume are declared before _options, so both are read before options is moved
// from.
Dravel::Dravel(Options options, QObject* parent)
    : QObject(parent), difficulty(options.difficulty), resume(options.resume),
      _options(std::move(options)) {
    // Cards move every frame; an index of their places would cost more than it saves.
    _scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    // Activity before onLoad() has no effect, since _wake() refuses until _loaded is set.
    _deck.setOnActivity([this] { _wake(); });
}

// onRemove() needs _local alive to unsubscribe from its deck. If the page has already called it,
// it returns at once.
Dravel::~Dravel() {
    onRemove();
    // The engine goes first: its deck model still points at the view.
    _local.reset();
}

// ---- load --------------------------------------------------------------------------------------

void Dravel::onLoad(QSizeF size) {
    if (_loaded || _removed) return;
    ensureFonts();
    _viewport = size;
    _scene.setSceneRect(QRectF(QPointF(0, 0), size));
    const GameSettings& settings = GameSettings::instance();

    // 4. The sprites first, then the art of the effective language. Without them the cards are
    // drawn plainly, and the game goes on.
    try {
        // If this throws, the map stays empty and is still handed to the deck below.
        _deckSprites = loadDeckSprites();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Failed to load the deck sprites: ") + QString::fromUtf8(e.what()));
    }
    const QString locale = settings.effectiveLocale();
    try {
        _deckArt = loadDeckArt(QLocale(locale));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Failed to load the deck art for ") + locale + QStringLiteral(": ") +
                QString::fromUtf8(e.what()));
    }

    // 5. The felt and the deck at the viewport's size, and the 32 cards.
    _background = new Background;
    _background->setScreenSize(size);
    _deck.setArt(_deckSprites, _deckArt);
    _deck.setScreenSize(size);
    _deck.createCards();

    // 8. On the scene.
    _scene.addItem(_background);
    // Added after the felt: items with equal Z values are stacked in the order they were added, so
    // the cards lie on top.
    _scene.addItem(_deck.root());
    // Set before the engine starts, so a _wake() during its load is not refused.
    _loaded = true;
    _loadedLanguage = settings.language();
    _settingsListener = GameSettings::instance().addListener([this] { _onSettingsChanged(); });

    // 1-3, 5-7, 9: the engine reads the saved game, deals, locks the input, builds the computer
    // player and the flow, then restores the game or starts a new one.
    LocalGame::Options game;
    game.difficulty = difficulty;
    game.resume = resume;
    game.seed = _options.seed;
    game.view = &_deck;
    game.callbacks.onRoundStats = [this](const GameSummary& s) { _showRoundStats(s); };
    game.callbacks.onGameOver = [this](const GameSummary& s) { _showGameOver(s); };
    game.callbacks.onTutorial = [this](int round) { _showTutorial(round); };
    // _local is set before load() runs, so code reached from a callback during loading, such as
    // dismissTutorial(), already finds it.
    _local = std::make_unique<LocalGame>(std::move(game));
    _deck.attach(_local->deck);
    _local->load();
    // The human's card queues the next steps from a timer, outside any frame.
    _userMoveSubscription =
        _local->deck.userMoveEvent.subscribe([this](const UserMoveEventArgs&) { _wake(); });
    _wake();
}

// ---- frames ------------------------------------------------------------------------------------

bool Dravel::needsFrames() const {
    if (!_loaded || _removed || _paused) return false;
    if (_deck.moving()) return true;
    // The queue can be idle while the computer is still thinking, so both are asked; otherwise the
    // ticks would stop in the middle of its turn.
    return _local && (!_local->queue.isIdle() || (_local->game && _local->game->isComputing()));
}

// Does not ask needsFrames(): a needless wake costs one frame, after which _tick() lets the loop
// stop. A running timer is left alone, so repeated calls do not push the next frame back.
void Dravel::_wake() {
    if (!_loaded || _removed || _paused || _frameTimer.isActive()) return;
    _frameTimer.start(kFrameMs, [this] { _tick(); });
}

void Dravel::update() {
    if (!_loaded || _removed) return;
    ++_frames;
    // Read before step(), so the end of a motion shows as true followed by false in one frame, and
    // the postponed layout runs once.
    const bool wasMoving = _deck.moving();
    const bool moving = _deck.step(morvane::Clock::instance().nowMs());
    if (wasMoving && !moving && _relayoutAfterMotion) {
        // The window changed size while cards were in the air: put everything where it belongs.
        _relayoutAfterMotion = false;
        _deck.positionElements();
    }
    if (!_paused && _local) _local->tick();
}

void Dravel::_tick() {
    update();
    // update() may already have restarted the timer through _wake(), for example from deck
    // activity, hence the second test.
    if (needsFrames() && !_frameTimer.isActive()) _frameTimer.start(kFrameMs, [this] { _tick(); });
}

void Dravel::onGameResize(QSizeF size) {
    _viewport = size;
    _scene.setSceneRect(QRectF(QPointF(0, 0), size));
    if (!_loaded) return;
    _deck.setScreenSize(size);
    _deck.positionElements();
    // If cards are still moving after this layout, update() repeats it on the frame where the
    // motion ends.
    if (_deck.moving()) _relayoutAfterMotion = true;
    _background->setScreenSize(size);
    emit backgroundChanged();
}

// A listed key counts as used even when the deck does nothing with it, because the deck's answer
// is not asked for.
bool Dravel::onKey(int key) {
    if (!_loaded) return false;
    switch (key) {
    case Qt::Key_Left: _deck.raiseNext(-1); return true;
    case Qt::Key_Right: _deck.raiseNext(+1); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: _deck.playRaised(); return true;
    case Qt::Key_Escape: _deck.lowerHand(); return true;
    default: return false;
    }
}

// ---- lifecycle ---------------------------------------------------------------------------------

void Dravel::lifecycleStateChange(AppLifecycleState state) {
    // The engine's own part: a table in the background does not tick.
    switch (state) {
    // inactive lifts the pause but does not start the loop; resumed does that below.
    case AppLifecycleState::resumed:
    case AppLifecycleState::inactive: _paused = false; break;
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        _paused = true;
        _frameTimer.stop();
        break;
    }
    // _paused is kept up to date even before loading, so a table loaded in the background stays
    // still until it is resumed.
    if (!_loaded || _removed) return;
    if (state == AppLifecycleState::resumed) {
        _deck.resume();
        _wake();
    } else if (state == AppLifecycleState::hidden) {
        // Saving is tied to hidden; paused and detached just stop the ticks.
        _deck.pause();
        if (Gameplay* game = gameplay()) game->saveIfIdle();
    }
}

QColor Dravel::backgroundColor() const {
    return QColor::fromRgba(GameSettings::instance().feltBaseColor());
}

void Dravel::onRemove() {
    if (_removed) return;
    // Set first, so nothing that runs during the teardown can start the timer again. It is not
    // reset, so a removed table cannot be loaded a second time.
    _removed = true;
    _frameTimer.stop();
    if (_settingsListener) GameSettings::instance().removeListener(_settingsListener);
    _settingsListener = 0;
    if (_local && _userMoveSubscription) _local->deck.userMoveEvent.unsubscribe(_userMoveSubscription);
    _userMoveSubscription = 0;
    // A disposed value can still be set, but it has dropped its listeners and tells nobody.
    summary.dispose();
    waitingForRound.dispose();
    stalled.dispose();
    tutorialRound.dispose();
    modalOpen.dispose();
}

// ---- settings ----------------------------------------------------------------------------------

void Dravel::_onSettingsChanged() {
    if (!_loaded || _removed) return;
    _background->setScreenSize(_viewport);
    emit backgroundChanged();
    GameSettings& settings = GameSettings::instance();
    // The chosen setting is compared, not the effective locale. With the same language a new
    // layout is enough, and the costlier reload of texts and art is skipped.
    if (settings.language() == _loadedLanguage) {
        _deck.positionElements();
        return;
    }
    _loadedLanguage = settings.language();
    const QString locale = settings.effectiveLocale();
    // The texts are loaded before the deck refreshes its labels, which would otherwise show the
    // previous language.
    S::load(locale);
    _deck.refreshLocalizedText();
    try {
        // If loading throws, the assignment does not happen and the cards keep their old faces,
        // while the texts are already in the new language.
        _deckArt = loadDeckArt(QLocale(locale));
        _deck.refreshCardFaces(_deckArt);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Failed to reload the deck art for ") + locale + QStringLiteral(": ") +
                QString::fromUtf8(e.what()));
    }
}

// ---- overlays ----------------------------------------------------------------------------------

void Dravel::_addOverlay(const QString& name) {
    // Each name is listed at most once, and the signals are sent on real changes, so a repeated
    // call is silent.
    if (_overlays.contains(name)) return;
    _overlays << name;
    emit overlayAdded(name);
}

void Dravel::_removeOverlay(const QString& name) {
    if (!_overlays.removeOne(name)) return;
    emit overlayRemoved(name);
}

void Dravel::_syncModalOverlay() {
    // Worked out afresh from the list, so it has to follow every add or remove. If one of two open
    // overlays closes, the value stays true and no listener is called.
    modalOpen.set(overlayShown(kTutorial) || overlayShown(kRoundStats) || overlayShown(kGameOver));
}

void Dravel::_showRoundStats(const GameSummary& s) {
    // Published before the overlay is added, so whoever handles overlayAdded already reads the new
    // scores.
    summary.set(s);
    waitingForRound.set(false);
    _addOverlay(kRoundStats);
    _syncModalOverlay();
}

void Dravel::_showGameOver(const GameSummary& s) {
    summary.set(s);
    _addOverlay(kGameOver);
    _syncModalOverlay();
}

void Dravel::_showTutorial(int round) {
    // The round number stays after the tutorial is dismissed; whether it is open is told by the
    // overlay list, not by this value.
    tutorialRound.set(round);
    _addOverlay(kTutorial);
    _syncModalOverlay();
}

void Dravel::_hideRoundStats() {
    waitingForRound.set(false);
    _removeOverlay(kRoundStats);
    _syncModalOverlay();
}

void Dravel::continueToNextRound() {
    // The overlay closes before the engine is told, so one that the engine opens in reply is added
    // to an up-to-date list and is not removed again.
    _removeOverlay(kRoundStats);
    _syncModalOverlay();
    if (Gameplay* game = gameplay()) game->startNextRound();
    _wake();
}

void Dravel::dismissTutorial() {
    _removeOverlay(kTutorial);
    _syncModalOverlay();
    // Told after the overlay is gone, for the same reason as in continueToNextRound(); the wake
    // then runs whatever this queues.
    if (Gameplay* game = gameplay()) game->dismissTutorial();
    _wake();
}

// A failure is logged and not passed on, so the caller cannot tell it from success.
void Dravel::clearSavedGame() {
    try {
        Storage::clearGameState();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Failed to clear game state: ") + QString::fromUtf8(e.what()));
    }
}

QStringList Dravel::seatNames() const { return _loaded ? _deck.playerNames() : QStringList(); }

} // namespace dravel
