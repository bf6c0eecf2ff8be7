// Frames as they come off the wire, into the protocol's decoders. A frame either decodes or is
// refused with ProtocolException; a decoded message, encoded again, decodes to the same message
// (unless the encoding is over the frame size limit: see below).
// Built twice: FRAME_FUZZ_CLIENT picks the server's reader (client messages), otherwise the
// client's reader (server messages).

#include "dravel/protocol/messages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

template <typename Message>
void roundTrip(std::string_view frame) {
    std::optional<Message> decoded;
    try {
        decoded.emplace(Message::decode(frame));
    } catch (const dravel::protocol::ProtocolException&) {
        return;
    }
    const std::string again = decoded->encode();
    std::optional<Message> back;
    try {
        back.emplace(Message::decode(again));
    } catch (const dravel::protocol::ProtocolException&) {
        // The encoder writes every field, defaults included, so a frame just under the size
        // limit can come back over it and be refused for its size. Our own frames are far
        // smaller (names are cut to 24 characters); any other refusal is a fault.
        if (again.size() > dravel::protocol::maxFrameLength) return;
        std::abort();
    }
    if (!(*back == *decoded)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view frame(reinterpret_cast<const char*>(data), size);
#ifdef FRAME_FUZZ_CLIENT
    roundTrip<dravel::protocol::ClientMessage>(frame);
#else
    roundTrip<dravel::protocol::ServerMessage>(frame);
#endif
    return 0;
}
