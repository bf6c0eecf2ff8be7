#include "table/table_controller.h"

#include "table/table_keys.h"
#include "table/game_audio.h"
#include "table/table_log.h"

#include "engine/game_settings.h"

#include "art/app_fonts.h"
#include "art/card_art.h"

#include "texts/texts.h"

#include <QtCore/QLocale>
#include <QtGui/QFont>

#include <algorithm>
#include <cmath>

namespace dravel {

namespace {

// The fonts are the application's; a page or a test that did not register them yet gets them
// here, once.
void ensureFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    if (QFont::substitute(kBodyFontFamily) != kBodyFontFamily) return; // the page did it
    for (const QString& problem : registerAppFonts()) qCDebug(tableLog).noquote() << problem;
}

} // namespace

TableController::TableController(AiDifficulty d, bool r, QObject* parent)
    : TableController(Options{d, r, std::nullopt}, parent) {}

TableController::TableController(Options options, QObject* parent)
    : QObject(parent), difficulty(options.difficulty), resume(options.resume),
      _options(std::move(options)) {
    // Cards move every frame; an index of their places would cost more than it saves.
    _scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    connect(&_deck, &Deck::activity, this, &TableController::_wake);
}

TableController::TableController(std::unique_ptr<GameSession> session, QObject* parent)
    : TableController(Options{}, parent) {
    _session = std::move(session);
}

TableController::~TableController() {
    onRemove();
    // The session goes first: the deck still listens to it.
    _local = nullptr;
    _session.reset();
}

// ---- load --------------------------------------------------------------------------------------

void TableController::onLoad(QSizeF size) {
    if (_loaded || _removed) return;
    ensureFonts();
    _viewport = size;
    _scene.setSceneRect(QRectF(QPointF(0, 0), size));
    const GameSettings& settings = GameSettings::instance();

    // 4. The sprites first, then the art of the effective language. Without them the cards are
    // drawn plainly, and the game goes on.
    try {
        _deckSprites = loadDeckSprites();
    } catch (const std::exception& e) {
        logFailure(tableLog(), "load the deck sprites", e.what());
    }
    // The deck's scale first: the art is drawn for it.
    _deck.setScreenSize(size);
    _loadArt();

    // 5. The felt and the deck at the viewport's size, and the 32 cards.
    _background = new Background;
    _background->setScreenSize(size);
    _deck.setArt(_deckSprites, _deckArt);
    _deck.createCards();

    // 8. On the scene.
    _scene.addItem(_background);
    _scene.addItem(_deck.root());
    _loaded = true;
    _loadedLanguage = settings.language();
    _settingsConnection = connect(&GameSettings::instance(), &GameSettings::changed, this,
                                  &TableController::_onSettingsChanged);

    // 1-3, 5-7, 9: without another session, the local game: it reads the saved game, deals,
    // locks the input, reads the computer's model, then restores the game or starts a new one.
    if (!_session) {
        LocalGame::Options game;
        game.difficulty = difficulty;
        game.resume = resume;
        game.seed = _options.seed;
        _session = std::make_unique<LocalGame>(game);
        _local = static_cast<LocalGame*>(_session.get());
    }
    _attach(*_session);
    _session->tableReady();
    _wake();
}

void TableController::_attach(GameSession& session) {
    _deck.attach(session);
    connect(&session, &GameSession::roundEnded, this, &TableController::_showRoundStats);
    connect(&session, &GameSession::gameOver, this, &TableController::_showGameOver);
    connect(&session, &GameSession::tutorialShown, this, &TableController::_showTutorial);
    connect(&session, &GameSession::roundStatsHidden, this, &TableController::_hideRoundStats);
    connect(&session, &GameSession::waitingForRoundChanged, this,
            &TableController::waitingForRoundChanged);
    connect(&session, &GameSession::stalledChanged, this, &TableController::stalledChanged);
    // Steps queued from a timer or the worker, outside any frame.
    connect(&session, &GameSession::stepsQueued, this, &TableController::_wake);
    connect(&session, &GameSession::undoAvailableChanged, this,
            &TableController::undoAvailableChanged);
    connect(&session, &GameSession::inputLockedChanged, this, [this](bool locked) {
        emit hintAvailableChanged();
        if (locked)
            _autoPlay.stop();
        else
            _scheduleAutoPlay();
    });
    connect(&session, &GameSession::hintReady, this, [this](CardId card) {
        if (!_session->inputLocked()) _deck.raiseCard(card);
    });
}

// ---- help for the human ------------------------------------------------------------------------

bool TableController::_offersHelp() const { return qobject_cast<LocalGame*>(_session.get()); }

