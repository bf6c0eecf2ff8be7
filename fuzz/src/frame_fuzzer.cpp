// Frames as they come off the wire, into the protocol's decoders. A frame either decodes or is
// refused with ProtocolException; a decoded message, encoded again, decodes to the same message.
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
    if (!(Message::decode(again) == *decoded)) std::abort();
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
