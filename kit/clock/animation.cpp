/*
 * Evaluates easing curves and moves one number over time on the shared clock. A run keeps its
 * start time and duration, so the value is computed from the clock, not summed per frame. Each
 * tick stores and reports the value, then books the next one-shot timer until the run ends.
 */
#include "animation.h"

#include <algorithm>
#include <cmath>

namespace morvane {

double Cubic::transform(double t) const {
    if (t <= 0.0) return 0.0;
    if (t >= 1.0) return 1.0;
    auto coord = [](double a, double b, double m) {
        return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
    };
    // Bisection on the x coordinate, then the y of the found parameter.
    double lo = 0.0, hi = 1.0;
    // Halving works because x only rises with the parameter when x1 and x2 lie in [0, 1]. For
    // easeInOut at t = 0.5 the first midpoint already gives x = 0.5 and y = 0.5.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        const double x = coord(_x1, _x2, mid);
        if (std::abs(t - x) < 1e-9) return coord(_y1, _y2, mid);
        (x < t ? lo : hi) = mid;
    }
    return coord(_y1, _y2, (lo + hi) / 2);
}

double curves::interval(double t, double begin, double end, const Cubic& curve) {
    // If begin equals end, one of these two returns is taken, so the division below never has a
    // zero width.
    if (t <= begin) return 0.0;
    if (t >= end) return 1.0;
    return curve.transform((t - begin) / (end - begin));
}

void ClockAnimation::animateTo(double target, qint64 durationMs) {
    // Read before _repeat and the timer change, because value() depends on both.
    _value = value();
    _repeat = false;
    _timer.stop();
    if (durationMs <= 0 || target == _value) {
        const bool changed = target != _value;
        _value = target;
        if (changed && _onTick) _onTick();
        if (_onFinished) _onFinished();
        return;
    }
    _value = value();
    _from = _value;
    _target = target;
    // A part-way value finishes proportionally sooner (a release right after a press).
    const double span = std::max(std::abs(_target - _from), 1e-9);
    // From 0.25 to 1 in 200 ms the span is 0.75, so the run takes 150 ms. At least 1 ms, since
    // _durationMs is a divisor later.
    _durationMs = std::max<qint64>(1, static_cast<qint64>(std::llround(
                                          static_cast<double>(durationMs) * std::min(1.0, span))));
    _startMs = Clock::instance().nowMs();
    _timer.start(std::min(kFrameMs, _durationMs), [this] { _tick(); });
}

void ClockAnimation::repeatReverse(qint64 periodMs) {
    _value = value();
    _timer.stop();
    _repeat = true;
    _durationMs = std::max<qint64>(1, periodMs);
    // Backdated to carry on upwards from the current value: at 0.25 with a 400 ms period, the
    // start lies 100 ms back.
    _startMs = Clock::instance().nowMs() - static_cast<qint64>(_value * static_cast<double>(_durationMs));
    _timer.start(kFrameMs, [this] { _tick(); });
}

void ClockAnimation::stop() {
    _value = value();
    _timer.stop();
    _repeat = false;
}

void ClockAnimation::setValue(double v) {
    stop();
    _value = v;
    if (_onTick) _onTick();
}

double ClockAnimation::value() const {
    if (!_timer.isActive()) return _value;
    return valueAt(Clock::instance().nowMs());
}

double ClockAnimation::valueAt(qint64 nowMs) const {
    const qint64 elapsed = std::max<qint64>(0, nowMs - _startMs);
    if (_repeat) {
        const qint64 phase = elapsed % (2 * _durationMs);
        const double t = static_cast<double>(phase) / static_cast<double>(_durationMs);
        return t <= 1.0 ? t : 2.0 - t;
    }
    const double t =
        std::clamp(static_cast<double>(elapsed) / static_cast<double>(_durationMs), 0.0, 1.0);
    return _from + (_target - _from) * t;
}

void ClockAnimation::_tick() {
    const qint64 elapsed = Clock::instance().nowMs() - _startMs;
    if (_repeat) {
        _value = valueAt(Clock::instance().nowMs());
        if (_onTick) _onTick();
        _timer.start(kFrameMs, [this] { _tick(); });
        return;
    }
    const double t =
        std::clamp(static_cast<double>(elapsed) / static_cast<double>(_durationMs), 0.0, 1.0);
    // Stored before onTick, because the fired timer is inactive and value() then returns this
    // field.
    _value = _from + (_target - _from) * t;
    if (_onTick) _onTick();
    if (t >= 1.0) {
        if (_onFinished) _onFinished();
        return;
    }
    // The last wait is cut to land on the end: 40 ms is waited as 16, 16 and 8.
    _timer.start(std::min(kFrameMs, _durationMs - elapsed), [this] { _tick(); });
}

} // namespace morvane
