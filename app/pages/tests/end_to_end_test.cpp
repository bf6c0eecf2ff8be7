// The whole application, offscreen on a virtual clock: a game played to its end by clicking
// cards, resuming after a restart, Russian on every screen, and a screenshot of every screen.
#include "pages/app.h"
#include "pages/game_over_overlay.h"
#include "pages/round_stats_overlay.h"
#include "pages/tutorial_overlay.h"
#include "pages/game_page.h"
#include "pages/main_menu_page.h"
#include "pages/options_page.h"
#include "pages/rules_page.h"
#include "pages/statistics_page.h"
#include "pages/ui/widgets.h"
#include "pages_test_support.h"

#include "engine/saved_game.h"
#include "morvane/buttons.h"
#include "morvane/dialogs.h"
#include "morvane/line_chart.h"
#include "engine/game_statistics.h"
#include "table/card.h"
#include "table/deck.h"
#include "table/table_controller.h"
#include "table/table_view.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <utility>

using namespace dravel;
using pagestest::PagesTest;

namespace {

class EndToEndTest : public PagesTest {
protected:
    EndToEndTest() {
        setQuitHandler([] {});
        GameSettings::instance().setAnimationSpeed(AnimationSpeed::instant);
        GameSettings::instance().setSoundOn(false);
    }
    ~EndToEndTest() override {
        app.reset();
        pagestest::pump();
        setQuitHandler({});
    }

    App& start(QSize size = {1480, 840}) {
        app.reset();
        pagestest::pump();
        MenuChannel::init();
        app = std::make_unique<App>();
        app->resize(size);
        app->show();
        QApplication::setActiveWindow(app.get());
        for (int i = 0; i < 30; ++i) advance(100);
        return *app;
    }
    Navigator& nav() { return *app->navigator(); }
    template <typename T> T* top() { return qobject_cast<T*>(nav().top()); }
    void settle() { advance(400); }

    // Clicks a button as a person would, once its tap guard has armed.
    void click(QWidget* button) {
        ASSERT_NE(button, nullptr);
        advance(600);
        pagestest::tap(button);
        pagestest::pump();
    }

    // A point of the view where the card (and no other) takes the click.
    static std::optional<QPoint> pointOn(MainGamePage& page, Card* card) {
        TableView* view = page.scaffold()->menuAccess()->view();
        const QRectF box = card->mapRectToScene(card->boundingRect());
        for (double fx : {0.2, 0.1, 0.35, 0.5, 0.05, 0.7, 0.9})
            for (double fy : {0.35, 0.6, 0.2, 0.8}) {
                const QPointF scene(box.left() + fx * box.width(), box.top() + fy * box.height());
                if (page.table().deck()._userCardAt(scene) == card)
                    return view->mapFromScene(scene);
            }
        return std::nullopt;
    }

    // The human's turn: clicks the cards of the hand from the left until one leaves it (an
    // illegal card is refused and stays). Returns false when no card could be played.
    bool playOneCard(MainGamePage& page) {
        Deck& deck = page.table().deck();
        std::vector<Card*> hand;
        for (Card* card : deck.cards())
            if (deck.inHand(card)) hand.push_back(card);
        std::sort(hand.begin(), hand.end(), [](Card* a, Card* b) { return a->scenePos().x() < b->scenePos().x(); });
        QWidget* viewport = page.scaffold()->menuAccess()->view()->viewport();
        for (Card* card : hand) {
            const std::optional<QPoint> at = pointOn(page, card);
            if (!at) continue;
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, *at);
            pagestest::pump();
            if (!deck.inHand(card)) return true;
        }
        return false;
    }

