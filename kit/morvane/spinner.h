#pragma once
// A small progress spinner in the skin's accent: an open arc that turns while it is shown.

#include "clock/animation.h"

#include <QtWidgets/QWidget>

namespace morvane {

class Spinner : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kTurnMs = 900;
    explicit Spinner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ClockAnimation _turn;
};

} // namespace morvane
