#pragma once
// A typed event: handlers subscribe and are called synchronously, in subscription order, with
// the argument of each broadcast. A handler may subscribe or unsubscribe others while a
// broadcast runs; the change takes effect from the next broadcast.

#include <functional>
#include <utility>
#include <vector>

namespace dravel {

template <typename Args> class Event {
public:
    using Handler = std::function<void(const Args&)>;

    int subscribe(Handler handler) {
        _handlers.push_back({_nextId, std::move(handler)});
        return _nextId++;
    }
    void unsubscribe(int id) {
        std::erase_if(_handlers, [id](const Entry& e) { return e.id == id; });
    }
    void broadcast(const Args& args) {
        const std::vector<Entry> snapshot = _handlers;
        for (const Entry& e : snapshot) e.handler(args);
    }
    std::size_t handlerCount() const { return _handlers.size(); }

private:
    struct Entry {
        int id;
        Handler handler;
    };
    std::vector<Entry> _handlers;
    int _nextId = 1;
};

} // namespace dravel
