/*
 * Checks how the buttons react to presses over time: when a tap counts, how the press animation
 * runs, and how a button behaves while its asynchronous callback is pending. The tests step time
 * with advance(), in milliseconds, and send mouse and key events between the steps. Order
 * therefore matters, because a tap's outcome depends on how much time has passed since the button
 * was created or last fired.
 */
#include "kit_test_support.h"
#include "morvane/buttons.h"

#include <QtCore/QPromise>
#include <QtGui/QAccessible>
#include <QtWidgets/QVBoxLayout>

#include <stdexcept>

using namespace morvane;

class ButtonsTest : public kittest::KitTest {};

TEST_F(ButtonsTest, PillButtonIsGuardedAndSinksOverSixtyMilliseconds) {
    auto win = kittest::window(300, 120);
    int fired = 0;
    auto* pill = new PillButton(QStringLiteral("OK"), [&] { ++fired; }, false, win.get());
    pill->setGeometry(10, 10, 200, RaisedButton::kHeight);
    pill->show();
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("OK"));
    EXPECT_EQ(pill->sizeHint().height(), 62);

    // After 300 ms the guard still refuses the press; the next 300 ms bring the total to 600, by
    // which time it must be armed.
    advance(300);
    QTest::mousePress(pill, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_FALSE(pill->pressed());           // unarmed: no pressed look
    QTest::mouseRelease(pill, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(fired, 0);

    advance(300);
    QTest::mousePress(pill, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_TRUE(pill->pressed());
    advance(30);
    // Halfway through the 60 ms the value need only be near the middle, so the easing curve is not
    // pinned down.
    EXPECT_GT(pill->pressProgress(), 0.3);
    EXPECT_LT(pill->pressProgress(), 0.7);
    advance(30);
    EXPECT_DOUBLE_EQ(pill->pressProgress(), 1.0);
    QTest::mouseRelease(pill, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(pill->pressed());
    advance(60);
    EXPECT_DOUBLE_EQ(pill->pressProgress(), 0.0);

    // A quick second tap is swallowed by the guard; keyboard activation goes through it too.
    advance(100);
    // This is 160 ms after the release that fired, too soon for the guard. The 500 ms that follow
    // let it arm again before the key press.
    kittest::tap(pill);
    EXPECT_EQ(fired, 1);
    advance(500);
    pill->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pill, Qt::Key_Space);
    EXPECT_EQ(fired, 2);
}

TEST_F(ButtonsTest, AccentButtonRunsItsCallbackOnceAndRecoversFromFailure) {
    auto win = kittest::window(300, 120);
    int calls = 0;
    std::shared_ptr<QPromise<void>> pending;
    auto* button = new AccentButton(
        QStringLiteral("Play"),
        [&] {
            ++calls;
            pending = std::make_shared<QPromise<void>>();
            pending->start();
            return pending->future();
        },
        win.get());
    std::exception_ptr reported;
    button->setFailureHandler([&](std::exception_ptr e) { reported = e; });
    button->setGeometry(10, 10, 250, 62);
    button->show();
    advance(500);

    auto finishIn = [&](qint64 ms, bool fail) {
        // The flag is copied because the scheduled lambda runs after finishIn has returned. The
        // promise is reached by reference, so the one finished is whichever the latest call
        // created.
        clock->schedule(ms, [&, fail] {
            if (fail) pending->setException(std::make_exception_ptr(std::runtime_error("boom")));
            pending->finish();
        });
    };
    // Success has to come first: the reported exception is not cleared between passes, so after a
    // failure the check for no report could not hold.
    for (bool fail : {false, true}) {
        const int before = calls;
        kittest::tap(button);
        EXPECT_EQ(calls, before + 1);
        EXPECT_TRUE(button->running());
        EXPECT_FALSE(button->isEnabled());
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(acc, nullptr);
        EXPECT_TRUE(acc->state().disabled);
        // The accessible name has to stay the same while the callback runs.
        EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("Play"));
        finishIn(2000, fail);
        // The taps land at 450, 900, 1350 and 1800 ms, all before the callback ends at 2000.
        for (int t = 0; t < 4; ++t) {   // every tap meanwhile is ignored
            advance(450);
            kittest::tap(button);
        }
        EXPECT_EQ(calls, before + 1);
        advance(200);   // the callback ends at 2 s
        pump();
        EXPECT_FALSE(button->running());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(static_cast<bool>(reported), fail);
        advance(500);
    }
    // Faded while running: the face is drawn at 45 % opacity.
    auto shot = [&] {
        // Starting from transparent pixels, with no render flags to add a window background, the
        // alpha read back comes from the button's own painting.
        QImage img(button->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        button->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
        return img;
    };
    kittest::tap(button);
    const QImage faded = shot();
    pending->finish();
    pump();
    advance(100);
    const QImage normal = shot();
    const QPoint face(125, 24);
    // 45 % of 255 is about 115, so a limit of 140 leaves some tolerance yet still fails for an
    // unfaded face.
    EXPECT_LT(qAlpha(faded.pixel(face)), 140);
    EXPECT_EQ(qAlpha(normal.pixel(face)), 255);
}

TEST_F(ButtonsTest, AccentButtonTakesFullWidthWhenBounded) {
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new AccentButton(QStringLiteral("Go"), [] { return QFuture<void>(); });
    layout->addWidget(button);
    holder.resize(400, 100);
    holder.show();
    pump();
    EXPECT_EQ(button->width(), 400);
    // The holder is 100 high, yet the button stays at 62: it stretches in width but not in height.
    EXPECT_EQ(button->height(), 62);
    // Unbounded: label plus 32 on each side.
    const QFontMetrics fm(GameSkin{}.display(20, 900, 1.2));
    EXPECT_EQ(button->sizeHint().width(), fm.horizontalAdvance(QStringLiteral("Go")) + 64);
}

TEST_F(ButtonsTest, CircleIconButtonFiresOnReleaseWithoutGuard) {
    auto win = kittest::window(100, 100);
    int fired = 0;
    auto* b = new CircleIconButton(Glyph::settings, Qt::darkGray, QStringLiteral("Settings"),
                                   [&] { ++fired; }, win.get());
    b->show();
    EXPECT_EQ(b->size(), QSize(52, 56));
    EXPECT_EQ(b->accessibleName(), QStringLiteral("Settings"));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(26, 26));
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(b->pressed());
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(26, 26));
    EXPECT_EQ(fired, 1);   // at once: no arm delay
    // The second tap follows with no time step between, which a guarded button would refuse.
    kittest::tap(b);
    EXPECT_EQ(fired, 2);
}
