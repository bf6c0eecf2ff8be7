#pragma once
// Plain stand-ins for the board overlays of the game page, so the table can be played from the
// deal to the end in its own window: the tutorial of a deal, the scores after a deal, and the
// result of the game. They read the table's published values and call its operations.

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace dravel {

class Dravel;

class DemoOverlays : public QWidget {
    Q_OBJECT
public:
    // `onLeave` runs when the player leaves the finished game.
    DemoOverlays(Dravel& table, std::function<void()> onLeave, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _rebuild();
    void _clear();
    void _showTutorial(int round);
    void _showRoundStats();
    void _showGameOver();
    QPushButton* _button(const QString& text, bool accent);
    QLabel* _label(const QString& text, const QString& style);

    Dravel& _table;
    std::function<void()> _onLeave;
    QWidget* _panel;
    QVBoxLayout* _layout;
    QPushButton* _primary = nullptr; // Enter and Space press it
};

} // namespace dravel
