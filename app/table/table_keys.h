#pragma once
// The table's keys and what each does: the one list the table controller follows when a key
// reaches the table, and the one the keyboard shortcuts panel shows, so the two always agree.

#include <QtCore/QList>
#include <QtCore/qnamespace.h>

#include <algorithm>
#include <array>
#include <optional>

namespace dravel {

enum class TableCommand {
    raisePrevious,   // raise the card to the left of the raised one
    raiseNext,       // … to its right
    playRaised,      // offer the raised card
    lowerHand,       // lower a raised card (with none raised, the key is the page's)
    toggleLastTrick, // show or hide the last trick
    toggleSound,     // the sound effects off or on (the game screen also takes it over its overlays)
    hint,            // raise the card a hint suggests (a local game)
    undo,            // take back the player's last card (a local game)
};

// Ctrl+Z as the view passes it (the key with its modifier, QKeyCombination::toCombined).
inline constexpr int kUndoKey = static_cast<int>(Qt::CTRL) | static_cast<int>(Qt::Key_Z);

struct TableKey {
    int key;
    TableCommand command;
};

// Tab walks the hand like Right: the table keeps the focus, so a later Escape still lowers the
// card instead of reaching the page behind.
inline constexpr std::array<TableKey, 12> kTableKeys{{
    {Qt::Key_Left, TableCommand::raisePrevious},
    {Qt::Key_Backtab, TableCommand::raisePrevious},
    {Qt::Key_Right, TableCommand::raiseNext},
    {Qt::Key_Tab, TableCommand::raiseNext},
    {Qt::Key_Return, TableCommand::playRaised},
    {Qt::Key_Enter, TableCommand::playRaised},
    {Qt::Key_Space, TableCommand::playRaised},
    {Qt::Key_Escape, TableCommand::lowerHand},
    {Qt::Key_L, TableCommand::toggleLastTrick},
    {Qt::Key_M, TableCommand::toggleSound},
    {Qt::Key_H, TableCommand::hint},
    {kUndoKey, TableCommand::undo},
}};

inline std::optional<TableCommand> tableCommandFor(int key) {
    for (const TableKey& k : kTableKeys)
        if (k.key == key) return k.command;
    return std::nullopt;
}

// The commands in the order of the list, each once, with their keys.
struct TableCommandKeys {
    TableCommand command;
    QList<int> keys;
};
inline QList<TableCommandKeys> tableCommands() {
    QList<TableCommandKeys> out;
    for (const TableKey& k : kTableKeys) {
        auto it = std::find_if(out.begin(), out.end(), [&](const TableCommandKeys& c) { return c.command == k.command; });
        if (it == out.end())
            out.append({k.command, {k.key}});
        else
            it->keys.append(k.key);
    }
    return out;
}

} // namespace dravel
