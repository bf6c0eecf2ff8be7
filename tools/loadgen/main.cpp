// dravel-loadgen: many concurrent games of scripted clients against one dravel-server on
// loopback. Each game slot seats its humans in a private room (the server fills the other seats
// with computer players), plays the whole game with legal cards, and starts the next game on
// the same connections, until the run's time is up. Reports the games held at once, games
// completed per minute, and the time from each playCard to its cardPlayed (p50, p99).
//
// With --server it starts dravel-server itself in fast mode (no think time, short deadlines)
// and, with --tls, serves wss with a certificate made by the openssl command for the run.
//
// --chaos plays chaos games instead (chaos_game.h): drops and rejoins, garbage frames and clients
// that never read, with every game checked by a referee; the run reports how the games ended
// and, with --server, the server's resident memory before and after, and exits non-zero on any
// inconsistent or stuck game.

#include "chaos_game.h"
#include "epoll_event_dispatcher.h"
#include "scripted_player.h"

#include "dravel/protocol/messages.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtWebSockets/QWebSocket>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <map>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace dravel::protocol;
using dravel::loadgen::ScriptedPlayer;

// Filled in by main before a client thread exists and only read afterwards, which is why the slots
// share it by reference without a lock.
struct Settings {
    QUrl url;
    // With --url given more than once (nodes sharing their rooms): a game's clients are spread
    // over them, the host of game g on the g-th, each next seat on the next.
    QList<QUrl> nodes;
    QSslCertificate ca;
    int games = 100;
    int humans = 4;
    int moveDelayMs = 0;
    int threads = 1;
    int rampPerSecond = 400; // connections opened per second
};

// Shared by the client threads and the main thread. The mutex covers the latency list and the
// error map; the other fields are atomic and need no lock.
struct Stats {
    std::mutex mutex;
    std::vector<double> latenciesMs;
    std::map<std::string, int> errorCodes;
    std::atomic<int> gamesCompleted{0};
    std::atomic<int> gamesRunning{0};
    std::atomic<int> errors{0};
    std::atomic<int> disconnects{0};
    // True between the end of the ramp and the end of the run. Latencies and completed games are
    // recorded only while it is set; errors and disconnects are counted from the start.
    std::atomic<bool> measuring{false};
};

class Client;

// One game's clients: the host creates the room, the others join, the host starts; at the end
// they all leave and the slot begins again.
class Slot {
public:
    Slot(const Settings& settings, Stats& stats, int number)
        : _settings(settings), _stats(stats), _number(number) {}
    // The server client `index` of this game connects to.
    QUrl urlFor(int index) const {
        if (_settings.nodes.size() < 2) return _settings.url;
        // With three nodes, game 4 has its host on node (4 + 0) % 3 = 1 and its client 2 on node
        // (4 + 2) % 3 = 0.
        return _settings.nodes[(_number + index) % _settings.nodes.size()];
    }
    void open(QObject* parent, int& delayMs);
    void onRoomCode(const std::string& code);
    void onSeated();
    void onGameOver();
    // Called by each client of the game when round 1 is dealt; the flag makes the game count as
    // running once.
    void onStarted() {
        if (!_running) {
            _running = true;
            ++_stats.gamesRunning;
        }
    }
    const Settings& settings() const { return _settings; }
    Stats& stats() { return _stats; }

private:
    friend class Client;
    const Settings& _settings;
    Stats& _stats;
    int _number;
    std::vector<std::unique_ptr<Client>> _clients;
    // Serves two counts in turn: clients connected, until the host creates the first room, then
    // guests seated in the current room.
    int _seated = 0;
    int _over = 0;
    bool _running = false;
};

