/*
 * Checks how server and client messages are written to JSON text and read back. Two helpers turn a
 * decode into a string, either the exception's message or a fixed word for success, so one
 * expected-text column serves both good and bad frames. The cases go from the whole frame inwards:
 * length and JSON syntax, then version and type, then the fields of each message. Encoding is
 * compared with literal text as well as by round trip, because decoding finds fields by key and so
 * would not notice a changed key order.
 */
#include "dravel/protocol/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravel::protocol {
namespace {

// A valid frame of each server message, as a server would write it.
const char* kRoomState =
    R"({"v":1,"type":"roomState","code":"AB12C","seats":[{"seat":1,"name":"Ann","isAi":false,)"
    R"("connected":true,"isOpen":false},{"seat":2,"name":"Computer 2","isAi":true,"connected":false}],)"
    R"("hostSeat":1,"yourSeat":1,"started":false,"history":[{"round":1,"scores":[-2,0,-4,-2]}]})";

// Turns the outcome of a decode into text. A refused frame gives the bare message() text, an
// accepted one gives "<decoded>". An exception of another type is not caught here and fails the
// calling test, so each use also checks that bad input ends in ProtocolException.
std::string decodeError(const std::string& text) {
    try {
        ServerMessage::decode(text);
    } catch (const ProtocolException& e) {
        return e.message();
    }
    return "<decoded>";
}

// The same conversion for frames that travel from client to server; the two directions accept
// different type names, so they need separate decoders.
std::string clientDecodeError(const std::string& text) {
    try {
        ClientMessage::decode(text);
    } catch (const ProtocolException& e) {
        return e.message();
    }
    return "<decoded>";
}

// A frame of exactly `length` UTF-16 units: an error message padded with `fill` characters,
// each `fillUnits` long.
std::string frameOfLength(std::size_t length, const std::string& fill, std::size_t fillUnits) {
    // Head and tail are plain ASCII, so their byte sizes are also their UTF-16 lengths: 44 + 2 =
    // 46 units. A requested length below 46 cannot be met, and the result would then be 46 units
    // long.
    const std::string head = R"({"v":1,"type":"error","code":"x","message":")";
    const std::string tail = R"("})";
    std::string text = head;
    std::size_t units = head.size() + tail.size();
    // Units are counted by hand because text.size() counts bytes: a three-byte character adds 3 to
    // the size but only 1 to the length wanted here.
    while (units + fillUnits <= length) {
        text += fill;
        units += fillUnits;
    }
    // Fills the gap that a two-unit character cannot. For length 51 and fillUnits 2 the count goes
    // 46, 48, 50, and one "a" brings it to 51.
    while (units < length) {
        text += "a";
        ++units;
    }
    return text + tail;
}

