// One room driven by what its players can do, in any order: join, start, play a legal card or
// any card at all, get ready, leave, drop, rejoin with the seat's token or a wrong one, and time
// passing (turn deadlines, think time, grace periods, the stuck watch). The room runs on a
// virtual clock with a host of its own (no network), as the server runs it on one thread.
//
// After every step the room must hold together:
//  - every frame it sends is one the client's reader accepts;
//  - a started game is a position play can reach (GameState::inconsistency: each card once,
//    hands, trick and turn in step, scores matching the cards taken);
//  - every connected peer sits where the room last told it, and no two peers share a seat;
//  - a started game that has a player connected has been dealt;
//  - the game totals it announces are the sums of the rounds it announced.
// At the end every player drops, and the room must close within a virtual day (nobody is left
// waiting for ever).
//
// The room's secrets come from a replayable random source (replayable_random_source.cpp), seeded
// from the input, so a fault found here replays exactly.

#include "replayable_random_source.h"
#include "room.h"

#include "dravel/rules.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace dravel;
using namespace dravel::server;
using namespace dravel::protocol;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "room invariant broken: %s\n", what.c_str());
    std::abort();
}

// Reads the input a byte at a time; past its end every read is 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    bool empty() const { return _at >= _size; }
    std::uint8_t next() { return _at < _size ? _data[_at++] : 0; }
    std::uint64_t next64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | next();
        return v;
    }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

// Time that moves only when told to; due callbacks run in order of their time, then of arming.
class VirtualClock final : public Clock {
public:
    std::int64_t nowMs() const override { return _now; }
    std::uint64_t schedule(std::int64_t delayMs, std::function<void()> fn) override {
        const std::uint64_t id = _nextId++;
        const std::int64_t at = _now + std::max<std::int64_t>(0, delayMs);
        _pending.emplace(std::make_pair(at, id), std::move(fn));
        _dueOf.emplace(id, at);
        return id;
    }
    void cancel(std::uint64_t id) override {
        const auto it = _dueOf.find(id);
        if (it == _dueOf.end()) return;
        _pending.erase(std::make_pair(it->second, id));
        _dueOf.erase(it);
    }
    // Runs what falls due within `ms`, one callback at a time (a callback may arm or cancel others).
    void advance(std::int64_t ms, const std::function<void()>& afterEach) {
        const std::int64_t target = _now + std::max<std::int64_t>(0, ms);
        while (!_pending.empty() && _pending.begin()->first.first <= target) {
            auto node = _pending.extract(_pending.begin());
            _dueOf.erase(node.key().second);
            _now = node.key().first;
            node.mapped()();
            afterEach();
        }
        _now = target;
    }
    bool idle() const { return _pending.empty(); }

private:
    std::int64_t _now = 1'000'000;
    std::uint64_t _nextId = 1;
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> _pending;
    std::map<std::uint64_t, std::int64_t> _dueOf;
};

// A client as the room sees it: what it was sent, decoded as the client would, and the seat
// the room last gave it.
class FuzzPeer final : public Peer {
public:
    explicit FuzzPeer(std::uint64_t id) : _id(id) {}
    std::uint64_t id() const override { return _id; }
    void deliver(std::shared_ptr<const std::string> frame) override {
        try {
            received.push_back(ServerMessage::decode(*frame));
        } catch (const std::exception& e) {
            fault(std::string("a frame the client cannot read: ") + e.what() + ": " + *frame);
        }
    }
    void seatChanged(const std::shared_ptr<Room>&, int s) override { seat = s; }

    std::vector<ServerMessage> received;
    int seat = 0;

private:
    std::uint64_t _id;
};

// The server around the room: options, computer moves handed to a "worker" (run when the input
// says so, or late), and what the room reports.
class FuzzHost final : public RoomHost {
public:
    const ServerOptions& options() const override { return opts; }
    const NeuralAI* neuralModel() const override { return nullptr; }
    void startComputerMove(std::shared_ptr<Room> room, std::uint64_t token, ComputerMove move) override {
        moves.push_back([room, token, move = std::move(move)] {
            room->computerMoveReady(token, move.seat, move.choose());
        });
    }
    void roomFinished(Room&) override { ++finishedCalls; }
    void quickMatchOffer(Room&, Offer) override {}
    void cardPlayed(std::chrono::steady_clock::duration) override {}
    void log(const std::string&) override {}

