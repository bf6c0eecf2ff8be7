// What a player expects the game to remember and show, through the application's own widgets on
// one real preferences file: the window's size, place and full-screen state across two runs (and
// brought back onto the screen), the sound switch (M) and the volume, the round header with its
// scoring reminder, the names on the badges and the card size.
#include "pages/app.h"
#include "pages/game_page.h"
#include "pages/main_menu_page.h"
#include "pages/options_page.h"
#include "pages/tutorial_overlay.h"
#include "pages/ui/widgets.h"
#include "pages/window_memory.h"
#include "pages_test_support.h"

#include "morvane/dialogs.h"
#include "table/card.h"
#include "table/deck.h"
#include "table/game_audio.h"
#include "table/table_controller.h"
#include "table/table_view.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtGui/QScreen>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSlider>

using namespace dravel;
using pagestest::PagesTest;

namespace {

// Plays several runs of the program within one test process. run() stands for a start,
// closeWindow() for the player leaving, and onDisk() looks at the preferences in between. The
// window belongs to the fixture and is replaced by each run(), so pages, decks and buttons taken
// from an earlier run must not be used after the next one.
class ComfortsTest : public PagesTest {
protected:
    ComfortsTest() {
        // Closing a window is part of these tests, so quitting is given a handler that does
        // nothing; the destructor takes it away again.
        setQuitHandler([] {});
        GameSettings::instance().setAnimationSpeed(AnimationSpeed::instant);
    }
    ~ComfortsTest() override {
        // The window goes first and its pending events are delivered while the harmless quit
        // handler is still set.
        app.reset();
        pagestest::pump();
        setQuitHandler({});
    }

    // One run of the program: a new window on the same preferences file, past its splash. The
    // window keeps the geometry the program gave it.
    App& run() {
        // The old window is destroyed, and its events delivered, before the new one is made.
        // Assigning to app alone would construct the new App while the old one still existed, and
        // two runs would overlap on the same preferences.
        app.reset();
        pagestest::pump();
        MenuChannel::init();
        app = std::make_unique<App>(App::Options{0, 0});
        app->show();
        // Keyboard focus needs an active window, and the tests do not wait for the platform to
        // activate this one.
        QApplication::setActiveWindow(app.get());
        advance(200);
        return *app;
    }
    // The player closes the window (no quit question).
    void closeWindow() {
        // With the question switched off, close() goes straight through. The App object itself
        // lives on until the next run(), so what a test reads from the file after this was stored
        // by closing and not by destruction.
        GameSettings::instance().setConfirmQuit(false);
        ASSERT_TRUE(app->close());
        pagestest::pump();
    }
    // What the file on disk holds for a key, read apart from the program.
    static QString onDisk(const char* key) {
        QSettings file(Storage::fileName(), QSettings::IniFormat);
        // A key the file lacks reads as an empty string, which is how the first-run check
        // recognises that nothing was stored.
        return file.value(QLatin1String(key)).toString();
    }

    Navigator& nav() { return *app->navigator(); }
    // Null when the page on top is of another type, so a test can also use it to check where it
    // has arrived.
    template <typename T> T* top() { return qobject_cast<T*>(nav().top()); }
    void settle() { advance(400); }

    MainGamePage& newGame(QSize size) {
        // Set before the run starts, so that the game opens without the tutorial.
        GameSettings::instance().setTutorialMode(false);
        run();
        app->resize(size);
        pagestest::pump();
        advance(600); // past the entries' tap guard
        pagestest::tap(top<MainMenuPage>()->entryButtons().first());
        settle();
        MainGamePage* page = top<MainGamePage>();
        EXPECT_NE(page, nullptr);
        // Waits until the deck accepts input, for at most 100 steps of 50; after that the page is
        // returned in any case.
        for (int i = 0; i < 100 && page->table().deck().inputLocked(); ++i) advance(50);
        return *page;
    }

