#pragma once
// The wire protocol between the game client and the game server.
//
// Every WebSocket text frame carries one JSON object: {"v": 1, "type": "<wire type>", ...} with
// the message's own keys beside "v" and "type", in a fixed order. Seats are the server's 1..4;
// lists with one value per seat have four entries, index = seat - 1. Cards travel as
// {"num", "type"} in the coding of GameCard.
//
// Both directions are here: the client encodes ClientMessage and decodes ServerMessage, the
// server decodes ClientMessage and encodes ServerMessage. Decoding is strict and total: a frame
// either becomes one message or raises ProtocolException with a text naming the first problem;
// nothing partial is returned and no input crashes it. Encoding cannot fail.
//
// Messages are plain immutable values; each wrapper holds one of its message structs in a
// std::variant, so a receiver dispatches with `get<T>()` or std::visit. Each struct lists its
// wire keys once, in order, in `fields` (dravel/json_fields.h): encoding and decoding both walk
// that list, with the strict readers there.

#include "dravel/difficulty_json.h"
#include "dravel/json_fields.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace dravel::protocol {

inline constexpr int protocolVersion = 1;
// Longest accepted frame, in UTF-16 code units (a character outside the Basic Multilingual
// Plane counts twice).
inline constexpr std::size_t maxFrameLength = 4096;

class ProtocolException : public std::exception {
public:
    explicit ProtocolException(std::string message);
    // The bare problem text, e.g. `expected int at "seat"`.
    const std::string& message() const { return _message; }
    // "ProtocolException: " followed by the text.
    const char* what() const noexcept override { return _rendered.c_str(); }

private:
    std::string _message;
    std::string _rendered;
};

// Number of UTF-16 code units the UTF-8 text occupies. Stops counting once `limit` is passed.
std::size_t utf16Length(std::string_view utf8, std::size_t limit = static_cast<std::size_t>(-1));

// ---- Records nested in messages -------------------------------------------------------------

struct CardDto {
    int num = 0;
    int type = 0;

    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("num", m.num);
        f("type", m.type);
    }

    static CardDto fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const { return json::writeFields(*this); }
    std::string toString() const; // "CardDto(12/3)"
    friend bool operator==(const CardDto&, const CardDto&) = default;
};

struct SeatDto {
    int seat = 0;
    std::string name;
    bool isAi = false;
    bool connected = false;
    bool isOpen = false; // optional on the wire, false when absent

    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("seat", m.seat);
        f("name", m.name);
        f("isAi", m.isAi);
        f("connected", m.connected);
        f("isOpen", m.isOpen, json::Presence::lenient);
    }

    static SeatDto fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const { return json::writeFields(*this); }
    friend bool operator==(const SeatDto&, const SeatDto&) = default;
};

struct PlayedCardDto {
    int seat = 0;
    CardDto card;

    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("seat", m.seat);
        f("card", m.card);
    }

    static PlayedCardDto fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const { return json::writeFields(*this); }
    friend bool operator==(const PlayedCardDto&, const PlayedCardDto&) = default;
};

struct RoundScoreDto {
    int round = 0;
    std::vector<int> scores;

    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("round", m.round);
        f("scores", m.scores);
    }

    static RoundScoreDto fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const { return json::writeFields(*this); }
    friend bool operator==(const RoundScoreDto&, const RoundScoreDto&) = default;
};

// ---- Frames ----------------------------------------------------------------------------------

// {"v":1,"type":<type>,<the message's keys>} as compact JSON, written straight into the string
// (every frame a server sends goes through here). A text that is not UTF-8 has its bad bytes
// replaced rather than failing the frame.
template <json::Record M> std::string encodeFrame(const M& message) {
    std::string out = "{\"v\":" + std::to_string(protocolVersion) + ",\"type\":";
    json::TextWriter writer(out, json::TextWriter::InvalidUtf8::replace);
    writer.string(M::wireType);
    writer.members(message, false);
    out += '}';
    return out;
}

// A message of one direction: a value of one of its structs, dispatched with `get<T>()` or
// std::visit on value(). ClientMessage and ServerMessage add their reader.
template <typename... Messages> class MessageOf {
public:
    using Value = std::variant<Messages...>;

    template <typename T>
        requires std::is_constructible_v<Value, T>
    MessageOf(T message) : _value(std::move(message)) {}

    std::string_view wireType() const {
        return std::visit([](const auto& m) { return m.wireType; }, _value);
    }
    // The message's own keys in wire order; empty for the messages without fields.
    nlohmann::ordered_json payload() const {
        return std::visit([](const auto& m) { return json::writeFields(m); }, _value);
    }
    // {"v":1,"type":...,<payload>} as compact JSON.
    std::string encode() const {
        return std::visit([](const auto& m) { return encodeFrame(m); }, _value);
    }

    const Value& value() const { return _value; }
    template <typename T> const T* get() const { return std::get_if<T>(&_value); }
    template <typename T> bool is() const { return std::holds_alternative<T>(_value); }
    friend bool operator==(const MessageOf&, const MessageOf&) = default;

private:
    Value _value;
};

