#pragma once
// Chaos games for dravel-loadgen: each game seats four scripted clients in a private room on
// fresh connections. Seat 1 (the host) is the witness: it always behaves, and a GameReferee checks
// everything it is told. The others may misbehave by the game's plan:
//   - drops (a fifth of the games): one or two seats lose their connection at random moments,
//     abruptly or with a closing handshake, and usually come back with `rejoin` on a new
//     connection (now and then first with a wrong token, which must be refused);
//   - garbage (a few games): one seat sends malformed, oversized, binary or illegal frames
//     between its moves; when the server closes it for that, it rejoins;
//   - deaf (a few games): one seat stops reading once it is seated and never answers again.
// Each game ends as finished (gameOver, every check passed), ended by the server (table_stuck,
// room_not_found, or the witness's connection closed with "going away"), inconsistent (a check
// failed, or the witness was cut off any other way) or stuck (the witness heard nothing for the
// stuck time).

#include "game_referee.h"
#include "scripted_player.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>

#include <atomic>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

class QTimer;

namespace dravel::loadgen {

struct ChaosSettings {
    QUrl url;
    QSslCertificate ca;
    int moveDelayMs = 0;
    std::uint64_t seed = 1;
    double dropShare = 0.2;     // games with drops and rejoins
    double garbageShare = 0.05; // games with a seat that sends garbage
    double deafShare = 0.02;    // games with a seat that never reads
    int stuckSeconds = 60;      // silence towards the witness that counts as stuck
};

struct ChaosStats {
    std::atomic<int> started{0};
    std::atomic<int> inFlight{0};
    std::atomic<int> finished{0};
    std::atomic<int> endedByServer{0};
    std::atomic<int> inconsistent{0};
    std::atomic<int> stuck{0};
    std::atomic<int> dropGames{0};
    std::atomic<int> garbageGames{0};
    std::atomic<int> deafGames{0};
    std::atomic<int> drops{0};
    std::atomic<int> rejoins{0};
    std::atomic<int> rejoinsRefused{0};
    std::atomic<int> wrongTokensRefused{0};
    std::atomic<int> wrongTokensAccepted{0};
    std::atomic<int> garbageFrames{0};
    std::atomic<int> closedForGarbage{0};
    std::atomic<int> witnessErrors{0};
    std::atomic<int> cardsChecked{0};
    // Games may start while this holds and, with a quota, until `started` reaches it.
    std::atomic<bool> accepting{true};
    int quota = 0; // 0: no limit
    std::mutex mutex;
    std::vector<std::string> faults; // the first few, for the report
    std::map<std::string, int> refusals; // error codes that refused a rejoin

    void addRefusal(const std::string& code) {
        std::lock_guard lock(mutex);
        ++refusals[code];
    }

    bool takeGame() {
        if (!accepting) return false;
        if (quota > 0 && started.fetch_add(1) >= quota) {
            --started;
            return false;
        }
        if (quota <= 0) ++started;
        ++inFlight;
        return true;
    }
    void addFault(std::string fault) {
        std::lock_guard lock(mutex);
        if (faults.size() < 20) faults.push_back(std::move(fault));
    }
};

class ChaosClient;

// One game slot on one thread: it plays chaos games one after another while the run accepts them.
class ChaosSlot {
public:
    ChaosSlot(const ChaosSettings& settings, ChaosStats& stats, QObject* home, int index);
    ~ChaosSlot();
    // Starts a game if none runs and the run accepts one. Call on the home thread.
    void begin();

private:
    friend class ChaosClient;
    enum class Outcome { finished, endedByServer, inconsistent, stuck };
    void conclude(Outcome outcome, const std::string& why);
    void onSeated();
    void onRoomCode(const std::string& code);
    void onWitnessHeard();
    void checkStuck();

    const ChaosSettings& _settings;
    ChaosStats& _stats;
    QObject* _home;
    int _index;
    int _gameNumber = 0;
    std::mt19937_64 _random;
    std::vector<std::unique_ptr<ChaosClient>> _clients;
    GameReferee _referee;
    bool _running = false;
    int _seated = 0;
    std::string _code;
    qint64 _lastHeardMs = 0;
    QTimer* _watchdog = nullptr;
};

} // namespace dravel::loadgen
