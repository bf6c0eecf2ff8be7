/*
 * Opens the dialogs over a shown window and answers them with synthetic taps and keys. Each show
 * function returns a future and puts a scrim over the window; a test reaches the scrim through
 * top(), acts on it and reads the answer from the future. Time stands still unless advance() is
 * called, which matters for buttons that ignore presses right after opening. A closed scrim goes
 * away in a deferred delete, so pump() has to run before top() is expected to be empty or to give
 * the next dialog.
 */
#include "kit_test_support.h"
#include "morvane/buttons.h"
#include "morvane/dialogs.h"
#include "morvane/table_strings.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <set>

using namespace morvane;

class DialogsTest : public kittest::KitTest {
protected:
    // The base constructor has already created the QApplication when the window is made. On the
    // way out the window is destroyed before the base destructor runs, so the virtual clock
    // outlives it. The size matters to the test of the panel's margins, which computes with 480
    // and 640.
    DialogsTest() : win(kittest::window(480, 640)) {}
    DialogScrim* top() { return DialogScrim::top(win.get()); }
    // Searches all descendants of the topmost scrim and returns the first exact match, or null. A
    // dialog must be open, because top() is dereferenced. The name is the visible wording, so it
    // depends on the window's locale.
    template <typename T> T* find(const QString& accessibleName) {
        for (T* w : top()->findChildren<T*>())
            if (w->accessibleName() == accessibleName) return w;
        return nullptr;
    }
    std::unique_ptr<QWidget> win;
};

TEST_F(DialogsTest, ConfirmAnswersTrueOnlyForItsConfirmButton) {
    enum class Way { confirm, cancel, outside, escape, enter };
    // Enter counts as a yes because the confirm button is the scrim's default button; the three
    // ways of backing out all give false.
    const std::pair<Way, bool> cases[] = {{Way::confirm, true}, {Way::cancel, false},
                                          {Way::outside, false}, {Way::escape, false},
                                          {Way::enter, true}};
    for (auto [way, expected] : cases) {
        QFuture<bool> answer = showAppConfirm(win.get(), QStringLiteral("Reset settings?"),
                                              QStringLiteral("Everything goes."),
                                              QStringLiteral("Reset"));
        // This pointer is good for one round only, since the pump() at the end of the loop deletes
        // the closed scrim.
        DialogScrim* scrim = top();
        ASSERT_NE(scrim, nullptr);
        auto* confirm = find<PillButton>(QStringLiteral("Reset"));
        ASSERT_NE(confirm, nullptr);
        // The call names no style, so a destructive confirm button is what showAppConfirm gives by
        // default.
        EXPECT_TRUE(confirm->destructive());
        EXPECT_EQ(scrim->defaultButton(), confirm);
        advance(500);   // past the buttons' arm delay
        switch (way) {
        case Way::confirm: kittest::tap(confirm); break;
        case Way::cancel: kittest::tap(find<TextButton>(QStringLiteral("Cancel"))); break;
        // The point is in the scrim's own coordinates, close to the window's corner and so outside
        // the panel.
        case Way::outside: kittest::tap(scrim, QPoint(5, 5)); break;
        case Way::escape: kittest::key(Qt::Key_Escape); break;
        case Way::enter: kittest::key(Qt::Key_Return); break;
        }
        // result() blocks on an unfinished future, so this has to be an ASSERT: a dialog that
        // failed to close ends the test instead of hanging it.
        ASSERT_TRUE(answer.isFinished()) << static_cast<int>(way);
        EXPECT_EQ(answer.result(), expected) << static_cast<int>(way);
        pump();
        EXPECT_EQ(top(), nullptr);
    }
}

