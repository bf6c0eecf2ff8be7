#pragma once
// One client connection as the server sees it: its socket, where it sits, and its allowance of
// messages and mistakes.

#include "clock/clock.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

class QWebSocket;

namespace dravel::server {

class Room;

struct Connection {
    quint64 id = 0;
    QWebSocket* socket = nullptr;
    QString address;      // peer address, for the per-address limit and the log
    Room* room = nullptr; // the room this connection is seated in, if any
    int seat = 0;         // its seat there, 1..4
    bool closing = false; // being closed: nothing more is sent or handled

    // Token bucket for the rate limit.
    double allowance = 0;
    qint64 allowanceAtMs = 0;
    qint64 lastHeardMs = 0; // last frame or pong from the peer
    int abuse = 0; // malformed frames and rate-limit hits; the connection is closed at the limit

    morvane::ClockTimer idleTimer; // runs while the connection sits in no room
};

} // namespace dravel::server
