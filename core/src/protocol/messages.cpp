#include "dravel/protocol/messages.h"

#include <climits>
#include <cstdint>

namespace dravel::protocol {

using nlohmann::json;
using nlohmann::ordered_json;

ProtocolException::ProtocolException(std::string message)
    : _message(std::move(message)), _rendered("ProtocolException: " + _message) {}

std::size_t utf16Length(std::string_view utf8, std::size_t limit) {
    // Every code point starts with a byte that is not a continuation byte (10xxxxxx); one that
    // needs four bytes (lead byte 11110xxx) is a surrogate pair in UTF-16. Malformed sequences
    // count one unit per lead byte here and are rejected by the JSON parser afterwards.
    std::size_t units = 0;
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b & 0xC0) == 0x80) continue;
        units += (b >= 0xF0) ? 2 : 1;
        if (units > limit) return units;
    }
    return units;
}

namespace {

[[noreturn]] void fail(std::string text) { throw ProtocolException(std::move(text)); }

// Built by appends: GCC 12 at -O3 warns (falsely) about `"\"" + std::string(key)`.
std::string quoted(std::string_view key) {
    std::string out;
    out.reserve(key.size() + 2);
    out += '"';
    out += key;
    out += '"';
    return out;
}

const json* member(const json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool fitsInt(const json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX);
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        return n >= INT_MIN && n <= INT_MAX;
    }
    return false;
}

// The field readers. A JSON integer is a number written without fraction or exponent; one that
// does not fit a 32-bit int is refused the same way, since no field can hold it.
int readInt(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (!v || !fitsInt(*v)) fail("expected int at " + quoted(key));
    return v->get<int>();
}

std::string readStr(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (!v || !v->is_string()) fail("expected string at " + quoted(key));
    return v->get<std::string>();
}

bool readBool(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (!v || !v->is_boolean()) fail("expected bool at " + quoted(key));
    return v->get<bool>();
}

const json& readList(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (!v || !v->is_array()) fail("expected list at " + quoted(key));
    return *v;
}

const json& emptyList() {
    static const json empty = json::array();
    return empty;
}

const json& readListOr(const json& object, std::string_view key) {
    const json* v = member(object, key);
    return (v && v->is_array()) ? *v : emptyList();
}

std::string readStrOr(const json& object, std::string_view key) {
    const json* v = member(object, key);
    return (v && v->is_string()) ? v->get<std::string>() : std::string();
}

bool readBoolOr(const json& object, std::string_view key) {
    const json* v = member(object, key);
    return (v && v->is_boolean()) ? v->get<bool>() : false;
}

const json& requireObject(const json* v) {
    if (!v || !v->is_object()) fail("expected an object");
    return *v;
}

const json& readObject(const json& object, std::string_view key) {
    return requireObject(member(object, key));
}

std::vector<int> intList(const json& list, std::string_view key) {
    std::vector<int> out;
    out.reserve(list.size());
    for (const json& e : list) {
        if (!fitsInt(e)) fail("expected int at " + quoted(key));
        out.push_back(e.get<int>());
    }
    return out;
}

std::vector<int> readIntList(const json& object, std::string_view key) {
    return intList(readList(object, key), key);
}

template <typename Dto> std::vector<Dto> objectList(const json& list) {
    std::vector<Dto> out;
    out.reserve(list.size());
    for (const json& e : list) out.push_back(Dto::fromJson(requireObject(&e)));
    return out;
}

template <typename Dto> ordered_json toJsonList(const std::vector<Dto>& items) {
    ordered_json list = ordered_json::array();
    for (const Dto& d : items) list.push_back(d.toJson());
    return list;
}

AiDifficulty readDifficulty(const json& object, std::string_view key) {
    const std::string name = readStr(object, key);
    const auto d = difficultyFromName(name);
    if (!d) fail("unknown difficulty: " + name);
    return *d;
}

