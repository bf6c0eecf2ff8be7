// The board overlays: round statistics, tutorial, game over and the score table.
#include "pages/game_over_overlay.h"
#include "pages/round_stats_overlay.h"
#include "pages/tutorial_overlay.h"
#include "pages/round_score_table.h"
#include "pages/ui/widgets.h"
#include "pages_test_support.h"

#include "morvane/buttons.h"
#include "morvane/hinted_scroll_view.h"
#include "morvane/line_chart.h"

#include <QtWidgets/QLabel>

using namespace dravel;
using pagestest::PagesTest;

namespace {

// Each inner vector holds one round's points in seat order. Rounds are numbered from 1 by their
// position, so the first vector becomes round 1, and two vectors make a two-round history.
GameSummary summaryOf(std::vector<std::vector<int>> rounds, bool isFinal) {
    std::vector<RoundResult> history;
    // The index starts at 0 but round numbers start at 1, and the tests rely on that: the first
    // row is labelled "1. No Tricks".
    for (std::size_t i = 0; i < rounds.size(); ++i) history.push_back({static_cast<int>(i) + 1, rounds[i]});
    return GameSummary::build(history, isFinal);
}

// A whole game: fourteen rounds where seat 1 ends ahead.
GameSummary fullGame(bool isFinal = true) {
    // The columns add up to 56, -26, 4 and -8, so index 0 is the sole leader and the tests expect
    // "You win!". A change to any row must keep one clear leader, or the winner check fails.
    std::vector<std::vector<int>> rounds = {
        {-4, -6, -2, -4},  {-2, -6, -4, -4},  {-4, 0, -4, -8},    {0, -4, -8, -4},
        {0, -16, 0, 0},    {-8, 0, -8, 0},    {-10, -30, -20, -36}, {6, 4, 2, 4},
        {4, 6, 2, 4},      {2, 4, 4, 6},      {8, 0, 4, 4},        {16, 0, 0, 0},
        {8, 0, 8, 0},      {40, 22, 30, 30}};
    // With isFinal false the same fourteen rounds serve as plain round statistics, which highlight
    // no column.
    return summaryOf(rounds, isFinal);
}

// Adds nothing to PagesTest; it gives these tests a suite name of their own.
class OverlaysTest : public PagesTest {};

TEST_F(OverlaysTest, NumberFormatAndColours) {
    // The expected colours come from the skin found for a null widget, so the test follows a
    // palette change instead of repeating colour values.
    const morvane::GameSkin& skin = morvane::GameSkin::of(nullptr);
    const QColor kScoreNegative = skin.danger, kScoreZero = skin.mutedText, kScorePositive = skin.positive;
    struct Case { int value; const char* text; QColor colour; };
    // The values sit on both sides of zero: 1 is the smallest positive score and still gets a plus
    // sign and the positive colour, while 0 has no sign and a muted colour.
    const Case cases[] = {{16, "+16", kScorePositive}, {1, "+1", kScorePositive}, {0, "0", kScoreZero},
                          {-8, "-8", kScoreNegative}, {-16, "-16", kScoreNegative}};
    for (const Case& c : cases) {
        EXPECT_EQ(formatScore(c.value), c.text);
        EXPECT_EQ(scoreColor(c.value), c.colour) << c.value;
    }
    // Row 0 is the header, then comes one row per round, then the total. Column 0 holds labels, so
    // a seat's scores are in column seat + 1. With one round, seat 1's 16 is at (1, 2) and its
    // total at (2, 2).
    RoundScoreTable table(summaryOf({{0, 16, -16, 0}}, false));
    EXPECT_EQ(table.cellText(1, 1), "0");
    EXPECT_EQ(table.cellColor(1, 1), kScoreZero);
    EXPECT_EQ(table.cellText(1, 2), "+16");
    EXPECT_EQ(table.cellColor(1, 2), kScorePositive);
    EXPECT_EQ(table.cellText(1, 3), "-16");
    EXPECT_EQ(table.cellColor(1, 3), kScoreNegative);
    EXPECT_EQ(table.cellText(1, 0), "1. No Tricks");
    EXPECT_EQ(table.cellText(0, 0), "Round");
    EXPECT_EQ(table.cellText(0, 1), "You");
    // Column 4 is seat 3, and the header shows the zero-based seat index; seat 0 reads "You"
    // instead.
    EXPECT_EQ(table.cellText(0, 4), "3");
    EXPECT_EQ(table.cellText(2, 0), "Total");
    EXPECT_EQ(table.cellText(2, 2), "+16");
}

TEST_F(OverlaysTest, OnlyAFinalSummaryWithOneLeaderHighlightsAColumn) {
    // Seat 0 leads clearly with 10 points, so the missing highlight can come only from the summary
    // not being final.
    const GameSummary leading = summaryOf({{10, 2, 0, 0}}, false);
    EXPECT_FALSE(RoundScoreTable(leading).highlightedSeat()) << "round statistics never highlight";
    // The totals are 10, 22, 0 and 0. Seat 1 wins although seat 0 won the first round, which shows
    // that the highlight follows the totals and not a single round.
    RoundScoreTable final(summaryOf({{10, 2, 0, 0}, {0, 20, 0, 0}}, true));
    ASSERT_EQ(final.highlightedSeat(), 1);
    // Seat 1 is column 2. The highlight must cover the header in row 0 as well as the total in row
    // 3, which follows two round rows, and must leave the neighbouring column alone.
    EXPECT_EQ(final.cellColor(0, 2), QColor(0xFFFFC940));
    EXPECT_EQ(final.cellColor(3, 2), QColor(0xFFFFC940));
    EXPECT_NE(final.cellColor(3, 1), QColor(0xFFFFC940));
    EXPECT_FALSE(RoundScoreTable(summaryOf({{8, 8, 0, 0}}, true)).highlightedSeat()) << "a tie";
}

TEST_F(OverlaysTest, RoundStatsShowProgressTableAndContinue) {
    auto host = pagestest::window(1480, 840);
    int continued = 0;
    auto* overlay = new RoundStatsOverlay(summaryOf({{-2, -4, 0, -2}}, false), [&] { ++continued; }, host.get());
    // No layout places the overlay in the host here, so it has to be given the window's size by
    // hand before it is shown.
    overlay->setGeometry(host->rect());
    overlay->show();
    EXPECT_EQ(overlay->progressText(), "1 / 14");
    EXPECT_EQ(overlay->table()->table()->summary().rounds.size(), 1u);
    advance(600);
    // The tap waits until the entrance has ended, so the button is tested in its settled state.
    EXPECT_FALSE(overlay->entering());
    EXPECT_TRUE(overlay->continueButton()->isVisible());
    pagestest::tap(overlay->continueButton());
    EXPECT_EQ(continued, 1);

    // Waiting takes the Continue button away altogether, and continueButton() then returns null.
    // Ask for the button again after each switch; a pointer kept from before must not be reused.
    overlay->setWaitingForRound(true);
    EXPECT_EQ(overlay->continueButton(), nullptr);
    EXPECT_TRUE(overlay->findChild<QLabel*>() != nullptr);
    overlay->setWaitingForRound(false);
    EXPECT_NE(overlay->continueButton(), nullptr);
}

TEST_F(OverlaysTest, TutorialExplainsTheRoundAndCanBeSwitchedOff) {
    auto host = pagestest::window(1480, 840);
    int dismissed = 0;
    auto* first = new TutorialOverlay(1, [&] { ++dismissed; }, host.get());
    first->setGeometry(host->rect());
    first->show();
    EXPECT_TRUE(first->showsIntro()) << "round 1 explains the game";
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("caption"))->text(), "ROUND 1 OF 14");
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("title"))->text(), "No Tricks");
    auto* second = new TutorialOverlay(2, [&] { ++dismissed; }, host.get());
    EXPECT_FALSE(second->showsIntro());
    // The second overlay goes while the first is still in use. Its callback shares the counter, so
    // the count of 1 below also shows that deleting an overlay does not dismiss it.
    delete second;
    advance(600);
    pagestest::tap(first->gotItButton());
    EXPECT_EQ(dismissed, 1);
    // The plain confirmation dismisses the overlay but leaves the tutorial setting on.
    EXPECT_TRUE(GameSettings::instance().tutorialMode());
    // The callback merely counts, so the first overlay is still there for a second tap. This
    // button does two things: it calls the same callback, taking the count to 2, and switches the
    // setting off.
    pagestest::tap(first->disableButton());
    EXPECT_EQ(dismissed, 2);
    EXPECT_FALSE(GameSettings::instance().tutorialMode());
    EXPECT_EQ(Storage::getBool(QStringLiteral("set_tutorial_mode")), false) << "stored at once";
}

