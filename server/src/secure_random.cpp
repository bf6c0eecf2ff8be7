/*
 * Turns bytes from secureRandomBytes into integers, session tokens and room codes, and hashes and
 * compares texts. Integers take eight bytes at a time and room codes draw one bounded integer per
 * character, while a session token packs its 32 bytes into text directly. The functions share no
 * state, and an exception from the generator passes through to the caller.
 */
#include "secure_random.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace dravel::server {

std::uint64_t secureRandomU64() {
    std::array<unsigned char, 8> b{};
    secureRandomBytes(b);
    std::uint64_t v = 0;
    for (unsigned char c : b) v = (v << 8) | c;
    return v;
}

int secureRandomInt(int bound) {
    // Rejection keeps the result uniform.
    const std::uint64_t range = static_cast<std::uint64_t>(bound);
    // A multiple of range; draws at or above it would favour low results. For range 31, UINT64_MAX
    // % 31 is 15, so the top 16 values are redrawn.
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % range);
    std::uint64_t v = 0;
    do v = secureRandomU64();
    while (v >= limit);
    return static_cast<int>(v % range);
}

std::string newSessionToken() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::array<unsigned char, 32> b{};
    secureRandomBytes(b);
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (unsigned char c : b) {
        bits = (bits << 8) | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 63u];
        }
    }
    // 256 bits fill 42 characters and leave 4 bits, which are shifted left by 2 to make the 43rd.
    if (count > 0) out += kAlphabet[(bits << (6 - count)) & 63u];
    return out;
}

std::string newRoomCode(int length) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
    std::string code;
    for (int i = 0; i < length; ++i)
        code += kAlphabet[static_cast<std::size_t>(secureRandomInt(static_cast<int>(kAlphabet.size())))];
    return code;
}

std::string sha256Hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return toHex(std::span<const unsigned char>(digest.data(), length));
}

std::string sessionTokenDigest(std::string_view token) { return sha256Hex(token); }

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // Two empty texts do not match either, so an absent value equals nothing.
    if (a.size() != b.size() || a.empty()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string toHex(std::span<const unsigned char> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

} // namespace dravel::server
