#pragma once
// Shared pieces of the table tests: a QApplication on the offscreen platform for the whole run,
// a fresh preferences file per test, the virtual clock as the shared clock, the debug log
// captured, the haptic pulses recorded, and a table built at a given size with a seeded deal.

#include "table/table_controller.h"
#include "table/game_audio.h"
#include "table/table_view.h"

#include "engine/game_settings.h"
#include "engine/storage.h"

#include "clock/clock.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <vector>

#include <ostream>

// Readable failure messages for Qt's value types.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QPointF& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QRectF& r, std::ostream* os) {
    *os << '(' << r.x() << ", " << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}

namespace dravel::test {

// The human's hand (seat 1) in the model.
std::vector<GameCard> modelHand(TableController& table);

class TableTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A table for a local game, loaded at `size` (no widget).
    std::unique_ptr<TableController> makeTable(QSizeF size, AiDifficulty difficulty = AiDifficulty::normal,
                                      bool resume = false, std::uint64_t seed = 7);
    // Runs frames (16 ms apart on the virtual clock) until `done` holds; false when it did not
    // within `maxMs`.
    bool runUntil(TableController& table, const std::function<bool()>& done, qint64 maxMs = 120000);
    // Runs frames until nothing moves and nothing is queued.
    void settle(TableController& table);
    // Dismisses tutorials and the round statistics until the human is to move (input open,
    // queue idle, nothing moving). False when the game ended first.
    bool untilHumanTurn(TableController& table);

    // Taps the first legal card of the hand (display order) where the layout put it.
    void playFirstLegal(TableController& table);
    // Plays first legal cards until, at a human turn, `pred` holds. False when the game ended.
    bool playUntil(TableController& table, const std::function<bool()>& pred);

    // The centre of the visible part of a card of the hand.
    static QPointF handPoint(const Card& card);
    // Legal cards of seat 1 now.
    static std::vector<GameCard> legalCards(TableController& table);
    static std::vector<GameCard> illegalCards(TableController& table);

    // On a RAM-backed file system where there is one: the store stays a real file, but the
    // saves after every step cost nothing.
    static QString tempTemplate();
    QTemporaryDir dir{tempTemplate()};
    std::unique_ptr<morvane::ScopedVirtualClock> clock;
    std::unique_ptr<LogCapture> logs;
    std::vector<HapticKind> pulses;
};

} // namespace dravel::test
