/*
 * Passes saves from the calling threads to one background thread through a single slot guarded by
 * a mutex. A hand-over takes the next number and replaces whatever the slot holds; run() moves the
 * job aside, writes it with the mutex released, then publishes its number, which is what flush()
 * waits for.
 */
#include "engine/save_writer.h"

#include "engine/engine_log.h"
#include "engine/storage.h"

#include <QtCore/QCoreApplication>

namespace dravel {

SaveWriter& SaveWriter::instance() {
    static SaveWriter writer;
    return writer;
}

// _thread is declared last, so the mutex, the conditions and the slots are built before run()
// starts; moving it up would break that.
SaveWriter::SaveWriter() : _thread([this] { run(); }) {}

SaveWriter::~SaveWriter() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    _thread.join(); // the thread finishes what was handed over first
}

std::uint64_t SaveWriter::save(std::string text, std::optional<std::string> undo) {
    return handOver(std::move(text), std::move(undo));
}

std::uint64_t SaveWriter::clear() { return handOver(std::nullopt, std::nullopt); }

std::uint64_t SaveWriter::handOver(std::optional<std::string> text,
                                   std::optional<std::string> undo) {
    // Hooked here rather than in instance(): the writer may first be used before the application
    // object exists.
    static const bool hooked = [this] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { flush(); });
        return true;
    }();
    (void)hooked;
    std::uint64_t number;
    {
        std::lock_guard lock(_mutex);
        number = ++_handedOver;
        _next = Job{number, std::move(text), std::move(undo)};
    }
    _wake.notify_one();
    return number;
}

std::optional<std::optional<std::string>> SaveWriter::pending() const {
    std::lock_guard lock(_mutex);
    if (_next) return _next->text;
    if (_writing) return _writing->text;
    return std::nullopt;
}

std::optional<std::optional<std::string>> SaveWriter::pendingUndo() const {
    std::lock_guard lock(_mutex);
    if (_next) return _next->undo;
    if (_writing) return _writing->undo;
    return std::nullopt;
}

void SaveWriter::flush() {
    std::unique_lock lock(_mutex);
    const std::uint64_t target = _handedOver;
    // Compared with >= because a replaced job is never written: if 6 is replaced by 7, _written
    // jumps from 5 to 7, which also ends a wait for 6.
    _done.wait(lock, [&] { return _written >= target; });
}

std::uint64_t SaveWriter::written() const {
    std::lock_guard lock(_mutex);
    return _written;
}

void SaveWriter::run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [&] { return _next || _stop; });
        if (!_next) return; // stopping with nothing left
        _writing = std::move(_next);
        // A moved-from optional still counts as holding a value, so without the reset the next
        // turn would write a hollow job.
        _next.reset();
        lock.unlock();
        try {
            Storage::writeGameState(_writing->text, _writing->undo);
        } catch (const std::exception& e) {
            logFailure(engineLog(), _writing->text ? "save game state" : "clear game state",
                       e.what());
        }
        lock.lock();
        // Advanced after a failed write too, or flush() would wait forever.
        _written = _writing->number;
        _writing.reset();
        _done.notify_all();
    }
}

} // namespace dravel