    // Plays until the game-over view shows: cards by click, tutorials and round statistics by
    // their buttons. Counts what it saw.
    struct Played {
        int cards = 0, tutorials = 0, roundStats = 0;
    };
    Played playToTheEnd(MainGamePage& page, int stopAfterCards = -1) {
        Played played;
        for (int step = 0; step < 20000; ++step) {
            GameBoardScaffold* scaffold = page.scaffold();
            if (scaffold->gameOver()) return played;
            if (TutorialOverlay* tutorial = scaffold->tutorial()) {
                ++played.tutorials;
                // The first one switches the tutorials off, as a player who read it might.
                click(played.tutorials == 1 ? static_cast<QWidget*>(tutorial->gotItButton())
                                            : static_cast<QWidget*>(tutorial->disableButton()));
                continue;
            }
            if (RoundStatsOverlay* stats = scaffold->roundStats()) {
                ++played.roundStats;
                EXPECT_EQ(stats->progressText(), QStringLiteral("%1 / 14").arg(played.roundStats));
                click(stats->continueButton());
                continue;
            }
            Deck& deck = page.table().deck();
            if (page.table().loaded() && !deck.inputLocked() && !deck.moving()) {
                if (stopAfterCards >= 0 && played.cards >= stopAfterCards) return played;
                if (playOneCard(page)) {
                    ++played.cards;
                    continue;
                }
            }
            advance(50);
        }
        ADD_FAILURE() << "the game did not end";
        return played;
    }

    std::unique_ptr<App> app;
};

TEST_F(EndToEndTest, PlaysAWholeGameByClickingCards) {
    start();
    auto* menu = top<MainMenuPage>();
    ASSERT_EQ(menu->entryLabels().first(), "New game");
    click(menu->entryButtons().first());
    settle();
    auto* page = top<MainGamePage>();
    ASSERT_NE(page, nullptr);
    const Played played = playToTheEnd(*page);
    EXPECT_EQ(played.roundStats, 13) << "after each of the first thirteen rounds";
    EXPECT_EQ(played.tutorials, 2) << "round 1, then round 2 where they were switched off";
    EXPECT_FALSE(GameSettings::instance().tutorialMode());
    EXPECT_GT(played.cards, 14 * 3);

    GameOverOverlay* over = page->scaffold()->gameOver();
    ASSERT_NE(over, nullptr);
    advance(1600);
    const GameSummary& summary = *page->table().summary();
    EXPECT_TRUE(summary.isFinal);
    EXPECT_EQ(summary.rounds.size(), 14u);
    EXPECT_EQ(over->resultText(), GameOverView::resultLine(summary, page->table().seatNames()));
    pagestest::snapshot(app.get(), QStringLiteral("e2e-game-over-en-1480x840"));

    click(over->menuButton());
    settle();
    EXPECT_EQ(nav().routeNames(), QStringList{"/"});
    EXPECT_FALSE(Storage::hasGameState()) << "leaving a finished game clears its save";
    EXPECT_EQ(top<MainMenuPage>()->entryLabels().first(), "New game");
}

// A key as the player presses it: to whatever has the focus (the window when nothing has).
void press(QWidget* window, Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : window, key);
    pagestest::pump();
}

// The focus shows: a ring on a control, or the raised card while the table has it.
::testing::AssertionResult focusShows(QWidget* expected) {
    QWidget* focus = QApplication::focusWidget();
    if (focus != expected)
        return ::testing::AssertionFailure()
               << "focus on " << (focus ? focus->metaObject()->className() : "nothing") << " "
               << (focus ? focus->objectName().toStdString() : "") << ", not on "
               << expected->metaObject()->className();
    if (!morvane::hasKeyboardFocus(expected)) return ::testing::AssertionFailure() << "no ring";
    return ::testing::AssertionSuccess();
}

