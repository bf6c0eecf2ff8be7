#pragma once
// Everything a room needs to go on after its server is gone: the lobby (kind, difficulty, host,
// seats with their names and occupants), the game (the GameState and the deal's secret) and
// where it stands between steps (phase, readies). A room writes one before each message that
// announces a step, so a room read back is never behind what its players were told.
//
// Kept as one JSON object. Session tokens are not in it, only their digests; the deal's seed and
// salt are (the round's end reveals them and the commitment is worked out from them again).
// decode() treats the text as outside input: a snapshot that does not describe a position play
// can reach is refused with the reason, never half loaded.

#include "dravel/difficulty.h"
#include "dravel/difficulty_json.h"
#include "dravel/game_card.h"
#include "dravel/game_state.h"
#include "dravel/json_fields.h"
#include "dravel/scoring.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::server {

enum class RoomKind { byCode, quickMatch };
enum class RoomPhase { lobby, playing, betweenRounds, over };
enum class SeatOccupant { open, human, computer };

} // namespace dravel::server

template <> struct dravel::json::EnumNames<dravel::server::RoomKind> {
    static std::string name(dravel::server::RoomKind k);
    static std::optional<dravel::server::RoomKind> find(std::string_view name);
};
template <> struct dravel::json::EnumNames<dravel::server::RoomPhase> {
    static std::string name(dravel::server::RoomPhase p);
    static std::optional<dravel::server::RoomPhase> find(std::string_view name);
};
template <> struct dravel::json::EnumNames<dravel::server::SeatOccupant> {
    static std::string name(dravel::server::SeatOccupant o);
    static std::optional<dravel::server::SeatOccupant> find(std::string_view name);
};

namespace dravel::server {

struct SeatSnapshot {
    SeatOccupant occupant = SeatOccupant::open;
    std::string name;
    std::string tokenDigest; // sessionTokenDigest of the seat's token; empty for no human
    bool ready = false;

    template <typename Self, typename F> static void fields(Self& s, F& f) {
        f("occupant", s.occupant);
        f("name", s.name);
        f("tokenDigest", s.tokenDigest);
        f("ready", s.ready);
    }
};

class RoomSnapshotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RoomSnapshot {
    static constexpr int kVersion = 1;

    int version = kVersion;
    std::string code;
    RoomKind kind = RoomKind::byCode;
    AiDifficulty difficulty = AiDifficulty::normal;
    RoomPhase phase = RoomPhase::lobby;
    std::string creator; // the address that opened the room (its rooms are counted per address)
    int host = 1;
    bool dealPending = false; // started while nobody was connected: round 1 is not dealt yet
    std::vector<SeatSnapshot> seats;
    // The game.
    std::vector<GameCard> cards; // all 32, master-list order
    int round = 1;
    int player = 0;
    int firstPlayer = 0;
    std::array<int, kSeats> roundScore{};
    std::vector<RoundResult> history;
    std::vector<GameCard> played; // this round's finished tricks, in play order
    // The current deal's secret; empty before the first deal.
    std::string seedHex;
    std::string saltHex;

    template <typename Self, typename F> static void fields(Self& s, F& f) {
        f("version", s.version);
        f("code", s.code);
        f("kind", s.kind);
        f("difficulty", s.difficulty);
        f("phase", s.phase);
        f("creator", s.creator);
        f("host", s.host, json::Range{1, kSeats});
        f("dealPending", s.dealPending);
        f("seats", s.seats);
        f("cards", s.cards);
        f("round", s.round, json::Range{1, kRounds});
        f("player", s.player, json::Range{0, kSeats});
        f("firstPlayer", s.firstPlayer, json::Range{0, kSeats});
        f("roundScore", s.roundScore);
        f("history", s.history);
        f("played", s.played);
        f("seedHex", s.seedHex);
        f("saltHex", s.saltHex);
    }

    // The game as a GameState (the trick in progress and the round's end worked out again).
    GameState game() const;
    void setGame(const GameState& game);

    std::string encode() const;
    // Throws RoomSnapshotError naming what is wrong.
    static RoomSnapshot decode(std::string_view text);
};

// Room codes as the server makes them (and as a store may hold them): 1 to 16 capital letters
// and digits.
bool plausibleRoomCode(std::string_view code);

} // namespace dravel::server