// One scripted player and its connection. Slot::open creates it on the thread of the parent
// object, and the socket's signals arrive there too, so the clients of one game touch their slot
// from a single thread and need no lock for it. The socket belongs to the parent while its
// handlers capture this, so the client has to live as long as the socket can signal.
class Client {
public:
    Client(Slot& slot, int index, QObject* parent) : _slot(slot), _index(index) {
        _socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
        if (!slot.settings().ca.isNull()) {
            // The given certificate becomes the only one accepted as an authority, which lets a
            // certificate made for the run pass the check.
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setCaCertificates({slot.settings().ca});
            _socket->setSslConfiguration(config);
        }
        QObject::connect(_socket, &QWebSocket::connected, _socket, [this] {
            // QWebSocket does not offer this option itself, so its inner TCP socket is looked up.
            // Without LowDelayOption the system may hold small frames back to join them, and that
            // wait would show up in the measured latency.
            if (auto* tcp = _socket->findChild<QAbstractSocket*>())
                tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            onConnected();
        });
        QObject::connect(_socket, &QWebSocket::textMessageReceived, _socket,
                         [this](const QString& text) { onText(text); });
        QObject::connect(_socket, &QWebSocket::disconnected, _socket,
                         [this] { ++_slot.stats().disconnects; });
    }
    void open() { _socket->open(_slot.urlFor(_index)); }
    void send(const ClientMessage& m) {
        if (m.is<PlayCard>()) _sentAt.start();
        _socket->sendTextMessage(QString::fromStdString(m.encode()));
    }
    void joinRoom(const std::string& code) { send(JoinRoom{code, "Bot " + std::to_string(_index)}); }
    // The request only marks that a code is wanted; onText passes it to the slot when the matching
    // roomState arrives.
    void createRoom() {
        _awaitingCode = true;
        send(CreateRoom{"Host", dravel::AiDifficulty::hard});
    }
    // Prepares for the next game on the same socket. The player starts with fresh state, and
    // clearing _tokenSeen makes onText ignore roomState messages of the room being left until a
    // new sessionToken comes.
    void restart() {
        player = ScriptedPlayer{};
        _tokenSeen = false;
        send(LeaveRoom{});
    }

    ScriptedPlayer player;

private:
    // The last client to connect makes the host create the room. Slot::open has added all clients
    // before a timer can open one, so the size is already final here. With four clients the count
    // reaches 4 and is reset, then counts guests up to 3.
    void onConnected() {
        if (++_slot._seated == static_cast<int>(_slot._clients.size())) {
            _slot._seated = 0;
            _slot._clients.front()->createRoom();
        }
    }
    // Handles one message in a fixed order: decode, close a latency sample, note errors, let the
    // player decide, drive the slot, and send the player's answer last.
    void onText(const QString& text) {
        std::optional<ServerMessage> m;
        try {
            m.emplace(ServerMessage::decode(text.toStdString()));
        } catch (const ProtocolException&) {
            ++_slot.stats().errors;
            return;
        }
        // Only this client's own seat ends a sample, and only if it sent a card: a cardPlayed for
        // its seat without a PlayCard from here has no start time.
        if (const auto* p = m->get<CardPlayedMsg>(); p && p->seat == player.seat && _sentAt.isValid()) {
            if (_slot.stats().measuring) {
                const double ms = static_cast<double>(_sentAt.nsecsElapsed()) / 1e6;
                std::lock_guard lock(_slot.stats().mutex);
                _slot.stats().latenciesMs.push_back(ms);
            }
            // Cleared outside the measuring test too, so a card sent during the ramp is not
            // matched with a later cardPlayed.
            _sentAt.invalidate();
        }
        if (const auto* e = m->get<ErrorMsg>()) {
            ++_slot.stats().errors;
            std::lock_guard lock(_slot.stats().mutex);
            ++_slot.stats().errorCodes[e->code];
        }
        // The player sees the message before the slot reacts, because the last gameOver of a game
        // makes the slot replace the player.
        auto answer = player.onMessage(*m);
        // After a game the old room may still talk until the server has taken the LeaveRoom;
        // the new room is the one whose roomState follows this client's own sessionToken.
        if (m->is<SessionTokenMsg>()) {
            _tokenSeen = true;
            if (_index != 0) _slot.onSeated();
        }
        if (const auto* r = m->get<RoomStateMsg>(); r && _awaitingCode && _tokenSeen) {
            // Cleared first, so that a further roomState of the same room does not make the guests
            // join again.
            _awaitingCode = false;
            _slot.onRoomCode(r->code);
        }
        if (const auto* d = m->get<DealHandMsg>(); d && d->round == 1) _slot.onStarted();
        if (m->is<GameOverMsg>()) {
            // May restart all clients of the slot, so an answer worked out for the finished game
            // is discarded instead of being sent after LeaveRoom.
            _slot.onGameOver();
            return;
        }
        if (!answer) return;
        const int delay = answer->is<PlayCard>() ? _slot.settings().moveDelayMs : 0;
        if (delay <= 0) {
            send(*answer);
        } else {
            // A precise timer: coarse ones snap to shared wake-ups, which would send whole
            // batches of cards at the same instant instead of at a steady rate.
            QTimer::singleShot(delay, Qt::PreciseTimer, _socket, [this, a = *answer] { send(a); });
        }
    }

    Slot& _slot;
    int _index;
    QWebSocket* _socket;
    QElapsedTimer _sentAt;
    bool _awaitingCode = false;
    bool _tokenSeen = false;
};

