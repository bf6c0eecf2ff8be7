#pragma once
// A vertical scroll view that centres short content and, while more lies below the fold, shows a
// chevron at the bottom edge. The chevron sits in a strip of its own under the content (kept only
// while the content overflows), so it never hides a line; it bobs and pulses a few times when it
// appears and then rests, so a screen that shows it is idle again after a few seconds.

#include "clock/animation.h"

#include <QtWidgets/QScrollArea>

namespace morvane {

class HintedScrollView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kThreshold = 6;     // more than this below counts as "more"
    static constexpr qint64 kPulseMs = 900;
    static constexpr qint64 kFadeMs = 200;
    static constexpr int kPulses = 3;        // bright phases before the chevron rests (bright)
    static constexpr int kChevronSize = 36;
    static constexpr int kBob = 5;
    static constexpr int kStrip = kChevronSize + kBob + 4;   // reserved under overflowing content

    explicit HintedScrollView(QWidget* child, QMargins padding = {}, QWidget* parent = nullptr);

    bool moreBelow() const { return _moreBelow; }
    // The chevron's current opacity (fade × pulse) and downward bob, for tests and painting.
    double chevronOpacity() const;
    double chevronBob() const;
    QWidget* chevron() const { return _chevron; }
    QWidget* child() const { return _child; }
    // The height kept free under the content for the chevron (0 or kStrip).
    int reservedStrip() const { return _strip; }

signals:
    void moreBelowChanged(bool moreBelow);

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void _recompute();
    void _placeChevron();
    void _reserveStrip();
    double _pulsePhase() const;

    QWidget* _child;
    QWidget* _chevron;
    ClockAnimation _fade;
    ClockAnimation _pulse;
    ClockTimer _afterFrame;
    bool _moreBelow = false;
    int _strip = 0;
};

} // namespace morvane