    std::unique_ptr<App> app;
};

// ---- the window ---------------------------------------------------------------------------------

TEST_F(ComfortsTest, TheWindowComesBackWhereItWasAfterARestart) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Lies inside the available area and is offset from its corner, so a restored window has no
    // reason to be moved and must match exactly.
    const QRect placed(screen.x() + 30, screen.y() + 20, 720, 450);
    run();
    EXPECT_TRUE(onDisk(keys::windowGeometry).isEmpty()) << "a first run stores nothing";
    app->setGeometry(placed);
    pagestest::pump();
    closeWindow();
    // The stored form is "x,y,width,height" in plain integers.
    EXPECT_EQ(onDisk(keys::windowGeometry), QStringLiteral("%1,%2,720,450").arg(placed.x()).arg(placed.y()));
    EXPECT_EQ(onDisk(keys::windowFullScreen), QStringLiteral("false"));

    run();
    EXPECT_EQ(app->geometry(), placed) << "the second run";
    EXPECT_FALSE(app->isFullScreen());

    // Full screen is remembered too, and leaving it goes back to the remembered size.
    QTest::keyClick(app.get(), Qt::Key_F11);
    pagestest::pump();
    ASSERT_TRUE(app->isFullScreen());
    closeWindow();
    EXPECT_EQ(onDisk(keys::windowFullScreen), QStringLiteral("true"));
    EXPECT_EQ(onDisk(keys::windowGeometry), QStringLiteral("%1,%2,720,450").arg(placed.x()).arg(placed.y()))
        << "the normal geometry, not the full screen's";
    run();
    EXPECT_TRUE(app->isFullScreen()) << "the third run starts full screen";
    EXPECT_FALSE(app->menuBar()->isVisible());
    // This window started full screen and had no normal size during its own run, so the geometry
    // it returns to has to come from the file.
    QTest::keyClick(app.get(), Qt::Key_F11);
    pagestest::pump();
    EXPECT_FALSE(app->isFullScreen());
    EXPECT_TRUE(app->menuBar()->isVisible());
    EXPECT_EQ(app->geometry(), placed);
}

TEST_F(ComfortsTest, AGeometryOffEveryScreenComesBackOnScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Every entry has to pass both the screen check and the minimum check below, so the third must
    // shrink and the fourth must grow.
    const QString stored[] = {
        QStringLiteral("5000,4000,900,500"),   // a screen unplugged since
        QStringLiteral("-3000,-2000,900,500"), // one that was left of and above this one
        QStringLiteral("100,80,4000,3000"),    // larger than this screen
        QStringLiteral("10,10,300,200"),       // smaller than the window may be
    };
    for (const QString& geometry : stored) {
        // Written while the previous round's window still exists; the test depends on run()
        // destroying that window without storing its geometry over this value.
        Storage::putString(QString::fromLatin1(keys::windowGeometry), geometry);
        run();
        const QRect g = app->geometry();
        // Inside the screen, give or take the frame the platform puts round it.
        EXPECT_TRUE(screen.adjusted(-8, -8, 8, 8).contains(g)) << geometry.toStdString() << " on " << screen.width() << "x" << screen.height() << " came back at " << g.x() << "," << g.y() << " " << g.width() << "x"
            << g.height();
        EXPECT_GE(g.width(), App::kMinimumSize.width());
        EXPECT_GE(g.height(), App::kMinimumSize.height());
    }
    // Something that is not a geometry is a first run.
    Storage::putString(QString::fromLatin1(keys::windowGeometry), QStringLiteral("wide,and,tall"));
    // No exact place is expected here, only that some part of the window can be seen.
    run();
    EXPECT_TRUE(screen.intersects(app->geometry()));
}