// Runs on the parent's thread, as a socket must be created on the thread its parent lives on.
// delayMs is read and advanced, so the connections open one after another.
void Slot::open(QObject* parent, int& delayMs) {
    for (int i = 0; i < _settings.humans; ++i) {
        _clients.push_back(std::make_unique<Client>(*this, i, parent));
        Client* c = _clients.back().get();
        QTimer::singleShot(delayMs, parent, [c] { c->open(); });
        // In whole milliseconds: 400 per second gives 1000 / 400 = 2, and a rate above 1000 gives
        // 0, so the game's connections open together.
        delayMs += 1000 / std::max(1, _settings.rampPerSecond);
    }
}

void Slot::onRoomCode(const std::string& code) {
    _seated = 0;
    // With a single client no guest would ever report as seated, so the host starts at once.
    if (_clients.size() == 1) {
        _clients.front()->send(StartGame{});
        return;
    }
    for (std::size_t i = 1; i < _clients.size(); ++i) _clients[i]->joinRoom(code);
}

void Slot::onSeated() {
    if (++_seated == static_cast<int>(_clients.size()) - 1) _clients.front()->send(StartGame{});
}

void Slot::onGameOver() {
    // Waits until gameOver has reached each client; restarting earlier would reset players that
    // still expect messages of the old game.
    if (++_over < static_cast<int>(_clients.size())) return;
    _over = 0;
    if (_running) {
        --_stats.gamesRunning;
        _running = false;
    }
    if (_stats.measuring) ++_stats.gamesCompleted;
    // The clients leave first. The host's LeaveRoom and CreateRoom go over one connection, so the
    // server receives them in that order.
    for (auto& c : _clients) c->restart();
    _clients.front()->createRoom();
}

// CPU time and time spent waiting for a CPU, in seconds, of a process (all its threads).
std::pair<double, double> schedStat(qint64 pid) {
    double cpu = 0, wait = 0;
    // Linux lists a process's threads here; the figures are summed over those alive at this
    // moment. On systems without /proc the list is empty and both sums stay 0.
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(t + QStringLiteral("/schedstat")));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> parts = f.readAll().split(' ');
        if (parts.size() < 2) continue;
        // The first field is time on a CPU and the second time waiting in the run queue, both in
        // nanoseconds: 2,500,000,000 becomes 2.5 s.
        cpu += parts[0].toDouble() / 1e9;
        wait += parts[1].toDouble() / 1e9;
    }
    return {cpu, wait};
}

// Puts just the wanted element in its sorted place, which is cheaper than a full sort but reorders
// the caller's vector. The position is rounded down: with 1000 values and p = 0.99 it is 0.99 *
// 999 = 989.01, so index 989. An empty vector gives 0.
double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Resident set of a process in KiB (VmRSS), 0 when unknown.
long residentKiB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The line has the form "VmRSS: 123456 kB": the first six characters are cut, the padding is
    // trimmed, and the first word is the number.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// threads and rampPerSecond are used as divisors in runChaos; main raises both to at least 1.
struct ChaosRun {
    int games = 100;    // concurrent
    int threads = 1;
    int rampPerSecond = 400;
    int totalGames = 0; // 0: run for durationS
    int durationS = 30;
    int warmupS = 0;
    int settleS = 70;
};

