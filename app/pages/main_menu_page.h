#pragma once
// The main menu ("/"): the wordmark, a column of gold buttons whose set follows the MenuState
// (resume, leave, new game, play online, settings), the rules, statistics and quit icon buttons, and the
// imprint and website links at the bottom.
//
// Arrangement by the available height (the page less 64 px kept free at the bottom): from 520 up
// the tall one (wordmark 160 high that shrinks first, one column at most 480 wide), below it the
// short one (wordmark 0.12 of the height, a centred wrap of 270 px buttons, at most 620 wide).

#include "morvane/buttons.h"
#include "pages/navigator.h"
#include "pages/routes.h"

#include <functional>

class QLabel;

namespace morvane {
class CircleIconButton;
class TextButton;
} // namespace morvane

namespace dravel {

// One gold menu button: the full column width × 62, radius 12, display font 22; fires when the
// press is lifted, with no tap guard.
class MenuButton : public morvane::RaisedButton {
    Q_OBJECT
public:
    MenuButton(const QString& label, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {270, kHeight}; }

protected:
    Look look() const override;
    void fire() override;

private:
    std::function<void()> _action;
};

// The logo, as high as asked but never wider than the width (aspect 1280 : 463).
class Wordmark : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAspect = 1280.0 / 463.0;
    explicit Wordmark(QWidget* parent = nullptr);
    // min(requested, width × 463 / 1280), then within the available height (negative = 0).
    static double heightFor(double requested, double width, double availableHeight);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage _image;
};

class MainMenuPage : public Page {
    Q_OBJECT
public:
    static constexpr int kTallFrom = 520;
    static constexpr int kBottomFree = 64;

    explicit MainMenuPage(QWidget* parent = nullptr);
    ~MainMenuPage() override;

    AiDifficulty difficulty() const { return _difficulty; }
    bool hasSave() const { return _hasSave; }
    MenuState menuState() const;
    // The labels of the entries, in order.
    QStringList entryLabels() const;
    QList<MenuButton*> entryButtons() const { return _buttons; }
    bool tallArrangement() const { return _tall; }
    Wordmark* wordmark() const { return _wordmark; }
    morvane::CircleIconButton* rulesButton() const { return _rulesButton; }
    morvane::CircleIconButton* statisticsButton() const { return _statisticsButton; }
    morvane::CircleIconButton* quitButton() const { return _quitButton; }
    morvane::TextButton* imprintLink() const { return _imprint; }
    morvane::TextButton* websiteLink() const { return _website; }

    // Whether the tall arrangement is used for an available height.
    static bool tallFor(int availableHeight) { return availableHeight >= kTallFrom; }

    void handleBack() override { _onQuitPressed(); }
    void rebuild() override;

    // The actions (public for the window menu's tests and for keyboard shortcuts).
    void _resume();
    void _newGame();
    void _newRoom();
    void _openSettings();
    void _openRules();
    void _openStatistics();
    void _leaveMultiplayerGame();
    void _onQuitPressed();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void _loadPersistedState();
    void _focusFirstEntry();
    void _layoutContent();
    // The row of icon buttons, centred, from the top at y.
    void _layoutIcons(int y);

    AiDifficulty _difficulty = AiDifficulty::normal;
    bool _hasSave = false;
    bool _tall = true;
    QWidget* _background = nullptr;
    Wordmark* _wordmark = nullptr;
    QList<MenuButton*> _buttons;
    morvane::CircleIconButton* _rulesButton = nullptr;
    morvane::CircleIconButton* _statisticsButton = nullptr;
    morvane::CircleIconButton* _quitButton = nullptr;
    morvane::TextButton* _imprint = nullptr;
    morvane::TextButton* _website = nullptr;
    QLabel* _separator = nullptr;
    QMetaObject::Connection _sessionListener;
};

} // namespace dravel