// The rule sentence was cut off at 1024×640 and scrolled out of sight at 700×400.
TEST_F(OverlaysTest, TutorialRuleIsAlwaysWhollyVisible) {
    for (const char* locale : {"en", "ru_RU"}) {
        // The language is set before the overlay is built, so that its texts are created in that
        // language.
        useLanguage(locale);
        for (QSize size : {QSize(700, 400), QSize(1024, 640), QSize(1480, 840)}) {
            for (int round = 1; round <= 14; ++round) {
                // A new window for each of the 84 combinations (2 languages, 3 sizes, 14 rounds)
                // keeps one overlay's layout from affecting the next.
                auto host = pagestest::window(size.width(), size.height());
                auto* overlay = new TutorialOverlay(round, {}, host.get());
                overlay->setGeometry(host->rect());
                overlay->show();
                advance(600);
                QLabel* rule = overlay->ruleLabel();
                const QString where = QStringLiteral("%1 %2x%3 round %4").arg(locale).arg(size.width()).arg(size.height()).arg(round);
                ASSERT_TRUE(rule->isVisible()) << where.toStdString();
                // heightForWidth gives the height the wrapped text needs at the label's present
                // width. A smaller label would cut off its last lines.
                EXPECT_GE(rule->height(), rule->heightForWidth(rule->width())) << where.toStdString();
                // A label can be tall enough and still be scrolled or clipped out of view. The
                // visible region leaves out what parent widgets clip, so its bounds match the
                // label's rectangle only when no edge is hidden.
                EXPECT_EQ(rule->visibleRegion().boundingRect(), rule->rect()) << where.toStdString();
                // The label's rectangle is moved into the overlay's coordinates first, because its
                // own start at (0, 0).
                EXPECT_TRUE(overlay->panelGeometry().contains(QRect(rule->mapTo(overlay, QPoint(0, 0)), rule->size())))
                    << where.toStdString();
                // Whether or not the text scrolls, nothing keeps repainting once the hint rests.
                advance((2 * morvane::HintedScrollView::kPulses - 1) * morvane::HintedScrollView::kPulseMs + 300);
                // The wait before this covers 2n - 1 steps of kPulseMs for n pulses, five steps if
                // n were 3, plus 300 to spare. A callback still pending after that would mean
                // continued repainting.
                EXPECT_EQ(clock->pendingCount(), 0) << where.toStdString();
            }
        }
    }
}