// Needs no window or real screen: placeOnScreens() is given the saved rectangle, the screens and
// the minimum size, and its answer is compared directly.
TEST(WindowMemory, PlacesTheWindowOnTheScreenThatShowsMostOfIt) {
    // The second screen stands to the right and 200 higher, covering x from 1920 to 3200 and y
    // from -200 to 784. Its lower edge is therefore above the first one's, and a mix-up of the two
    // screens shows in the expected y.
    const QList<QRect> two = {QRect(0, 0, 1920, 1040), QRect(1920, -200, 1280, 984)};
    const QSize minimum(700, 400);
    struct Case {
        const char* what;
        QRect saved;
        QList<QRect> screens;
        QRect expected;
    };
    // In the third case 220 of the 1000 columns lie on the first screen and 780 on the second, so
    // x moves to 1920, and y to 84 because 784 - 700 = 84. With the second screen unplugged x
    // becomes 1920 - 1000 = 920. Off every screen, the first in the list is used: x is 0 and y is
    // 1040 - 700 = 340. On the 640 × 360 screen the minimum wins over fitting, so the window
    // sticks out.
    const Case cases[] = {
        {"on the first screen: unchanged", {100, 100, 1280, 800}, two, {100, 100, 1280, 800}},
        {"on the second screen: unchanged", {2000, 0, 1000, 700}, two, {2000, 0, 1000, 700}},
        {"mostly on the second: moved inside it", {1700, 100, 1000, 700}, two, {1920, 84, 1000, 700}},
        {"the second screen unplugged", {2000, 0, 1000, 700}, {two.front()}, {920, 0, 1000, 700}},
        {"off every screen: onto the primary", {-5000, 9000, 1000, 700}, two, {0, 340, 1000, 700}},
        {"larger than its screen: shrunk to it", {1900, -300, 3000, 2000}, two, {1920, -200, 1280, 984}},
        {"a screen smaller than the minimum", {0, 0, 800, 600}, {QRect(0, 0, 640, 360)}, {0, 0, 700, 400}},
        {"no screens known: unchanged", {5, 5, 800, 600}, {}, {5, 5, 800, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowMemory::placeOnScreens(c.saved, c.screens, minimum), c.expected) << c.what;

    // A space after a comma and a negative position are both accepted.
    EXPECT_EQ(WindowMemory::parseGeometry(QStringLiteral("-10, 20,700,400")), QRect(-10, 20, 700, 400));
    // Rejected are a wrong count of numbers, words, a width or height that is not positive, and
    // "7e2", which would be 700 as a floating-point number but is not an integer.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "a,b,c,d", "0,0,0,400", "0,0,700,-1", "0,0,7e2,400"})
        EXPECT_FALSE(WindowMemory::parseGeometry(QString::fromLatin1(bad))) << bad;
}

// ---- sound ---------------------------------------------------------------------------------------

TEST_F(ComfortsTest, MSwitchesTheSoundOffAndOnAndItIsRemembered) {
    MainGamePage& page = newGame({1280, 800});
    SoundButton* button = page.scaffold()->soundButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(GameSettings::instance().soundOn());
    EXPECT_FALSE(button->muted());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Sound on — M mutes it"));

    // The first key press goes to the table's view, where the focus is during play; the one at the
    // end of the test goes to the scaffold.
    QWidget* view = page.scaffold()->menuAccess()->view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_M);
    pagestest::pump();
    EXPECT_FALSE(GameSettings::instance().soundOn());
    EXPECT_TRUE(button->muted()) << "the switch shows it";
    EXPECT_EQ(button->toolTip(), QStringLiteral("Sound muted — M turns it on"));
    EXPECT_EQ(onDisk(keys::soundOn), QStringLiteral("false"));
    // Both counters are added up, so the check holds whichever way the move sound would have been
    // played.
    const int plays = GameAudio::instance().pooledPlays() + GameAudio::instance().oneShotPlays();
    GameAudio::instance().move();
    EXPECT_EQ(GameAudio::instance().pooledPlays() + GameAudio::instance().oneShotPlays(), plays)
        << "muted: nothing is played";
    pagestest::snapshot(app.get(), QStringLiteral("comforts-muted-en-1280x800"));

    // The next run starts muted; the switch turns the sound back on.
    closeWindow();
    // GameSettings outlives the window, so without reading the file again the second run would
    // merely see the value still in memory.
    GameSettings::instance().load();
    MainGamePage& again = newGame({1280, 800});
    EXPECT_FALSE(GameSettings::instance().soundOn());
    EXPECT_TRUE(again.scaffold()->soundButton()->muted());
    pagestest::tap(again.scaffold()->soundButton());
    pagestest::pump();
    EXPECT_TRUE(GameSettings::instance().soundOn());
    EXPECT_FALSE(again.scaffold()->soundButton()->muted());
    // M also works while an overlay has the focus.
    QTest::keyClick(again.scaffold(), Qt::Key_M);
    pagestest::pump();
    EXPECT_FALSE(GameSettings::instance().soundOn());
}

TEST_F(ComfortsTest, TheVolumeIsSetInOptionsAndRemembered) {
    run();
    top<MainMenuPage>()->_openSettings();
    settle();
    auto* row = top<OptionsPage>()->findChild<SliderRow*>(QStringLiteral("Volume"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->slider()->value(), 100);
    row->slider()->setFocus();
    QTest::keyClick(row->slider(), Qt::Key_PageDown);
    // Sent to whatever has the focus, and the row is looked up again below, so the test also holds
    // if a change rebuilds the page with a new slider. Two presses lead from 100 to 80.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    pagestest::pump();
    EXPECT_EQ(GameSettings::instance().soundVolume(), 80);
    EXPECT_EQ(onDisk(keys::soundVolume), QStringLiteral("80"));
    row = top<OptionsPage>()->findChild<SliderRow*>(QStringLiteral("Volume"));
    // A no-break space keeps the number and the percent sign on one line.
    EXPECT_EQ(row->valueText(), QStringLiteral("80\u00A0%"));
    EXPECT_EQ(QApplication::focusWidget(), row->slider()) << "the keyboard stays on the slider";

    // A drag is applied once, when the slider is let go.
    row->slider()->setSliderDown(true);
    // While the slider is held down, its own value moves to 35 but the setting stays at 80 until
    // the release.
    row->slider()->setValue(35);
    EXPECT_EQ(GameSettings::instance().soundVolume(), 80);
    row->slider()->setSliderDown(false);
    pagestest::pump();
    EXPECT_EQ(GameSettings::instance().soundVolume(), 35);

    GameSettings::instance().load();
    EXPECT_EQ(GameSettings::instance().soundVolume(), 35);
    // Only the two ends and the direction are fixed; the curve between them is free to change.
    EXPECT_LT(GameAudio::outputVolume(35), GameAudio::outputVolume(80));
    EXPECT_FLOAT_EQ(GameAudio::outputVolume(100), 1.0f);
    EXPECT_FLOAT_EQ(GameAudio::outputVolume(0), 0.0f);
}

// ---- the round header ---------------------------------------------------------------------------

// The header names the round and its contract, the reminder starts the rule the rules page
// states; in both languages, and never over the badges, the title, the trick or a lifted card.
TEST_F(ComfortsTest, TheRoundHeaderAndItsReminderInBothLanguagesClearOfEverything) {
    for (const char* language : {"en", "ru_RU"}) {
        // The language is set before the game starts, so the whole window is built in it. Two
        // languages at three sizes make six games, each checked with all fourteen headers.
        GameSettings::instance().setLanguage(QLatin1String(language) == QLatin1String("en") ? AppLanguage::english
                                                                                            : AppLanguage::russian);
        for (const QSize size : {QSize(700, 400), QSize(1024, 640), QSize(1920, 1080)}) {
            MainGamePage& page = newGame(size);
            Deck& deck = page.table().deck();
            const S s = S::current();
            EXPECT_EQ(deck.title()->text(), s.roundHeader(1, roundTitleFor(1)));
            for (int round = 1; round <= 14; ++round) {
                // The header is changed directly, without playing the deals, so the same dealt
                // hand serves for all fourteen rounds.
                deck.setRoundTitle(round);
                const QString header = deck.title()->text();
                EXPECT_TRUE(header.contains(roundTitleFor(round))) << header.toStdString();
                // The spaces around the number keep round 1 from being found in 10 to 14.
                EXPECT_TRUE(header.contains(QStringLiteral(" %1 ").arg(round)));
                const QString reminder = deck.reminder()->text();
                EXPECT_TRUE(roundRuleFor(round).startsWith(reminder)) << "taken from the rule";
                EXPECT_FALSE(reminder.isEmpty());
                // The reminder is only the beginning of the rule. If the rule gives a figure, one
                // must survive the shortening, or the reminder would not tell the player what
                // scores.
                static const QRegularExpression digit(QStringLiteral("\\d"));
                if (roundRuleFor(round).contains(digit)) {
                    EXPECT_TRUE(reminder.contains(digit)) << "says what scores: " << reminder.toStdString();
                }
                ASSERT_TRUE(deck.reminder()->isVisible())
                    << language << " " << size.width() << " round " << round << " at " << deck.reminder()->pos().x() << ","
                    << deck.reminder()->pos().y() << " " << deck.reminder()->size().width() << "x"
                    << deck.reminder()->size().height() << " screen " << deck.screenSize().width() << "x"
                    << deck.screenSize().height();

                // Lift the rightmost card: the reminder stays clear of it.
                Card* right = deck.card(deck.handLayout().places.back().card.num,
                                        deck.handLayout().places.back().card.type);
                deck.hover(QPointF(right->pos().x() + right->hitWidth / 2, right->baseY + 20));
                // Drawn in slightly from its edges, as the other items are below, so that a
                // hairline contact does not count as an overlap.
                const QRectF box = deck.reminder()->sceneBoundingRect().adjusted(1, 1, -1, -2);
                EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(size)).contains(box));
                std::vector<QGraphicsItem*> others = {deck.title(), deck.badge(1), deck.legend(),
                                                       deck.lastTrickButton()};
                for (int seat = 2; seat <= 4; ++seat) others.push_back(deck.badge(seat));
                // Of the cards, only those in the player's own hand and those on the table matter
                // here; the opponents are represented by their badges.
                for (Card* c : deck.cards())
                    if (c->isVisible() && (deck.stateOf(c).player == 1 || deck.stateOf(c).player == kOnTable)) others.push_back(c);
                for (QGraphicsItem* other : others) {
                    // A hidden item covers nothing, and its rectangle could still lie in the way.
                    if (!other->isVisible()) continue;
                    EXPECT_FALSE(box.intersects(other->sceneBoundingRect().adjusted(1, 1, -1, -1)))
                        << language << " " << size.width() << "x" << size.height() << " round " << round;
                }
                // Puts the lifted card back, so that the next round starts from a resting hand.
                deck.lowerHand();
            }
            deck.setRoundTitle(5);
            advance(100);
            pagestest::snapshot(app.get(), QStringLiteral("comforts-header-%1-%2x%3")
                                               .arg(QLatin1String(language).left(2))
                                               .arg(size.width())
                                               .arg(size.height()));
        }
    }
}

