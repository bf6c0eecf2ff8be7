#pragma once
// One table action of a local game, and the argument of the human's move.

#include <QtCore/QString>

namespace dravel {

// In this order (the order is part of the format of the text form below).
enum class QueueAction { move, delay, setPlayer, movePlayerCard, removeCardsFromTable, positionCards };

QString queueActionName(QueueAction action);

struct QueueEvent {
    QueueAction action = QueueAction::move;
    int type = 0;   // movePlayerCard: the card's suit
    int num = 0;    // movePlayerCard: the card's rank
    int player = 0; // setPlayer, removeCardsFromTable: the seat

    static QueueEvent move() { return {QueueAction::move, 0, 0, 0}; }
    static QueueEvent delay() { return {QueueAction::delay, 0, 0, 0}; }
    static QueueEvent setPlayer(int seat) { return {QueueAction::setPlayer, 0, 0, seat}; }
    static QueueEvent movePlayerCard(int type, int num) {
        return {QueueAction::movePlayerCard, type, num, 0};
    }
    static QueueEvent removeCardsFromTable(int winner) {
        return {QueueAction::removeCardsFromTable, 0, 0, winner};
    }
    static QueueEvent positionCards() { return {QueueAction::positionCards, 0, 0, 0}; }

    // "[movePlayerCard, 0, 4, 13]": action, player, type, num.
    QString toString() const;

    friend bool operator==(const QueueEvent&, const QueueEvent&) = default;
};

// The card the human has just put on the table.
struct UserMoveEventArgs {
    int num = 0;
    int type = 0;
};

} // namespace dravel
