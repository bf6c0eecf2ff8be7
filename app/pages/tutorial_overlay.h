#pragma once
// The tutorial before a round, opened by the table controller as "tutorial": a scrim (black 64 %,
// panel scales in from 0.95 over 240 ms) and a panel of at most 420 with the medallion,
// "Round n of 14", the deal's title and the intro (round 1 only), which scroll when they do not
// fit; under them, always in view, the deal's rule; "Got it" and "Don't show tutorials".

#include "morvane/modal_scrim.h"

#include <functional>

class QLabel;

namespace morvane {
class AccentButton;
class TextButton;
class HintedScrollView;
} // namespace morvane

namespace dravel {

class TutorialOverlay : public morvane::ModalScrim {
    Q_OBJECT
public:
    // `onDismiss` runs for "Got it"; "Don't show tutorials" first switches the tutorial setting
    // off, then runs it.
    TutorialOverlay(int round, std::function<void()> onDismiss, QWidget* parent = nullptr);
    int round() const { return _round; }
    bool showsIntro() const { return _intro != nullptr; }
    morvane::AccentButton* gotItButton() const { return _gotIt; }
    morvane::TextButton* disableButton() const { return _disable; }
    morvane::HintedScrollView* scrollView() const { return _scroll; }
    QLabel* ruleLabel() const { return _rule; }

protected:
    int preferredHeight(int width) const override;

private:
    int _round;
    QWidget* _text = nullptr;
    QLabel* _intro = nullptr;
    QLabel* _rule = nullptr;
    morvane::AccentButton* _gotIt = nullptr;
    morvane::TextButton* _disable = nullptr;
    morvane::HintedScrollView* _scroll = nullptr;
};

} // namespace dravel
