/*
 * Checks time-driven callbacks on a virtual clock, on the timers and pauses that use the installed
 * clock, and on a real clock. The virtual tests move time by hand with advance() and compare what
 * ran and at which moment, so they never sleep. ScopedVirtualClock replaces the clock behind
 * Clock::instance() for one scope, which puts timers and pauses under the test's control. Only the
 * last test waits in real time, inside a local event loop.
 */
#include "clock/clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using morvane::Clock;
using morvane::ClockTimer;
using morvane::ScopedVirtualClock;
using morvane::VirtualClock;

TEST(VirtualClock, RunsCallbacksInTimeOrderWithTheirDueTimes) {
    VirtualClock clock(1000);
    std::vector<std::pair<int, qint64>> ran;
    clock.schedule(300, [&] { ran.push_back({3, clock.nowMs()}); });
    clock.schedule(100, [&] { ran.push_back({1, clock.nowMs()}); });
    clock.schedule(100, [&] { ran.push_back({2, clock.nowMs()}); }); // same time: FIFO
    clock.schedule(-50, [&] { ran.push_back({0, clock.nowMs()}); }); // negative = now

    // From 1000 this reaches 1299, one short of the callback due at 1300. The three earlier ones
    // run, each seeing its own due time rather than the target of the advance.
    clock.advance(299);
    EXPECT_EQ(ran, (std::vector<std::pair<int, qint64>>{{0, 1000}, {1, 1100}, {2, 1100}}));
    EXPECT_EQ(clock.nowMs(), 1299);
    clock.advance(1);
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran.back(), (std::pair<int, qint64>{3, 1300}));
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(VirtualClock, CallbacksScheduledByCallbacksRunWithinTheSameAdvance) {
    VirtualClock clock;
    std::vector<qint64> at;
    std::function<void()> tick = [&] {
        at.push_back(clock.nowMs());
        if (at.size() < 5) clock.schedule(16, tick);
    };
    clock.schedule(0, tick);
    // Ticks are 16 apart: 0, 16 and 32 fit into 40, while the one queued for 48 stays pending. The
    // next advance ends at 1040, but the chain stops itself at 64 with five entries.
    clock.advance(40);
    EXPECT_EQ(at, (std::vector<qint64>{0, 16, 32}));
    clock.advance(1000);
    EXPECT_EQ(at, (std::vector<qint64>{0, 16, 32, 48, 64}));
    // A zero-delay callback queued from a callback still runs before time moves on.
    std::vector<int> order;
    clock.schedule(10, [&] {
        order.push_back(1);
        clock.schedule(0, [&] { order.push_back(2); });
    });
    // The clock stands at 1040, so this is due at 1051, just after the nested callback at 1050.
    clock.schedule(11, [&] { order.push_back(3); });
    clock.advance(20);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(VirtualClock, CancelAndAdvanceToNext) {
    VirtualClock clock;
    int hits = 0;
    const int a = clock.schedule(50, [&] { hits += 1; });
    clock.schedule(70, [&] { hits += 10; });
    clock.cancel(a);
    clock.cancel(a);   // twice is harmless
    clock.cancel(999); // unknown id is harmless
    // The cancelled callback at 50 is passed over: the clock jumps straight to 70 and only the 10
    // is added.
    EXPECT_TRUE(clock.advanceToNext());
    EXPECT_EQ(hits, 10);
    EXPECT_EQ(clock.nowMs(), 70);
    EXPECT_FALSE(clock.advanceToNext());
    // A callback cancelling a later one.
    int later = 0;
    const int b = clock.schedule(20, [&] { later++; });
    clock.schedule(10, [&] { clock.cancel(b); });
    clock.advance(100);
    EXPECT_EQ(later, 0);
}

TEST(ClockInstance, ScopedVirtualClockInstallsAndRestores) {
    Clock* before = &Clock::instance();
    {
        ScopedVirtualClock scoped(5);
        EXPECT_EQ(&Clock::instance(), &scoped.clock());
        EXPECT_EQ(Clock::instance().nowMs(), 5);
    }
    EXPECT_EQ(&Clock::instance(), before);
}

TEST(ClockTimer, RestartStopAndDestructionCancel) {
    ScopedVirtualClock clock;
    int hits = 0;
    {
        ClockTimer timer;
        timer.start(100, [&] { hits++; });
        clock->advance(50);
        timer.start(100, [&] { hits += 10; }); // restart replaces the first
        EXPECT_TRUE(timer.isActive());
        // Restarted at 50, the timer is due at 150, exactly where this advance ends. Had the first
        // callback survived, it would have run at 100 and left 11.
        clock->advance(100);
        EXPECT_EQ(hits, 10);
        EXPECT_FALSE(timer.isActive());
        timer.start(10, [&] { hits += 100; });
        timer.stop();
        clock->advance(50);
        EXPECT_EQ(hits, 10);
        timer.start(10, [&] { hits += 1000; });
    } // destroyed while pending
    clock->advance(50);
    EXPECT_EQ(hits, 10);
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST(Clock, APauseTiedToAnObjectDiesWithIt) {
    ScopedVirtualClock clock;
    int hits = 0;
    auto owner = std::make_unique<QObject>();
    Clock::instance().after(100, owner.get(), [&] { hits++; });
    Clock::instance().after(100, owner.get(), [&] { hits += 10; });
    clock->advance(100);
    EXPECT_EQ(hits, 11);
    Clock::instance().after(100, owner.get(), [&] { hits += 100; });
    owner.reset(); // gone before its pause ends: nothing runs
    clock->advance(100);
    EXPECT_EQ(hits, 11);
}

TEST(ClockTimer, OutlivingItsClockIsSafe) {
    // Declared outside the scope so that the clock goes first, while the callback is still
    // pending.
    auto timer = std::make_unique<ClockTimer>();
    {
        ScopedVirtualClock clock;
        timer->start(10, [] {});
    }
    timer.reset(); // must not touch the destroyed clock
    SUCCEED();
}

TEST(RealClock, FiresOnTheEventLoopAndCancels) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    morvane::RealClock clock;
    std::vector<int> order;
    QEventLoop loop;
    const qint64 start = clock.nowMs();
    // Queued out of time order with the earliest one cancelled, so {1, 2} proves both the ordering
    // and the cancel.
    const int dropped = clock.schedule(5, [&] { order.push_back(0); });
    clock.schedule(20, [&] {
        order.push_back(2);
        loop.quit();
    });
    clock.schedule(10, [&] { order.push_back(1); });
    clock.cancel(dropped);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit); // guard against a hang
    loop.exec();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_GE(clock.nowMs() - start, 20);
}