// The fills take 1, 2, 3 and 4 bytes in UTF-8 but 1, 1, 1 and 2 units in UTF-16, the last being a
// surrogate pair. A limit counted in bytes would refuse the longer fills too early, and one
// counted in code points would let the last fill through at nearly twice the limit.
TEST(ProtocolFrame, LengthIsCountedInUtf16Units) {
    struct Case {
        std::string fill;
        std::size_t units;
    } cases[] = {{"a", 1}, {"\xD0\xB6", 1}, {"\xE2\x82\xAC", 1}, {"\xF0\x9F\x82\xA1", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        const std::string exact = frameOfLength(maxFrameLength, c.fill, c.units);
        // Tests the helper before the decoder: if the frame did not have exactly the limit length,
        // the results on both sides of the limit would prove nothing.
        ASSERT_EQ(utf16Length(exact), maxFrameLength);
        EXPECT_EQ(decodeError(exact), "<decoded>");
        // One unit more must be refused in both directions. The frame is an error message, which
        // is a server type, so the client decoder answering "frame too large" also shows that
        // length is judged before the type.
        const std::string over = frameOfLength(maxFrameLength + 1, c.fill, c.units);
        EXPECT_EQ(decodeError(over), "frame too large");
        EXPECT_EQ(clientDecodeError(over), "frame too large");
    }
}

// An empty error column means that only the prefix "invalid JSON: " is compared, as the rest is
// the parser's own wording. The version is compared as a number, so 1.0 passes while "1" and true
// do not, and a missing version is reported as null. The -2e308 row puts the overflow in a field
// that pong does not use: the whole text is parsed first, so it still fails.
TEST(ProtocolFrame, EnvelopeErrors) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"{not json", ""}, // checked by prefix below
        {"1e999", ""},      // a number beyond a double: the parser's out_of_range, not a crash
        {R"({"v":1,"type":"pong","x":-2e308})", ""},
        {"[1,2]", "frame is not a JSON object"},
        {"\"hello\"", "frame is not a JSON object"},
        {R"({"type":"pong"})", "unsupported protocol version: null"},
        {R"({"v":"1","type":"pong"})", "unsupported protocol version: 1"},
        {R"({"v":2,"type":"pong"})", "unsupported protocol version: 2"},
        {R"({"v":true,"type":"pong"})", "unsupported protocol version: true"},
        {R"({"v":1.5,"type":"pong"})", "unsupported protocol version: 1.5"},
        {R"({"v":1})", "expected string at \"type\""},
        {R"({"v":1,"type":7})", "expected string at \"type\""},
        {R"({"v":1,"type":"ping"})", "unknown server message type: ping"},
        {R"({"v":1.0,"type":"pong"})", "<decoded>"},
        {R"({"v":1,"type":"pong"})", "<decoded>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // rfind with position 0 can match only at the start of the text, so a result of 0 means
        // "begins with"; a prefix found further on, or not at all, gives npos and fails.
        const std::string error = decodeError(c.text);
        if (c.error.empty())
            EXPECT_EQ(error.rfind("invalid JSON: ", 0), 0u) << error;
        else
            EXPECT_EQ(error, c.error);
    }
    // The overflow sits in a field that playCard does read, yet the answer is a JSON error and not
    // "expected int", because parsing fails before any field is looked at.
    EXPECT_EQ(clientDecodeError(R"({"v":1,"type":"playCard","cardNum":1e400,"cardType":1})")
                  .rfind("invalid JSON: ", 0),
              0u);
    // what() puts the class name in front, while message() gives the bare text that the tables in
    // these tests compare with.
    EXPECT_STREQ(ProtocolException("frame too large").what(), "ProtocolException: frame too large");
}

// Covers bytes that cannot be JSON text. C3 opens a two-byte UTF-8 sequence, but the following 28
// is no continuation byte, so the string is malformed.
TEST(ProtocolFrame, InvalidUtf8IsAProtocolErrorNotACrash) {
    EXPECT_EQ(decodeError("{\"v\":1,\"type\":\"\xC3\x28\"}").rfind("invalid JSON: ", 0), 0u);
    // The explicit length 9 keeps the zero byte and the brace after it. Built from the pointer
    // alone, the string would end at the zero byte and hold 7 bytes, which tests a cut-off frame
    // instead.
    EXPECT_EQ(decodeError(std::string("{\"v\":1,\0}", 9)).rfind("invalid JSON: ", 0), 0u);
    // With 5000 brackets the length check answers before the parser sees them. With 4000 the frame
    // is short enough to be parsed, and the unclosed nesting must come back as an ordinary JSON
    // error.
    EXPECT_EQ(decodeError(std::string(5000, '[')), "frame too large");
    EXPECT_EQ(decodeError(std::string(4000, '[')).rfind("invalid JSON: ", 0), 0u);
    // Deep nesting within the limit is read (and ignored) without exhausting the stack.
    const std::string deep = R"({"v":1,"type":"pong","x":)" + std::string(2000, '[') +
                             std::string(2000, ']') + "}";
    // This frame is 25 + 4000 + 1 = 4026 units long. Together with the 5000 brackets above, it
    // means these cases hold only while maxFrameLength lies from 4026 to 4999; a change of the
    // limit beyond that needs new counts here.
    EXPECT_EQ(decodeError(deep), "<decoded>");
}

