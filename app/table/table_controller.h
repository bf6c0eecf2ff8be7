#pragma once
// The card table as a whole: the controller a game page creates. It owns the scene with the
// felt and the deck view, the game session the table shows (the local game, or another
// GameSession such as a networked one) and the frame loop; it routes the pointer and the
// keyboard to the deck, follows the window's size and lifecycle and the settings, opens and
// closes the three overlays the page draws ("tutorial", "round_stats", "game_over") and
// publishes the values they watch as properties. It never asks which kind of session it has.
//
// The frame loop: one tick advances every card to the clock's time and lets the session hand
// out at most one step. Ticks run on the shared clock every 16 ms while a card moves or the
// session is busy; then they stop, so a table waiting for the human costs nothing. Motion and
// steps queued outside a frame start them again.

#include "table/background.h"
#include "table/deck.h"

#include "engine/game_session.h"
#include "engine/local_game.h"
#include "engine/settings_enums.h"

#include "art/card_art_utils.h"

#include "clock/clock.h"
#include "dravel/difficulty.h"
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

class TableController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool waitingForRound READ waitingForRound NOTIFY waitingForRoundChanged)
    Q_PROPERTY(bool stalled READ stalled NOTIFY stalledChanged)
    Q_PROPERTY(bool modalOpen READ modalOpen NOTIFY modalOpenChanged)
    Q_PROPERTY(bool undoAvailable READ undoAvailable NOTIFY undoAvailableChanged)
    Q_PROPERTY(bool hintAvailable READ hintAvailable NOTIFY hintAvailableChanged)

public:
    static constexpr qint64 kFrameMs = 16;
    static inline const QString kTutorial = QStringLiteral("tutorial");
    static inline const QString kRoundStats = QStringLiteral("round_stats");
    static inline const QString kGameOver = QStringLiteral("game_over");

    // A local game.
    struct Options {
        AiDifficulty difficulty = AiDifficulty::normal;
        bool resume = false;
        std::optional<std::uint64_t> seed; // deals and computer choices; none: unseeded
    };

    TableController(AiDifficulty difficulty, bool resume, QObject* parent = nullptr);
    explicit TableController(Options options, QObject* parent = nullptr);
    // Any other game: the table shows `session` and starts it once built.
    explicit TableController(std::unique_ptr<GameSession> session, QObject* parent = nullptr);
    ~TableController() override;

    const AiDifficulty difficulty; // asked for by the page
    const bool resume;

    QGraphicsScene* scene() { return &_scene; }
    Deck& deck() { return _deck; }
    const Deck& deck() const { return _deck; }
    Background* background() const { return _background; }
    bool loaded() const { return _loaded; }
    bool enginePaused() const { return _paused; }

    // ---- engine callbacks ----
    // Builds the table for a viewport of `size` logical pixels and starts the session (a local
    // game starts or resumes).
    void onLoad(QSizeF size);
    // One frame: the cards move to the clock's time, then (unless paused) the session hands
    // out at most one step.
    void update();
    void onGameResize(QSizeF size);
    void onTapDown(QPointF position) { if (_loaded) _deck.tapDown(position); }
    // A tap while the game only waits to be read (a finished trick on show) ends the wait.
    void onTapUp(QPointF position) { if (_loaded && !_session->skipPause()) _deck.tapUp(position); }
    void onTapCancel() { if (_loaded) _deck.tapCancel(); }
    void onDragStart(QPointF position) { if (_loaded) _deck.dragStart(position); }
    void onDragUpdate(QPointF position) { if (_loaded) _deck.dragUpdate(position); }
    void onDragEnd() { if (_loaded) _deck.dragEnd(); }
    void onHover(QPointF position) { if (_loaded) _deck.hover(position); }
    // The keys of kTableKeys (table_keys.h): Left/Right (and Backtab/Tab) raise the
    // neighbouring card, Enter/Return/Space offer it, Escape lowers a raised card (with none
    // raised it is left to the page: its menu), L shows or hides the last trick, H raises the
    // hinted card, Ctrl+Z (kUndoKey, as the view passes it) takes back the last card; any key
    // but undo first ends a wait that is only there to be read (a finished trick on show). True
    // when the key was used.
    bool onKey(int key);

    // ---- help for the human (a local game; refused by other sessions) ----
    // Takes back the human's last card (GameSession::undo); when there is none to take back,
    // says so near the hand. True when a card was taken back.
    bool undo();
    // Raises the card the strongest computer player would play for the human (it may come a
    // moment later, from the worker). True when a hint was asked for.
    bool hint();
    bool undoAvailable() const { return _loaded && _session && _session->undoAvailable(); }
    bool hintAvailable() const { return _loaded && _session && _session->hintAvailable(); }
    // A single legal card waits to be played for the human (the auto-play option).
    bool autoPlayPending() const { return _autoPlay.isActive(); }
    void lifecycleStateChange(AppLifecycleState state);
    QColor backgroundColor() const;
    void onRemove();

    // ---- for the overlays and pages ----
    void continueToNextRound();
    void dismissTutorial();
    // The user leaves the finished game (a local game forgets its saved game).
    void clearSavedGame();
    QStringList seatNames() const;
    bool overlayShown(const QString& name) const { return _overlays.contains(name); }
    QStringList overlays() const { return _overlays; }

    // What the round-statistics and game-over overlays show.
    const std::optional<GameSummary>& summary() const { return _summary; }
    // The round whose tutorial is shown.
    std::optional<int> tutorialRound() const { return _tutorialRound; }
    bool waitingForRound() const { return _session && _session->waitingForRound(); }
    bool stalled() const { return _session && _session->stalled(); }
    // Any of the three overlays is shown (the board draws its scrim).
    bool modalOpen() const { return _modalOpen; }

    // ---- the session (after load for a local game) ----
    GameSession* session() const { return _session.get(); }
    // The local game, when the table shows one.
    LocalGame* localGame() const { return _local; }
    AiDifficulty gameDifficulty() const { return _local ? _local->difficulty() : difficulty; }
    AppLanguage loadedLanguage() const { return _loadedLanguage; }
    const SpriteMap& deckArt() const { return _deckArt; }
    // The table scale the card art is drawn for: at least the deck's, so a grown card is drawn
    // sharp (within the art's pixel budget).
    double artScale() const { return _artScale; }
    // The art's pixel budget: table scale × pixel ratio stays at most this (1.2 × 3, what the
    // art cost before cards could grow).
    static constexpr double kMaxArtDensity = 3.6;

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
    void summaryChanged();
    void tutorialRoundChanged();
    void waitingForRoundChanged(bool waiting);
    void stalledChanged(bool stalled);
    void modalOpenChanged(bool open);
    void undoAvailableChanged(bool available);
    void hintAvailableChanged();

