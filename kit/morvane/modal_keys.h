#pragma once
// The keyboard of a modal layer over a page (a dialog, a board overlay): the layer keeps the keys
// to itself. Tab and Backtab go round its own controls, Return, Enter and Space press its default
// button as a tap would (tap guard included), Escape runs its dismiss action, and nothing reaches
// the page underneath. A layer calls these from its focusNextPrevChild and keyPressEvent.

#include <QtCore/QPointer>
#include <QtCore/qnamespace.h>

#include <array>

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace morvane {

// The keys that press the default button of a dialog or a layer (a layer takes Space too).
inline constexpr std::array<int, 2> kDefaultButtonKeys{Qt::Key_Return, Qt::Key_Enter};

// Moves the focus to the next (or previous) focusable control inside `layer`, wrapping round.
// Always true: the key is used even when the layer has no control to go to.
bool focusNextWithin(QWidget* layer, bool next);

// Presses `button` as a completed tap would: a raised button through its tap guard.
void pressButton(QAbstractButton* button);

// Return, Enter and Space press `defaultButton` (when there is one, enabled); Escape runs
// `dismiss` (when set); the arrows, Page Up/Down, Home and End scroll the layer's scrolling part
// (which takes no focus of its own). Accepts every key so nothing leaks to the window
// underneath; auto-repeats press nothing.
void handleModalKey(QWidget* layer, QKeyEvent* e, QAbstractButton* defaultButton,
                    const std::function<void()>& dismiss);

// The focus for a layer that has just opened: its default button, with the focus ring, while the
// player is using the keyboard; otherwise the layer itself (Return and Escape work from there and
// no ring shows for a player using the mouse).
void focusOpenedLayer(QWidget* layer, QAbstractButton* defaultButton);

} // namespace morvane
