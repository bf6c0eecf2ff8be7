/*
 * Drives a table in tests without a widget or real time: it builds the controller, advances a
 * virtual clock frame by frame and taps cards where the layout has put them. The waiting helpers
 * rest on runUntil, untilHumanTurn adds the answers to tutorials and round statistics, and
 * playUntil alternates that with playFirstLegal. SetUp points the process-wide settings, texts and
 * haptics at the current test, and TearDown has to undo that while the fixture still exists.
 */
#include "table_test_support.h"

#include "engine/queue.h"
#include "engine/save_writer.h"

#include "dravel/rules.h"
#include "test_app.h"
#include "texts/texts.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtWidgets/QApplication>

namespace dravel::test {

namespace {
// Nothing reads this pointer; its initialiser is what matters, because it runs before the first
// test starts.
[[maybe_unused]] ::testing::Environment* const qtApp = addQtAppEnvironment<QApplication>("table_tests");
} // namespace

// Static, because the initialiser of `dir` calls it while the fixture is still being constructed.
QString TableTest::tempTemplate() { return ramTempTemplate(QStringLiteral("dravel-table-test")); }

void TableTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // Has to come before the settings are loaded: QSettings applies a new path only to objects
    // created afterwards.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    logs = std::make_unique<LogCapture>();
    GameSettings::instance().load(); // an empty store: every default
    // The default locale is shared by the whole process, so it is set again here lest the language
    // of an earlier test carry over.
    S::load(GameSettings::instance().effectiveLocale());
    clock = std::make_unique<morvane::ScopedVirtualClock>();
    pulses.clear();
    Haptics::setBackend([this](HapticKind kind) { pulses.push_back(kind); });
}

void TableTest::TearDown() {
    SaveWriter::instance().flush(); // into this test's store, before its folder goes
    // The installed callback captures `this`, so it must not outlive the fixture.
    Haptics::setBackend({});
    clock.reset();
    logs.reset();
}

std::unique_ptr<TableController> TableTest::makeTable(QSizeF size, AiDifficulty difficulty, bool resume,
                                             std::uint64_t seed) {
    TableController::Options options;
    options.difficulty = difficulty;
    options.resume = resume;
    options.seed = seed;
    auto table = std::make_unique<TableController>(options);
    table->onLoad(size);
    return table;
}

bool TableTest::runUntil(TableController&, const std::function<bool()>& done, qint64 maxMs) {
    // The limit counts virtual milliseconds, not real ones. `done` is tested before the limit, so
    // a condition that comes true on the last frame still counts as success.
    const qint64 end = clock->clock().nowMs() + maxMs;
    while (!done()) {
        if (clock->clock().nowMs() >= end) return false;
        // Only time passes here (and the worker's answers are delivered): frames run because
        // the table asked for them.
        clock->clock().advance(TableController::kFrameMs);
        QCoreApplication::processEvents();
    }
    return true;
}

void TableTest::settle(TableController& table) {
    runUntil(table, [&] { return !table.needsFrames() && !table.session()->busy(); });
}

bool TableTest::untilHumanTurn(TableController& table) {
    for (;;) {
        // Waits for a state that needs an action as well as for a free turn: a tutorial or the
        // round statistics would otherwise hold the game until the time limit.
        const bool ok = runUntil(table, [&] {
            LocalGame* game = table.localGame();
            if (game->isGameOver() || game->awaitingTutorial() || game->awaitingContinue()) return true;
            return !table.deck().inputLocked() && !table.session()->busy() && !table.deck().moving();
        });
        if (!ok) return false;
        LocalGame* game = table.localGame();
        if (game->isGameOver()) return false;
        if (game->awaitingTutorial()) {
            table.dismissTutorial();
            continue;
        }
        if (game->awaitingContinue()) {
            table.continueToNextRound();
            continue;
        }
        return true;
    }
}

void TableTest::playFirstLegal(TableController& table) {
    const std::vector<GameCard> legal = legalCards(table);
    // Goes through the layout's places rather than the legal cards, so the choice follows what is
    // displayed and not the order in which the rules list the cards.
    for (const layout::HandSlot& place : table.deck().handLayout().places) {
        const bool ok = std::any_of(legal.begin(), legal.end(),
                                    [&](const GameCard& l) { return l.sameCard(place.card); });
        if (!ok) continue;
        const Card* card = table.deck().card(place.card.num, place.card.type);
        table.onTapDown(handPoint(*card));
        table.onTapUp(handPoint(*card));
        return;
    }
    ADD_FAILURE() << "no legal card to play";
}

bool TableTest::playUntil(TableController& table, const std::function<bool()>& pred) {
    // The cap ends the loop when `pred` never holds. `pred` is asked only after untilHumanTurn, so
    // it sees a table at rest.
    for (int moves = 0; moves < 200; ++moves) {
        if (!untilHumanTurn(table)) return false;
        if (pred()) return true;
        playFirstLegal(table);
    }
    return false;
}

QPointF TableTest::handPoint(const Card& card) {
    // Uses baseY instead of the current y, so a card that is raised at the moment gives the same
    // point. With a unit of 2 the point lies 135 below baseY.
    return {card.pos().x() + card.hitWidth / 2, card.baseY + 135 * card.unit() / 2};
}

namespace {
// Divides seat 1's hand by the rules' verdict, keeping the hand's order; the two values of `legal`
// give complementary parts.
std::vector<GameCard> split(TableController& table, bool legal) {
    const CardList hand = DravelRules::cardsOf(table.session()->cards(), 1);
    const CardList ok = table.localGame()->state().legalCards(1);
    std::vector<GameCard> out;
    for (const GameCard& c : hand) {
        const bool isLegal = std::any_of(ok.begin(), ok.end(), [&](const GameCard& l) { return l.sameCard(c); });
        if (isLegal == legal) out.push_back(c);
    }
    return out;
}
} // namespace

std::vector<GameCard> modelHand(TableController& table) {
    return DravelRules::cardsOf(table.session()->cards(), 1).toVector();
}

std::vector<GameCard> TableTest::legalCards(TableController& table) { return split(table, true); }
std::vector<GameCard> TableTest::illegalCards(TableController& table) { return split(table, false); }

} // namespace dravel::test