TEST_F(DialogsTest, EnterRightAfterOpeningIsIgnoredByTheGuard) {
    QFuture<void> closed = showAppInfo(win.get(), QStringLiteral("Title"), QStringLiteral("Body"));
    // No time has passed since the dialog opened, so the key falls within the arm delay and must
    // not close it.
    kittest::key(Qt::Key_Return);
    EXPECT_FALSE(closed.isFinished());
    advance(500);
    // Key_Enter is the keypad's key and Key_Return the main one; using both here shows that either
    // reaches the default button.
    kittest::key(Qt::Key_Enter);
    EXPECT_TRUE(closed.isFinished());
}

TEST_F(DialogsTest, ATapInsideThePanelDoesNotDismiss) {
    QFuture<void> closed = showAppInfo(win.get(), QStringLiteral("Title"), QStringLiteral("Body"));
    DialogPanel* panel = top()->panel();
    // The box is placed inside the panel, so its geometry is already in the panel's coordinates,
    // which are the ones tap() expects.
    const QPoint inside = panel->box()->geometry().center() + QPoint(0, -40);
    kittest::tap(panel, inside);
    EXPECT_FALSE(closed.isFinished());
    // The panel's transparent rim counts as outside.
    kittest::tap(panel, QPoint(2, 2));
    EXPECT_TRUE(closed.isFinished());
}

TEST_F(DialogsTest, ChoiceClosedByTheCrossAnswersNone) {
    const QList<AppChoiceOption> options = {
        {QStringLiteral("easy"), QStringLiteral("Easy"), QStringLiteral("Basic strategy"), {}},
        {QStringLiteral("normal"), QStringLiteral("Normal"), {}, {}},
        {QStringLiteral("hard"), QStringLiteral("Hard"), QStringLiteral("Counts cards"), {}},
    };
    // The last argument is the id of the current choice, here the second option, so tile 1 must
    // start selected and focused.
    QFuture<QVariant> none = showAppChoice(win.get(), QStringLiteral("AI difficulty"), options,
                                           QStringLiteral("normal"));
    auto tiles = top()->findChildren<ChoiceTile*>();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_FALSE(tiles[0]->selected());
    EXPECT_TRUE(tiles[1]->selected());
    EXPECT_TRUE(tiles[1]->hasFocus());   // keyboard starts on the current choice
    EXPECT_TRUE(top()->findChildren<PillButton*>().isEmpty());   // no actions
    QAbstractButton* cross = top()->panel()->closeButton();
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->accessibleName(), QStringLiteral("Close"));
    kittest::tap(cross);
    ASSERT_TRUE(none.isFinished());
    // An invalid QVariant stands for no choice, which keeps it apart from every option's id.
    EXPECT_FALSE(none.result().isValid());
    pump();

    QFuture<QVariant> picked = showAppChoice(win.get(), QStringLiteral("AI difficulty"), options,
                                             QStringLiteral("normal"));
    // The tile is tapped without advancing the clock, so tiles must react at once, unlike the
    // action buttons.
    kittest::tap(top()->findChildren<ChoiceTile*>()[2]);
    EXPECT_EQ(picked.result(), QVariant(QStringLiteral("hard")));
    pump();

    // Keyboard: Down moves to the next tile, Enter picks it.
    QFuture<QVariant> keyed = showAppChoice(win.get(), QStringLiteral("AI difficulty"), options,
                                            QStringLiteral("easy"));
    // Focus starts on tile 0 because "easy" is current; one step down leads to tile 1, whose id is
    // "normal".
    kittest::key(Qt::Key_Down);
    kittest::key(Qt::Key_Return);
    EXPECT_EQ(keyed.result(), QVariant(QStringLiteral("normal")));
}