// Reads values back out of three frames that nest lists and objects in different ways. The second
// seat in kRoomState has no isOpen key, so the last false in its expected SeatDto is the default
// and not a value from the frame.
TEST(ProtocolServerMessages, DecodesEveryMessage) {
    const ServerMessage room = ServerMessage::decode(kRoomState);
    // ASSERT ends the test on a wrong type, because the next line dereferences what get returns.
    ASSERT_TRUE(room.is<RoomStateMsg>());
    const RoomStateMsg& r = *room.get<RoomStateMsg>();
    EXPECT_EQ(r.code, "AB12C");
    // The size is asserted before seats[1] is read; with EXPECT a short list would be indexed past
    // its end.
    ASSERT_EQ(r.seats.size(), 2u);
    EXPECT_EQ(r.seats[1], (SeatDto{2, "Computer 2", true, false, false}));
    EXPECT_EQ(r.hostSeat, 1);
    ASSERT_EQ(r.history.size(), 1u);
    EXPECT_EQ(r.history[0], (RoundScoreDto{1, {-2, 0, -4, -2}}));

    const auto deal = ServerMessage::decode(
        R"({"v":1,"type":"dealHand","round":3,"hand":[{"num":12,"type":3}],"leader":2,)"
        R"("handCounts":[1,2,2,2],"deckCommitment":"ab","table":[{"seat":2,"card":{"num":7,"type":1}}]})");
    ASSERT_TRUE(deal.is<DealHandMsg>());
    EXPECT_EQ(deal.get<DealHandMsg>()->hand, (std::vector<CardDto>{{12, 3}}));
    EXPECT_EQ(deal.get<DealHandMsg>()->table, (std::vector<PlayedCardDto>{{2, {7, 1}}}));
    EXPECT_EQ(deal.get<DealHandMsg>()->handCounts, (std::vector<int>{1, 2, 2, 2}));

    const auto over = ServerMessage::decode(
        R"({"v":1,"type":"gameOver","gameScores":[1,2,3,4],"winnerSeat":4})");
    EXPECT_EQ(over.get<GameOverMsg>()->winnerSeat, 4);
    EXPECT_EQ(CardDto({12, 3}).toString(), "CardDto(12/3)");
}