// ---- Client to server ------------------------------------------------------------------------

struct CreateRoom {
    static constexpr std::string_view wireType = "createRoom";
    std::string name;
    AiDifficulty aiDifficulty = AiDifficulty::normal;
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("name", m.name);
        f("aiDifficulty", m.aiDifficulty);
    }
    friend bool operator==(const CreateRoom&, const CreateRoom&) = default;
};

struct JoinRoom {
    static constexpr std::string_view wireType = "joinRoom";
    std::string code;
    std::string name;
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("code", m.code);
        f("name", m.name);
    }
    friend bool operator==(const JoinRoom&, const JoinRoom&) = default;
};

struct Rejoin {
    static constexpr std::string_view wireType = "rejoin";
    std::string code;
    std::string token;
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("code", m.code);
        f("token", m.token);
    }
    friend bool operator==(const Rejoin&, const Rejoin&) = default;
};

struct QuickMatch {
    static constexpr std::string_view wireType = "quickMatch";
    std::string name;
    AiDifficulty aiDifficulty = AiDifficulty::normal;
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("name", m.name);
        f("aiDifficulty", m.aiDifficulty);
    }
    friend bool operator==(const QuickMatch&, const QuickMatch&) = default;
};

struct StartGame {
    static constexpr std::string_view wireType = "startGame";
    template <typename Self, typename F> static void fields(Self&, F&) {}
    friend bool operator==(const StartGame&, const StartGame&) = default;
};

struct PlayCard {
    static constexpr std::string_view wireType = "playCard";
    int cardNum = 0;
    int cardType = 0;
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("cardNum", m.cardNum);
        f("cardType", m.cardType);
    }
    friend bool operator==(const PlayCard&, const PlayCard&) = default;
};

struct LeaveRoom {
    static constexpr std::string_view wireType = "leaveRoom";
    template <typename Self, typename F> static void fields(Self&, F&) {}
    friend bool operator==(const LeaveRoom&, const LeaveRoom&) = default;
};

struct ReadyForNextRound {
    static constexpr std::string_view wireType = "readyNextRound";
    template <typename Self, typename F> static void fields(Self&, F&) {}
    friend bool operator==(const ReadyForNextRound&, const ReadyForNextRound&) = default;
};

class ClientMessage : public MessageOf<CreateRoom, JoinRoom, Rejoin, QuickMatch, StartGame,
                                      PlayCard, LeaveRoom, ReadyForNextRound> {
public:
    using MessageOf::MessageOf;
    // The server's reader. Unknown types fail with "unknown client message type: <type>"; an
    // unknown difficulty name with "unknown difficulty: <name>".
    static ClientMessage decode(std::string_view text);
};

// ---- Server to client ------------------------------------------------------------------------

struct RoomStateMsg {
    static constexpr std::string_view wireType = "roomState";
    std::string code;
    std::vector<SeatDto> seats;
    int hostSeat = 0;
    int yourSeat = 0;
    bool started = false;
    std::vector<RoundScoreDto> history; // optional on the wire, empty when absent or not a list
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("code", m.code);
        f("seats", m.seats);
        f("hostSeat", m.hostSeat);
        f("yourSeat", m.yourSeat);
        f("started", m.started);
        f("history", m.history, json::Presence::lenient);
    }
    friend bool operator==(const RoomStateMsg&, const RoomStateMsg&) = default;
};

struct SessionTokenMsg {
    static constexpr std::string_view wireType = "sessionToken";
    std::string token;
    int seat = 0;
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("token", m.token);
        f("seat", m.seat);
    }
    friend bool operator==(const SessionTokenMsg&, const SessionTokenMsg&) = default;
};

struct DealHandMsg {
    static constexpr std::string_view wireType = "dealHand";
    int round = 0;
    std::vector<CardDto> hand;
    int leader = 0;
    std::vector<int> handCounts;
    std::string deckCommitment;
    std::vector<PlayedCardDto> table; // optional on the wire: the trick in progress
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("round", m.round);
        f("hand", m.hand);
        f("leader", m.leader);
        f("handCounts", m.handCounts);
        f("deckCommitment", m.deckCommitment);
        f("table", m.table, json::Presence::lenient);
    }
    friend bool operator==(const DealHandMsg&, const DealHandMsg&) = default;
};

