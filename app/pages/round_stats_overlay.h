#pragma once
// The statistics between rounds, opened by the table controller as "round_stats": a scrim (black
// 62 %, panel scales in from 0.94 over 260 ms) and a panel of at most 460 with "Round Complete",
// progress "n / 14", the score table and Continue (or, online, a spinner while waiting for the
// others).

#include "dravel/scoring.h"
#include "morvane/modal_scrim.h"

#include <functional>

class QLabel;

namespace morvane {
class AccentButton;
} // namespace morvane

namespace dravel {

class ScrollableRoundTable;

class RoundStatsOverlay : public morvane::ModalScrim {
    Q_OBJECT
public:
    RoundStatsOverlay(const GameSummary& summary, std::function<void()> onContinue,
                      QWidget* parent = nullptr);
    void setSummary(const GameSummary& summary);
    void setWaitingForRound(bool waiting);
    bool waitingForRound() const { return _waiting; }

    QString progressText() const;
    ScrollableRoundTable* table() const { return _table; }
    morvane::AccentButton* continueButton() const { return _continue; }

private:
    void _build();
    void _buildBottom();
    GameSummary _summary;
    std::function<void()> _onContinue;
    bool _waiting = false;
    QWidget* _bottom = nullptr;
    QLabel* _progress = nullptr;
    ScrollableRoundTable* _table = nullptr;
    morvane::AccentButton* _continue = nullptr;
};

} // namespace dravel