TEST_F(DialogsTest, ModalTabCyclesInsideAndNothingUnderneathIsReached) {
    int underneath = 0;
    auto* below = new QPushButton(QStringLiteral("below"), win.get());
    // The button covers x 10 to 109 and y 10 to 39, so the later tap at (20, 20) would hit it if
    // the scrim let it through.
    below->setGeometry(10, 10, 100, 30);
    below->show();
    QObject::connect(below, &QPushButton::clicked, [&] { ++underneath; });
    // Focus is given before the dialog opens, so that the last check can tell whether closing
    // restores it.
    below->setFocus();

    QFuture<bool> answer = showAppConfirm(win.get(), QStringLiteral("T"), QStringLiteral("M"),
                                          QStringLiteral("Go"));
    DialogScrim* scrim = top();
    std::set<QWidget*> visited;
    // Eight steps over two focusable widgets go round four times, so focus escaping at either end
    // of the cycle would be caught.
    for (int i = 0; i < 8; ++i) {
        kittest::key(Qt::Key_Tab);
        QWidget* f = kittest::keyboardTarget();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(scrim->isAncestorOf(f)) << f->metaObject()->className();
        visited.insert(f);
    }
    EXPECT_EQ(visited.size(), 2u);   // the confirm pill and the Cancel button
    // Window shortcuts and the button below stay silent.
    kittest::key(Qt::Key_Space);
    EXPECT_EQ(underneath, 0);
    kittest::tap(scrim, QPoint(20, 20));   // where "below" is: a tap outside the dialog
    EXPECT_EQ(underneath, 0);
    EXPECT_TRUE(answer.isFinished());
    EXPECT_FALSE(answer.result());
    pump();
    EXPECT_EQ(win->focusWidget(), below);   // focus comes back
}

TEST_F(DialogsTest, ScrimBlursDesaturatesAndDarkensTheWindow) {
    // A saturated red window: the scrim must be darker and greyer than red.
    win->setAutoFillBackground(true);
    QPalette pal = win->palette();
    pal.setColor(QPalette::Window, QColor(220, 20, 20));
    win->setPalette(pal);
    QFuture<void> closed = showAppInfo(win.get(), QStringLiteral("T"), QStringLiteral("M"));
    // grab() draws the window together with its child scrim, so the pixel shows the filtered
    // backdrop. At (5, 5) it lies outside the panel.
    const QImage shot = win->grab().toImage();
    const QColor c = shot.pixelColor(5, 5);
    // Matrix on (220,20,20): R = .567*220+.393*20+.04*20 ≈ 133, G ≈ 43, B ≈ 35; then 58 % of it.
    EXPECT_NEAR(c.red(), 133 * 0.58, 6);
    // Desaturation lifts green from 20 to about 43 and darkening takes it to about 25, while red
    // drops from 220 to about 77. The gap between them shrinks from 200 to about 52.
    EXPECT_NEAR(c.green(), 43 * 0.58, 6);
    EXPECT_NEAR(c.blue(), 35 * 0.58, 6);
    top()->dismiss();
    EXPECT_TRUE(closed.isFinished());
}

TEST_F(DialogsTest, PanelKeepsItsDistanceFromTheScreenEdges) {
    QString longText;
    // The text is repeated until it needs more height than the window has, which forces the box to
    // its upper limit.
    for (int i = 0; i < 80; ++i) longText += QStringLiteral("A long message line. ");
    showAppInfo(win.get(), QStringLiteral("Title"), longText);
    // The box's position is relative to the panel, so the panel's own position is added to compare
    // it with the window's edges.
    const QRect box = top()->panel()->box()->geometry().translated(top()->panel()->pos());
    EXPECT_EQ(box.width(), 420);
    EXPECT_EQ(box.left(), (480 - 420) / 2);
    EXPECT_EQ(box.top(), 40);
    // QRect::bottom() is top + height - 1, so 1 is added to get the real edge, 600.
    EXPECT_EQ(box.bottom() + 1, 640 - 40);
    top()->dismiss();
    pump();
    QWidget narrow;
    narrow.resize(300, 500);
    narrow.show();
    showAppInfo(&narrow, QStringLiteral("Title"), QStringLiteral("Short"));
    DialogScrim* scrim = DialogScrim::top(&narrow);
    const QRect small = scrim->panel()->box()->geometry().translated(scrim->panel()->pos());
    // The 420 cap does not apply here: 300 - 56 = 244 is smaller. In the 480 wide window 480 - 56
    // = 424 would exceed the cap, so 420 wins there.
    EXPECT_EQ(small.width(), 300 - 56);
    EXPECT_LT(small.height(), 300);
    scrim->dismiss();
}

