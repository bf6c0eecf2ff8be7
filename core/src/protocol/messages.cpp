#include "dravel/protocol/messages.h"

#include <climits>
#include <cstdint>

namespace dravel::protocol {

using Json = nlohmann::json;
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

const Json* member(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The strict readers' faults in the protocol's words.
[[noreturn]] void protocolFault(const json::Fault& f) {
    using What = json::Fault::What;
    switch (f.what) {
    case What::notAnObject: fail("expected an object");
    case What::unknownName: fail("unknown difficulty: " + f.name);
    case What::wrongElement: fail("expected int at " + quoted(f.key));
    default: break;
    }
    switch (f.kind) {
    case json::Kind::integer: fail("expected int at " + quoted(f.key));
    case json::Kind::string: fail("expected string at " + quoted(f.key));
    case json::Kind::boolean: fail("expected bool at " + quoted(f.key));
    case json::Kind::list:
    case json::Kind::integerList: fail("expected list at " + quoted(f.key));
    case json::Kind::object: break;
    }
    fail("expected an object");
}

template <typename Record> Record readRecord(const Json& object) {
    return json::readFields<Record>(object, protocolFault);
}

// The message of `Variant` whose wire type is `type`, read from the frame.
template <typename Variant>
Variant decodeByType(const Json& frame, std::string_view direction) {
    std::string type;
    json::FieldReader<Json>(frame, protocolFault)("type", type);
    std::optional<Variant> out;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((std::variant_alternative_t<I, Variant>::wireType == type &&
                (out.emplace(readRecord<std::variant_alternative_t<I, Variant>>(frame)), true)) ||
               ...);
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
    if (!out) fail("unknown " + std::string(direction) + " message type: " + type);
    return std::move(*out);
}

std::string versionText(const Json* v) {
    if (!v) return "null";
    if (v->is_string()) return v->get<std::string>();
    return v->dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool isVersionOne(const Json* v) {
    if (!v) return false;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>() == 1;
    if (v->is_number_integer()) return v->get<std::int64_t>() == 1;
    if (v->is_number_float()) return v->get<double>() == 1.0;
    return false;
}

// Steps shared by both directions: size, syntax, object, version; returns the parsed object.
Json decodeEnvelope(std::string_view text) {
    if (text.size() > maxFrameLength && utf16Length(text, maxFrameLength) > maxFrameLength)
        fail("frame too large");
    Json frame;
    try {
        frame = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        // A syntax error, or a number too large for a double ("1e999"), which the parser reports
        // as out_of_range rather than parse_error.
        fail(std::string("invalid JSON: ") + e.what());
    }
    if (!frame.is_object()) fail("frame is not a JSON object");
    const Json* v = member(frame, "v");
    if (!isVersionOne(v)) fail("unsupported protocol version: " + versionText(v));
    return frame;
}

} // namespace

// ---- Records ---------------------------------------------------------------------------------

CardDto CardDto::fromJson(const Json& object) { return readRecord<CardDto>(object); }
SeatDto SeatDto::fromJson(const Json& object) { return readRecord<SeatDto>(object); }
PlayedCardDto PlayedCardDto::fromJson(const Json& object) {
    return readRecord<PlayedCardDto>(object);
}
RoundScoreDto RoundScoreDto::fromJson(const Json& object) {
    return readRecord<RoundScoreDto>(object);
}

std::string CardDto::toString() const {
    return "CardDto(" + std::to_string(num) + "/" + std::to_string(type) + ")";
}

// ---- Messages --------------------------------------------------------------------------------

ClientMessage ClientMessage::decode(std::string_view text) {
    return decodeByType<Value>(decodeEnvelope(text), "client");
}

ServerMessage ServerMessage::decode(std::string_view text) {
    return decodeByType<Value>(decodeEnvelope(text), "server");
}

} // namespace dravel::protocol