// Each row breaks one rule, and an empty error means the frame must decode. Absent history, table,
// seedSalt and winnerSeat are accepted. A history that is no list or a seedSalt that is no string
// is accepted too, but a winnerSeat given as text is refused. Whole numbers are strict: 1.0, 1e0
// and "1" all fail as int, unlike the version number. 4294967297 is 2^32 + 1, which would become
// the valid seat 1 if it were cut to 32 bits.
TEST(ProtocolServerMessages, FieldRulesAsInTheTable) {
    // A complete seat entry, so that the row using it can fail only on its hostSeat.
    const std::string seat =
        R"({"seat":1,"name":"A","isAi":false,"connected":true})";
    // The checks after the loop pick rows by position: 1 is the history that is not a list, 23 the
    // numeric seedSalt and 25 the null winnerSeat. Add new rows at the end, or those indexes will
    // point at other frames.
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"history absent", R"({"v":1,"type":"roomState","code":"C","seats":[],"hostSeat":1,"yourSeat":1,"started":true})", ""},
        {"history not a list", R"({"v":1,"type":"roomState","code":"C","seats":[],"hostSeat":1,"yourSeat":1,"started":true,"history":5})", ""},
        {"history entry not object", R"({"v":1,"type":"roomState","code":"C","seats":[],"hostSeat":1,"yourSeat":1,"started":true,"history":[3]})", "expected an object"},
        {"seat without connected", R"({"v":1,"type":"roomState","code":"C","seats":[{"seat":1,"name":"A","isAi":false}],"hostSeat":1,"yourSeat":1,"started":true})", "expected bool at \"connected\""},
        {"seats entry is text", R"({"v":1,"type":"roomState","code":"C","seats":["x"],"hostSeat":1,"yourSeat":1,"started":true})", "expected an object"},
        {"seats missing", R"({"v":1,"type":"roomState","code":"C","hostSeat":1,"yourSeat":1,"started":true})", "expected list at \"seats\""},
        {"hostSeat as float", R"({"v":1,"type":"roomState","code":"C","seats":[)" + seat + R"(],"hostSeat":1.0,"yourSeat":1,"started":true})", "expected int at \"hostSeat\""},
        {"started as int", R"({"v":1,"type":"roomState","code":"C","seats":[],"hostSeat":1,"yourSeat":1,"started":1})", "expected bool at \"started\""},
        {"no deckCommitment", R"({"v":1,"type":"dealHand","round":1,"hand":[],"leader":1,"handCounts":[8,8,8,8]})", "expected string at \"deckCommitment\""},
        {"no table", R"({"v":1,"type":"dealHand","round":1,"hand":[],"leader":1,"handCounts":[8,8,8,8],"deckCommitment":"c"})", ""},
        {"handCounts with text", R"({"v":1,"type":"dealHand","round":1,"hand":[],"leader":1,"handCounts":[8,"8",8,8],"deckCommitment":"c"})", "expected int at \"handCounts\""},
        {"hand card without type", R"({"v":1,"type":"dealHand","round":1,"hand":[{"num":7}],"leader":1,"handCounts":[],"deckCommitment":"c"})", "expected int at \"type\""},
        {"leader missing (dropped field still read)", R"({"v":1,"type":"dealHand","round":1,"hand":[],"handCounts":[],"deckCommitment":"c"})", "expected int at \"leader\""},
        {"seat missing", R"({"v":1,"type":"turnChanged","deadlineMs":0})", "expected int at \"seat\""},
        {"seat as text", R"({"v":1,"type":"turnChanged","seat":"1","deadlineMs":0})", "expected int at \"seat\""},
        {"seat beyond int", R"({"v":1,"type":"turnChanged","seat":4294967297,"deadlineMs":0})", "expected int at \"seat\""},
        {"seat with exponent", R"({"v":1,"type":"turnChanged","seat":1e0,"deadlineMs":0})", "expected int at \"seat\""},
        {"negative deadline", R"({"v":1,"type":"turnChanged","seat":1,"deadlineMs":-5})", ""},
        {"card is a list", R"({"v":1,"type":"cardPlayed","seat":1,"card":[7,1],"handCounts":[7,8,8,8]})", "expected an object"},
        {"card missing", R"({"v":1,"type":"cardPlayed","seat":1,"handCounts":[7,8,8,8]})", "expected an object"},
        {"cardPlayed without handCounts", R"({"v":1,"type":"cardPlayed","seat":1,"card":{"num":7,"type":1}})", "expected list at \"handCounts\""},
        {"trick scores not list", R"({"v":1,"type":"trickResolved","winner":2,"roundScores":{}})", "expected list at \"roundScores\""},
        {"no seedSalt", R"({"v":1,"type":"roundEnded","round":1,"roundScores":[0,0,0,0],"gameScores":[0,0,0,0],"seedReveal":"s"})", ""},
        {"numeric seedSalt", R"({"v":1,"type":"roundEnded","round":1,"roundScores":[0,0,0,0],"gameScores":[0,0,0,0],"seedReveal":"s","seedSalt":5})", ""},
        {"no seedReveal", R"({"v":1,"type":"roundEnded","round":1,"roundScores":[0,0,0,0],"gameScores":[0,0,0,0]})", "expected string at \"seedReveal\""},
        {"winnerSeat null", R"({"v":1,"type":"gameOver","gameScores":[1,2,3,4],"winnerSeat":null})", ""},
        {"winnerSeat absent", R"({"v":1,"type":"gameOver","gameScores":[1,2,3,4]})", ""},
        {"winnerSeat text", R"({"v":1,"type":"gameOver","gameScores":[1,2,3,4],"winnerSeat":"2"})", "expected int at \"winnerSeat\""},
        {"connection without isAi", R"({"v":1,"type":"playerConnection","seat":2,"connected":true})", "expected bool at \"isAi\""},
        {"error without message", R"({"v":1,"type":"error","code":"room_full"})", "expected string at \"message\""},
        {"session without seat", R"({"v":1,"type":"sessionToken","token":"t"})", "expected int at \"seat\""},
        {"first failing field wins", R"({"v":1,"type":"sessionToken","token":1})", "expected string at \"token\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeError(c.text), c.error.empty() ? "<decoded>" : c.error);
    }

    // The loop only shows that these frames decode. Here the fallback values are checked: a
    // history of 5 becomes an empty list, a salt of 5 an empty string, and a null winner an empty
    // optional.
    const auto noHistory = ServerMessage::decode(cases[1].text);
    EXPECT_TRUE(noHistory.get<RoomStateMsg>()->history.empty());
    const auto salt = ServerMessage::decode(cases[23].text);
    EXPECT_EQ(salt.get<RoundEndedMsg>()->seedSalt, "");
    const auto seatOpen = ServerMessage::decode(kRoomState);
    EXPECT_FALSE(seatOpen.get<RoomStateMsg>()->seats[1].isOpen);
    EXPECT_FALSE(ServerMessage::decode(cases[25].text).get<GameOverMsg>()->winnerSeat);
}

