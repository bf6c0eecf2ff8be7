// The epoll event dispatcher on its own: timers, socket notifiers on real descriptors, and wake-ups
// from other threads. Short real timers only where a timer is the thing under test.

#include "epoll_event_dispatcher.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QSemaphore>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <functional>
#include <memory>
#include <vector>

namespace dravel::loadgen {
namespace {

// The application is built once, on the first call, and kept for the rest of the process. The
// dispatcher has to be installed before the constructor runs, because Qt otherwise creates its own
// for the main thread and the cast in SetUp would fail.
QCoreApplication* app() {
    // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so they
    // need static storage.
    static int argc = 1;
    static char name[] = "event_dispatcher_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = [] {
        QCoreApplication::setEventDispatcher(new EpollEventDispatcher);
        return new QCoreApplication(argc, argv);
    }();
    return instance;
}

// Runs the loop until `done`, failing (instead of hanging) after ten seconds.
void runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // The guard also ends a wait in which nothing else happens. `done` is tested only between
    // passes, so whatever makes it true must also wake the loop, above all when it is set from
    // another thread.
    guard.start(10000);
    while (!done() && !timedOut) loop.processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(timedOut);
}

// An object whose timer events go to a callback.
class TimerTarget : public QObject {
public:
    std::function<void(int)> onTimer;

protected:
    void timerEvent(QTimerEvent* e) override {
        if (onTimer) onTimer(e->timerId());
    }
};

// Tests watch fds[0] and write into fds[1]. Declare the pair before notifiers on the stack, so
// that they are destroyed, and unregistered, while the descriptor is still open.
struct SocketPair {
    int fds[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0); }
    ~SocketPair() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void send(const char* text) const { EXPECT_GT(::write(fds[1], text, std::strlen(text)), 0); }
    // Reads until the socket is empty; this ends only because the descriptor is non-blocking, so
    // the last read fails instead of waiting. Bytes left behind would keep the descriptor readable
    // and activate its notifier again.
    std::string drain() const {
        char buffer[256];
        std::string out;
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
        return out;
    }
};

// The tests share one application and one main-thread dispatcher, so each must leave no timer,
// notifier or connection behind for the next.
class EventDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_NE(dynamic_cast<EpollEventDispatcher*>(QAbstractEventDispatcher::instance()), nullptr);
    }
    QAbstractEventDispatcher& dispatcher() { return *QAbstractEventDispatcher::instance(); }
};

TEST_F(EventDispatcherTest, TimersFireInDueOrderAndReportTheirState) {
    TimerTarget target;
    std::vector<int> fired;
    // Qt timers repeat, so each is killed on its first firing; otherwise the 5 ms one would fill
    // the list before the 30 ms one came due.
    target.onTimer = [&](int id) {
        fired.push_back(id);
        target.killTimer(id);
    };
    // Started as 30, 5, 15 so that start order and due order differ. Coarse timers may drift by
    // about 5%, under 1 ms on 15, which cannot move the middle one past its neighbours.
    const int late = target.startTimer(30, Qt::PreciseTimer);
    const int early = target.startTimer(5, Qt::PreciseTimer);
    const int middle = target.startTimer(15, Qt::CoarseTimer);
    const int idle = target.startTimer(60000, Qt::VeryCoarseTimer);

    const auto timers = dispatcher().registeredTimers(&target);
    ASSERT_EQ(timers.size(), 4);
    for (const auto& t : timers) {
        if (t.timerId == late) {
            EXPECT_EQ(t.interval, 30);
        }
    }
    // The lower bound is loose because a very coarse timer is accurate only to about a second and
    // some time has already passed.
    const int left = dispatcher().remainingTime(idle);
    EXPECT_GT(left, 50000);
    EXPECT_LE(left, 60000);

    runUntil([&] { return fired.size() == 3; });
    EXPECT_EQ(fired, (std::vector<int>{early, middle, late}));
    EXPECT_EQ(dispatcher().remainingTime(late), -1);
    EXPECT_EQ(dispatcher().registeredTimers(&target).size(), 1);
    target.killTimer(idle);
    EXPECT_TRUE(dispatcher().registeredTimers(&target).isEmpty());
}