// Overlays ignored Return, Space and Escape, Escape after Tab left the table, and the main menu
// showed no focus: a whole game by keys alone, checking at each screen where the focus is.
TEST_F(EndToEndTest, PlaysAWholeGameByKeyboardAlone) {
    start();
    auto* menu = top<MainMenuPage>();
    press(app.get(), Qt::Key_Tab);
    ASSERT_TRUE(focusShows(menu->entryButtons().first())) << "Tab starts at the first entry";
    press(app.get(), Qt::Key_Tab);
    EXPECT_TRUE(focusShows(menu->entryButtons()[1]));
    press(app.get(), Qt::Key_Backtab);
    press(app.get(), Qt::Key_Return);
    settle();
    auto* page = top<MainGamePage>();
    ASSERT_NE(page, nullptr) << "Return on New game";

    int cards = 0, tutorials = 0, roundStats = 0;
    bool leftAndCameBack = false, escapedAfterTab = false;
    for (int step = 0; step < 20000; ++step) {
        page = top<MainGamePage>();
        ASSERT_NE(page, nullptr) << "still at the table";
        GameBoardScaffold* scaffold = page->scaffold();
        TableView* view = scaffold->menuAccess()->view();
        if (scaffold->gameOver()) break;
        if (TutorialOverlay* tutorial = scaffold->tutorial()) {
            advance(600);
            ++tutorials;
            ASSERT_TRUE(focusShows(tutorial->gotItButton())) << "tutorial " << tutorials;
            if (tutorials == 1) {
                // Tab stays in the panel; Escape closes it as Got it does.
                press(app.get(), Qt::Key_Tab);
                EXPECT_TRUE(focusShows(tutorial->disableButton()));
                press(app.get(), Qt::Key_Tab);
                EXPECT_TRUE(focusShows(tutorial->gotItButton())) << "round the panel, not out of it";
                // Page Down scrolls the text, which has no focus stop of its own.
                press(app.get(), Qt::Key_PageDown);
                EXPECT_TRUE(focusShows(tutorial->gotItButton()));
                press(app.get(), Qt::Key_Escape);
            } else {
                press(app.get(), Qt::Key_Tab);
                press(app.get(), Qt::Key_Return); // "Don't show tutorials"
            }
            pagestest::pump();
            EXPECT_EQ(scaffold->tutorial(), nullptr);
            EXPECT_TRUE(view->hasFocus()) << "back to the table";
            continue;
        }
        if (RoundStatsOverlay* stats = scaffold->roundStats()) {
            advance(600);
            ++roundStats;
            ASSERT_TRUE(focusShows(stats->continueButton())) << "round " << roundStats;
            const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape};
            press(app.get(), keys[roundStats % 3]);
            advance(50);
            EXPECT_EQ(scaffold->roundStats(), nullptr) << "round " << roundStats;
            continue;
        }
        Deck& deck = page->table().deck();
        if (!page->table().loaded() || deck.inputLocked() || deck.moving()) {
            advance(50);
            continue;
        }
        ASSERT_TRUE(view->hasFocus());
        if (!escapedAfterTab) {
            // Tab raises a card and keeps the focus; Escape lowers it and stays at the table.
            press(app.get(), Qt::Key_Tab);
            ASSERT_NE(deck.raisedCard(), nullptr);
            EXPECT_TRUE(view->hasFocus());
            press(app.get(), Qt::Key_Escape);
            EXPECT_EQ(top<MainGamePage>(), page);
            EXPECT_TRUE(view->hasFocus());
            escapedAfterTab = true;
        }
        if (cards == 10 && !leftAndCameBack) {
            // Escape with nothing raised opens the menu; Return on Resume brings the game back.
            press(app.get(), Qt::Key_Escape);
            settle();
            menu = top<MainMenuPage>();
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->entryLabels().first(), "Resume game");
            ASSERT_TRUE(focusShows(menu->entryButtons().first()));
            press(app.get(), Qt::Key_Return);
            settle();
            leftAndCameBack = true;
            continue;
        }
        // Right until a card is raised that the rules take, then Return.
        auto inHand = [&deck] {
            int n = 0;
            for (Card* card : deck.cards()) n += deck.inHand(card);
            return n;
        };
        const int before = inHand();
        bool played = false;
        for (int tries = 0; tries < 9 && !played; ++tries) {
            press(app.get(), Qt::Key_Right);
            ASSERT_NE(deck.raisedCard(), nullptr) << "the raised card is the table's focus";
            press(app.get(), Qt::Key_Return);
            played = inHand() < before;
        }
        if (!played) {
            // Not the player's turn yet (the hand unlocks before the session asks).
            advance(50);
            continue;
        }
        ++cards;
    }
    page = top<MainGamePage>();
    ASSERT_NE(page, nullptr);
    GameOverOverlay* over = page->scaffold()->gameOver();
    ASSERT_NE(over, nullptr) << "the game ends";
    EXPECT_TRUE(leftAndCameBack);
    EXPECT_EQ(roundStats, 13);
    EXPECT_EQ(tutorials, 2) << "round 1, then round 2 where they were switched off";
    EXPECT_FALSE(GameSettings::instance().tutorialMode());
    EXPECT_GT(cards, 14 * 3);
    advance(1600);
    EXPECT_TRUE(focusShows(over->menuButton()));
    press(app.get(), Qt::Key_Tab);
    EXPECT_TRUE(focusShows(over->menuButton())) << "its only control";
    press(app.get(), Qt::Key_Return);
    settle();
    EXPECT_EQ(nav().routeNames(), QStringList{"/"});
    EXPECT_TRUE(focusShows(top<MainMenuPage>()->entryButtons().first()));
}

