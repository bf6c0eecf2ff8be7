#pragma once
// A full-screen modal layer: a dark scrim that fades in while a panel scales up from a little
// below its size. It swallows every pointer event, so nothing under it can be touched.
//
//   OverlayPanel   the rounded dialog card the panels are drawn on (radius 20, 1.5 border)

#include "clock/animation.h"

#include <QtGui/QPixmap>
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
    QPixmap _snapshot;   // the panel drawn once, scaled while it enters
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
