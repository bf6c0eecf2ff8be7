/*
 * Turns a room snapshot into JSON text and back, and moves the game between the snapshot's plain
 * fields and a GameState. Encoding writes the fields unchecked; decoding reads them, then tests
 * them in an order where later checks lean on earlier ones, and throws RoomSnapshotError at the
 * first that fails. The name tables at the top serve both directions, through the EnumNames
 * definitions at the end.
 */
#include "room_snapshot.h"

#include "deck_commitment.h"

#include <algorithm>

namespace dravel::server {

namespace {

[[noreturn]] void fail(const std::string& message) { throw RoomSnapshotError("room snapshot: " + message); }

// Each case ends in fail(), which never returns, so none falls through. A fault inside a list is
// named by list and key, as in "seats[].occupant"; a host of 5 reads "host is 5, outside 1 to 4".
[[noreturn]] void failField(const json::Fault& f) {
    const std::string key(f.key);
    const std::string where = f.within.empty() ? key : std::string(f.within) + "[]." + key;
    using What = json::Fault::What;
    switch (f.what) {
    case What::missing: fail("missing " + where);
    case What::unknownName: fail(where + " has the unknown value '" + f.name + "'");
    case What::outOfRange:
        fail(where + " is " + std::to_string(f.value) + ", outside " + std::to_string(f.lo) + " to " +
             std::to_string(f.hi));
    case What::tooFew: fail(where + " has too few entries");
    default: fail(where + " has the wrong kind of value");
    }
}

template <typename E, std::size_t N>
std::optional<E> findName(const std::array<const char*, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<E>(i);
    return std::nullopt;
}

// The order in these three tables must match their enums: name() indexes by the enum's value and
// findName casts the index back, so "playing" at index 1 is RoomPhase::playing. The words are also
// what stored snapshots hold, so changing one makes older snapshots unreadable.
constexpr std::array<const char*, 2> kKindNames = {"byCode", "quickMatch"};
constexpr std::array<const char*, 4> kPhaseNames = {"lobby", "playing", "betweenRounds", "over"};
constexpr std::array<const char*, 3> kOccupantNames = {"open", "human", "computer"};

bool isLowerHex(std::string_view s, std::size_t length) {
    return s.size() == length && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

bool plausibleRoomCode(std::string_view code) {
    // The empty test is needed because all_of is true for an empty string.
    return !code.empty() && code.size() <= 16 && std::all_of(code.begin(), code.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

GameState RoomSnapshot::game() const {
    GameState g;
    // Copies without a bound check, so `cards` must already hold the full deck; decode() checks
    // the count before it calls game().
    std::copy(cards.begin(), cards.end(), g.cards.begin());
    g.round = round;
    g.player = player;
    g.firstPlayer = firstPlayer;
    g.roundScore = roundScore;
    g.history = history;
    g.settle();
    // Set after settle(), so the result holds the stored tricks whatever settle() leaves there.
    g.played = played;
    return g;
}

void RoomSnapshot::setGame(const GameState& g) {
    cards.assign(g.cards.begin(), g.cards.end());
    round = g.round;
    player = g.player;
    firstPlayer = g.firstPlayer;
    roundScore = g.roundScore;
    history = g.history;
    played = g.played;
}

std::string RoomSnapshot::encode() const { return json::writeText(*this); }

RoomSnapshot RoomSnapshot::decode(std::string_view text) {
    // With exceptions turned off, malformed text gives a discarded value, so it ends in
    // RoomSnapshotError like the other refusals.
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) fail("not a JSON object");
    RoomSnapshot s = json::readFields<RoomSnapshot>(object, failField);
    if (s.version != kVersion) fail("version " + std::to_string(s.version) + " is not " + std::to_string(kVersion));
    if (!plausibleRoomCode(s.code)) fail("'" + s.code + "' is not a room code");
    if (s.seats.size() != kSeats) fail(std::to_string(s.seats.size()) + " seats, not 4");
    if (s.cards.size() != kDeckSize) fail(std::to_string(s.cards.size()) + " cards, not 32");
    int humans = 0;
    for (const SeatSnapshot& seat : s.seats) {
        if (seat.occupant != SeatOccupant::human) continue;
        ++humans;
        // A restored human is away until a token matching this digest comes back, so without one
        // the seat could not be reclaimed.
        if (!isLowerHex(seat.tokenDigest, 64)) fail("a human seat has no token digest");
    }
    if (humans == 0) fail("no human seat");
    // The index is in bounds because host was read with the range 1 to 4 and the seat count was
    // checked above.
    if (s.seats[static_cast<std::size_t>(s.host - 1)].occupant != SeatOccupant::human)
        fail("the host's seat is not a human's");

    // Before the first deal the game is the untouched starting state; from then on it must be a
    // position play can reach, with the secret its deal came from.
    const bool dealt = s.phase != RoomPhase::lobby && !s.dealPending;
    if (dealt) {
        if (!parseSeedHex(s.seedHex) || !isLowerHex(s.seedHex, 16) || !isLowerHex(s.saltHex, 32))
            fail("the deal's seed or salt is not hex of the right length");
        if (const std::string fault = s.game().inconsistency(); !fault.empty()) fail(fault);
        // Only whole tricks belong here: 0, 4, 8 and so on up to 32 pass, 6 does not.
        if (s.played.size() % kSeats != 0 || s.played.size() > kDeckSize) fail("the played tricks are not whole");
        for (const GameCard& c : s.played) {
            const auto it = std::find_if(s.cards.begin(), s.cards.end(),
                                         [&](const GameCard& d) { return d.sameCard(c); });
            if (it == s.cards.end() || it->player != kTaken) fail("a played card was not taken");
        }
    } else if (s.dealPending && s.phase != RoomPhase::playing) {
        fail("a deal is pending outside play");
    }
    return s;
}

} // namespace dravel::server

using dravel::json::EnumNames;
using namespace dravel::server;

std::string EnumNames<RoomKind>::name(RoomKind k) { return kKindNames[static_cast<std::size_t>(k)]; }
std::optional<RoomKind> EnumNames<RoomKind>::find(std::string_view n) { return findName<RoomKind>(kKindNames, n); }
std::string EnumNames<RoomPhase>::name(RoomPhase p) { return kPhaseNames[static_cast<std::size_t>(p)]; }
std::optional<RoomPhase> EnumNames<RoomPhase>::find(std::string_view n) { return findName<RoomPhase>(kPhaseNames, n); }
std::string EnumNames<SeatOccupant>::name(SeatOccupant o) { return kOccupantNames[static_cast<std::size_t>(o)]; }
std::optional<SeatOccupant> EnumNames<SeatOccupant>::find(std::string_view n) {
    return findName<SeatOccupant>(kOccupantNames, n);
}