bool TableController::undo() {
    if (!_loaded || !_session) return false;
    if (!_session->undo()) {
        const S s = S::current();
        _deck.showNote(_offersHelp() ? s.undoNothing() : s.notAvailableOnline());
        return false;
    }
    _wake();
    return true;
}

bool TableController::hint() {
    if (!_loaded || !_session) return false;
    if (!_offersHelp()) {
        _deck.showNote(S::current().notAvailableOnline());
        return false;
    }
    return _session->requestHint();
}

std::optional<CardId> TableController::_singleLegalCard() const {
    if (!_session || _session->inputLocked()) return std::nullopt;
    std::optional<CardId> only;
    int legal = 0;
    for (const GameCard& g : _session->cards())
        if (g.player == 1 && _session->isLegal(g.id())) {
            only = g.id();
            ++legal;
        }
    return legal == 1 ? only : std::nullopt;
}

void TableController::_scheduleAutoPlay() {
    _autoPlay.stop();
    const GameSettings& settings = GameSettings::instance();
    if (!settings.autoPlaySingleCard() || !_singleLegalCard()) return;
    _autoPlay.start(settings.turnPause(), [this] {
        if (const std::optional<CardId> card = _singleLegalCard()) _session->play(*card);
    });
}

// ---- frames ------------------------------------------------------------------------------------

bool TableController::needsFrames() const {
    if (!_loaded || _removed || _paused) return false;
    if (_deck.moving()) return true;
    return _session && _session->busy();
}

void TableController::_wake() {
    if (!_loaded || _removed || _paused || _frameTimer.isActive()) return;
    _frameTimer.start(kFrameMs, [this] { _tick(); });
}

void TableController::update() {
    if (!_loaded || _removed) return;
    ++_frames;
    const bool wasMoving = _deck.moving();
    const bool moving = _deck.step(morvane::Clock::instance().nowMs());
    if (wasMoving && !moving && _relayoutAfterMotion) {
        // The window changed size while cards were in the air: put everything where it belongs.
        _relayoutAfterMotion = false;
        _deck.positionElements();
    }
    if (!_paused && _session) _session->tick();
}

void TableController::_tick() {
    update();
    if (needsFrames() && !_frameTimer.isActive()) _frameTimer.start(kFrameMs, [this] { _tick(); });
}

double TableController::_wantedArtScale() const {
    // In steps of a quarter, so growing a window redraws the art a few times, not at every pixel.
    const double ratio = CardArt::pixelRatio();
    const double stepped = std::ceil(_deck.scale() * 4 - 1e-9) / 4;
    return std::clamp(stepped, kDefaultArtScale, std::max(kDefaultArtScale, kMaxArtDensity / ratio));
}

bool TableController::_loadArt() {
    const QString locale = GameSettings::instance().effectiveLocale();
    const double scale = _wantedArtScale();
    try {
        _deckArt = loadDeckArt(QLocale(locale), scale);
        _artScale = scale;
        return true;
    } catch (const std::exception& e) {
        logFailure(tableLog(), QStringLiteral("load the deck art for ") + locale, e.what());
        return false;
    }
}

void TableController::_followArtScale() {
    if (_wantedArtScale() <= _artScale || _deckArt.isEmpty()) return;
    if (_loadArt()) _deck.refreshCardFaces(_deckArt);
}

void TableController::onGameResize(QSizeF size) {
    _viewport = size;
    _scene.setSceneRect(QRectF(QPointF(0, 0), size));
    if (!_loaded) return;
    _deck.setScreenSize(size);
    _followArtScale();
    _deck.positionElements();
    if (_deck.moving()) _relayoutAfterMotion = true;
    _background->setScreenSize(size);
    emit backgroundChanged();
}

bool TableController::onKey(int key) {
    if (!_loaded) return false;
    const std::optional<TableCommand> command = tableCommandFor(key);
    // Undo acts at once, even on a trick on show (it takes that trick back too).
    if (command != TableCommand::undo && _session->skipPause()) return true;
    if (!command) return false;
    switch (*command) {
    case TableCommand::toggleLastTrick: _deck.toggleLastTrick(); return true;
    case TableCommand::toggleSound: GameAudio::toggleSound(); return true;
    case TableCommand::raisePrevious: _deck.raiseNext(-1); return true;
    case TableCommand::raiseNext: _deck.raiseNext(+1); return true;
    case TableCommand::playRaised: _deck.playRaised(); return true;
    case TableCommand::hint: hint(); return true;
    case TableCommand::undo: undo(); return true;
    case TableCommand::lowerHand: {
        // A raised card comes down; with none, the key is the page's (it opens the menu).
        const Card* raised = _deck.raisedCard();
        if (!_deck.inHand(raised)) return false;
        _deck.lowerHand();
        return true;
    }
    }
    return false;
}

