#pragma once
// What the game screen puts over the table: the three modal overlays the table controller opens
// by name ("round_stats", "tutorial", "game_over") and their pieces.
//
//   RoundStatsOverlay   _ScoreScrim (black 62 %, panel scales in from 0.94 over 260 ms), a panel
//                       of at most 460: "Round Complete", progress "n / 14", the score table and
//                       Continue (or, online, a spinner while waiting for the others).
//   TutorialOverlay     _Scrim (black 64 %, from 0.95 over 240 ms), a panel of at most 420: the
//                       medallion, "Round n of 14", the deal's title, the intro (round 1 only),
//                       the rule; "Got it" and "Don't show tutorials".
//   GameOverOverlay     GameOverView: trophy, caption, result line, standings and "Main Menu",
//                       revealed in stages over 1400 ms; two columns from 720 px up.
//
// Every overlay swallows all pointer input: nothing under it can be touched.

#include "clock/animation.h"
#include "dravel/scoring.h"

#include <QtCore/QFuture>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace morvane {
class AccentButton;
class TextButton;
class HintedScrollView;
} // namespace morvane

namespace dravel {

class ScrollableRoundTable;

// A full-screen modal layer with a panel that fades and scales in.
class ModalScrim : public QWidget {
    Q_OBJECT
public:
    ModalScrim(double scrimOpacity, double startScale, qint64 durationMs, int maxPanelWidth,
               QWidget* parent = nullptr);
    // Places the panel (owned) and starts the entrance.
    void setPanel(QWidget* panel);
    QWidget* panel() const { return _panel; }
    double progress() const { return _entrance.value(); }
    bool entering() const { return _entrance.isRunning(); }
    QRect panelGeometry() const;

protected:
    // The panel's wanted height at a width (default: its own height-for-width or size hint).
    virtual int preferredHeight(int width) const;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void _layout();
    double _opacity, _startScale;
    qint64 _durationMs;
    int _maxWidth;
    QWidget* _panel = nullptr;
    QPixmap _snapshot;
    morvane::ClockAnimation _entrance;
};

class RoundStatsOverlay : public ModalScrim {
    Q_OBJECT
public:
    RoundStatsOverlay(const GameSummary& summary, std::function<void()> onContinue,
                      QWidget* parent = nullptr);
    void setSummary(const GameSummary& summary);
    void setWaitingForRound(bool waiting);
    bool waitingForRound() const { return _waiting; }

    QString progressText() const;
    ScrollableRoundTable* table() const { return _table; }
    morvane::AccentButton* continueButton() const { return _continue; }

private:
    void _build();
    void _buildBottom();
    GameSummary _summary;
    std::function<void()> _onContinue;
    bool _waiting = false;
    QWidget* _bottom = nullptr;
    QLabel* _progress = nullptr;
    ScrollableRoundTable* _table = nullptr;
    morvane::AccentButton* _continue = nullptr;
};

class TutorialOverlay : public ModalScrim {
    Q_OBJECT
public:
    // `onDismiss` runs for "Got it"; "Don't show tutorials" first switches the tutorial setting
    // off, then runs it.
    TutorialOverlay(int round, std::function<void()> onDismiss, QWidget* parent = nullptr);
    int round() const { return _round; }
    bool showsIntro() const { return _intro != nullptr; }
    morvane::AccentButton* gotItButton() const { return _gotIt; }
    morvane::TextButton* disableButton() const { return _disable; }
    morvane::HintedScrollView* scrollView() const { return _scroll; }

protected:
    int preferredHeight(int width) const override;

private:
    int _round;
    QWidget* _text = nullptr;
    QLabel* _intro = nullptr;
    morvane::AccentButton* _gotIt = nullptr;
    morvane::TextButton* _disable = nullptr;
    morvane::HintedScrollView* _scroll = nullptr;
};

// One standing: place (0 = first), name, total.
struct Standing {
    int place = 0;
    int seat = 0; // 0..3
    QString name;
    int score = 0;
    bool isWinner = false;
};

class GameOverView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kRevealMs = 1400;
    static constexpr int kWideFrom = 720;

    // `onMainMenu` is awaited by the "Main Menu" button.
    GameOverView(const GameSummary& summary, const QStringList& seatNames,
                 std::function<QFuture<void>()> onMainMenu, QWidget* parent = nullptr);

    // Seats by total, highest first; equal totals keep seat order.
    static QList<Standing> standings(const GameSummary& summary, const QStringList& names);
    // "You win!", "<name> wins!" or "It's a tie!".
    static QString resultLine(const GameSummary& summary, const QStringList& names);
    // The names shown: "You", "Player 1".. unless the table gave four of its own.
    static QStringList playerNames(const QStringList& seatNames);
    // Progress of an element with stage window (a, b) at clock value t, ease-out cubic.
    static double stage(double t, double a, double b);
    // The elastic-out curve of the trophy.
    static double elasticOut(double t);

    bool wide() const { return _wide; }
    double clockValue() const { return _clock.value(); }
    morvane::AccentButton* menuButton() const { return _menu; }
    QString resultText() const { return _resultText; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void showEvent(QShowEvent*) override;

private:
    void _build();
    void _applyStages();

    GameSummary _summary;
    QStringList _names;
    std::function<QFuture<void>()> _onMainMenu;
    QString _resultText;
    bool _wide = false;
    bool _started = false;
    morvane::ClockAnimation _clock;
    QWidget* _content = nullptr;
    morvane::AccentButton* _menu = nullptr;
    struct Staged {
        QWidget* widget;
        double from, to;
    };
    QList<Staged> _staged;
    QWidget* _trophy = nullptr;
};

class GameOverOverlay : public GameOverView {
    Q_OBJECT
public:
    using GameOverView::GameOverView;
};

} // namespace dravel
