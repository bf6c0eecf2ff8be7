#pragma once
// A value that tells its listeners when it changes (the table's five values that the screens
// watch). Listeners run synchronously, in the order they subscribed; setting an equal value
// tells nobody. After dispose() nothing is told any more.

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace dravel {

template <typename T, typename Equal = std::equal_to<T>> class Observable {
public:
    using Listener = std::function<void(const T&)>;

    explicit Observable(T initial = T{}) : _value(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& value() const { return _value; }
    void set(T value) {
        if (Equal{}(value, _value)) return;
        _value = std::move(value);
        if (_disposed) return;
        const auto snapshot = _listeners;
        for (const auto& [id, listener] : snapshot) listener(_value);
    }

    int subscribe(Listener listener) {
        if (_disposed) return 0;
        _listeners.emplace_back(_nextId, std::move(listener));
        return _nextId++;
    }
    void unsubscribe(int id) {
        std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
    }
    void dispose() {
        _disposed = true;
        _listeners.clear();
    }
    bool disposed() const { return _disposed; }

private:
    T _value;
    std::vector<std::pair<int, Listener>> _listeners;
    int _nextId = 1;
    bool _disposed = false;
};

} // namespace dravel