std::string versionText(const json* v) {
    if (!v) return "null";
    if (v->is_string()) return v->get<std::string>();
    return v->dump(-1, ' ', false, json::error_handler_t::replace);
}

bool isVersionOne(const json* v) {
    if (!v) return false;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>() == 1;
    if (v->is_number_integer()) return v->get<std::int64_t>() == 1;
    if (v->is_number_float()) return v->get<double>() == 1.0;
    return false;
}

// Steps shared by both directions: size, syntax, object, version; returns the parsed object.
json decodeEnvelope(std::string_view text) {
    if (text.size() > maxFrameLength && utf16Length(text, maxFrameLength) > maxFrameLength)
        fail("frame too large");
    json frame;
    try {
        frame = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        // A syntax error, or a number too large for a double ("1e999"), which the parser reports
        // as out_of_range rather than parse_error.
        fail(std::string("invalid JSON: ") + e.what());
    }
    if (!frame.is_object()) fail("frame is not a JSON object");
    const json* v = member(frame, "v");
    if (!isVersionOne(v)) fail("unsupported protocol version: " + versionText(v));
    return frame;
}

std::string render(std::string_view type, const ordered_json& payload) {
    ordered_json frame;
    frame["v"] = protocolVersion;
    frame["type"] = type;
    for (const auto& [key, value] : payload.items()) frame[key] = value;
    return frame.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

ordered_json emptyPayload() { return ordered_json::object(); }

} // namespace

// ---- Records ---------------------------------------------------------------------------------

CardDto CardDto::fromJson(const json& object) {
    CardDto c;
    c.num = readInt(object, "num");
    c.type = readInt(object, "type");
    return c;
}

ordered_json CardDto::toJson() const {
    ordered_json j;
    j["num"] = num;
    j["type"] = type;
    return j;
}

std::string CardDto::toString() const {
    return "CardDto(" + std::to_string(num) + "/" + std::to_string(type) + ")";
}

SeatDto SeatDto::fromJson(const json& object) {
    SeatDto s;
    s.seat = readInt(object, "seat");
    s.name = readStr(object, "name");
    s.isAi = readBool(object, "isAi");
    s.connected = readBool(object, "connected");
    s.isOpen = readBoolOr(object, "isOpen");
    return s;
}

ordered_json SeatDto::toJson() const {
    ordered_json j;
    j["seat"] = seat;
    j["name"] = name;
    j["isAi"] = isAi;
    j["connected"] = connected;
    j["isOpen"] = isOpen;
    return j;
}

PlayedCardDto PlayedCardDto::fromJson(const json& object) {
    PlayedCardDto p;
    p.seat = readInt(object, "seat");
    p.card = CardDto::fromJson(readObject(object, "card"));
    return p;
}

ordered_json PlayedCardDto::toJson() const {
    ordered_json j;
    j["seat"] = seat;
    j["card"] = card.toJson();
    return j;
}

RoundScoreDto RoundScoreDto::fromJson(const json& object) {
    RoundScoreDto r;
    r.round = readInt(object, "round");
    r.scores = readIntList(object, "scores");
    return r;
}

ordered_json RoundScoreDto::toJson() const {
    ordered_json j;
    j["round"] = round;
    j["scores"] = scores;
    return j;
}

// ---- Client messages -------------------------------------------------------------------------

ordered_json CreateRoom::payload() const {
    ordered_json j;
    j["name"] = name;
    j["aiDifficulty"] = difficultyName(aiDifficulty);
    return j;
}

ordered_json JoinRoom::payload() const {
    ordered_json j;
    j["code"] = code;
    j["name"] = name;
    return j;
}

ordered_json Rejoin::payload() const {
    ordered_json j;
    j["code"] = code;
    j["token"] = token;
    return j;
}

ordered_json QuickMatch::payload() const {
    ordered_json j;
    j["name"] = name;
    j["aiDifficulty"] = difficultyName(aiDifficulty);
    return j;
}