TEST_F(EndToEndTest, ResumesAGameLeftMidRound) {
    GameSettings::instance().setTutorialMode(false);
    start();
    click(top<MainMenuPage>()->entryButtons().first());
    settle();
    auto* page = top<MainGamePage>();
    playToTheEnd(*page, 3);
    int inHand = 0;
    for (Card* card : page->table().deck().cards()) inHand += page->table().deck().inHand(card);
    ASSERT_LT(inHand, 8);
    ASSERT_TRUE(Storage::hasGameState());

    // Quit and start again.
    start();
    auto* menu = top<MainMenuPage>();
    ASSERT_EQ(menu->entryLabels().first(), "Resume game");
    click(menu->entryButtons().first());
    settle();
    page = top<MainGamePage>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->args().resume);
    advance(500);
    int resumed = 0;
    for (Card* card : page->table().deck().cards()) resumed += page->table().deck().inHand(card);
    EXPECT_EQ(resumed, inHand) << "the hand as it was left";
}

// A game played to its end shows each seat's running total as a line, counts once on the
// statistics page (also when the finished game is resumed after a restart), and the page's reset
// forgets it only after the player confirms.
TEST_F(EndToEndTest, AFinishedGameIsChartedCountedOnceAndResetClearsIt) {
    GameSettings::instance().setTutorialMode(false);
    Storage::saveDifficulty(AiDifficulty::hard);
    start();
    click(top<MainMenuPage>()->statisticsButton());
    settle();
    auto* statistics = top<StatisticsPage>();
    ASSERT_NE(statistics, nullptr);
    EXPECT_EQ(statistics->figure("played"), "0");
    EXPECT_FALSE(statistics->resetButton()->isEnabled()) << "nothing to reset";
    pagestest::snapshot(app.get(), "statistics-empty-en-1480x840");
    app->back();
    settle();

    click(top<MainMenuPage>()->entryButtons().first());
    settle();
    auto* page = top<MainGamePage>();
    playToTheEnd(*page);
    GameOverOverlay* over = page->scaffold()->gameOver();
    ASSERT_NE(over, nullptr);
    advance(1600);
    const GameSummary summary = *page->table().summary();
    const QStringList names = GameOverView::playerNames(page->table().seatNames());
    ASSERT_NE(over->chart(), nullptr);
    const QList<morvane::LineChart::Series> series = over->chart()->series();
    ASSERT_EQ(series.size(), 4);
    for (int seat = 0; seat < 4; ++seat) {
        const auto& line = series[seat];
        EXPECT_EQ(line.name, names[seat]);
        ASSERT_EQ(line.values.size(), 15u) << "the start and the fourteen rounds";
        EXPECT_EQ(line.values.front(), 0);
        double total = 0;
        for (std::size_t round = 0; round < 14; ++round) {
            total += summary.rounds[round].scores[static_cast<std::size_t>(seat)];
            EXPECT_EQ(line.values[round + 1], total) << "seat " << seat + 1 << ", round " << round + 1;
        }
        EXPECT_EQ(line.values.back(), summary.totals[static_cast<std::size_t>(seat)]);
        EXPECT_EQ(line.emphasised, seat == 0) << "the player's line stands out";
    }
    EXPECT_EQ(over->chart()->firstStep(), 0);
    EXPECT_TRUE(over->chart()->isVisible());
    pagestest::snapshot(app.get(), "game-over-chart-en-1480x840");
    const int total = summary.totals[0];
    const bool won = summary.winnerIndex() == 0;

    // Closed on the game-over view and started again: the finished game is shown once more
    // and not counted twice.
    start();
    click(top<MainMenuPage>()->entryButtons().first());
    settle();
    page = top<MainGamePage>();
    for (int i = 0; i < 100 && !page->scaffold()->gameOver(); ++i) advance(50);
    ASSERT_NE(page->scaffold()->gameOver(), nullptr);
    advance(1600);
    click(page->scaffold()->gameOver()->menuButton());
    settle();

    click(top<MainMenuPage>()->statisticsButton());
    settle();
    statistics = top<StatisticsPage>();
    EXPECT_EQ(statistics->figure("played"), "1");
    EXPECT_EQ(statistics->figure("hard.played"), "1");
    EXPECT_EQ(statistics->figure("normal.played"), "0");
    EXPECT_EQ(statistics->figure("won"), won ? "1 (100 %)" : "0 (0 %)");
    EXPECT_EQ(statistics->figure("best"), formatScore(total));
    EXPECT_EQ(statistics->figure("currentStreak"), won ? "1" : "0");
    ASSERT_EQ(statistics->chart()->series().size(), 1);
    EXPECT_EQ(statistics->chart()->series()[0].values, std::vector<double>{static_cast<double>(total)});
    pagestest::snapshot(app.get(), "statistics-en-1480x840");

    // Reset: cancelled, nothing goes; confirmed, all of it.
    click(statistics->resetButton());
    morvane::DialogScrim* ask = morvane::DialogScrim::top(app.get());
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->panel()->title(), "Reset statistics?");
    advance(600);
    ask->dismiss();
    settle();
    EXPECT_EQ(statistics->figure("played"), "1");
    EXPECT_FALSE(GameStatistics::load().empty());
    click(statistics->resetButton());
    ask = morvane::DialogScrim::top(app.get());
    ASSERT_NE(ask, nullptr);
    click(ask->findChild<morvane::PillButton*>());
    settle();
    EXPECT_EQ(morvane::DialogScrim::top(app.get()), nullptr);
    EXPECT_EQ(statistics->figure("played"), "0");
    EXPECT_EQ(statistics->figure("hard.played"), "0");
    EXPECT_TRUE(GameStatistics::load().empty());
    EXPECT_TRUE(statistics->chart()->series()[0].values.empty());
}

