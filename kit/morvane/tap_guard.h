#pragma once
// Protects a push button against taps meant for something else: the tap that lands in the instant
// the button appears (a dialog opening under the finger) and the second tap of a double tap.
// A new guard is unarmed for `armDelay`; firing disarms it again for the same time.

#include "clock/clock.h"

#include <functional>

namespace morvane {

class TapGuard {
public:
    static constexpr qint64 armDelay = 500;

    // `rebuild` runs when the guard becomes armed again (the button repaints).
    explicit TapGuard(std::function<void()> rebuild = {});
    TapGuard(const TapGuard&) = delete;
    TapGuard& operator=(const TapGuard&) = delete;

    bool armed() const { return _armed; }
    // When armed: disarms and runs the action (returns true). Otherwise ignores the tap.
    bool fireOnTap(const std::function<void()>& action);

private:
    void _disarm();

    std::function<void()> _rebuild;
    ClockTimer _armTimer;   // cancelled with the guard, so a removed button is never called
    bool _armed = false;
};

} // namespace morvane
