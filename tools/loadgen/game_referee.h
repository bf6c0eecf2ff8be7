/*
 * Judges a game by recording first and deciding at the end of each round, because the seed that
 * fixes the cards is only revealed then. onMessage hands a message to its handler: the deal opens
 * a round and clears the buffers, plays and tricks are stored with quick checks on the way, and
 * roundEnded replays the stored plays against a rebuilt deck. The replayed round points flow into
 * running totals, which gameOver is held against. A card, trick or roundEnded outside an open
 * round becomes the fault.
 */
#pragma once
// An independent check of one online game, from the messages one seated client receives from
// the first deal to gameOver. At each round's end the revealed seed and salt must match the
// deal's commitment; the deal is rebuilt from the seed, and every cardPlayed of the round is
// replayed through the core's GameState, which refuses a card that is not in its seat's hand, out
// of turn or illegal — so each of the 32 cards is dealt once and played at most once. The trick
// winners and running points, the round's points, its early end, the game totals, their sum
// (a game hands out -192 and +192) and the winner must all be what the rules give.
//
// The first fault is kept in `fault()`; later messages are ignored.

#include "dravel/game_card.h"
#include "dravel/game_state.h"
#include "dravel/protocol/messages.h"
#include "dravel/random.h"
#include "dravel/rules.h"
#include "dravel/scoring.h"

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravel::loadgen {

// One object judges one game: no method sets the round, the totals or the finished flag back, so
// the next game needs a new referee. It holds no lock, so its messages have to come from one
// thread at a time.
class GameReferee {
public:
    // Seats count from 1; 0 means the seat is not known, and the comparison of the dealt hand is
    // then skipped.
    explicit GameReferee(int seat = 0) : _seat(seat) {}

    // The seat is read at roundEnded, so it has to be set by the end of the first round for that
    // round's hand to be compared.
    void setSeat(int seat) { _seat = seat; }
    // Feeds the next message the witness received.
    void onMessage(const protocol::ServerMessage& message) {
        using namespace protocol;
        // After gameOver the totals stay frozen as well, so messages of a later game cannot
        // disturb the verdict.
        if (!_fault.empty() || _gameOver) return;
        if (const auto* d = message.get<DealHandMsg>()) onDeal(*d);
        else if (const auto* p = message.get<CardPlayedMsg>()) onCardPlayed(*p);
        else if (const auto* t = message.get<TrickResolvedMsg>()) onTrick(*t);
        else if (const auto* e = message.get<RoundEndedMsg>()) onRoundEnded(*e);
        else if (const auto* g = message.get<GameOverMsg>()) onGameOver(*g);
    }

    const std::string& fault() const { return _fault; }
    bool consistent() const { return _fault.empty(); }
    // gameOver came and everything before it checked out.
    bool finished() const { return _gameOver && _fault.empty(); }
    // Counts rounds that passed every check of onRoundEnded; a round that failed one is not
    // included.
    int roundsChecked() const { return _roundsChecked; }
    const std::array<int, kSeats>& totals() const { return _totals; }

    static std::string sha256Hex(const std::string& text) {
        return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    }
    // Takes exactly 16 lower-case hex digits, which fill the 64 bits with nothing shifted out.
    // Upper-case digits are refused.
    static std::optional<std::uint64_t> parseSeed(const std::string& hex) {
        if (hex.size() != 16) return std::nullopt;
        std::uint64_t v = 0;
        for (char c : hex) {
            int d = 0;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else return std::nullopt;
            // Each digit moves the earlier ones up by four bits: a text of zeros ending in "2a"
            // gives 2, then 2 * 16 + 10 = 42.
            v = v << 4 | static_cast<std::uint64_t>(d);
        }
        return v;
    }
    // The 32 cards dealt with this seed, as the server deals them.
    static std::array<GameCard, kDeckSize> dealOf(std::uint64_t seed) {
        auto cards = fullDeck();
        Random random(seed);
        dealCards(cards, random);
        return cards;
    }

private:
    struct Trick {
        int winner = 0;
        std::vector<int> roundScores;
    };

    // Returns nothing so that handlers can write return fail(...) and stop at once. The first
    // reason wins, and the prefix names the round known at that moment.
    void fail(std::string why) {
        if (_fault.empty()) _fault = "round " + std::to_string(_round) + ": " + std::move(why);
    }
    static std::string list(const std::vector<int>& v) {
        std::string s = "[";
        for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
        return s + "]";
    }
    static std::string card(const protocol::CardDto& c) {
        return std::to_string(c.num) + "/" + std::to_string(c.type);
    }

    void onDeal(const protocol::DealHandMsg& d) {
        if (_inRound) return fail("a new deal before roundEnded");
        // _round starts at 0, so the first deal has to be round 1, and a skipped or repeated round
        // is caught here.
        if (d.round != _round + 1) return fail("deal of round " + std::to_string(d.round) + " follows round " + std::to_string(_round));
        _round = d.round;
        if (!d.table.empty()) return fail("a fresh deal with cards on the table");
        if (d.handCounts != std::vector<int>(kSeats, 8)) return fail("hand counts " + list(d.handCounts) + " at the deal");
        if (d.leader < 1 || d.leader > kSeats) return fail("leader " + std::to_string(d.leader));
        _inRound = true;
        _leader = d.leader;
        _commitment = d.deckCommitment;
        _hand = d.hand;
        _plays.clear();
        _tricks.clear();
    }
    void onCardPlayed(const protocol::CardPlayedMsg& p) {
        if (!_inRound) return fail("cardPlayed outside a round");
        // Stored without judging the card: whether it was legal can be told only in the replay. A
        // seat outside the range is left out of the counts so the index stays valid. After plays
        // by seats 2, 3, 4, 1, 2 the expected counts are [7,6,7,7].
        _plays.push_back({p.seat, p.card});
        // The counts the server announces follow from the plays so far.
        std::vector<int> counts(kSeats, 8);
        for (const auto& [s, c] : _plays)
            if (s >= 1 && s <= kSeats) --counts[static_cast<std::size_t>(s - 1)];
        if (p.handCounts != counts) return fail("hand counts " + list(p.handCounts) + " after " + std::to_string(_plays.size()) + " cards, expected " + list(counts));
    }
    void onTrick(const protocol::TrickResolvedMsg& t) {
        if (!_inRound) return fail("trickResolved outside a round");
        _tricks.push_back({t.winner, t.roundScores});
    }
    void onRoundEnded(const protocol::RoundEndedMsg& e) {
        if (!_inRound) return fail("roundEnded outside a round");
        _inRound = false;
        if (e.round != _round) return fail("roundEnded names round " + std::to_string(e.round));
        // The hash is taken over the texts exactly as sent, joined by a colon, so the check comes
        // before the seed is parsed.
        if (sha256Hex(e.seedReveal + ":" + e.seedSalt) != _commitment) return fail("the revealed seed and salt do not match the commitment");
        const auto seed = parseSeed(e.seedReveal);
        if (!seed) return fail("seed '" + e.seedReveal + "' is not 16 hex digits");
        GameState game;
        game.round = _round;
        game.cards = dealOf(*seed);
        game.resetRound(_leader);
        // The witness's own hand is the seed's.
        if (_seat >= 1 && _seat <= kSeats) {
            // Sizes are compared and each announced card is looked up, so the order in which the
            // hand was sent does not matter.
            const CardList dealt = game.hand(_seat);
            bool same = dealt.size() == _hand.size();
            for (const auto& c : _hand)
                same = same && std::any_of(dealt.begin(), dealt.end(), [&](const GameCard& g) { return g.sameCard(c.num, c.type); });
            if (!same) return fail("seat " + std::to_string(_seat) + " was dealt cards the seed does not give it");
        }
        std::size_t trick = 0;
        std::array<int, kSeats> running{};
        for (const auto& [s, c] : _plays) {
            const PlayOutcome out = game.play(s, c.num, c.type);
            if (out.error != PlayError::none)
                return fail("card " + card(c) + " of seat " + std::to_string(s) + " refused by the rules (error " + std::to_string(static_cast<int>(out.error)) + ")");
            if (!out.trickComplete) continue;
            // Winners count from 1 and the array from 0. Points are added before the comparison
            // because the server's roundScores include the trick just won.
            running[static_cast<std::size_t>(out.winner - 1)] += out.points;
            if (trick >= _tricks.size()) return fail("trick " + std::to_string(trick + 1) + " was never resolved");
            // The index moves on here, so the faults below number tricks from 1.
            const Trick& t = _tricks[trick++];
            if (t.winner != out.winner) return fail("trick " + std::to_string(trick) + " went to seat " + std::to_string(t.winner) + ", the rules give seat " + std::to_string(out.winner));
            if (t.roundScores != std::vector<int>(running.begin(), running.end()))
                return fail("points after trick " + std::to_string(trick) + " " + list(t.roundScores) + ", the rules give " + list({running.begin(), running.end()}));
        }
        // The loop catches missing tricks; this catches trickResolved messages that no completed
        // trick of the replay accounts for.
        if (trick != _tricks.size()) return fail(std::to_string(_tricks.size()) + " tricks resolved, " + std::to_string(trick) + " played");
        if (!game.roundOver()) return fail("the round ended after " + std::to_string(_plays.size()) + " cards, before it was decided");
        if (!game.table().empty()) return fail("the round ended in the middle of a trick");
        const std::vector<int> points(game.roundScore.begin(), game.roundScore.end());
        if (e.roundScores != points) return fail("round points " + list(e.roundScores) + ", the rules give " + list(points));
        // The totals grow from the replayed points, not from the server's figures, so an error in
        // the server's sums cannot carry itself forward.
        for (int s = 0; s < kSeats; ++s) _totals[static_cast<std::size_t>(s)] += points[static_cast<std::size_t>(s)];
        if (e.gameScores != std::vector<int>(_totals.begin(), _totals.end()))
            return fail("game scores " + list(e.gameScores) + ", the rounds add up to " + list({_totals.begin(), _totals.end()}));
        ++_roundsChecked;
    }
    void onGameOver(const protocol::GameOverMsg& g) {
        if (_inRound) return fail("gameOver in the middle of a round");
        if (_roundsChecked != kRounds) return fail("gameOver after " + std::to_string(_roundsChecked) + " rounds");
        const std::vector<int> totals(_totals.begin(), _totals.end());
        if (g.gameScores != totals) return fail("final scores " + list(g.gameScores) + ", the rounds add up to " + list(totals));
        if (std::accumulate(totals.begin(), totals.end(), 0) != 0) return fail("final scores do not add up to zero");
        const auto winner = winnerIndexOf(totals);
        // winnerIndexOf counts from 0, seats from 1; no winner stays empty, and two empty
        // optionals compare equal.
        const std::optional<int> seat = winner ? std::optional<int>(*winner + 1) : std::nullopt;
        if (g.winnerSeat != seat) return fail("winner " + (g.winnerSeat ? std::to_string(*g.winnerSeat) : std::string("none")) + ", the scores give " + (seat ? std::to_string(*seat) : std::string("none")));
        _gameOver = true;
    }

    int _seat = 0;
    int _round = 0;
    bool _inRound = false;
    bool _gameOver = false;
    int _leader = 0;
    int _roundsChecked = 0;
    std::string _commitment;
    std::vector<protocol::CardDto> _hand;
    std::vector<std::pair<int, protocol::CardDto>> _plays;
    std::vector<Trick> _tricks;
    std::array<int, kSeats> _totals{};
    std::string _fault;
};

} // namespace dravel::loadgen