TEST_F(EventDispatcherTest, ATimerKilledOrDeletedByAnEarlierHandlerOfThePassNeverFires) {
    // Zero-interval timers are all due on the next pass, in the order they were started.
    TimerTarget first;
    TimerTarget victim;
    // On the heap so that the first handler can delete it in mid-pass; the QObject destructor
    // unregisters its timer.
    auto* doomed = new TimerTarget;
    int victimFired = 0, doomedFired = 0, replacementFired = 0, firstFired = 0;
    TimerTarget replacement;
    replacement.onTimer = [&](int) { ++replacementFired; };
    // Captured by reference, since the id is known only after the handler has been set up.
    int victimId = 0;
    first.onTimer = [&](int id) {
        ++firstFired;
        first.killTimer(id);
        victim.killTimer(victimId);
        delete doomed;
        // The freed id may be handed out again at once; the new timer must wait for its own time.
        replacement.startTimer(0);
    };
    victim.onTimer = [&](int) { ++victimFired; };
    doomed->onTimer = [&](int) { ++doomedFired; };
    first.startTimer(0);
    victimId = victim.startTimer(0);
    doomed->startTimer(0);

    // One pass only: `first` runs and removes the other two, while the zero timer it starts has to
    // wait for the second pass.
    QCoreApplication::processEvents();
    EXPECT_EQ(firstFired, 1);
    EXPECT_EQ(replacementFired, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(victimFired, 0);
    EXPECT_EQ(doomedFired, 0);
    EXPECT_EQ(replacementFired, 1);
}

TEST_F(EventDispatcherTest, ZeroTimersFireOncePerPassAlongsideSockets) {
    SocketPair pair;
    QSocketNotifier notifier(pair.fds[0], QSocketNotifier::Read);
    std::string received;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] { received += pair.drain(); });
    TimerTarget busy;
    int ticks = 0;
    busy.onTimer = [&](int) { ++ticks; };
    busy.startTimer(0);

    pair.send("hello");
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(received, "hello");
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 2);
}

TEST_F(EventDispatcherTest, ATimerIsNotReenteredByANestedLoopInsideItsHandler) {
    TimerTarget outer;
    TimerTarget inner;
    int depth = 0, maxDepth = 0, outerCalls = 0;
    bool innerFired = false;
    int blocked = 0;
    // The dispatcher signals this just before it sleeps, so the count tells real waiting from
    // spinning.
    const auto connection = QObject::connect(&dispatcher(), &QAbstractEventDispatcher::aboutToBlock,
                                             [&] { ++blocked; });
    inner.onTimer = [&](int id) {
        innerFired = true;
        inner.killTimer(id);
    };
    outer.onTimer = [&](int id) {
        ++outerCalls;
        // Depth is 1 in a plain call; a re-entry from the nested loop would raise the maximum to
        // 2.
        maxDepth = std::max(maxDepth, ++depth);
        if (outerCalls == 1) {
            inner.startTimer(3, Qt::PreciseTimer);
            // The repeating zero timer is due again at once, but it is running: the nested loop
            // must neither call it nor spin on it while it waits for the inner timer.
            blocked = 0;
            runUntil([&] { return innerFired; });
            EXPECT_GE(blocked, 1);
        } else {
            outer.killTimer(id);
        }
        --depth;
    };
    outer.startTimer(0);
    runUntil([&] { return outerCalls >= 2; });
    // The dispatcher outlives this test, so the lambda must go before the local counter it refers
    // to.
    QObject::disconnect(connection);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_TRUE(innerFired);
}

TEST_F(EventDispatcherTest, ANotifierDeletedByAnotherInTheSameBatchIsNotActivated) {
    SocketPair a, b;
    auto* na = new QSocketNotifier(a.fds[0], QSocketNotifier::Read);
    auto* nb = new QSocketNotifier(b.fds[0], QSocketNotifier::Read);
    int activations = 0;
    // Whichever runs first deletes the other (and closes nothing: its descriptor stays readable).
    QObject::connect(na, &QSocketNotifier::activated, [&] {
        ++activations;
        a.drain();
        delete nb;
        nb = nullptr;
    });
    QObject::connect(nb, &QSocketNotifier::activated, [&] {
        ++activations;
        b.drain();
        delete na;
        na = nullptr;
    });
    a.send("x");
    b.send("y");
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
    // The survivor's socket has been drained and the other, still readable, has no notifier, so
    // the count stays at 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
    // The handler nulled whichever pointer it deleted, so one of these deletes does nothing.
    delete na;
    delete nb;
}