// The list is also used by position further down (0, 2, 6 and 8), so its order matters.
TEST(ProtocolServerMessages, EncodeKeepsKeyOrderAndRoundTrips) {
    const std::vector<ServerMessage> messages = {
        RoomStateMsg{"QWERT", {{1, "Ann", false, true, false}, {2, "Open", false, false, true}},
                     1, 2, true, {{1, {-1, -2, -3, -2}}}},
        SessionTokenMsg{"tok", 3},
        DealHandMsg{5, {{14, 4}, {7, 1}}, 2, {8, 8, 7, 8}, "c0ffee", {{2, {9, 2}}}},
        TurnChangedMsg{4, 30000},
        CardPlayedMsg{4, {13, 4}, {7, 7, 7, 7}},
        TrickResolvedMsg{2, {0, -16, 0, 0}},
        RoundEndedMsg{14, {1, 2, 3, 4}, {5, 6, 7, 8}, "seed", "salt"},
        GameOverMsg{{10, 20, 30, 40}, 4},
        GameOverMsg{{10, 40, 30, 40}, std::nullopt},
        PlayerConnectionMsg{3, false, true},
        ErrorMsg{"room_full", "That room is full"},
        PongMsg{},
    };
    for (const ServerMessage& m : messages) {
        SCOPED_TRACE(m.encode());
        // Compares whole messages, so a field lost or swapped in either direction shows up,
        // provided its value differs from the default. That is why most fields here hold distinct,
        // non-default values.
        EXPECT_EQ(ServerMessage::decode(m.encode()), m);
    }
    EXPECT_EQ(messages[2].encode(),
              R"({"v":1,"type":"dealHand","round":5,"hand":[{"num":14,"type":4},{"num":7,"type":1}],)"
              R"("leader":2,"handCounts":[8,8,7,8],"deckCommitment":"c0ffee","table":[{"seat":2,)"
              R"("card":{"num":9,"type":2}}]})");
    // The first 120 characters end just after the brace that opens the second seat, so they cover
    // the key order of the message start and of one full seat.
    EXPECT_EQ(messages[0].encode().substr(0, 120),
              R"({"v":1,"type":"roomState","code":"QWERT","seats":[{"seat":1,"name":"Ann","isAi":false,)"
              R"("connected":true,"isOpen":false},{)");
    // A game without a winner still writes the winnerSeat key, with null, although the decoder
    // would also accept a frame that leaves it out.
    EXPECT_EQ(messages[8].encode(),
              R"({"v":1,"type":"gameOver","gameScores":[10,40,30,40],"winnerSeat":null})");
    EXPECT_EQ(messages[6].encode(),
              R"({"v":1,"type":"roundEnded","round":14,"roundScores":[1,2,3,4],"gameScores":[5,6,7,8],)"
              R"("seedReveal":"seed","seedSalt":"salt"})");
}