// The position of a saved object, its cards by suit and rank (a resumed game lists them in the
// order of its own fresh deal).
nlohmann::ordered_json positionOf(const nlohmann::ordered_json& saved) {
    SavedGame s = SavedGame::parse(saved);
    std::sort(s.cards.begin(), s.cards.end(), [](const GameCard& a, const GameCard& b) {
        return std::pair(a.type, a.num) < std::pair(b.type, b.num);
    });
    return s.toJson();
}

// Undo through the table's button after a quit and a resume: back one human turn at a time,
// the computers' cards since taken back too, until the round's first card; then it is faint.
TEST_F(EndToEndTest, UndoAfterAResumeTakesBackTheLastCards) {
    GameSettings::instance().setTutorialMode(false);
    start();
    click(top<MainMenuPage>()->entryButtons().first());
    settle();
    auto* page = top<MainGamePage>();
    std::vector<nlohmann::ordered_json> turns;
    for (int card = 0; card < 2; ++card) {
        playToTheEnd(*page, 0); // to the human's turn
        turns.push_back(positionOf(page->table().localGame()->toJson()));
        EXPECT_EQ(page->scaffold()->undoButton()->isEnabled(), card > 0);
        playToTheEnd(*page, 1);
    }
    ASSERT_EQ(page->table().localGame()->round(), 1);

    // Quit and start again.
    start();
    click(top<MainMenuPage>()->entryButtons().first());
    settle();
    page = top<MainGamePage>();
    ASSERT_TRUE(page->args().resume);
    DesktopMenuButton* undo = page->scaffold()->undoButton();
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->toolTip(), "Undo (Ctrl+Z)");
    click(undo);
    settle();
    EXPECT_EQ(positionOf(page->table().localGame()->toJson()), turns[1]);
    // Ctrl+Z on the table does the same.
    QTest::keyClick(page->scaffold()->menuAccess()->view(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(positionOf(page->table().localGame()->toJson()), turns[0]);
    int inHand = 0;
    for (Card* card : page->table().deck().cards()) inHand += page->table().deck().inHand(card);
    EXPECT_EQ(inHand, 8);
    EXPECT_FALSE(undo->isEnabled());
    // And it plays on from there.
    EXPECT_EQ(playToTheEnd(*page, 1).cards, 1);
}

// The hint button lifts a card the rules allow, which stays in the hand.
TEST_F(EndToEndTest, TheHintButtonRaisesALegalCard) {
    GameSettings::instance().setTutorialMode(false);
    start();
    click(top<MainMenuPage>()->entryButtons().first());
    settle();
    auto* page = top<MainGamePage>();
    playToTheEnd(*page, 0);
    DesktopMenuButton* hint = page->scaffold()->hintButton();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isEnabled());
    click(hint);
    Card* raised = page->table().deck().raisedCard();
    ASSERT_NE(raised, nullptr);
    EXPECT_TRUE(raised->isUp());
    EXPECT_TRUE(page->table().deck().inHand(raised));
    EXPECT_TRUE(page->table().session()->isLegal(CardId{raised->num(), raised->type()}));
    settle();
    EXPECT_TRUE(page->table().deck().inHand(raised)) << "never played by the hint";
}

