#pragma once
// A short notice at the bottom of a window: a line or two on a dark rounded bar that fades in,
// stays a few seconds and goes (a click sends it away at once). At most one per host: a new
// notice replaces the one shown.

#include "clock/animation.h"

#include <QtWidgets/QWidget>

class QLabel;

namespace morvane {

class Notice : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kShowMs = 9000;
    static constexpr qint64 kFadeMs = 200;
    static constexpr int kMaxWidth = 560;

    // Shows `text` over the bottom of `host` (owned by it).
    static Notice* show(QWidget* host, const QString& text);
    // The notice shown over `host`, if any.
    static Notice* current(const QWidget* host);
    QString text() const;
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Notice(QWidget* host, const QString& text);
    void _place();
    QLabel* _label;
    ClockAnimation _fade;
    ClockTimer _stay;
};

} // namespace morvane
