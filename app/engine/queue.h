#pragma once
// The serial queue of table actions. Every change of a local game's table is an action; the
// table's frame tick calls process(), which hands out at most one action, and never the next
// one before the handler of the current one has called done(). So the game is a strict sequence
// of steps even though a handler may wait (a pause, the end of a round) before it finishes.
// `isIdle` (nothing pending, nothing running) is what decides whether the game may be saved.

#include "engine/queue_event.h"

#include <QtCore/QObject>

#include <deque>

namespace dravel {

class Queue : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void add(const QueueEvent& item) { _pending.push_back(item); }
    // Once per frame: when something is pending and nothing runs, marks the queue busy, takes
    // the oldest action and hands it out (actionReady).
    void process();
    // Called by the handler as its last step.
    void done() { _busy = false; }
    // Forgets every pending action and the one running (its handler will not call done()).
    void clear() {
        _pending.clear();
        _busy = false;
    }

    bool isIdle() const { return _pending.empty() && !_busy; }
    bool busy() const { return _busy; }
    const std::deque<QueueEvent>& pending() const { return _pending; }

signals:
    void actionReady(const dravel::QueueEvent& event);

private:
    std::deque<QueueEvent> _pending;
    bool _busy = false;
};

} // namespace dravel
