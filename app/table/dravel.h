#pragma once
// The card table as a whole: the controller a game page creates for a local game. It owns the
// scene with the felt and the deck view, the engine's local game (queue, deck model, computer
// player, game flow), and the frame loop; it routes the pointer and the keyboard to the deck,
// follows the window's size and lifecycle and the settings, opens and closes the three overlays
// the page draws ("tutorial", "round_stats", "game_over") and publishes the values they watch.
//
// The frame loop: one tick advances every card to the clock's time and hands the queue at most
// one action. Ticks run on the shared clock every 16 ms while a card moves, an action is queued
// or running, or the computer is thinking; then they stop, so a table waiting for the human
// costs nothing. Anything that starts motion or may queue an action starts them again.

#include "table/background.h"
#include "table/deck.h"
#include "table/observable.h"

#include "engine/local_game.h"
#include "engine/settings_enums.h"

#include "art/card_art_utils.h"

#include "clock/clock.h"
#include "dravel/scoring.h"

#include <QtCore/QObject>
#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtWidgets/QGraphicsScene>

#include <cstdint>
#include <memory>
#include <optional>

namespace dravel {

// The application's lifecycle as the table sees it.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

struct SummaryEqual {
    bool operator()(const std::optional<GameSummary>& a, const std::optional<GameSummary>& b) const {
        if (a.has_value() != b.has_value()) return false;
        return !a || (a->rounds == b->rounds && a->totals == b->totals && a->isFinal == b->isFinal);
    }
};

class Dravel : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kFrameMs = 16;
    static inline const QString kTutorial = QStringLiteral("tutorial");
    static inline const QString kRoundStats = QStringLiteral("round_stats");
    static inline const QString kGameOver = QStringLiteral("game_over");

    struct Options {
        AiDifficulty difficulty = AiDifficulty::normal;
        bool resume = false;
        std::optional<std::uint64_t> seed; // deals and computer choices; none: unseeded
    };

    Dravel(AiDifficulty difficulty, bool resume, QObject* parent = nullptr);
    explicit Dravel(Options options, QObject* parent = nullptr);
    ~Dravel() override;

    const AiDifficulty difficulty; // asked for by the page
    const bool resume;

    QGraphicsScene* scene() { return &_scene; }
    Deck& deck() { return _deck; }
    Background* background() const { return _background; }
    bool loaded() const { return _loaded; }
    bool enginePaused() const { return _paused; }

    // ---- engine callbacks ----
    // Builds the table for a viewport of `size` logical pixels and starts or resumes the game.
    void onLoad(QSizeF size);
    // One frame: the cards move to the clock's time, then (unless paused) the queue hands out at
    // most one action.
    void update();
    void onGameResize(QSizeF size);
    void onTapDown(QPointF position) { if (_loaded) _deck.tapDown(position); }
    void onTapUp(QPointF position) { if (_loaded) _deck.tapUp(position); }
    void onTapCancel() { if (_loaded) _deck.tapCancel(); }
    void onDragStart(QPointF position) { if (_loaded) _deck.dragStart(position); }
    void onDragUpdate(QPointF position) { if (_loaded) _deck.dragUpdate(position); }
    void onDragEnd() { if (_loaded) _deck.dragEnd(); }
    void onHover(QPointF position) { if (_loaded) _deck.hover(position); }
    // Left/Right raise the neighbouring card, Enter/Return/Space offer it, Escape lowers the
    // hand. True when the key was used.
    bool onKey(int key);
    void lifecycleStateChange(AppLifecycleState state);
    QColor backgroundColor() const;
    void onRemove();

    // ---- for the overlays and pages ----
    void continueToNextRound();
    void dismissTutorial();
    void clearSavedGame();
    QStringList seatNames() const;
    bool overlayShown(const QString& name) const { return _overlays.contains(name); }
    QStringList overlays() const { return _overlays; }

    Observable<std::optional<GameSummary>, SummaryEqual> summary;
    Observable<bool> waitingForRound{false};
    Observable<bool> stalled{false};
    Observable<std::optional<int>> tutorialRound;
    Observable<bool> modalOpen{false};

    // ---- called by the game flow ----
    void _showRoundStats(const GameSummary& summary);
    void _showGameOver(const GameSummary& summary);
    void _showTutorial(int round);
    void _hideRoundStats();
    void _syncModalOverlay();

    // ---- the engine's objects (after load) ----
    LocalGame* localGame() const { return _local.get(); }
    Gameplay* gameplay() const { return _local ? _local->game.get() : nullptr; }
    Queue* queue() const { return _local ? &_local->queue : nullptr; }
    AI* ai() const { return _local ? _local->ai.get() : nullptr; }
    AiDifficulty gameDifficulty() const { return _local ? _local->difficulty() : difficulty; }
    AppLanguage loadedLanguage() const { return _loadedLanguage; }
    const SpriteMap& deckArt() const { return _deckArt; }

    // ---- the frame loop ----
    bool frameLoopRunning() const { return _frameTimer.isActive(); }
    qint64 framesRun() const { return _frames; }
    // Whether another frame is needed now.
    bool needsFrames() const;

signals:
    void overlayAdded(const QString& name);
    void overlayRemoved(const QString& name);
    // After the felt colour or the size changed (a view repaints what lies outside the table).
    void backgroundChanged();

private:
    void _wake();
    void _tick();
    void _onSettingsChanged();
    void _addOverlay(const QString& name);
    void _removeOverlay(const QString& name);

    Options _options;
    QGraphicsScene _scene;
    Deck _deck;
    Background* _background = nullptr; // owned by the scene
    std::unique_ptr<LocalGame> _local;
    SpriteMap _deckSprites;
    SpriteMap _deckArt;
    QSizeF _viewport;
    bool _loaded = false;
    bool _paused = false;
    bool _removed = false;
    bool _relayoutAfterMotion = false;
    AppLanguage _loadedLanguage = AppLanguage::system;
    int _settingsListener = 0;
    int _userMoveSubscription = 0;
    QStringList _overlays;
    morvane::ClockTimer _frameTimer;
    qint64 _frames = 0;
};

} // namespace dravel