// The undo and hint buttons lie clear of the opponents' cards and badges, on a narrow window
// too, where the left opponent's stack comes close to the corner.
TEST_F(EndToEndTest, TheHelpButtonsLieClearOfTheOpponents) {
    GameSettings::instance().setTutorialMode(false);
    for (QSize size : {QSize(1480, 840), QSize(700, 400)}) {
        Storage::clearGameState();
        start(size);
        click(top<MainMenuPage>()->entryButtons().first());
        settle();
        auto* page = top<MainGamePage>();
        playToTheEnd(*page, 0);
        QGraphicsView* view = page->scaffold()->menuAccess()->view();
        Deck& deck = page->table().deck();
        const auto onPage = [&](const QGraphicsItem* item) {
            const QRect inView = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
            return QRect(view->mapTo(page->scaffold(), inView.topLeft()), inView.size());
        };
        std::vector<QRect> taken;
        for (Card* card : deck.cards())
            if (const int seat = deck.stateOf(card).player; seat >= 2 && seat <= 4 && card->isVisible())
                taken.push_back(onPage(card));
        for (int seat = 2; seat <= 4; ++seat) taken.push_back(onPage(deck.badge(seat)));
        for (QWidget* button : {static_cast<QWidget*>(page->scaffold()->undoButton()),
                                static_cast<QWidget*>(page->scaffold()->hintButton())}) {
            ASSERT_NE(button, nullptr);
            for (const QRect& r : taken)
                EXPECT_FALSE(button->geometry().intersects(r))
                    << size.width() << "x" << size.height() << ": " << button->toolTip().toStdString();
        }
    }
}

