#pragma once
// The save writer: a background thread that puts the saved game into the preferences store, so
// saving costs the interface thread only the hand-over.
//
//   SaveWriter& w = SaveWriter::instance();
//   w.save(text, undo); // returns at once; replaces any save handed over but not yet started
//   w.clear();      // removes "game_state" (and "game_undo"), after whatever was handed over before it
//   w.pending();    // what the store is about to hold: reads see a save as soon as it is handed over
//   w.flush();      // waits until everything handed over is in the file (quit, leaving a game)
//
// Storage::saveGameState / clearGameState / loadGameState go through it; other code rarely
// needs it directly.
//
// How it shares the store with the settings: every write, its own and the settings setters' on
// the interface thread, goes through a QSettings object of the thread that writes. Within the
// process QSettings keeps one copy of the file behind a mutex and writes only the keys each
// object changed on top of what is on disk, so a save never brings back an old setting and a
// setting never brings back an old save. Each write is QSettings' own: a temporary file, flushed
// and renamed over the old one under a lock file, so a process killed at any moment leaves the
// last complete file. The writer touches only "game_state" and, in the same write, the undo log
// beside it, "game_undo" (engine/undo_log.h), so the two always describe the same position; the
// interface thread never waits for it except in flush() (and a settings write that meets a save
// in progress waits for that one).
//
// Coalescing: while one save is being written, newer ones replace each other; only the latest
// is written next. A save that fails is logged as "Failed to save game state: ..." and play
// goes on.

#include <QtCore/QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace dravel {

class SaveWriter {
public:
    // The process's writer. Its thread starts on first use; the pending save is flushed when the
    // application quits (QCoreApplication::aboutToQuit) and when the writer is destroyed.
    static SaveWriter& instance();
    ~SaveWriter();
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // Hands over the saved game's JSON text and its undo log's (none: the log is removed).
    // Returns its number in the order of hand-overs.
    std::uint64_t save(std::string text, std::optional<std::string> undo = std::nullopt);
    // Hands over the removal of the saved game and its undo log.
    std::uint64_t clear();
    // What the store will hold once the writer is done: none when nothing is waiting or being
    // written (then the store itself is current); otherwise the text, or none inside for a
    // removal.
    std::optional<std::optional<std::string>> pending() const;
    // The same for the undo log.
    std::optional<std::optional<std::string>> pendingUndo() const;
    // Blocks until everything handed over so far is written (or has failed).
    void flush();
    // The number of the last hand-over that is written (or has failed); 0 before the first.
    std::uint64_t written() const;

private:
    SaveWriter();
    void run();

    struct Job {
        std::uint64_t number = 0;
        std::optional<std::string> text; // none: remove the key
        std::optional<std::string> undo; // none: remove the undo log's key
    };
    std::uint64_t handOver(std::optional<std::string> text, std::optional<std::string> undo);

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _done;
    std::optional<Job> _next;    // the latest hand-over not yet started
    std::optional<Job> _writing; // the one being written
    std::uint64_t _handedOver = 0;
    std::uint64_t _written = 0;
    bool _stop = false;
    std::thread _thread;
};

} // namespace dravel
