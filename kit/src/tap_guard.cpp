/*
 * Lets one tap through, then refuses others until armDelay has passed. It disarms before running
 * the action, so a tap made from within it is refused.
 */
#include "morvane/tap_guard.h"

namespace morvane {

TapGuard::TapGuard(std::function<void()> rebuild) : _rebuild(std::move(rebuild)) { _disarm(); }

bool TapGuard::fireOnTap(const std::function<void()>& action) {
    if (!_armed) return false;
    _disarm();
    if (action) action();
    return true;
}

void TapGuard::_disarm() {
    _armTimer.stop();
    _armed = false;
    if (_rebuild) _rebuild();
    _armTimer.start(armDelay, [this] {
        _armed = true;
        if (_rebuild) _rebuild();
    });
}

} // namespace morvane
