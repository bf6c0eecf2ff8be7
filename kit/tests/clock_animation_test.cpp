/*
 * Checks the easing curves at both ends and in shape, then drives animations on a virtual clock,
 * so no real time passes. Each advance() moves time, and the asserts after it read the value, the
 * callback counters and finally the clock's queue of pending work.
 */
#include "clock/animation.h"

#include <gtest/gtest.h>

using namespace morvane;

TEST(Curves, EndpointsAndShape) {
    for (const Cubic* c : {&curves::easeOut, &curves::easeInOut, &curves::easeOutCubic,
                           &curves::easeInOutCubic}) {
        EXPECT_DOUBLE_EQ(c->transform(0), 0);
        EXPECT_DOUBLE_EQ(c->transform(1), 1);
    }
    EXPECT_NEAR(curves::easeInOutCubic.transform(0.5), 0.5, 0.02);
    EXPECT_GT(curves::easeOutCubic.transform(0.25), 0.5);   // fast start
    EXPECT_DOUBLE_EQ(curves::interval(0.6, 0.0, 0.55, curves::easeOut), 1.0);
    EXPECT_DOUBLE_EQ(curves::interval(0.0, 0.0, 0.55, curves::easeOut), 0.0);
}

TEST(ClockAnimation, ReachesItsTargetExactlyAtTheDurationAndRepeats) {
    ScopedVirtualClock clock;
    ClockAnimation a;
    int ticks = 0, finished = 0;
    a.onTick([&] { ++ticks; });
    a.onFinished([&] { ++finished; });
    a.animateTo(1.0, 60);
    clock->advance(59);
    EXPECT_LT(a.value(), 1.0);
    EXPECT_TRUE(a.isRunning());
    clock->advance(1);
    EXPECT_DOUBLE_EQ(a.value(), 1.0);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(a.isRunning());
    EXPECT_GE(ticks, 4);
    // Halfway back, then reversed: the rest takes proportionally less time.
    a.animateTo(0.0, 60);
    clock->advance(30);
    EXPECT_NEAR(a.value(), 0.5, 0.01);
    a.animateTo(1.0, 60);
    clock->advance(30);
    EXPECT_DOUBLE_EQ(a.value(), 1.0);

    ClockAnimation pulse;
    pulse.repeatReverse(900);
    // One sweep takes 900 ms: 448 ms is close to its middle, 448 + 452 = 900 is its top, and 900
    // more brings the value back to 0.
    clock->advance(448);
    EXPECT_NEAR(pulse.value(), 0.5, 0.03);
    clock->advance(452);
    EXPECT_NEAR(pulse.value(), 1.0, 0.03);
    clock->advance(900);
    EXPECT_NEAR(pulse.value(), 0.0, 0.03);
    // A repeating animation does not finish by itself, so it must be stopped before the queue can
    // be empty.
    pulse.stop();
    EXPECT_EQ(clock->pendingCount(), 0);
}
