// Three dravel-server processes on one real redis-server, as behind a load balancer: games whose
// two players sit on different nodes, and one node killed (SIGKILL) while its games are under
// way. Every game is played to its end with the same scores for both players and no seat lost:
// a client whose connection drops reconnects to a node that is up and rejoins with its token,
// as the app does.

#include "server_harness.h"

#include "redis_fixture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>

#include <csignal>
#include <numeric>

namespace dravel::server::testing {
namespace {

constexpr int kNodes = 3;
constexpr int kGames = 6;

// One dravel-server process; its url once it listens.
class NodeProcess {
public:
    bool start(const std::string& name, const std::string& redisUrl, std::string* error) {
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        _process.start(QStringLiteral(DRAVEL_BINARY_DIR "/server/dravel-server"),
                       {"--insecure-loopback", "--port", "0", "--no-model", "--think-ms", "40",
                        "--redis", QString::fromStdString(redisUrl), "--node-id", QString::fromStdString(name),
                        "--lease-ms", "1000", "--messages-per-second", "1000",
                        // a player who comes back between rounds is not asked to be ready again
                        "--ready-timeout-ms", "2000"});
        if (!_process.waitForStarted(20000)) {
            *error = "dravel-server did not start";
            return false;
        }
        QByteArray seen;
        while (!seen.contains("listening on ") || !seen.mid(seen.indexOf("listening on ")).contains('\n')) {
            if (!_process.waitForReadyRead(20000)) {
                *error = "dravel-server did not come up: " + seen.toStdString();
                return false;
            }
            seen += _process.readAll();
        }
        const QByteArray rest = seen.mid(seen.indexOf("listening on ") + 13);
        _url = rest.left(rest.indexOf('\n')).split(' ').front().trimmed().toStdString();
        return true;
    }
    void kill() {
        ::kill(static_cast<pid_t>(_process.processId()), SIGKILL);
        _process.waitForFinished(10000);
    }
    // Everything it logged since the last call.
    QByteArray output() { return _process.readAll(); }
    bool running() const { return _process.state() == QProcess::Running; }
    const std::string& url() const { return _url; }
    ~NodeProcess() {
        if (running()) {
            _process.kill();
            _process.waitForFinished(10000);
        }
    }

private:
    QProcess _process;
    std::string _url;
};

// One human player of one game, across its connections.
struct Player {
    std::vector<std::unique_ptr<TestClient>> connections;
    int node = 0;
    int seat = 0;
    std::string code;
    std::string token;
    int rejoins = 0;
    QElapsedTimer since; // since the last connection was made
    TestClient& now() { return *connections.back(); }
};

TEST(ClusterProcess, AKilledNodeLosesNoGameAndNoSeat) {
    ensureApp();
    RedisProcess redis;
    std::string error;
    ASSERT_TRUE(redis.start(&error)) << error;
    std::array<NodeProcess, kNodes> nodes;
    for (int n = 0; n < kNodes; ++n)
        ASSERT_TRUE(nodes[n].start("node-" + std::to_string(n), redis.url(), &error)) << error;
    SharedTime time{0}; // the processes keep their own time; this only drives the clients
    const auto url = [&](int n) { return QUrl(QString::fromStdString(nodes[n].url())); };
    const auto pumpFor = [&](const std::function<bool()>& done) { return pumpUntil(time, done); };

    // Game g: the host on node g % 3, the guest on the next node.
    std::vector<std::array<Player, 2>> games(kGames);
    for (int g = 0; g < kGames; ++g) {
        auto& [host, guest] = games[g];
        host.node = g % kNodes;
        guest.node = (g + 1) % kNodes;
        for (Player* p : {&host, &guest}) {
            p->connections.push_back(std::make_unique<TestClient>(time));
            ASSERT_TRUE(p->now().open(url(p->node)));
        }
        host.now().send(CreateRoom{"Host", AiDifficulty::easy});
        host.code = host.now().next<RoomStateMsg>().code;
        guest.now().send(JoinRoom{host.code, "Guest"});
        guest.code = host.code;
        ASSERT_EQ(guest.now().next<RoomStateMsg>().code, host.code);
        for (Player* p : {&host, &guest}) {
            p->seat = p->now().player.seat;
            p->token = p->now().player.token;
            p->now().autoplay(true);
        }
        host.now().send(StartGame{});
    }
    // Into the games (round 2 of the first one owned by node 0), then node 0 dies mid-game.
    ASSERT_TRUE(pumpFor([&] { return games[0][0].now().player.round >= 2; }));
    nodes[0].kill();

    const auto over = [&] {
        for (auto& game : games)
            for (Player& p : game)
                if (!p.now().player.gameOver) return false;
        return true;
    };
    QElapsedTimer wall;
    wall.start();
    while (!over() && wall.elapsed() < 180000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (auto& game : games)
            for (Player& p : game) {
                TestClient& c = p.now();
                if (c.player.gameOver) continue;
                const bool refused = std::any_of(c.log().begin(), c.log().end(),
                                                 [](const ServerMessage& m) { return m.is<ErrorMsg>(); });
                if (!c.closed() && !refused) continue;
                if (p.since.isValid() && p.since.elapsed() < 300) continue; // not in a tight loop
                // Back in through a node that is up, as a load balancer would send it.
                if (!c.closed()) c.drop();
                p.node = p.node % (kNodes - 1) + 1;
                p.connections.push_back(std::make_unique<TestClient>(time));
                p.since.restart();
                if (!p.now().open(url(p.node))) continue;
                p.now().player.token = p.token;
                p.now().autoplay(true);
                p.now().send(Rejoin{p.code, p.token});
                ++p.rejoins;
            }
    }
    if (!over())
        for (std::size_t g = 0; g < games.size(); ++g)
            for (Player& p : games[g]) {
                const auto& log = p.now().log();
                ADD_FAILURE() << "game " << g << " seat " << p.seat << " on node " << p.node << ": round "
                              << p.now().player.round << ", " << p.connections.size() << " connection(s), "
                              << (p.now().closed() ? "closed" : "open") << ", last message "
                              << (log.empty() ? std::string("none") : std::string(log.back().wireType()))
                              << (log.empty() || !log.back().is<ErrorMsg>() ? "" : " " + log.back().get<ErrorMsg>()->code)
                              << ", last ten:" << [&] {
                                     std::string out;
                                     for (std::size_t i = log.size() > 10 ? log.size() - 10 : 0; i < log.size(); ++i)
                                         out += " " + std::string(log[i].wireType());
                                     return out;
                                 }() << " undecodable " << p.now().undecodable();
            }
    if (!over())
        for (auto& node : nodes)
            if (node.running()) {
                for (const QByteArray& line : node.output().split('\n'))
                    if (line.contains(games[0][0].code.c_str()) || line.contains("connection"))
                        std::fprintf(stderr, "%s\n", line.constData());
            }
    ASSERT_TRUE(over()) << "not every game finished within three minutes";

    int rejoins = 0;
    for (auto& game : games) {
        std::vector<int> scores;
        for (Player& p : game) {
            rejoins += p.rejoins;
            // No seat lost: every connection that took a seat took this player's own.
            for (const auto& c : p.connections)
                for (const ServerMessage& m : c->log())
                    if (const auto* r = m.get<RoomStateMsg>()) {
                        EXPECT_EQ(r->code, p.code);
                        EXPECT_EQ(r->yourSeat, p.seat);
                    }
            // The rounds each connection saw end follow on from each other and add up.
            std::vector<int> totals;
            int lastRound = 0;
            for (const auto& c : p.connections)
                for (const ServerMessage& m : c->log())
                    if (const auto* e = m.get<RoundEndedMsg>()) {
                        // A connection that rejoins between rounds is told the last round again.
                        if (e->round == lastRound && e->gameScores == totals) continue;
                        EXPECT_GT(e->round, lastRound);
                        if (totals.empty() || e->round != lastRound + 1) totals = e->gameScores;
                        else
                            for (int s = 0; s < kSeats; ++s) totals[s] += e->roundScores[s];
                        EXPECT_EQ(e->gameScores, totals);
                        lastRound = e->round;
                    }
            EXPECT_EQ(lastRound, kRounds);
            const GameOverMsg end = p.now().next<GameOverMsg>();
            EXPECT_EQ(end.gameScores, totals);
            if (!scores.empty()) {
                EXPECT_EQ(end.gameScores, scores);
            }
            scores = end.gameScores;
        }
        EXPECT_EQ(std::accumulate(scores.begin(), scores.end(), 0), 0);
    }
    // The games of node 0 went on elsewhere: at least their players came back.
    EXPECT_GE(rejoins, 4);
}

} // namespace
} // namespace dravel::server::testing
