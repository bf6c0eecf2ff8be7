#pragma once
// One table action of a local game.

#include "dravel/game_card.h"

#include <QtCore/QString>

namespace dravel {

// In this order (the order is part of the format of the text form below).
enum class QueueAction { move, delay, setPlayer, movePlayerCard, removeCardsFromTable, positionCards };

QString queueActionName(QueueAction action);

struct QueueEvent {
    QueueAction action = QueueAction::move;
    CardId card;    // movePlayerCard: the computer's card
    int player = 0; // setPlayer, removeCardsFromTable: the seat

    static QueueEvent move() { return {QueueAction::move, {}, 0}; }
    static QueueEvent delay() { return {QueueAction::delay, {}, 0}; }
    static QueueEvent setPlayer(int seat) { return {QueueAction::setPlayer, {}, seat}; }
    static QueueEvent movePlayerCard(CardId card) { return {QueueAction::movePlayerCard, card, 0}; }
    static QueueEvent removeCardsFromTable(int winner) {
        return {QueueAction::removeCardsFromTable, {}, winner};
    }
    static QueueEvent positionCards() { return {QueueAction::positionCards, {}, 0}; }

    // "[movePlayerCard, 0, 4, 13]": action, player, suit, rank.
    QString toString() const;

    friend bool operator==(const QueueEvent&, const QueueEvent&) = default;
};

} // namespace dravel