// ---- names ----------------------------------------------------------------------------------------

TEST_F(ComfortsTest, ThePlayersNameFromOptionsIsOnTheBadgeAndBotsAreNamedByStrength) {
    // Stored before newGame(), because the strength has to be known when the game starts and the
    // bots are named.
    Storage::saveDifficulty(AiDifficulty::hard);
    MainGamePage& page = newGame({1280, 800});
    Deck& deck = page.table().deck();
    EXPECT_EQ(deck.badge(1)->name(), QStringLiteral("You")) << "no name chosen yet";
    // Seat 1 is the player, so a bot's number is one less than its seat: seat 2 is Bot 1 and seat
    // 4 is Bot 3.
    EXPECT_EQ(deck.badge(2)->name(), QStringLiteral("Bot 1 · Hard"));
    EXPECT_EQ(deck.badge(4)->name(), QStringLiteral("Bot 3 · Hard"));

    // Typed on the options page, opened over the game.
    MenuChannel::invoke({QStringLiteral("settings"), {}});
    settle();
    auto* options = top<OptionsPage>();
    ASSERT_NE(options, nullptr);
    QLineEdit* field = nullptr;
    for (TextFieldRow* row : options->findChildren<TextFieldRow*>())
        if (row->label() == QStringLiteral("Your name")) field = row->field();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("You"));
    field->setFocus();
    // The spaces around the name must be trimmed before it is stored.
    QTest::keyClicks(field, QStringLiteral("  Ann  "));
    QTest::keyClick(field, Qt::Key_Return);
    pagestest::pump();
    EXPECT_EQ(GameSettings::instance().playerName(), QStringLiteral("Ann"));
    EXPECT_EQ(onDisk(keys::mpDisplayName), QStringLiteral("Ann")) << "the online display name's key";
    app->back();
    settle();
    // Options opened on top of the running game, so deck still refers to the same table and the
    // new name has to reach its existing badge.
    EXPECT_EQ(deck.badge(1)->name(), QStringLiteral("Ann"));
    EXPECT_EQ(page.table().seatNames().front(), QStringLiteral("Ann"));

    // In Russian the bots change their names; the player keeps theirs.
    GameSettings::instance().setLanguage(AppLanguage::russian);
    pagestest::pump();
    EXPECT_EQ(deck.badge(3)->name(), QStringLiteral("Бот 2 · Сложный"));
    // A chosen name is not translated, unlike the default "You".
    EXPECT_EQ(deck.badge(1)->name(), QStringLiteral("Ann"));
    advance(100);
    pagestest::snapshot(app.get(), QStringLiteral("comforts-names-ru-1280x800"));
}

