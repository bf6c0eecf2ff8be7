#pragma once
// A full-screen modal layer: a dark scrim that fades in while a panel scales up from a little
// below its size. It swallows every pointer event and keeps the keyboard to itself: Tab goes
// round the panel's controls, Return and Space press the default button, Escape dismisses (by
// default the same as the default button), so nothing under it can be touched.
//
//   OverlayPanel   the rounded dialog card the panels are drawn on (radius 20, 1.5 border)

#include "clock/animation.h"

#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <QtWidgets/QWidget>

namespace morvane {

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
    // The button Return, Enter and Space press; it takes the focus (with its ring) when the
    // panel has come in while the player uses the keyboard.
    void setDefaultButton(QAbstractButton* button);
    QAbstractButton* defaultButton() const { return _default; }
    // What Escape does; unset, Escape presses the default button (the overlays' only way out).
    void setDismissAction(std::function<void()> dismiss) { _dismiss = std::move(dismiss); }

protected:
    // The panel's wanted height at a width (default: its own height-for-width or size hint).
    virtual int preferredHeight(int width) const;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _layout();
    double _opacity, _startScale;
    qint64 _durationMs;
    int _maxWidth;
    QWidget* _panel = nullptr;
    QPixmap _snapshot;   // the panel drawn once, scaled while it enters
    QPointer<QAbstractButton> _default;
    std::function<void()> _dismiss;
    ClockAnimation _entrance;
};

class OverlayPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 20;
    explicit OverlayPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace morvane