// ---- lifecycle ---------------------------------------------------------------------------------

void TableController::lifecycleStateChange(AppLifecycleState state) {
    // The engine's own part: a table in the background does not tick.
    switch (state) {
    case AppLifecycleState::resumed:
    case AppLifecycleState::inactive: _paused = false; break;
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        _paused = true;
        _frameTimer.stop();
        break;
    }
    if (!_loaded || _removed) return;
    if (state == AppLifecycleState::resumed) {
        _deck.resume();
        _wake();
    } else if (state == AppLifecycleState::hidden) {
        _deck.pause();
        if (_session) _session->suspend();
    }
}

QColor TableController::backgroundColor() const {
    return QColor::fromRgba(GameSettings::instance().feltBaseColor());
}

void TableController::onRemove() {
    if (_removed) return;
    _removed = true;
    _frameTimer.stop();
    _autoPlay.stop();
    disconnect(_settingsConnection);
    // Nothing the session says reaches the overlays any more.
    if (_session) disconnect(_session.get(), nullptr, this, nullptr);
    disconnect(this, &TableController::summaryChanged, nullptr, nullptr);
    disconnect(this, &TableController::tutorialRoundChanged, nullptr, nullptr);
    disconnect(this, &TableController::waitingForRoundChanged, nullptr, nullptr);
    disconnect(this, &TableController::stalledChanged, nullptr, nullptr);
    disconnect(this, &TableController::modalOpenChanged, nullptr, nullptr);
}

// ---- settings ----------------------------------------------------------------------------------

void TableController::_onSettingsChanged() {
    if (!_loaded || _removed) return;
    _background->setScreenSize(_viewport);
    emit backgroundChanged();
    GameSettings& settings = GameSettings::instance();
    _deck.setScreenSize(_viewport); // the card size may be new
    // The auto-play option switched on or off at the human's turn.
    if (!settings.autoPlaySingleCard())
        _autoPlay.stop();
    else if (!_autoPlay.isActive())
        _scheduleAutoPlay();
    if (settings.language() == _loadedLanguage) {
        _followArtScale();
        _deck.refreshSeatNames(); // the player's name may be new; lays everything out again
        if (_deck.moving()) _relayoutAfterMotion = true;
        return;
    }
    _loadedLanguage = settings.language();
    S::load(settings.effectiveLocale());
    _deck.refreshLocalizedText();
    if (_loadArt()) _deck.refreshCardFaces(_deckArt);
}

// ---- overlays ----------------------------------------------------------------------------------

void TableController::_addOverlay(const QString& name) {
    if (_overlays.contains(name)) return;
    _overlays << name;
    emit overlayAdded(name);
}

void TableController::_removeOverlay(const QString& name) {
    if (!_overlays.removeOne(name)) return;
    emit overlayRemoved(name);
}

void TableController::_syncModalOverlay() {
    const bool open = overlayShown(kTutorial) || overlayShown(kRoundStats) || overlayShown(kGameOver);
    if (open == _modalOpen) return;
    _modalOpen = open;
    emit modalOpenChanged(open);
}

void TableController::_setSummary(const GameSummary& s) {
    if (_summary && _summary->rounds == s.rounds && _summary->totals == s.totals &&
        _summary->isFinal == s.isFinal)
        return;
    _summary = s;
    emit summaryChanged();
}

void TableController::_showRoundStats(const GameSummary& s) {
    _setSummary(s);
    _addOverlay(kRoundStats);
    _syncModalOverlay();
}

void TableController::_showGameOver(const GameSummary& s) {
    _setSummary(s);
    _addOverlay(kGameOver);
    _syncModalOverlay();
}

void TableController::_showTutorial(int round) {
    if (_tutorialRound != round) {
        _tutorialRound = round;
        emit tutorialRoundChanged();
    }
    _addOverlay(kTutorial);
    _syncModalOverlay();
}

void TableController::_hideRoundStats() {
    _removeOverlay(kRoundStats);
    _syncModalOverlay();
}

void TableController::continueToNextRound() {
    // The session takes the statistics away when the next round begins (roundStatsHidden); an
    // online game keeps them, waiting for the other players, until then.
    if (_session) _session->continueToNextRound();
    _wake();
}

void TableController::dismissTutorial() {
    _removeOverlay(kTutorial);
    _syncModalOverlay();
    if (_session) _session->dismissTutorial();
    _wake();
}

void TableController::clearSavedGame() {
    if (_session) _session->leaveFinishedGame();
}

QStringList TableController::seatNames() const { return _loaded ? _deck.playerNames() : QStringList(); }

} // namespace dravel