// Every screen in both languages at both sizes; Russian everywhere once chosen.
TEST_F(EndToEndTest, EveryScreenInEnglishAndRussian) {
    for (QSize size : {QSize(1480, 840), QSize(700, 400)}) {
        GameSettings::instance().setLanguage(AppLanguage::english);
        GameSettings::instance().setTutorialMode(true);
        Storage::clearGameState();
        for (const char* language : {"en", "ru"}) {
            const QString suffix = QStringLiteral("%1-%2x%3").arg(QLatin1String(language)).arg(size.width()).arg(size.height());
            start(size);
            if (QLatin1String(language) == QLatin1String("ru")) {
                // Chosen on the options page, through its choice dialog.
                top<MainMenuPage>()->_openSettings();
                settle();
                auto* options = top<OptionsPage>();
                pagestest::tap(options->row(QStringLiteral("Language")));
                pagestest::pump();
                morvane::DialogScrim* choice = morvane::DialogScrim::top(app.get());
                ASSERT_NE(choice, nullptr);
                advance(600);
                choice->close(QVariant::fromValue(static_cast<int>(AppLanguage::russian)));
                settle();
                EXPECT_EQ(options->findChild<TopBar*>()->findChild<QLabel*>()->text(), "Настройки");
                EXPECT_EQ(app->windowTitle(), "Дравел");
                app->back();
                settle();
            }
            auto* menu = top<MainMenuPage>();
            ASSERT_NE(menu, nullptr);
            const QStringList expected = QLatin1String(language) == QLatin1String("ru")
                                             ? QStringList{"Новая игра", "Игра по сети", "Настройки"}
                                             : QStringList{"New game", "Play online", "Settings"};
            EXPECT_EQ(menu->entryLabels(), expected);
            pagestest::snapshot(app.get(), "screen-menu-" + suffix);

            menu->_openRules();
            settle();
            pagestest::snapshot(app.get(), "screen-rules-" + suffix);
            auto* rules = top<RulesPage>();
            rules->scrollArea()->verticalScrollBar()->setValue(rules->scrollArea()->verticalScrollBar()->maximum());
            pagestest::pump();
            pagestest::snapshot(app.get(), "screen-rules-end-" + suffix);
            app->back();
            settle();

            top<MainMenuPage>()->_openSettings();
            settle();
            pagestest::snapshot(app.get(), "screen-options-" + suffix);
            auto* options = top<OptionsPage>();
            pagestest::tap(options->row(QLatin1String(language) == QLatin1String("ru") ? "Сложность ИИ" : "AI difficulty"));
            advance(600);
            pagestest::snapshot(app.get(), "dialog-difficulty-" + suffix);
            morvane::DialogScrim::top(app.get())->dismiss();
            settle();
            options->scrollArea()->verticalScrollBar()->setValue(options->scrollArea()->verticalScrollBar()->maximum());
            pagestest::pump();
            pagestest::snapshot(app.get(), "screen-options-end-" + suffix);
            app->back();
            settle();

            top<MainMenuPage>()->_newRoom();
            settle();
            pagestest::snapshot(app.get(), "screen-multiplayer-" + suffix);
            app->back();
            settle();

            // The table with the first tutorial, then the table itself.
            click(top<MainMenuPage>()->entryButtons().first());
            settle();
            auto* page = top<MainGamePage>();
            for (int i = 0; i < 200 && !page->scaffold()->tutorial(); ++i) advance(50);
            ASSERT_NE(page->scaffold()->tutorial(), nullptr);
            advance(400);
            pagestest::snapshot(app.get(), "screen-game-tutorial-" + suffix);
            click(page->scaffold()->tutorial()->gotItButton());
            advance(800);
            pagestest::snapshot(app.get(), "screen-game-" + suffix);

            // The quit question over the menu.
            pagestest::tap(page->scaffold()->menuAccess()->menuButton());
            settle();
            ASSERT_EQ(top<MainMenuPage>()->entryLabels().size(), 4) << "resume is offered";
            pagestest::snapshot(app.get(), "screen-menu-resume-" + suffix);
            top<MainMenuPage>()->_onQuitPressed();
            advance(600);
            pagestest::snapshot(app.get(), "dialog-quit-" + suffix);
            morvane::DialogScrim::top(app.get())->dismiss();
            settle();
            Storage::clearGameState();
        }
    }
}

} // namespace
