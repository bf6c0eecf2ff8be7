// dravel-online-probe: plays games of two app game clients (the real GameClient) in rooms with
// two computer seats on a running server, and measures, for every card one client plays, the
// time until the other client publishes the server's "cardPlayed" for it - the moment the card
// reaches the other player's table. Run it beside the load generator to see the figure under
// load:
//
//   dravel-online-probe --url wss://localhost:8443/ --ca build/dev/local-server/ca.pem --cards 2000
//
// Given --url twice, the host plays on the first server and the guest on the second: with nodes
// that share rooms, every card measured then crosses from one node to the other.
//
// Each client answers its turn after --think-ms (a person's pace); the probe stops after --cards
// measured cards or --max-s seconds and prints the count, p50, p99 and the slowest.

#include "engine/game_client.h"
#include "engine/game_settings.h"

#include "scripted_player.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace dravel;
using namespace dravel::protocol;
using Clock = std::chrono::steady_clock;

namespace {

struct Seat {
    GameClient client;
    loadgen::ScriptedPlayer script;
};

class Probe : public QObject {
public:
    Probe(QStringList urls, int thinkMs, int wantedCards, std::vector<double>& samples)
        : _urls(std::move(urls)), _thinkMs(thinkMs), _wanted(wantedCards), _samples(samples) {}

    void startRoom() {
        _seats.clear();
        _sent.clear();
        for (int i = 0; i < 2; ++i) {
            auto seat = std::make_unique<Seat>();
            Seat* s = seat.get();
            connect(&s->client, &GameClient::messageReceived, this, [this, s](const ServerMessage& m) { onMessage(*s, m); });
            _seats.push_back(std::move(seat));
        }
        Seat& host = *_seats[0];
        connect(&host.client, &GameClient::openFinished, this, [&host](bool ok) {
            if (ok) host.client.send(CreateRoom{"Probe A", AiDifficulty::easy});
        });
        GameClient::setServerOverride(_urls.front());
        host.client.open();
    }

private:
    void onMessage(Seat& s, const ServerMessage& m) {
        const auto now = Clock::now();
        if (const auto* played = m.get<CardPlayedMsg>()) {
            const auto key = std::make_pair(played->seat, played->card.num * 10 + played->card.type);
            // A card the other client sent: it has reached this one.
            const auto it = _sent.find(key);
            if (it != _sent.end() && it->second.second != &s) {
                _samples.push_back(std::chrono::duration<double, std::milli>(now - it->second.first).count());
                _sent.erase(it);
                if (static_cast<int>(_samples.size()) >= _wanted) QCoreApplication::quit();
            }
        }
        const auto answer = s.script.onMessage(m);
        if (const auto* room = m.get<RoomStateMsg>(); room && &s == _seats[0].get() && !_joined) {
            _joined = true;
            Seat& guest = *_seats[1];
            const std::string code = room->code;
            connect(&guest.client, &GameClient::openFinished, this, [&guest, code](bool ok) {
                if (ok) guest.client.send(JoinRoom{code, "Probe B"});
            });
            GameClient::setServerOverride(_urls.back());
            guest.client.open();
        }
        if (const auto* room = m.get<RoomStateMsg>(); room && &s == _seats[1].get() && !room->started && !_started) {
            _started = true;
            _seats[0]->client.send(StartGame{});
        }
        if (m.is<GameOverMsg>() && &s == _seats[0].get()) {
            _joined = _started = false;
            QTimer::singleShot(0, this, [this] { startRoom(); });
            return;
        }
        if (!answer) return;
        QTimer::singleShot(_thinkMs, this, [this, &s, message = *answer] {
            if (const auto* card = message.get<PlayCard>())
                _sent[{s.script.seat, card->cardNum * 10 + card->cardType}] = {Clock::now(), &s};
            s.client.send(message);
        });
    }

    QStringList _urls; // the host's server first, the guest's last
    int _thinkMs;
    int _wanted;
    std::vector<double>& _samples;
    std::vector<std::unique_ptr<Seat>> _seats;
    std::map<std::pair<int, int>, std::pair<Clock::time_point, Seat*>> _sent;
    bool _joined = false;
    bool _started = false;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Card latency between two app game clients."));
    parser.addHelpOption();
    const QCommandLineOption urlOpt(QStringLiteral("url"), QStringLiteral("Server (wss://); twice: the host's, then the guest's."),
                                     QStringLiteral("url"));
    const QCommandLineOption caOpt(QStringLiteral("ca"), QStringLiteral("Extra CA file (PEM)."), QStringLiteral("file"));
    const QCommandLineOption cardsOpt(QStringLiteral("cards"), QStringLiteral("Cards to measure (default 2000)."),
                                      QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption thinkOpt(QStringLiteral("think-ms"), QStringLiteral("Pause before each card (default 300)."),
                                      QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption maxOpt(QStringLiteral("max-s"), QStringLiteral("Give up after (default 900)."),
                                    QStringLiteral("s"), QStringLiteral("900"));
    parser.addOptions({urlOpt, caOpt, cardsOpt, thinkOpt, maxOpt});
    parser.process(app);
    if (!parser.isSet(urlOpt)) {
        std::fprintf(stderr, "dravel-online-probe: --url is required\n");
        return 2;
    }
    // The settings of this run live in a folder of their own.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    GameSettings::instance().load();
    GameSettings::instance().setServerCaFile(parser.value(caOpt));
    std::vector<double> samples;
    Probe probe(parser.values(urlOpt), std::max(0, parser.value(thinkOpt).toInt()), std::max(1, parser.value(cardsOpt).toInt()), samples);
    probe.startRoom();
    QTimer::singleShot(parser.value(maxOpt).toInt() * 1000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("cards %zu  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", samples.size(), percentile(samples, 0.5),
                percentile(samples, 0.99), samples.empty() ? 0.0 : *std::max_element(samples.begin(), samples.end()));
    return samples.empty() ? 1 : 0;
}