// ---- card size -------------------------------------------------------------------------------------

// Cards stopped growing at 1.2 of their size: on a big window they grow, the hand and the
// opponents still fit, and the option changes the size.
TEST_F(ComfortsTest, CardsGrowOnABigWindowAndTheOptionSetsHowFar) {
    MainGamePage& page = newGame({1920, 1080});
    Deck& deck = page.table().deck();
    const double before = 1.2; // what every window above 888 × 504 got
    const double medium = deck.scale();
    // More than 1.8, so a slight growth above the old limit is not enough.
    EXPECT_GT(medium, before * 1.5);
    // Reads the scale and the hand at the time of the call, so the same checks serve each card
    // size. Cards held by one of the four seats must lie on the screen, the hand must not be
    // compressed, and from top to bottom seat 3's badge, the first trick slot and the player's
    // badge must not overlap.
    auto fits = [&](const char* what) {
        const QRectF screen(QPointF(0, 0), deck.screenSize());
        for (Card* c : deck.cards()) {
            // Cards that are on the table or otherwise outside the four hands are left out.
            if (!c->isVisible() || deck.stateOf(c).player < 1 || deck.stateOf(c).player > 4) continue;
            EXPECT_TRUE(screen.contains(c->sceneBoundingRect().adjusted(1, 1, -1, -1))) << what;
        }
        const layout::HandLayout& hand = deck.handLayout();
        EXPECT_FALSE(hand.compressed) << what;
        EXPECT_LE(hand.places.back().x + layout::kCardWidth * deck.scale(), screen.width()) << what;
        const QRectF top = deck.badge(3)->sceneBoundingRect();
        const QRectF trick(layout::tableSlot(0, deck.screenSize(), deck.scale()),
                           QSizeF(layout::kCardWidth * deck.scale(), layout::kCardHeight * deck.scale()));
        EXPECT_LT(top.bottom(), trick.top()) << what;
        EXPECT_LT(trick.bottom(), deck.badge(1)->pos().y()) << what;
    };
    fits("medium");
    // The art has to be at least as dense as the card's scale; only above kMaxArtDensity may it be
    // coarser.
    EXPECT_GE(page.table().artScale(), std::min(medium, TableController::kMaxArtDensity))
        << "the art is drawn for the larger card";
    pagestest::snapshot(app.get(), QStringLiteral("comforts-cards-medium-en-1920x1080"));

    // Chosen on the options page.
    const struct {
        // Large comes first and small last, so the file must hold "small" at the end.
        CardSize size;
        const char* label;
    } choices[] = {{CardSize::large, "Large"}, {CardSize::small, "Small"}};
    double large = 0;
    for (const auto& choice : choices) {
        MenuChannel::invoke({QStringLiteral("settings"), {}});
        settle();
        pagestest::tap(top<OptionsPage>()->row(QStringLiteral("Card size")));
        pagestest::pump();
        morvane::DialogScrim* dialog = morvane::DialogScrim::top(app.get());
        ASSERT_NE(dialog, nullptr);
        advance(600);
        // Ends the dialog with the choice as its result, in place of a tap on an entry. The result
        // is passed as an int and not as the enum.
        dialog->close(QVariant::fromValue(static_cast<int>(choice.size)));
        settle();
        // The row is looked up again by name, so no pointer from before the change is used.
        EXPECT_EQ(qobject_cast<ChoiceRow*>(top<OptionsPage>()->row(QStringLiteral("Card size")))->value(),
                  QLatin1String(choice.label));
        app->back();
        settle();
        if (choice.size == CardSize::large) {
            large = deck.scale();
            EXPECT_GT(large, medium);
            fits("large");
            pagestest::snapshot(app.get(), QStringLiteral("comforts-cards-large-en-1920x1080"));
        } else {
            // Small is exactly the old limit, so a player who prefers the former size can have it
            // back.
            EXPECT_DOUBLE_EQ(deck.scale(), before);
            fits("small");
        }
    }
    EXPECT_EQ(onDisk(keys::cardSize), QStringLiteral("small"));
    // Read from the file again, so the last check covers the stored value and not the one in
    // memory.
    GameSettings::instance().load();
    EXPECT_EQ(GameSettings::instance().cardSize(), CardSize::small);
}

} // namespace
