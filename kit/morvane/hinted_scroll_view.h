#pragma once
// A vertical scroll view that centres short content and, while more lies below the fold, shows a
// bobbing, pulsing chevron at the bottom edge.

#include "clock/animation.h"

#include <QtWidgets/QScrollArea>

namespace morvane {

class HintedScrollView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kThreshold = 6;     // more than this below counts as "more"
    static constexpr qint64 kPulseMs = 900;
    static constexpr qint64 kFadeMs = 200;

    explicit HintedScrollView(QWidget* child, QMargins padding = {}, QWidget* parent = nullptr);

    bool moreBelow() const { return _moreBelow; }
    // The chevron's current opacity (fade × pulse) and downward bob, for tests and painting.
    double chevronOpacity() const;
    double chevronBob() const;
    QWidget* chevron() const { return _chevron; }
    QWidget* child() const { return _child; }

signals:
    void moreBelowChanged(bool moreBelow);

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void _recompute();
    void _placeChevron();

    QWidget* _child;
    QWidget* _chevron;
    ClockAnimation _fade;
    ClockAnimation _pulse;
    ClockTimer _afterFrame;
    bool _moreBelow = false;
};

} // namespace morvane
