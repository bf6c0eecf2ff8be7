#pragma once
// A value animated over time on the shared clock, plus the easing curves the kit uses.
//
// `ClockAnimation` moves `value()` from where it is towards a target over a duration, ticking
// every frame (16 ms) on `Clock::instance()`; it can also run forwards and backwards for ever
// (`repeatReverse`). It ticks only while it moves, so an idle animation costs nothing.

#include "clock/clock.h"

#include <functional>

namespace morvane {

// A cubic Bézier easing curve through (0,0), (x1,y1), (x2,y2), (1,1).
class Cubic {
public:
    constexpr Cubic(double x1, double y1, double x2, double y2)
        : _x1(x1), _y1(y1), _x2(x2), _y2(y2) {}
    double transform(double t) const;

private:
    double _x1, _y1, _x2, _y2;
};

namespace curves {
inline constexpr Cubic easeOut{0.0, 0.0, 0.58, 1.0};
inline constexpr Cubic easeInOut{0.42, 0.0, 0.58, 1.0};
inline constexpr Cubic easeOutCubic{0.215, 0.61, 0.355, 1.0};
inline constexpr Cubic easeInOutCubic{0.645, 0.045, 0.355, 1.0};
// `curve` applied over [begin, end] of t and flat outside it.
double interval(double t, double begin, double end, const Cubic& curve);
} // namespace curves

class ClockAnimation {
public:
    static constexpr qint64 kFrameMs = 16;

    ClockAnimation() = default;
    ClockAnimation(const ClockAnimation&) = delete;
    ClockAnimation& operator=(const ClockAnimation&) = delete;

    // Called after every change of value() (each tick).
    void onTick(std::function<void()> fn) { _onTick = std::move(fn); }
    // Called once when a one-way run reaches its target.
    void onFinished(std::function<void()> fn) { _onFinished = std::move(fn); }

    // The value at the clock's current time (exact between frames too).
    double value() const;
    bool isRunning() const { return _timer.isActive(); }

    // Moves linearly from the current value to `target` in `durationMs` (scaled by the distance
    // left when the value is part-way). A duration <= 0 jumps there.
    void animateTo(double target, qint64 durationMs);
    // Runs 0 -> 1 -> 0 -> ... with `periodMs` per direction until stop().
    void repeatReverse(qint64 periodMs);
    void stop();
    void setValue(double v);

private:
    void _tick();
    double valueAt(qint64 nowMs) const;

    ClockTimer _timer;
    std::function<void()> _onTick, _onFinished;
    double _value = 0.0, _from = 0.0, _target = 0.0;
    qint64 _startMs = 0, _durationMs = 0;
    bool _repeat = false;
};

} // namespace morvane