TEST_F(OverlaysTest, GameOverResultStandingsAndLayout) {
    const GameSummary won = fullGame();
    ASSERT_EQ(won.winnerIndex(), 0);
    EXPECT_EQ(GameOverView::resultLine(won, {}), "You win!");
    const GameSummary third = summaryOf({{0, 0, 12, 0}}, true);
    // The default name uses the zero-based seat index, so the 12 points at index 2 make "Player
    // 2". Given names are looked up by the same index, which yields "Cy".
    EXPECT_EQ(GameOverView::resultLine(third, {}), "Player 2 wins!");
    EXPECT_EQ(GameOverView::resultLine(third, {"Ann", "Bo", "Cy", "Di"}), "Cy wins!") << "online names";
    const GameSummary tie = summaryOf({{4, 10, 10, 0}}, true);
    EXPECT_EQ(GameOverView::resultLine(tie, {}), "It's a tie!");
    // Totals of 4, 10, 10 and 0 sort to seats 1, 2, 0, 3. Places count rows, so the tied seats get
    // 0 and 1, not a shared place, and with no single leader no row is marked as winner.
    const QList<Standing> rows = GameOverView::standings(tie, {});
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].seat, 1);
    EXPECT_EQ(rows[0].place, 0);
    EXPECT_EQ(rows[1].seat, 2) << "equal totals keep seat order";
    EXPECT_EQ(rows[1].place, 1);
    for (const Standing& row : rows) EXPECT_FALSE(row.isWinner);

    // The two widths straddle the breakpoint: 720 is already wide, 719 is not.
    for (int width : {720, 719}) {
        auto host = pagestest::window(width, 700);
        // The leave callback must return a future; this one is already finished, so nothing has to
        // be waited for.
        auto* view = new GameOverView(won, {}, [] { return QtFuture::makeReadyFuture(); }, host.get());
        view->setGeometry(host->rect());
        view->show();
        pagestest::pump();
        EXPECT_EQ(view->wide(), width >= 720) << width;
    }
}

