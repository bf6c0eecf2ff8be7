/*
 * Gives queue actions and events their text form and hands out the oldest pending action when none
 * is running.
 */
#include "engine/queue.h"

namespace dravel {

QString queueActionName(QueueAction action) {
    switch (action) {
    case QueueAction::move: return QStringLiteral("move");
    case QueueAction::delay: return QStringLiteral("delay");
    case QueueAction::setPlayer: return QStringLiteral("setPlayer");
    case QueueAction::movePlayerCard: return QStringLiteral("movePlayerCard");
    case QueueAction::removeCardsFromTable: return QStringLiteral("removeCardsFromTable");
    case QueueAction::positionCards: return QStringLiteral("positionCards");
    }
    return QString();
}

QString QueueEvent::toString() const {
    return QStringLiteral("[%1, %2, %3, %4]")
        .arg(queueActionName(action))
        .arg(player)
        .arg(card.type)
        .arg(card.num);
}

void Queue::process() {
    if (_pending.empty() || _busy) return;
    // Busy is set and the action removed before the signal, because a handler may call done(),
    // add() or clear() while it is still being emitted.
    _busy = true;
    const QueueEvent item = _pending.front();
    _pending.pop_front();
    emit actionReady(item);
}

} // namespace dravel