ordered_json StartGame::payload() const { return emptyPayload(); }
ordered_json LeaveRoom::payload() const { return emptyPayload(); }
ordered_json ReadyForNextRound::payload() const { return emptyPayload(); }

ordered_json PlayCard::payload() const {
    ordered_json j;
    j["cardNum"] = cardNum;
    j["cardType"] = cardType;
    return j;
}

std::string_view ClientMessage::wireType() const {
    return std::visit([](const auto& m) { return m.wireType; }, _value);
}

ordered_json ClientMessage::payload() const {
    return std::visit([](const auto& m) { return m.payload(); }, _value);
}

std::string ClientMessage::encode() const { return render(wireType(), payload()); }

ClientMessage ClientMessage::decode(std::string_view text) {
    const json o = decodeEnvelope(text);
    const std::string type = readStr(o, "type");
    if (type == CreateRoom::wireType) {
        CreateRoom m;
        m.name = readStr(o, "name");
        m.aiDifficulty = readDifficulty(o, "aiDifficulty");
        return m;
    }
    if (type == JoinRoom::wireType) {
        JoinRoom m;
        m.code = readStr(o, "code");
        m.name = readStr(o, "name");
        return m;
    }
    if (type == Rejoin::wireType) {
        Rejoin m;
        m.code = readStr(o, "code");
        m.token = readStr(o, "token");
        return m;
    }
    if (type == QuickMatch::wireType) {
        QuickMatch m;
        m.name = readStr(o, "name");
        m.aiDifficulty = readDifficulty(o, "aiDifficulty");
        return m;
    }
    if (type == StartGame::wireType) return StartGame{};
    if (type == PlayCard::wireType) {
        PlayCard m;
        m.cardNum = readInt(o, "cardNum");
        m.cardType = readInt(o, "cardType");
        return m;
    }
    if (type == LeaveRoom::wireType) return LeaveRoom{};
    if (type == ReadyForNextRound::wireType) return ReadyForNextRound{};
    fail("unknown client message type: " + type);
}

// ---- Server messages -------------------------------------------------------------------------

ordered_json RoomStateMsg::payload() const {
    ordered_json j;
    j["code"] = code;
    j["seats"] = toJsonList(seats);
    j["hostSeat"] = hostSeat;
    j["yourSeat"] = yourSeat;
    j["started"] = started;
    j["history"] = toJsonList(history);
    return j;
}

ordered_json SessionTokenMsg::payload() const {
    ordered_json j;
    j["token"] = token;
    j["seat"] = seat;
    return j;
}

ordered_json DealHandMsg::payload() const {
    ordered_json j;
    j["round"] = round;
    j["hand"] = toJsonList(hand);
    j["leader"] = leader;
    j["handCounts"] = handCounts;
    j["deckCommitment"] = deckCommitment;
    j["table"] = toJsonList(table);
    return j;
}

ordered_json TurnChangedMsg::payload() const {
    ordered_json j;
    j["seat"] = seat;
    j["deadlineMs"] = deadlineMs;
    return j;
}

ordered_json CardPlayedMsg::payload() const {
    ordered_json j;
    j["seat"] = seat;
    j["card"] = card.toJson();
    j["handCounts"] = handCounts;
    return j;
}

ordered_json TrickResolvedMsg::payload() const {
    ordered_json j;
    j["winner"] = winner;
    j["roundScores"] = roundScores;
    return j;
}

ordered_json RoundEndedMsg::payload() const {
    ordered_json j;
    j["round"] = round;
    j["roundScores"] = roundScores;
    j["gameScores"] = gameScores;
    j["seedReveal"] = seedReveal;
    j["seedSalt"] = seedSalt;
    return j;
}

ordered_json GameOverMsg::payload() const {
    ordered_json j;
    j["gameScores"] = gameScores;
    j["winnerSeat"] = winnerSeat ? ordered_json(*winnerSeat) : ordered_json(nullptr);
    return j;
}