// The standings of a whole game used to overflow the default window, with the scroll hint over
// the player's own total.
TEST_F(OverlaysTest, GameOverStandingsFitTheDefaultWindow) {
    // 1280 × 800 less the menu bar, and the same window at 150 % on a 1920 × 1080 screen (92 % of
    // 1280 × 720 logical pixels, less the menu bar).
    for (const char* locale : {"en", "ru_RU"}) {
        useLanguage(locale);
        // The second size comes from 1920 / 1.5 = 1280 and 1080 / 1.5 = 720; 92 % of 1280 is
        // 1177.6, rounded to 1178, and 92 % of 720 is about 662 before the menu bar comes off.
        for (QSize size : {QSize(1280, 770), QSize(1178, 630)}) {
            auto host = pagestest::window(size.width(), size.height());
            auto* view = new GameOverView(fullGame(), {}, {}, host.get());
            view->setGeometry(host->rect());
            view->show();
            advance(GameOverView::kRevealMs + 200);
            auto* scroll = view->findChild<morvane::HintedScrollView*>();
            ASSERT_NE(scroll, nullptr);
            const QString where = QStringLiteral("%1 %2x%3").arg(locale).arg(size.width()).arg(size.height());
            // Nothing below the fold and no strip kept for the hint together mean that the
            // standings fit without scrolling.
            EXPECT_FALSE(scroll->moreBelow()) << where.toStdString();
            EXPECT_EQ(scroll->reservedStrip(), 0) << where.toStdString();
            // The reveal's last step relayouts the standings; the scroll view re-measures on the
            // frame after (a callback due now, not a timer that keeps running).
            advance(0);
            EXPECT_EQ(clock->pendingCount(), 0) << "idle once revealed: " << where.toStdString();
            // The score chart beside, whole, above the button.
            ASSERT_TRUE(view->chartBeside()) << where.toStdString();
            // Chart and button may have different parents, so both rectangles are mapped to the
            // view before they are compared.
            const QRect chart(view->chart()->mapTo(view, QPoint(0, 0)), view->chart()->size());
            const QRect button(view->menuButton()->mapTo(view, QPoint(0, 0)), view->menuButton()->size());
            EXPECT_GE(view->chart()->height(), view->chart()->minimumHeight()) << where.toStdString();
            // QRect::bottom() is the last row inside the rectangle, top + height - 1. A chart
            // ending at 149 passes with a button starting at 150, so touching is allowed and
            // overlapping is not.
            EXPECT_LT(chart.bottom(), button.top()) << where.toStdString();
            EXPECT_TRUE(view->rect().contains(chart)) << where.toStdString();
            pagestest::snapshot(host.get(), QStringLiteral("overlay-game-over-%1-%2x%3").arg(QString::fromLatin1(locale).left(2)).arg(size.width()).arg(size.height()));
        }
    }
}

// A wide window too low for the chart beside the result puts it under the standings, where it
// scrolls; a narrow one has it in its one scrolling column.
TEST_F(OverlaysTest, GameOverChartScrollsWhereTheWindowIsLow) {
    // The first size is above the 720 breakpoint but low; the second is below the breakpoint. They
    // reach the scrolling chart by the two different layouts.
    for (QSize size : {QSize(1000, 520), QSize(700, 400)}) {
        auto host = pagestest::window(size.width(), size.height());
        auto* view = new GameOverView(fullGame(), {}, {}, host.get());
        view->setGeometry(host->rect());
        view->show();
        advance(GameOverView::kRevealMs + 200);
        EXPECT_FALSE(view->chartBeside());
        auto* scroll = view->findChild<morvane::HintedScrollView*>();
        ASSERT_NE(scroll, nullptr);
        // Being inside the scroll view is what lets the player reach the chart, and the height
        // check below makes sure it was not squeezed to fit instead.
        EXPECT_TRUE(scroll->isAncestorOf(view->chart())) << size.width();
        EXPECT_GE(view->chart()->height(), view->chart()->minimumHeight()) << size.width();
    }
}