    ServerOptions opts;
    std::deque<std::function<void()>> moves;
    int finishedCalls = 0;
};

constexpr int kSlots = 6; // more players than seats: joins are refused too

struct Player {
    std::shared_ptr<FuzzPeer> peer; // the connection; null while dropped
    std::string token;              // the last token the room gave this player
    std::size_t read = 0;           // messages of `peer` already looked at
};

class RoomRun {
public:
    RoomRun(Bytes& in) : _in(in) {
        FuzzHost& h = _host;
        h.opts.thinkMs = 1 + _in.next() * 10;
        h.opts.turnDeadlineMs = 1 + _in.next() * 100;
        h.opts.readyTimeoutMs = 1 + _in.next() * 200;
        h.opts.lobbyGraceMs = 1 + _in.next() * 200;
        h.opts.stuckMs = 1 + _in.next() * 1000;
        const std::uint8_t kind = _in.next();
        constexpr std::array<AiDifficulty, 4> kDifficulties{AiDifficulty::easy, AiDifficulty::normal,
                                                           AiDifficulty::hard, AiDifficulty::classicDos};
        _room = std::make_shared<Room>(_host, _clock, "FUZZ", kind & 1 ? Room::Kind::quickMatch : Room::Kind::byCode,
                                       kDifficulties[(kind >> 1) % kDifficulties.size()], "fuzz");
    }

    void run() {
        for (int steps = 0; !_in.empty() && steps < 400; ++steps) {
            step(_in.next());
            check();
        }
        // Everyone goes; the room must not wait for ever.
        for (Player& p : _players)
            if (p.peer) drop(p);
        check();
        for (int hours = 0; hours < 24 && !_room->finished(); ++hours) {
            runMoves();
            advance(3'600'000);
        }
        if (!_room->finished()) fault("the room never closed after every player left");
        if (_host.finishedCalls != 1) fault("the host was told the room finished " + std::to_string(_host.finishedCalls) + " times");
    }

private:
    Player& player() { return _players[_in.next() % kSlots]; }
    std::shared_ptr<FuzzPeer> newPeer() { return std::make_shared<FuzzPeer>(_nextPeer++); }

    void step(std::uint8_t op) {
        switch (op % 12) {
        case 0: { // join (a peer not seated anywhere, as the server asks)
            Player& p = player();
            if (!p.peer) p.peer = newPeer();
            if (p.peer->seat == 0) (void)_room->join(p.peer, "Player");
            break;
        }
        case 1:
            if (Player& p = player(); p.peer) _room->startGame(p.peer);
            break;
        case 2: { // a legal card when it is this player's turn
            Player& p = player();
            const int pick = _in.next();
            if (!p.peer || p.peer->seat == 0) break;
            const CardList hand = _room->game().hand(p.peer->seat);
            if (hand.empty()) break;
            const CardList legal = DravelRules::legalCards(hand, _room->game().round,
                                                           DravelRules::ledSuit(_room->game().table()));
            const CardList& from = legal.empty() ? hand : legal;
            const GameCard& c = from[pick % from.size()];
            _room->playCard(p.peer, c.num, c.type);
            break;
        }
        case 3: { // any numbers at all
            Player& p = player();
            const int num = static_cast<std::int8_t>(_in.next());
            const int type = static_cast<std::int8_t>(_in.next());
            if (p.peer) _room->playCard(p.peer, num, type);
            break;
        }
        case 4:
            if (Player& p = player(); p.peer) _room->readyForNextRound(p.peer);
            break;
        case 5:
            if (Player& p = player(); p.peer) _room->leave(p.peer);
            break;
        case 6:
            if (Player& p = player(); p.peer) drop(p);
            break;
        case 7: { // back on a new connection, with the seat's token or a spoilt one
            Player& p = player();
            const bool spoil = _in.next() & 1;
            if (p.peer && p.peer->seat != 0) break;
            if (!p.peer) p.peer = newPeer();
            std::string token = p.token;
            if (spoil && !token.empty()) token.back() = token.back() == 'A' ? 'B' : 'A';
            (void)_room->rejoin(p.peer, token);
            break;
        }
        case 8: // a rejoin that takes a seat away from a connection still on it
            if (Player& p = player(); p.peer && p.peer->seat != 0 && !p.token.empty()) {
                auto fresh = newPeer();
                if (_room->rejoin(fresh, p.token)) {
                    collect(p);
                    p.peer = fresh;
                    p.read = 0;
                }
            }
            break;
        case 9:
            advance(static_cast<std::int64_t>(_in.next()) * static_cast<std::int64_t>(_in.next()) * 10);
            break;
        case 10:
            runMoves();
            break;
        case 11:
            if (_in.next() & 1)
                _room->armQuickStart(_in.next() * 50);
            else
                _room->drain();
            break;
        }
    }