// Chaos mode: slots of chaos games on the client threads; a phase machine on the main thread.
// With a server of our own the run goes: warm-up games (optional), quiet until the server has
// freed the finished rooms, SIGUSR1 (the server returns its free heap pages) and its RSS read,
// the measured games, quiet again, SIGUSR1 and RSS again.
int runChaos(const dravel::loadgen::ChaosSettings& settings, const ChaosRun& run, qint64 serverPid) {
    using dravel::loadgen::ChaosSlot;
    using dravel::loadgen::ChaosStats;
    // Slots on the client threads share it with the phase machine below, which reads its counters.
    // accepting stays false until kick(), so that games begin only when a phase asks for them.
    ChaosStats stats;
    stats.accepting = false;
    std::vector<std::unique_ptr<ChaosSlot>> chaosSlots;
    std::vector<QObject*> homes;
    std::vector<QThread*> threads;
    for (int t = 0; t < run.threads; ++t) {
        auto* thread = new QThread;
        // The dispatcher has to be set before the thread starts. The home object is moved to the
        // thread so that work posted to it runs there.
        if (auto* dispatcher = dravel::loadgen::createPreferredEventDispatcher()) thread->setEventDispatcher(dispatcher);
        auto* home = new QObject;
        home->moveToThread(thread);
        thread->start();
        threads.push_back(thread);
        homes.push_back(home);
    }
    for (int g = 0; g < run.games; ++g)
        chaosSlots.push_back(std::make_unique<ChaosSlot>(settings, stats, homes[static_cast<std::size_t>(g % run.threads)], g));
    // Lets games begin and starts the slots spaced out in time. It serves the warm-up and again
    // the measured phase, so the same slots are used for both.
    auto kick = [&] {
        stats.accepting = true;
        int delayMs = 0;
        for (std::size_t g = 0; g < chaosSlots.size(); ++g) {
            ChaosSlot* slot = chaosSlots[g].get();
            QObject* home = homes[g % homes.size()];
            // Posted to the home object so that the timer is created on the slot's own thread; the
            // loop's values are copied because the call runs later.
            QMetaObject::invokeMethod(home, [slot, home, delayMs] { QTimer::singleShot(delayMs, home, [slot] { slot->begin(); }); });
            delayMs += 4000 / run.rampPerSecond;
        }
    };
    long rssFresh = serverPid > 0 ? residentKiB(serverPid) : 0, rssBefore = 0, rssAfter = 0;
    // Hands the reading to a callback, which with a server runs two seconds later and without one
    // runs at once, inside this call. Callers therefore set waiting before they call it.
    auto trimmedRss = [&](auto then) {
        if (serverPid <= 0) return then(0L);
        ::kill(static_cast<pid_t>(serverPid), SIGUSR1);
        QTimer::singleShot(2000, qApp, [then, serverPid] { then(residentKiB(serverPid)); });
    };
    // Phases run in this order, and warmup and drainWarmup are skipped without a warm-up. In a
    // drain phase no new games are let in and the running ones are waited for.
    enum class Phase { warmup, drainWarmup, measured, drainMeasured, done };
    Phase phase = run.warmupS > 0 ? Phase::warmup : Phase::measured;
    QElapsedTimer phaseClock, measuredClock;
    phaseClock.start();
    int warmupGames = 0;
    bool waiting = false; // a settle or trim is under way
    std::fprintf(stderr, "chaos: %d games at once against %s%s%s\n", run.games, settings.url.toString().toUtf8().constData(),
                 run.totalGames > 0 ? (", " + std::to_string(run.totalGames) + " games in all").c_str() : (", " + std::to_string(run.durationS) + " s").c_str(),
                 run.warmupS > 0 ? (" after " + std::to_string(run.warmupS) + " s of warm-up").c_str() : "");
    // The counters of ended games are not reset, so their sum at this point is kept for the
    // report. started goes back to 0 because the ticker compares it with the wanted number of
    // games. kick() comes last, once the quota and the clock are set.
    auto startMeasured = [&] {
        warmupGames = stats.finished + stats.endedByServer + stats.inconsistent + stats.stuck;
        stats.started = 0;
        stats.quota = run.totalGames;
        phase = Phase::measured;
        measuredClock.start();
        kick();
    };
    QTimer ticker;
    QElapsedTimer progressClock;
    progressClock.start();
    // Runs on the main thread, like the readings, so the phase variables need no lock. It captures
    // locals by reference, which holds because exec() below keeps this function alive.
    QObject::connect(&ticker, &QTimer::timeout, qApp, [&] {
        if (progressClock.elapsed() >= 30000) {
            progressClock.restart();
            std::fprintf(stderr, "chaos: %d finished, %d ended by the server, %d inconsistent, %d stuck; %d running\n",
                         stats.finished.load(), stats.endedByServer.load(), stats.inconsistent.load(), stats.stuck.load(),
                         stats.inFlight.load());
        }
        if (waiting) return;
        switch (phase) {
        case Phase::warmup:
            if (phaseClock.elapsed() >= run.warmupS * 1000LL) {
                stats.accepting = false;
                phase = Phase::drainWarmup;
            }
            break;
        case Phase::drainWarmup:
            // The quiet time may begin only when the last game is over, or its rooms would still
            // be in use while it runs.
            if (stats.inFlight > 0) break;
            waiting = true;
            std::fprintf(stderr, "chaos: warm-up done, %d s quiet before the first reading\n", run.settleS);
            QTimer::singleShot(run.settleS * 1000, qApp, [&] {
                trimmedRss([&](long kib) {
                    rssBefore = kib;
                    waiting = false;
                    startMeasured();
                });
            });
            break;
        case Phase::measured: {
            const bool quotaDone = run.totalGames > 0 && stats.started >= run.totalGames;
            const bool timeUp = run.totalGames <= 0 && measuredClock.elapsed() >= run.durationS * 1000LL;
            if (quotaDone || timeUp) {
                stats.accepting = false;
                phase = Phase::drainMeasured;
            }
            break;
        }
        case Phase::drainMeasured:
            if (stats.inFlight > 0) break;
            if (serverPid <= 0) {
                phase = Phase::done;
                QCoreApplication::quit();
                break;
            }
            waiting = true;
            std::fprintf(stderr, "chaos: games done, %d s quiet before the last reading\n", run.settleS);
            QTimer::singleShot(run.settleS * 1000, qApp, [&] {
                trimmedRss([&](long kib) {
                    rssAfter = kib;
                    phase = Phase::done;
                    QCoreApplication::quit();
                });
            });
            break;
        case Phase::done: break;
        }
    });
    ticker.start(250);
    // A warm-up starts at once. Otherwise the first reading comes first, and waiting keeps the
    // ticker from testing measuredClock, which has not started.
    if (phase == Phase::warmup) {
        kick();
    } else {
        waiting = true;
        trimmedRss([&](long kib) {
            rssBefore = kib;
            waiting = false;
            startMeasured();
        });
    }
    QCoreApplication::exec();
    const double seconds = static_cast<double>(measuredClock.elapsed()) / 1000.0;
    const int total = stats.finished + stats.endedByServer + stats.inconsistent + stats.stuck;
    std::printf("chaos games          %d (%d before the first reading), %d at once, %.0f s\n", total, warmupGames, run.games, seconds);
    std::printf("  finished           %d\n", stats.finished.load());
    std::printf("  ended by server    %d\n", stats.endedByServer.load());
    std::printf("  inconsistent       %d\n", stats.inconsistent.load());
    std::printf("  stuck              %d\n", stats.stuck.load());
    std::printf("games with drops %d, with garbage %d, with a deaf client %d\n", stats.dropGames.load(),
                stats.garbageGames.load(), stats.deafGames.load());
    std::printf("drops %d, rejoins %d (refused %d), wrong tokens refused %d / accepted %d\n", stats.drops.load(),
                stats.rejoins.load(), stats.rejoinsRefused.load(), stats.wrongTokensRefused.load(), stats.wrongTokensAccepted.load());
    std::printf("garbage frames %d, connections closed by the server for garbage %d\n", stats.garbageFrames.load(),
                stats.closedForGarbage.load());
    std::printf("cards checked %d, errors to the witnesses %d\n", stats.cardsChecked.load(), stats.witnessErrors.load());
    // Growth is given relative to the reading before the measured games: from 200 MiB to 203 MiB
    // is +1.50 %. If that reading is 0, the line shows 0 instead of dividing by it.
    if (serverPid > 0)
        std::printf("server RSS (free heap returned) fresh %.1f MiB, before %.1f MiB, after %.1f MiB: %+.2f %%\n", static_cast<double>(rssFresh) / 1024.0,
                    static_cast<double>(rssBefore) / 1024.0, static_cast<double>(rssAfter) / 1024.0, rssBefore > 0 ? 100.0 * static_cast<double>(rssAfter - rssBefore) / static_cast<double>(rssBefore) : 0.0);
    {
        // The client threads are still running here, so the lists are read under the lock.
        std::lock_guard lock(stats.mutex);
        for (const auto& [code, n] : stats.refusals) std::printf("  rejoin refused with %s: %d\n", code.c_str(), n);
        for (const auto& f : stats.faults) std::printf("  fault: %s\n", f.c_str());
    }
    std::fflush(stdout);
    // A game ended by the server does not fail the run; an inconsistent or stuck game or an
    // accepted wrong token does.
    return stats.inconsistent > 0 || stats.stuck > 0 || stats.wrongTokensAccepted > 0 ? 1 : 0;
}

} // namespace

