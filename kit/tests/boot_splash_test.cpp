#include "kit_test_support.h"
#include "morvane/boot_splash.h"

#include <QtWidgets/QPushButton>

using namespace morvane;

class BootSplashTest : public kittest::KitTest {
protected:
    // A splash over a window with one button; `loader` decides when the image arrives.
    void make(BootSplash::ImageLoader loader) {
        auto* content = new QWidget;
        button = new QPushButton(QStringLiteral("menu"), content);
        button->setGeometry(10, 10, 120, 40);
        QObject::connect(button, &QPushButton::clicked, [this] { ++pressed; });
        BootSplash::Options o;
        o.onTakeOver = [this] { ++takeOvers; };
        o.loader = std::move(loader);
        splash = std::make_unique<BootSplash>(content, o);
        splash->resize(400, 300);
        splash->show();
    }
    // Lets the splash draw a frame, as the window system would.
    void frame() {
        pump();
        if (splash->layer()) splash->layer()->repaint();
    }
    std::unique_ptr<BootSplash> splash;
    QPushButton* button = nullptr;
    int takeOvers = 0, pressed = 0;
};

TEST_F(BootSplashTest, AnImageThatNeverLoadsStillBeginsAfterOneSecond) {
    make([](auto) {});
    advance(999);
    frame();
    EXPECT_FALSE(splash->begun());
    advance(1);
    EXPECT_TRUE(splash->begun());
    EXPECT_EQ(takeOvers, 0);   // not before a frame with the splash on it
    frame();
    advance(0);
    EXPECT_EQ(takeOvers, 1);
}

TEST_F(BootSplashTest, TakesOverOnceHoldsFadesAndIsGoneForGood) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    make([image](auto done) { Clock::instance().schedule(30, [done, image] { done(image); }); });
    advance(30);
    EXPECT_TRUE(splash->begun());
    frame();
    frame();
    advance(0);
    EXPECT_EQ(takeOvers, 1);
    advance(1000);   // the fallback would have fired here: no second begin
    frame();
    EXPECT_EQ(takeOvers, 1);

    // Hold 900 ms from the take-over (already 1000 in): fading now, 600 ms.
    EXPECT_GT(splash->progress(), 0.0);
    kittest::tap(splash->layer(), QPoint(70, 30));   // over the button: swallowed
    QTest::keyClick(splash->layer(), Qt::Key_Space);
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(splash->showing());
    advance(600);
    EXPECT_FALSE(splash->showing());
    pump();
    EXPECT_EQ(splash->layer(), nullptr);
    kittest::tap(button);
    EXPECT_EQ(pressed, 1);
    // Showing it again does not bring the layer back.
    splash->hide();
    splash->show();
    advance(5000);
    EXPECT_EQ(splash->layer(), nullptr);
    EXPECT_EQ(takeOvers, 1);
}

TEST_F(BootSplashTest, HoldBeforeTheFadeAndTheThreeCurves) {
    make([](auto done) { done(QImage()); });   // unreadable image: nothing drawn in its place
    EXPECT_TRUE(splash->begun());
    frame();
    advance(0);
    advance(899);
    EXPECT_DOUBLE_EQ(splash->progress(), 0.0);
    advance(1 + 300);
    EXPECT_NEAR(splash->progress(), 0.5, 0.01);
    EXPECT_NEAR(BootSplash::layerFade(0.5), 0.5, 0.02);
    EXPECT_DOUBLE_EQ(BootSplash::imageFade(0.55), 1.0);   // the image is gone by 55 %
    EXPECT_GT(BootSplash::imageGrowth(0.5), 0.8);
    EXPECT_DOUBLE_EQ(BootSplash::layerFade(1.0), 1.0);
}
