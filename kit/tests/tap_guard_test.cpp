/*
 * Checks on a virtual clock when a TapGuard lets a tap through: not in the first half second of
 * its life, and not again shortly after a tap that fired. Advancing the clock makes these waits
 * exact without sleeping.
 */
#include "clock/clock.h"
#include "morvane/tap_guard.h"

#include <gtest/gtest.h>

using namespace morvane;

TEST(TapGuard, UnarmedForHalfASecondAfterCreation) {
    ScopedVirtualClock clock;
    TapGuard guard;
    int fired = 0;
    clock->advance(300);
    EXPECT_FALSE(guard.fireOnTap([&] { ++fired; }));
    EXPECT_EQ(fired, 0);
    clock->advance(300);   // 600 ms after it appeared
    EXPECT_TRUE(guard.fireOnTap([&] { ++fired; }));
    EXPECT_EQ(fired, 1);
}

TEST(TapGuard, DoubleTapFiresOnceAndALaterTapAgain) {
    ScopedVirtualClock clock;
    int rebuilt = 0;
    TapGuard guard([&] { ++rebuilt; });
    // Exactly 500 ms is already enough to arm the guard.
    clock->advance(500);
    EXPECT_TRUE(guard.armed());
    int fired = 0;
    guard.fireOnTap([&] { ++fired; });   // t = 0 of the taps
    clock->advance(200);
    guard.fireOnTap([&] { ++fired; });   // 200 ms later: ignored
    EXPECT_EQ(fired, 1);
    clock->advance(500);                 // 700 ms after the first
    guard.fireOnTap([&] { ++fired; });
    EXPECT_EQ(fired, 2);
    EXPECT_GE(rebuilt, 3);
}

// The guard leaves its scope with the arm timer still pending; the final advance then passes the
// moment at which that timer would have run.
TEST(TapGuard, RemovedBeforeItsTimerFiresIsSafe) {
    ScopedVirtualClock clock;
    {
        TapGuard guard;
        EXPECT_EQ(clock->pendingCount(), 1);
    }
    EXPECT_EQ(clock->pendingCount(), 0);   // the arm timer was cancelled
    clock->advance(1000);
}