ordered_json PlayerConnectionMsg::payload() const {
    ordered_json j;
    j["seat"] = seat;
    j["connected"] = connected;
    j["isAi"] = isAi;
    return j;
}

ordered_json ErrorMsg::payload() const {
    ordered_json j;
    j["code"] = code;
    j["message"] = message;
    return j;
}

ordered_json PongMsg::payload() const { return emptyPayload(); }

std::string_view ServerMessage::wireType() const {
    return std::visit([](const auto& m) { return m.wireType; }, _value);
}

ordered_json ServerMessage::payload() const {
    return std::visit([](const auto& m) { return m.payload(); }, _value);
}

std::string ServerMessage::encode() const { return render(wireType(), payload()); }

ServerMessage ServerMessage::decode(std::string_view text) {
    const json o = decodeEnvelope(text);
    const std::string type = readStr(o, "type");
    if (type == RoomStateMsg::wireType) {
        RoomStateMsg m;
        m.code = readStr(o, "code");
        m.seats = objectList<SeatDto>(readList(o, "seats"));
        m.hostSeat = readInt(o, "hostSeat");
        m.yourSeat = readInt(o, "yourSeat");
        m.started = readBool(o, "started");
        m.history = objectList<RoundScoreDto>(readListOr(o, "history"));
        return m;
    }
    if (type == SessionTokenMsg::wireType) {
        SessionTokenMsg m;
        m.token = readStr(o, "token");
        m.seat = readInt(o, "seat");
        return m;
    }
    if (type == DealHandMsg::wireType) {
        DealHandMsg m;
        m.round = readInt(o, "round");
        m.hand = objectList<CardDto>(readList(o, "hand"));
        m.leader = readInt(o, "leader");
        m.handCounts = readIntList(o, "handCounts");
        m.deckCommitment = readStr(o, "deckCommitment");
        m.table = objectList<PlayedCardDto>(readListOr(o, "table"));
        return m;
    }
    if (type == TurnChangedMsg::wireType) {
        TurnChangedMsg m;
        m.seat = readInt(o, "seat");
        m.deadlineMs = readInt(o, "deadlineMs");
        return m;
    }
    if (type == CardPlayedMsg::wireType) {
        CardPlayedMsg m;
        m.seat = readInt(o, "seat");
        m.card = CardDto::fromJson(readObject(o, "card"));
        m.handCounts = readIntList(o, "handCounts");
        return m;
    }
    if (type == TrickResolvedMsg::wireType) {
        TrickResolvedMsg m;
        m.winner = readInt(o, "winner");
        m.roundScores = readIntList(o, "roundScores");
        return m;
    }
    if (type == RoundEndedMsg::wireType) {
        RoundEndedMsg m;
        m.round = readInt(o, "round");
        m.roundScores = readIntList(o, "roundScores");
        m.gameScores = readIntList(o, "gameScores");
        m.seedReveal = readStr(o, "seedReveal");
        m.seedSalt = readStrOr(o, "seedSalt");
        return m;
    }
    if (type == GameOverMsg::wireType) {
        GameOverMsg m;
        m.gameScores = readIntList(o, "gameScores");
        const json* w = member(o, "winnerSeat");
        if (w && !w->is_null()) m.winnerSeat = readInt(o, "winnerSeat");
        return m;
    }
    if (type == PlayerConnectionMsg::wireType) {
        PlayerConnectionMsg m;
        m.seat = readInt(o, "seat");
        m.connected = readBool(o, "connected");
        m.isAi = readBool(o, "isAi");
        return m;
    }
    if (type == ErrorMsg::wireType) {
        ErrorMsg m;
        m.code = readStr(o, "code");
        m.message = readStr(o, "message");
        return m;
    }
    if (type == PongMsg::wireType) return PongMsg{};
    fail("unknown server message type: " + type);
}

} // namespace dravel::protocol