TEST_F(OverlaysTest, GameOverRevealsInStagesOnce) {
    auto host = pagestest::window(1480, 840);
    bool left = false;
    auto* view = new GameOverView(fullGame(), {}, [&] { left = true; return QtFuture::makeReadyFuture(); }, host.get());
    view->setGeometry(host->rect());
    view->show();
    pagestest::pump();
    EXPECT_DOUBLE_EQ(view->clockValue(), 0.0);
    // A stage maps its part of the clock to 0..1 and then eases it: (0.5 - 0.35) / (0.60 - 0.35) =
    // 0.6. Before the start it stays at 0 and after the end at 1, as the next two checks show.
    EXPECT_DOUBLE_EQ(GameOverView::stage(0.5, 0.35, 0.60), morvane::curves::easeOutCubic.transform(0.6));
    EXPECT_DOUBLE_EQ(GameOverView::stage(0.2, 0.35, 0.60), 0.0);
    EXPECT_DOUBLE_EQ(GameOverView::stage(0.9, 0.35, 0.60), 1.0);
    EXPECT_GT(GameOverView::elasticOut(0.2), 1.0) << "the trophy overshoots";
    advance(700);
    // Half way after 700 ms, within 0.02, puts the whole reveal at roughly 1400 ms. Changing its
    // length means changing these waits too.
    EXPECT_NEAR(view->clockValue(), 0.5, 0.02);
    advance(800);
    // After 1500 ms in all the clock rests at exactly 1 and does not run past it.
    EXPECT_DOUBLE_EQ(view->clockValue(), 1.0);
    pagestest::tap(view->menuButton());
    EXPECT_TRUE(left);
}

// Every overlay in both languages at the two window sizes, for review.
TEST_F(OverlaysTest, Screenshots) {
    // Five pictures for each language and size make twenty. The suffix carries both, so that no
    // picture overwrites another. Nothing is compared here.
    for (const char* locale : {"en", "ru_RU"}) {
        useLanguage(locale);
        for (QSize size : {QSize(1480, 840), QSize(700, 400)}) {
            const QString suffix = QStringLiteral("%1-%2x%3").arg(QString::fromLatin1(locale).left(2)).arg(size.width()).arg(size.height());
            {
                auto host = pagestest::window(size.width(), size.height());
                // The summary is not final, so the table appears without a highlighted column, as
                // it does between rounds.
                auto* o = new RoundStatsOverlay(fullGame(false), {}, host.get());
                o->setGeometry(host->rect());
                o->show();
                advance(600);
                pagestest::snapshot(host.get(), "overlay-round-stats-" + suffix);
                o->setWaitingForRound(true); // online, after Continue
                advance(300);
                pagestest::snapshot(host.get(), "overlay-round-stats-waiting-" + suffix);
            }
            // Round 1 shows the panel with the introduction to the game, which a later round can
            // do without.
            for (int round : {1, 9}) {
                auto host = pagestest::window(size.width(), size.height());
                auto* o = new TutorialOverlay(round, {}, host.get());
                o->setGeometry(host->rect());
                o->show();
                advance(600);
                pagestest::snapshot(host.get(), QStringLiteral("overlay-tutorial-%1-").arg(round) + suffix);
            }
            {
                auto host = pagestest::window(size.width(), size.height());
                auto* o = new GameOverView(fullGame(), {}, {}, host.get());
                o->setGeometry(host->rect());
                o->show();
                // This outlasts the reveal, which the staged test finds complete after 1500 ms, so
                // the picture shows the finished screen.
                advance(1600);
                pagestest::snapshot(host.get(), "overlay-game-over-" + suffix);
            }
        }
    }
}

} // namespace