    void drop(Player& p) {
        collect(p);
        _room->disconnected(p.peer);
        p.peer.reset();
        p.read = 0;
    }

    void runMoves() {
        while (!_host.moves.empty()) {
            auto move = std::move(_host.moves.front());
            _host.moves.pop_front();
            move();
            check();
        }
    }

    void advance(std::int64_t ms) {
        _clock.advance(ms, [this] { check(); });
    }

    // Reads what a player was sent since last time: its token, and the totals it was told.
    void collect(Player& p) {
        if (!p.peer) return;
        for (; p.read < p.peer->received.size(); ++p.read) {
            const ServerMessage& m = p.peer->received[p.read];
            if (const auto* t = m.get<SessionTokenMsg>()) p.token = t->token;
            if (const auto* ended = m.get<RoundEndedMsg>()) checkTotals(ended->gameScores, "roundEnded");
            if (const auto* over = m.get<GameOverMsg>()) checkTotals(over->gameScores, "gameOver");
        }
    }

    void checkTotals(const std::vector<int>& told, const char* what) {
        const auto& history = _room->game().history;
        for (int s = 0; s < kSeats; ++s) {
            int sum = 0;
            for (const RoundResult& r : history) sum += r.scores[static_cast<std::size_t>(s)];
            if (static_cast<std::size_t>(s) >= told.size() || told[static_cast<std::size_t>(s)] != sum)
                fault(std::string(what) + ": a game total that is not the sum of the rounds");
        }
    }

    void check() {
        for (Player& p : _players) collect(p);
        const GameState& game = _room->game();
        // A quick match may start while every player's connection is down; it deals when one
        // is back. Until then there is no position to check.
        const bool dealt = std::any_of(game.cards.begin(), game.cards.end(),
                                       [](const GameCard& c) { return c.owner != kNotPlaced; });
        if (_room->phase() != Room::Phase::lobby && dealt) {
            const std::string why = game.inconsistency();
            if (!why.empty()) fault("an unreachable position: " + why);
        }
        if (_room->finished()) return;
        std::array<int, kSeats + 1> holders{};
        for (const Player& p : _players) {
            if (!p.peer || p.peer->seat == 0) continue;
            if (_room->phase() == Room::Phase::playing && !dealt)
                fault("a connected player in a started game that was never dealt");
            if (_room->seatOf(p.peer) != p.peer->seat) fault("a peer is not where the room said it sits");
            if (++holders[static_cast<std::size_t>(p.peer->seat)] > 1) fault("two peers on one seat");
        }
    }

    Bytes& _in;
    VirtualClock _clock;
    FuzzHost _host;
    std::shared_ptr<Room> _room;
    std::array<Player, kSlots> _players;
    std::uint64_t _nextPeer = 1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    dravel::server::seedReplayableRandom(in.next64());
    RoomRun(in).run();
    return 0;
}