struct TurnChangedMsg {
    static constexpr std::string_view wireType = "turnChanged";
    int seat = 0;
    int deadlineMs = 0; // 0 or less: no deadline
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("seat", m.seat);
        f("deadlineMs", m.deadlineMs);
    }
    friend bool operator==(const TurnChangedMsg&, const TurnChangedMsg&) = default;
};

struct CardPlayedMsg {
    static constexpr std::string_view wireType = "cardPlayed";
    int seat = 0;
    CardDto card;
    std::vector<int> handCounts;
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("seat", m.seat);
        f("card", m.card);
        f("handCounts", m.handCounts);
    }
    friend bool operator==(const CardPlayedMsg&, const CardPlayedMsg&) = default;
};

struct TrickResolvedMsg {
    static constexpr std::string_view wireType = "trickResolved";
    int winner = 0;
    std::vector<int> roundScores;
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("winner", m.winner);
        f("roundScores", m.roundScores);
    }
    friend bool operator==(const TrickResolvedMsg&, const TrickResolvedMsg&) = default;
};

struct RoundEndedMsg {
    static constexpr std::string_view wireType = "roundEnded";
    int round = 0;
    std::vector<int> roundScores;
    std::vector<int> gameScores;
    std::string seedReveal;
    std::string seedSalt; // optional on the wire, empty when absent or not a string
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("round", m.round);
        f("roundScores", m.roundScores);
        f("gameScores", m.gameScores);
        f("seedReveal", m.seedReveal);
        f("seedSalt", m.seedSalt, json::Presence::lenient);
    }
    friend bool operator==(const RoundEndedMsg&, const RoundEndedMsg&) = default;
};

struct GameOverMsg {
    static constexpr std::string_view wireType = "gameOver";
    std::vector<int> gameScores;
    std::optional<int> winnerSeat; // null on the wire when there is no single winner
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("gameScores", m.gameScores);
        f("winnerSeat", m.winnerSeat);
    }
    friend bool operator==(const GameOverMsg&, const GameOverMsg&) = default;
};

struct PlayerConnectionMsg {
    static constexpr std::string_view wireType = "playerConnection";
    int seat = 0;
    bool connected = false;
    bool isAi = false;
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("seat", m.seat);
        f("connected", m.connected);
        f("isAi", m.isAi);
    }
    friend bool operator==(const PlayerConnectionMsg&, const PlayerConnectionMsg&) = default;
};

struct ErrorMsg {
    static constexpr std::string_view wireType = "error";
    std::string code;
    std::string message;
    template <typename Self, typename F> static void fields(Self& m, F& f) {
        f("code", m.code);
        f("message", m.message);
    }
    friend bool operator==(const ErrorMsg&, const ErrorMsg&) = default;
};

struct PongMsg {
    static constexpr std::string_view wireType = "pong";
    template <typename Self, typename F> static void fields(Self&, F&) {}
    friend bool operator==(const PongMsg&, const PongMsg&) = default;
};

class ServerMessage
    : public MessageOf<RoomStateMsg, SessionTokenMsg, DealHandMsg, TurnChangedMsg, CardPlayedMsg,
                       TrickResolvedMsg, RoundEndedMsg, GameOverMsg, PlayerConnectionMsg, ErrorMsg,
                       PongMsg> {
public:
    using MessageOf::MessageOf;
    // The client's reader. Unknown types fail with "unknown server message type: <type>".
    static ServerMessage decode(std::string_view text);
};

// Error codes carried by ErrorMsg.
namespace errors {
inline constexpr std::string_view roomNotFound = "room_not_found";
inline constexpr std::string_view notInRoom = "not_in_room";
inline constexpr std::string_view tableStuck = "table_stuck";
inline constexpr std::string_view roomFull = "room_full";
inline constexpr std::string_view invalidToken = "invalid_token";
inline constexpr std::string_view illegalMove = "illegal_move";
inline constexpr std::string_view notYourTurn = "not_your_turn";
inline constexpr std::string_view badRequest = "bad_request";
// Codes of our server that the client shows as a generic failure.
inline constexpr std::string_view notHost = "not_host";
inline constexpr std::string_view alreadyStarted = "already_started";
inline constexpr std::string_view alreadyInRoom = "already_in_room";
inline constexpr std::string_view rateLimited = "rate_limited";
inline constexpr std::string_view serverBusy = "server_busy";
} // namespace errors

} // namespace dravel::protocol
