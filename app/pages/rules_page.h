#pragma once
// The rules page ("/rules"): the "How to play" paragraph and the fourteen deals in two groups,
// each deal with its number, title and rule sentence. Texts only; no state.

#include "pages/navigator.h"

class QScrollArea;

namespace dravel {

class TopBar;

class RulesPage : public Page {
    Q_OBJECT
public:
    explicit RulesPage(QWidget* parent = nullptr);
    void rebuild() override;

    QScrollArea* scrollArea() const { return _scroll; }

    // The deals of the two panels.
    static constexpr int kPenaltyRounds[] = {1, 2, 3, 4, 5, 6, 7};
    static constexpr int kBonusRounds[] = {8, 9, 10, 11, 12, 13, 14};

private:
    TopBar* _bar = nullptr;
    QScrollArea* _scroll = nullptr;
};

} // namespace dravel