TEST_F(EventDispatcherTest, ReadAndWriteNotifiersShareADescriptor) {
    SocketPair pair;
    QSocketNotifier reader(pair.fds[0], QSocketNotifier::Read);
    // epoll accepts a descriptor once per instance, so two notifiers on it need their interests
    // combined, and switching one off must not silence the other.
    QSocketNotifier writer(pair.fds[0], QSocketNotifier::Write);
    std::string received;
    int writable = 0;
    QObject::connect(&reader, &QSocketNotifier::activated, [&] { received += pair.drain(); });
    QObject::connect(&writer, &QSocketNotifier::activated, [&] {
        ++writable;
        // An idle socket stays writable, so an enabled writer would fire on every pass and the
        // count would run past 1.
        writer.setEnabled(false);
    });
    runUntil([&] { return writable == 1; });
    EXPECT_TRUE(received.empty());

    pair.send("ping");
    runUntil([&] { return received == "ping"; });
    EXPECT_EQ(writable, 1);

    reader.setEnabled(false);
    pair.send("held");
    QCoreApplication::processEvents();
    EXPECT_EQ(received, "ping");
    // "held" arrived while the reader was off and waited in the socket buffer; enabling must
    // report data that is already there, not only new arrivals.
    reader.setEnabled(true);
    writer.setEnabled(true);
    runUntil([&] { return received == "pingheld" && writable == 2; });
}

TEST_F(EventDispatcherTest, APostFromAnotherThreadWakesABlockedLoop) {
    TimerTarget receiver;
    std::atomic<bool> delivered{false};
    // Holds the post back until the loop is about to sleep. It may still land between the signal
    // and the wait itself, so a wake-up in that gap must not be lost.
    QSemaphore blocking;
    const auto connection = QObject::connect(&dispatcher(), &QAbstractEventDispatcher::aboutToBlock,
                                             [&] { blocking.release(); });
    std::unique_ptr<QThread> poster(QThread::create([&] {
        blocking.acquire();
        QMetaObject::invokeMethod(&receiver, [&] { delivered = true; }, Qt::QueuedConnection);
    }));
    poster->start();
    // No timer is registered: without the wake-up this call would block forever.
    EXPECT_TRUE(dispatcher().registeredTimers(&receiver).isEmpty());
    while (!delivered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(connection);
    // Destroying a QThread that is still running aborts the program, so it must finish before the
    // unique_ptr goes.
    poster->wait();
}

TEST_F(EventDispatcherTest, AWorkerThreadRunsOnItsOwnDispatcherAndQuitsWhenAsked) {
    QThread worker;
    // Must come before start(), which would otherwise give the thread a default dispatcher.
    worker.setEventDispatcher(new EpollEventDispatcher);
    auto* home = new QObject;
    home->moveToThread(&worker);
    // `home` lives in the worker, so it is deleted there, together with its child timer, as the
    // thread finishes.
    QObject::connect(&worker, &QThread::finished, home, &QObject::deleteLater);
    worker.start();
    std::atomic<int> ticks{0};
    // The caller is on another thread, so this is queued and runs inside the worker's loop, where
    // instance() is the worker's dispatcher.
    QMetaObject::invokeMethod(home, [&, home] {
        EXPECT_NE(dynamic_cast<EpollEventDispatcher*>(QAbstractEventDispatcher::instance()), nullptr);
        auto* timer = new QTimer(home);
        QObject::connect(timer, &QTimer::timeout, home, [&, timer] {
            // Ticks 1 and 2 return here; the third stops the timer and posts. The count is raised
            // before the post, so the woken test loop sees 3.
            if (++ticks < 3) return;
            timer->stop();
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}); // wakes the test's loop
        });
        timer->start(1);
    });
    runUntil([&] { return ticks == 3; });
    worker.quit(); // wakes the worker blocked with no timer left
    EXPECT_TRUE(worker.wait(10000));
}

} // namespace
} // namespace dravel::loadgen