// Reads the options, starts or picks the server, then runs either chaos games or the plain load
// and prints the report. Returns 1 if its own server did not start and 2 for a missing or refused
// address; a completed run leaves through _Exit.
int main(int argc, char** argv) {
    // The server's epoll dispatcher here too, and on every client thread (DRAVEL_QT_DISPATCHER=qt
    // keeps Qt's own).
    dravel::loadgen::installPreferredEventDispatcher();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Load generator for dravel-server."));
    parser.addHelpOption();
    const QCommandLineOption urlOpt(QStringLiteral("url"), QStringLiteral("Server to load (ws:// or wss://); given more than once, nodes sharing their rooms, a game's players spread over them."), QStringLiteral("url"));
    const QCommandLineOption serverOpt(QStringLiteral("server"), QStringLiteral("Start this dravel-server binary in fast mode on loopback."), QStringLiteral("path"));
    const QCommandLineOption tlsOpt(QStringLiteral("tls"), QStringLiteral("With --server: serve wss with a certificate made for the run."));
    const QCommandLineOption caOpt(QStringLiteral("ca"), QStringLiteral("PEM certificate to trust for wss."), QStringLiteral("file"));
    const QCommandLineOption gamesOpt(QStringLiteral("games"), QStringLiteral("Concurrent games (default 100)."), QStringLiteral("n"), QStringLiteral("100"));
    const QCommandLineOption humansOpt(QStringLiteral("humans"), QStringLiteral("Scripted clients per game, 1-4 (default 4)."), QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption delayOpt(QStringLiteral("move-delay-ms"), QStringLiteral("Clients' pause before each card (default 0: fast mode)."), QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption durationOpt(QStringLiteral("duration-s"), QStringLiteral("Measured seconds after the ramp (default 30)."), QStringLiteral("s"), QStringLiteral("30"));
    const QCommandLineOption threadsOpt(QStringLiteral("threads"), QStringLiteral("Client threads (default 1)."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption rampOpt(QStringLiteral("ramp"), QStringLiteral("Connections opened per second (default 400)."), QStringLiteral("n"), QStringLiteral("400"));
    const QCommandLineOption chaosOpt(QStringLiteral("chaos"), QStringLiteral("Chaos games: drops and rejoins, garbage, clients that never read; every game checked."));
    const QCommandLineOption totalOpt(QStringLiteral("total-games"), QStringLiteral("With --chaos: play this many games, then stop (default 0: for --duration-s)."), QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("With --chaos: seed of the chaos plans (default 1)."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption warmupOpt(QStringLiteral("warmup-s"), QStringLiteral("With --chaos: seconds of games before the first memory reading (default 0)."), QStringLiteral("s"), QStringLiteral("0"));
    const QCommandLineOption settleOpt(QStringLiteral("settle-s"), QStringLiteral("With --chaos and --server: quiet seconds before each memory reading (default 70)."), QStringLiteral("s"), QStringLiteral("70"));
    const QCommandLineOption stuckOpt(QStringLiteral("stuck-s"), QStringLiteral("With --chaos: a witness that hears nothing this long makes the game stuck (default 60)."), QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption dropShareOpt(QStringLiteral("drop-share"), QStringLiteral("With --chaos: share of games with drops and rejoins (default 0.2)."), QStringLiteral("x"), QStringLiteral("0.2"));
    const QCommandLineOption garbageShareOpt(QStringLiteral("garbage-share"), QStringLiteral("With --chaos: share of games with a client sending garbage (default 0.05)."), QStringLiteral("x"), QStringLiteral("0.05"));
    const QCommandLineOption deafShareOpt(QStringLiteral("deaf-share"), QStringLiteral("With --chaos: share of games with a client that never reads (default 0.02)."), QStringLiteral("x"), QStringLiteral("0.02"));
    parser.addOptions({dropShareOpt, garbageShareOpt, deafShareOpt});
    parser.addOptions({urlOpt, serverOpt, tlsOpt, caOpt, gamesOpt, humansOpt, delayOpt, durationOpt, threadsOpt, rampOpt,
                       chaosOpt, totalOpt, seedOpt, warmupOpt, settleOpt, stuckOpt});
    parser.process(app);

    Settings settings;
    // toInt gives 0 for text that is not a number, so the limits also catch bad input: --games abc
    // becomes 1, --humans 9 becomes 4.
    settings.games = std::max(1, parser.value(gamesOpt).toInt());
    settings.humans = std::clamp(parser.value(humansOpt).toInt(), 1, 4);
    settings.moveDelayMs = std::max(0, parser.value(delayOpt).toInt());
    settings.threads = std::clamp(parser.value(threadsOpt).toInt(), 1, 16);
    settings.rampPerSecond = std::max(1, parser.value(rampOpt).toInt());
    const int durationS = std::max(1, parser.value(durationOpt).toInt());

    QTemporaryDir certDir;
    QProcess server;
    if (parser.isSet(serverOpt)) {
        // Port 0 leaves the choice to the system; the address in use is read from the server's
        // output below.
        QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--think-ms"), QStringLiteral("0"),
                         QStringLiteral("--turn-deadline-ms"), QStringLiteral("5000"), QStringLiteral("--ready-timeout-ms"), QStringLiteral("2000"),
                         QStringLiteral("--max-connections-per-address"), QStringLiteral("0"), QStringLiteral("--max-rooms"), QStringLiteral("100000"),
                         QStringLiteral("--max-connections"), QStringLiteral("100000"), QStringLiteral("--messages-per-second"), QStringLiteral("1000"),
                         QStringLiteral("--connections-per-second-per-address"), QStringLiteral("0"),
                         QStringLiteral("--max-rooms-per-address"), QStringLiteral("0"),
                         QStringLiteral("--failed-joins-per-minute"), QStringLiteral("0"),
                         QStringLiteral("--quiet")};
        if (parser.isSet(tlsOpt)) {
            const QString cert = certDir.filePath(QStringLiteral("cert.pem"));
            const QString key = certDir.filePath(QStringLiteral("key.pem"));
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                                                      QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                                      QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                                                      QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                                                      QStringLiteral("subjectAltName=IP:127.0.0.1")});
            openssl.waitForFinished(60000);
            args << QStringLiteral("--address") << QStringLiteral("127.0.0.1") << QStringLiteral("--cert") << cert << QStringLiteral("--key") << key;
            settings.ca = QSslCertificate::fromPath(cert).value(0);
        } else {
            args << QStringLiteral("--insecure-loopback");
        }
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(parser.value(serverOpt), args);
        const QRegularExpression listening(QStringLiteral("listening on (\\S+)"));
        QByteArray seen;
        // The line may arrive in pieces, so the output is collected and searched anew each time.
        // The ten seconds apply to each wait, and the loop also ends if the server exits.
        while (server.waitForReadyRead(10000)) {
            seen += server.readAll();
            const auto match = listening.match(QString::fromUtf8(seen));
            if (match.hasMatch()) {
                settings.url = QUrl(match.captured(1));
                break;
            }
        }
        // The server has read its key by now: the folder that holds it goes at once, so no way
        // this run ends (a signal, a crash, the quick exit below) leaves a private key behind.
        certDir.remove();
        // The server's log goes on to our stderr: a pipe nobody reads would fill up and stop the
        // server at its next log line.
        const auto forward = [&server] {
            const QByteArray out = server.readAll();
            std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stderr);
        };
        QObject::connect(&server, &QProcess::readyReadStandardOutput, &server, forward);
        if (settings.url.isEmpty()) {
            std::fprintf(stderr, "dravel-loadgen: the server did not start: %s\n", seen.constData());
            return 1;
        }
    } else {
        for (const QString& u : parser.values(urlOpt)) settings.nodes.append(QUrl(u));
        settings.url = settings.nodes.value(0);
        if (parser.isSet(caOpt)) settings.ca = QSslCertificate::fromPath(parser.value(caOpt)).value(0);
    }
    if (!settings.url.isValid() || settings.url.isEmpty()) {
        std::fprintf(stderr, "dravel-loadgen: give --url or --server (see --help)\n");
        return 2;
    }
    // --server leaves nodes empty, so its single url is checked instead. The check comes before a
    // connection is opened, and host() gives ::1 without brackets.
    for (const QUrl& u : settings.nodes.isEmpty() ? QList<QUrl>{settings.url} : settings.nodes)
        if (!u.isValid() || (u.host() != QStringLiteral("127.0.0.1") && u.host() != QStringLiteral("localhost") &&
                             u.host() != QStringLiteral("::1"))) {
            std::fprintf(stderr, "dravel-loadgen: only loopback servers may be loaded\n");
            return 2;
        }

    if (parser.isSet(chaosOpt)) {
        dravel::loadgen::ChaosSettings chaos;
        // Chaos games use the first url, also when several were given.
        chaos.url = settings.url;
        chaos.ca = settings.ca;
        chaos.moveDelayMs = settings.moveDelayMs;
        chaos.seed = parser.value(seedOpt).toULongLong();
        chaos.dropShare = std::clamp(parser.value(dropShareOpt).toDouble(), 0.0, 1.0);
        chaos.garbageShare = std::clamp(parser.value(garbageShareOpt).toDouble(), 0.0, 1.0);
        chaos.deafShare = std::clamp(parser.value(deafShareOpt).toDouble(), 0.0, 1.0);
        chaos.stuckSeconds = std::max(5, parser.value(stuckOpt).toInt());
        ChaosRun run;
        run.games = settings.games;
        run.threads = settings.threads;
        run.rampPerSecond = settings.rampPerSecond;
        run.totalGames = std::max(0, parser.value(totalOpt).toInt());
        run.durationS = durationS;
        run.warmupS = std::max(0, parser.value(warmupOpt).toInt());
        run.settleS = std::max(0, parser.value(settleOpt).toInt());
        const int rc = runChaos(chaos, run, server.processId());
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(5000);
        }
        // Ends the process without running the destructors of main's objects while the client
        // threads are still active.
        std::_Exit(rc);
    }

    Stats stats;
    std::vector<std::unique_ptr<Slot>> gameSlots;
    std::vector<QThread*> threads;
    std::vector<QObject*> homes;
    for (int t = 0; t < settings.threads; ++t) {
        auto* thread = new QThread;
        if (auto* dispatcher = dravel::loadgen::createPreferredEventDispatcher())
            thread->setEventDispatcher(dispatcher);
        auto* home = new QObject;
        home->moveToThread(thread);
        thread->start();
        threads.push_back(thread);
        homes.push_back(home);
    }
    int delayMs = 0;
    for (int g = 0; g < settings.games; ++g) {
        gameSlots.push_back(std::make_unique<Slot>(settings, stats, static_cast<int>(gameSlots.size())));
        QObject* home = homes[static_cast<std::size_t>(g % settings.threads)];
        Slot* slot = gameSlots.back().get();
        const int start = delayMs;
        // Each game reserves the time its connections take at the wanted rate: 4 * 1000 / 400 = 10
        // ms, so 100 games are spread over one second.
        delayMs += settings.humans * 1000 / settings.rampPerSecond;
        // Slot::open has to run on the home's thread. It advances its delay argument, so the
        // posted call gives it a copy of its own.
        QMetaObject::invokeMethod(home, [slot, home, start] {
            int d = start;
            slot->open(home, d);
        });
    }
    // Measuring starts three seconds after the last game's share of the ramp: with the default
    // values at 1000 + 3000 = 4000 ms.
    const int rampMs = delayMs + 3000;
    std::fprintf(stderr, "%d games x %d clients against %s; ramp %.1f s, then %d s measured\n", settings.games,
                 settings.humans, settings.url.toString().toUtf8().constData(), rampMs / 1000.0, durationS);

    int peakRunning = 0;
    long long runningSum = 0;
    int samples = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &app, [&] {
        if (!stats.measuring) return;
        const int running = stats.gamesRunning.load();
        peakRunning = std::max(peakRunning, running);
        runningSum += running;
        ++samples;
    });
    sampler.start(250);
    QElapsedTimer measured;
    const qint64 serverPid = server.processId();
    std::pair<double, double> serverAtStart, selfAtStart;
    // Clock and CPU readings are taken together, so the differences at the end cover the same
    // span.
    QTimer::singleShot(rampMs, &app, [&] {
        stats.measuring = true;
        measured.start();
        if (serverPid > 0) serverAtStart = schedStat(serverPid);
        selfAtStart = schedStat(QCoreApplication::applicationPid());
    });
    std::pair<double, double> serverAtEnd, selfAtEnd;
    QTimer::singleShot(rampMs + durationS * 1000, &app, [&] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // Closed before the threads stop, so games ending during the shutdown are not counted.
    stats.measuring = false;
    if (serverPid > 0) serverAtEnd = schedStat(serverPid);
    selfAtEnd = schedStat(QCoreApplication::applicationPid());
    const double minutes = static_cast<double>(measured.elapsed()) / 60000.0;

    // After wait() returns, no client code runs on that thread, so the error map can be read below
    // without the lock.
    for (QThread* t : threads) {
        t->quit();
        t->wait();
    }
    std::vector<double> lat;
    {
        std::lock_guard lock(stats.mutex);
        // A copy, because percentile reorders its input.
        lat = stats.latenciesMs;
    }
    const double p50 = percentile(lat, 0.50);
    const double p99 = percentile(lat, 0.99);
    std::printf("games requested      %d (%d connections)\n", settings.games, settings.games * settings.humans);
    std::printf("games held at once   %.0f on average, %d at peak\n", samples ? static_cast<double>(runningSum) / samples : 0.0, peakRunning);
    std::printf("games completed      %d in %.2f min = %.1f per minute\n", stats.gamesCompleted.load(), minutes,
                minutes > 0 ? stats.gamesCompleted.load() / minutes : 0.0);
    std::printf("playCard->cardPlayed %zu samples, p50 %.2f ms, p99 %.2f ms\n", lat.size(), p50, p99);
    std::printf("errors %d, disconnects %d\n", stats.errors.load(), stats.disconnects.load());
    const double seconds = minutes * 60.0;
    // Sums over threads may pass 100 %: 45 s of CPU time in 30 s gives 150 %.
    if (serverPid > 0)
        std::printf("server process       %.0f%% of a core busy, %.0f%% of the time waiting for a CPU\n",
                    100.0 * (serverAtEnd.first - serverAtStart.first) / seconds,
                    100.0 * (serverAtEnd.second - serverAtStart.second) / seconds);
    std::printf("load generator       %.0f%% of a core busy, %.0f%% of the time waiting for a CPU (all threads)\n",
                100.0 * (selfAtEnd.first - selfAtStart.first) / seconds,
                100.0 * (selfAtEnd.second - selfAtStart.second) / seconds);
    for (const auto& [code, count] : stats.errorCodes) std::printf("  error %s: %d\n", code.c_str(), count);
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished(5000);
    }
    // _Exit need not write out buffered output, so it is flushed first.
    std::fflush(stdout);
    std::_Exit(0); // the client sockets live on their threads; no orderly teardown is needed
}