private:
    // With the auto-play option on and exactly one legal card at the human's turn: plays it
    // after the turn pause.
    void _scheduleAutoPlay();
    std::optional<CardId> _singleLegalCard() const;
    // Undo and hints belong to the local game.
    bool _offersHelp() const;
    void _attach(GameSession& session);
    void _showRoundStats(const GameSummary& summary);
    void _showGameOver(const GameSummary& summary);
    void _showTutorial(int round);
    void _hideRoundStats();
    void _syncModalOverlay();
    void _setSummary(const GameSummary& summary);
    void _wake();
    void _tick();
    void _onSettingsChanged();
    void _addOverlay(const QString& name);
    void _removeOverlay(const QString& name);
    // Draws the art of the effective language for the deck's scale; false when it failed.
    bool _loadArt();
    // Draws the art again when the cards grew past what it was drawn for.
    void _followArtScale();
    // The scale the art wants for the deck's scale now.
    double _wantedArtScale() const;

    Options _options;
    QGraphicsScene _scene;
    Deck _deck;
    Background* _background = nullptr; // owned by the scene
    std::unique_ptr<GameSession> _session;
    LocalGame* _local = nullptr; // _session, when it is the local game
    SpriteMap _deckSprites;
    SpriteMap _deckArt;
    double _artScale = 0;
    QSizeF _viewport;
    bool _loaded = false;
    bool _paused = false;
    bool _removed = false;
    bool _relayoutAfterMotion = false;
    AppLanguage _loadedLanguage = AppLanguage::system;
    QMetaObject::Connection _settingsConnection;
    QStringList _overlays;
    std::optional<GameSummary> _summary;
    std::optional<int> _tutorialRound;
    bool _modalOpen = false;
    morvane::ClockTimer _frameTimer;
    morvane::ClockTimer _autoPlay;
    qint64 _frames = 0;
};

} // namespace dravel