TEST_F(DialogsTest, AboutPanelShowsItsPartsAndRunsTheLink) {
    int opened = 0;
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::yellow);
    QFuture<void> closed = showAboutGame(win.get(), icon, QStringLiteral("Dravel Card Game"),
                                         [&] { ++opened; }, QStringLiteral("Version 1.0.0 (3)"),
                                         QStringLiteral("dravel.example"));
    QStringList texts;
    for (QLabel* l : top()->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Dravel Card Game")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Version 1.0.0 (3)")));
    // The credits are a UTF-8 byte string, so they are decoded before being compared with the
    // label's text.
    EXPECT_TRUE(texts.contains(QString::fromUtf8(kAboutCredits)));
    auto* link = find<TextButton>(QStringLiteral("dravel.example"));
    ASSERT_NE(link, nullptr);
    kittest::tap(link);
    EXPECT_EQ(opened, 1);
    // The link runs its callback and leaves the dialog open; only the button below completes the
    // future.
    EXPECT_FALSE(closed.isFinished());
    advance(500);
    kittest::tap(find<PillButton>(QStringLiteral("Got it")));
    EXPECT_TRUE(closed.isFinished());
}

TEST_F(DialogsTest, ConfirmGameplayChangeFollowsTheGameAndTheSave) {
    // Online: an information dialog, then blocked.
    QFuture<GameplayChange> online = confirmGameplayChange(win.get(), true, RunningGame::online);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->panel()->title(), QStringLiteral("Network game in progress"));
    EXPECT_FALSE(online.isFinished());
    advance(500);
    kittest::tap(find<PillButton>(QStringLiteral("OK")));
    EXPECT_EQ(online.result(), GameplayChange::blocked);
    pump();

    // No game and no save: at once, no dialog.
    QFuture<GameplayChange> free = confirmGameplayChange(win.get(), false, RunningGame::none);
    // The future comes back already finished, so a caller need not handle this case separately.
    EXPECT_TRUE(free.isFinished());
    EXPECT_EQ(free.result(), GameplayChange::proceed);
    EXPECT_EQ(top(), nullptr);

    // A save (or a running single-player game): confirmation.
    for (auto [hasSave, running] : {std::pair{true, RunningGame::none},
                                    std::pair{false, RunningGame::singlePlayer}}) {
        // Each pair sets just one of the two conditions, so either must be enough to bring up the
        // question.
        QFuture<GameplayChange> ask = confirmGameplayChange(win.get(), hasSave, running);
        EXPECT_EQ(top()->panel()->title(), QStringLiteral("End the game in progress?"));
        advance(500);
        kittest::tap(find<PillButton>(QStringLiteral("Change it and end the game")));
        EXPECT_EQ(ask.result(), GameplayChange::proceedAndEndGame);
        pump();
        QFuture<GameplayChange> back = confirmGameplayChange(win.get(), hasSave, running);
        // Escape is sent without advancing the clock: the arm delay does not hold back cancelling.
        kittest::key(Qt::Key_Escape);
        EXPECT_EQ(back.result(), GameplayChange::cancelled);
        pump();
    }

    // In Russian the kit's own texts are used.
    win->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    QFuture<GameplayChange> ru = confirmGameplayChange(win.get(), true, RunningGame::none);
    EXPECT_EQ(top()->panel()->title(), QStringLiteral("Закончить текущую партию?"));
    EXPECT_NE(find<TextButton>(QStringLiteral("Отмена")), nullptr);
    // Closing from code counts as backing out, the same as Escape.
    top()->dismiss();
    EXPECT_EQ(ru.result(), GameplayChange::cancelled);
}