// Every message, byte for byte as the server and the client have always written it.
TEST(ProtocolFrame, EncodedFramesAreExactlyAsBefore) {
    // The frames are spelled out in full, so any change in key order, spacing or number format
    // fails here. Empty lists must appear as [] and are not left out, and a message without fields
    // consists of v and type alone.
    const struct {
        ServerMessage message;
        const char* frame;
    } server[] = {
        {RoomStateMsg{"QWERT", {{1, "Ann", false, true, false}, {2, "Open", false, false, true}},
                      1, 2, true, {{1, {-1, -2, -3, -2}}}},
         R"({"v":1,"type":"roomState","code":"QWERT","seats":[{"seat":1,"name":"Ann","isAi":false,"connected":true,"isOpen":false},{"seat":2,"name":"Open","isAi":false,"connected":false,"isOpen":true}],"hostSeat":1,"yourSeat":2,"started":true,"history":[{"round":1,"scores":[-1,-2,-3,-2]}]})"},
        {RoomStateMsg{"E", {}, 0, 0, false, {}},
         R"({"v":1,"type":"roomState","code":"E","seats":[],"hostSeat":0,"yourSeat":0,"started":false,"history":[]})"},
        {SessionTokenMsg{"tok", 3}, R"({"v":1,"type":"sessionToken","token":"tok","seat":3})"},
        {DealHandMsg{5, {{14, 4}, {7, 1}}, 2, {8, 8, 7, 8}, "c0ffee", {{2, {9, 2}}}},
         R"({"v":1,"type":"dealHand","round":5,"hand":[{"num":14,"type":4},{"num":7,"type":1}],"leader":2,"handCounts":[8,8,7,8],"deckCommitment":"c0ffee","table":[{"seat":2,"card":{"num":9,"type":2}}]})"},
        {DealHandMsg{1, {}, 1, {}, "", {}},
         R"({"v":1,"type":"dealHand","round":1,"hand":[],"leader":1,"handCounts":[],"deckCommitment":"","table":[]})"},
        {TurnChangedMsg{4, 30000}, R"({"v":1,"type":"turnChanged","seat":4,"deadlineMs":30000})"},
        {CardPlayedMsg{4, {13, 4}, {7, 7, 7, 7}},
         R"({"v":1,"type":"cardPlayed","seat":4,"card":{"num":13,"type":4},"handCounts":[7,7,7,7]})"},
        {TrickResolvedMsg{2, {0, -16, 0, 0}},
         R"({"v":1,"type":"trickResolved","winner":2,"roundScores":[0,-16,0,0]})"},
        {RoundEndedMsg{14, {1, 2, 3, 4}, {5, 6, 7, 8}, "seed", "salt"},
         R"({"v":1,"type":"roundEnded","round":14,"roundScores":[1,2,3,4],"gameScores":[5,6,7,8],"seedReveal":"seed","seedSalt":"salt"})"},
        {GameOverMsg{{10, 20, 30, 40}, 4},
         R"({"v":1,"type":"gameOver","gameScores":[10,20,30,40],"winnerSeat":4})"},
        {GameOverMsg{{10, 40, 30, 40}, std::nullopt},
         R"({"v":1,"type":"gameOver","gameScores":[10,40,30,40],"winnerSeat":null})"},
        {PlayerConnectionMsg{3, false, true},
         R"({"v":1,"type":"playerConnection","seat":3,"connected":false,"isAi":true})"},
        // Invalid UTF-8 goes out replaced, not as an exception.
        {ErrorMsg{"room_full", "That room is full \"q\" \xFF"},
         "{\"v\":1,\"type\":\"error\",\"code\":\"room_full\",\"message\":\"That room is full \\\"q\\\" \xEF\xBF\xBD\"}"},
        {PongMsg{}, R"({"v":1,"type":"pong"})"},
    };
    // Only encoding is compared. The row with the byte FF goes out with the replacement character
    // EF BF BD, so decoding it would not give back an equal message, and a round trip could not be
    // used for it.
    for (const auto& c : server) EXPECT_EQ(c.message.encode(), c.frame);
    const struct {
        ClientMessage message;
        const char* frame;
    } client[] = {
        {CreateRoom{"Ann", AiDifficulty::classicDos},
         R"({"v":1,"type":"createRoom","name":"Ann","aiDifficulty":"classicDos"})"},
        {JoinRoom{"AB12C", "Ann"}, R"({"v":1,"type":"joinRoom","code":"AB12C","name":"Ann"})"},
        {Rejoin{"AB12C", "s3cr3t"}, R"({"v":1,"type":"rejoin","code":"AB12C","token":"s3cr3t"})"},
        {QuickMatch{"Борис", AiDifficulty::neural},
         R"({"v":1,"type":"quickMatch","name":"Борис","aiDifficulty":"neural"})"},
        {StartGame{}, R"({"v":1,"type":"startGame"})"},
        {PlayCard{12, 2}, R"({"v":1,"type":"playCard","cardNum":12,"cardType":2})"},
        {LeaveRoom{}, R"({"v":1,"type":"leaveRoom"})"},
        {ReadyForNextRound{}, R"({"v":1,"type":"readyNextRound"})"},
    };
    for (const auto& c : client) EXPECT_EQ(c.message.encode(), c.frame);
    EXPECT_EQ(CardDto({12, 3}).toJson().dump(), R"({"num":12,"type":3})");
    // The extra parentheses are needed because the preprocessor would take the commas inside the
    // braces as separators between macro arguments.
    EXPECT_EQ((SeatDto{2, "x", true, false, true}).toJson().dump(),
              R"({"seat":2,"name":"x","isAi":true,"connected":false,"isOpen":true})");
}

