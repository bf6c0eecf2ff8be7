/*
 * Draws a 260-degree arc in the accent colour, its start angle moved by a repeating animation.
 */
#include "morvane/spinner.h"

#include "morvane/skin.h"

#include <QtGui/QPainter>

namespace morvane {

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(28, 28);
    _turn.onTick([this] { update(); });
    _turn.repeatReverse(kTurnMs);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(GameSkin::of(this).accent, 3, Qt::SolidLine, Qt::RoundCap));
    // QPainter counts angles in sixteenths of a degree, so a value of 0.5 gives 2880, half a turn.
    const int start = static_cast<int>(_turn.value() * 360 * 16);
    p.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), start, 260 * 16);
}

} // namespace morvane
