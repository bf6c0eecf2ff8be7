#pragma once
// The game screen ("/game"): MainGamePage creates one table controller for its life and shows it
// in GameBoardScaffold, which lays the felt, the table view with the round menu button
// (GameMenuAccess) and the overlays the controller asks for.

#include "clock/animation.h"
#include "pages/game_over_overlay.h"
#include "pages/round_stats_overlay.h"
#include "pages/tutorial_overlay.h"
#include "pages/navigator.h"
#include "pages/routes.h"

#include <QtWidgets/QAbstractButton>

class QAction;
class QPainter;

#include <memory>

namespace dravel {

class TableController;
class TableView;

// A round button over the table: 40 × 40, a black circle with a white icon (the menu's three
// lines; undo's arrow and the hint's bulb for the buttons beside it). Disabled, it is faint.
class DesktopMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Glyph { menu, undo, hint };
    explicit DesktopMenuButton(std::function<void()> action, QWidget* parent = nullptr,
                               Glyph glyph = Glyph::menu);
    Glyph glyph() const { return _glyph; }
    QSize sizeHint() const override { return {48, 48}; }
    double scale() const { return _scale.value(); }
    double opacity() const { return _opacity.value(); }
    bool hovered() const { return _hovered; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    // The white glyph on the circle, centred on the painter's origin (the menu's three bars,
    // undo's arrow, the hint's bulb).
    virtual void paintIcon(QPainter& painter);

private:
    void _animate();
    std::function<void()> _action;
    Glyph _glyph;
    morvane::ClockAnimation _scale;
    morvane::ClockAnimation _opacity;
    bool _hovered = false;
    bool _pressed = false;
};

// The sound switch beside the menu button, in the same look: a speaker with sound waves, struck
// through while the sound is off. A click, or the key M anywhere on the game screen, switches the
// sound setting (remembered like every setting).
class SoundButton : public DesktopMenuButton {
    Q_OBJECT
public:
    explicit SoundButton(QWidget* parent = nullptr);
    bool muted() const;

protected:
    void paintIcon(QPainter& painter) override;

private:
    void _follow();
};

// The table view with the menu button in its top-left corner. Online the button pushes the
// menu over the running game; otherwise it goes to the menu with every other route cleared.
class GameMenuAccess : public QWidget {
    Q_OBJECT
public:
    GameMenuAccess(TableController& table, bool online, QWidget* parent = nullptr);
    TableView* view() const { return _view; }
    DesktopMenuButton* menuButton() const { return _button; }
    bool online() const { return _online; }
    void _openMenu();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    TableView* _view;
    DesktopMenuButton* _button;
    bool _online;
};

// The page body for one table controller: felt, table with menu button, overlays.
class GameBoardScaffold : public QWidget {
    Q_OBJECT
public:
    GameBoardScaffold(TableController& table, bool online, QWidget* parent = nullptr);
    ~GameBoardScaffold() override;
    GameMenuAccess* menuAccess() const { return _access; }
    SoundButton* soundButton() const { return _sound; }
    // M: the sound on or off, wherever the focus is on this screen.
    QAction* soundAction() const { return _soundAction; }
    // Beside the menu button in a local game (none online): take back the last card, and
    // raise the card a hint names. Enabled while each is available.
    DesktopMenuButton* undoButton() const { return _undo; }
    DesktopMenuButton* hintButton() const { return _hint; }
    RoundStatsOverlay* roundStats() const { return _roundStats; }
    TutorialOverlay* tutorial() const { return _tutorial; }
    GameOverOverlay* gameOver() const { return _gameOver; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void _addOverlay(const QString& name);
    void _removeOverlay(const QString& name);
    void _layout();

    TableController& _table;
    QWidget* _backdrop;
    GameMenuAccess* _access;
    SoundButton* _sound;
    QAction* _soundAction;
    DesktopMenuButton* _undo = nullptr;
    DesktopMenuButton* _hint = nullptr;
    QPointer<RoundStatsOverlay> _roundStats;
    QPointer<TutorialOverlay> _tutorial;
    QPointer<GameOverOverlay> _gameOver;
};

class MainGamePage : public Page {
    Q_OBJECT
public:
    // `argument`: GameArgs, a bare AiDifficulty (a new game), or nothing (a new game at normal).
    explicit MainGamePage(const QVariant& argument, QWidget* parent = nullptr);
    ~MainGamePage() override;
    static GameArgs argsFrom(const QVariant& argument);

    TableController& table() const { return *_table; }
    GameBoardScaffold* scaffold() const { return _scaffold; }
    const GameArgs& args() const { return _args; }
    // Escape opens the menu, as the round button does.
    void handleBack() override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    GameArgs _args;
    std::unique_ptr<TableController> _table;
    GameBoardScaffold* _scaffold;
};

} // namespace dravel