// Takes each client message both ways, from object to exact text and from that same text back to
// an equal object.
TEST(ProtocolClientMessages, EncodeExactly) {
    struct Case {
        ClientMessage message;
        std::string frame;
    } cases[] = {
        {PlayCard{12, 2}, R"({"v":1,"type":"playCard","cardNum":12,"cardType":2})"},
        {StartGame{}, R"({"v":1,"type":"startGame"})"},
        {LeaveRoom{}, R"({"v":1,"type":"leaveRoom"})"},
        {ReadyForNextRound{}, R"({"v":1,"type":"readyNextRound"})"},
        {CreateRoom{"Ann", AiDifficulty::classicDos},
         R"({"v":1,"type":"createRoom","name":"Ann","aiDifficulty":"classicDos"})"},
        {QuickMatch{"Борис", AiDifficulty::hard},
         R"({"v":1,"type":"quickMatch","name":"Борис","aiDifficulty":"hard"})"},
        {JoinRoom{"AB12C", "Ann"}, R"({"v":1,"type":"joinRoom","code":"AB12C","name":"Ann"})"},
        {Rejoin{"AB12C", "s3cr3t"}, R"({"v":1,"type":"rejoin","code":"AB12C","token":"s3cr3t"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(c.message.encode(), c.frame);
        EXPECT_EQ(ClientMessage::decode(c.frame), c.message);
    }
    // The payload holds only a message's own fields; v and type belong to the envelope, so
    // StartGame has an empty payload although its frame has two keys.
    EXPECT_TRUE(ClientMessage(StartGame{}).payload().empty());
    EXPECT_EQ(ClientMessage(PlayCard{12, 2}).wireType(), "playCard");
    // Invalid UTF-8 in a name cannot make encoding throw.
    EXPECT_NO_THROW(ClientMessage(CreateRoom{"\xFF\xFE", AiDifficulty::easy}).encode());
}

// The rows cover wrong, missing and null fields, an unknown difficulty and a type that only the
// server sends. Strictness stops at unknown keys: the last row has an extra list and the version
// 1.0, and still decodes.
TEST(ProtocolClientMessages, ServerSideDecodingIsStrict) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {R"({"v":1,"type":"playCard","cardNum":"12","cardType":2})", "expected int at \"cardNum\""},
        {R"({"v":1,"type":"playCard","cardNum":12})", "expected int at \"cardType\""},
        {R"({"v":1,"type":"createRoom","name":"A","aiDifficulty":"godlike"})", "unknown difficulty: godlike"},
        {R"({"v":1,"type":"createRoom","name":null,"aiDifficulty":"easy"})", "expected string at \"name\""},
        {R"({"v":1,"type":"joinRoom","code":5,"name":"A"})", "expected string at \"code\""},
        {R"({"v":1,"type":"rejoin","code":"A"})", "expected string at \"token\""},
        {R"({"v":1,"type":"roomState"})", "unknown client message type: roomState"},
        {R"({"v":3,"type":"startGame"})", "unsupported protocol version: 3"},
        {R"({"v":1.0,"type":"startGame","extra":[1,2]})", "<decoded>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clientDecodeError(c.text), c.error);
    }
}

} // namespace
} // namespace dravel::protocol
