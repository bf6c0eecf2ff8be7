#pragma once
// Secrets and identifiers of the server, all drawn from the operating system's CSPRNG through
// OpenSSL: session tokens, room codes, deal seeds and salts. Tokens are compared in constant time.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dravel::server {

// Fills `out` from the CSPRNG; throws std::runtime_error if the generator fails. Defined in
// system_random_source.cpp, apart from the rest, so that a replaying test program can swap it.
void secureRandomBytes(std::span<unsigned char> out);
std::uint64_t secureRandomU64();
// A uniform integer in [0, bound), bound >= 1.
int secureRandomInt(int bound);

// 32 random bytes, base64url without padding (43 characters).
std::string newSessionToken();
// `length` characters from an alphabet without look-alikes (no 0/O, 1/I/L).
std::string newRoomCode(int length);

// What is kept of a session token: the lowercase hex SHA-256 of it. A token is 256 random bits,
// so its digest needs no key or salt to be safe to store; rejoin compares digests.
std::string sessionTokenDigest(std::string_view token);
// Lowercase hex SHA-256 of `text`.
std::string sha256Hex(std::string_view text);

// Equal length and equal bytes; the time taken does not depend on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

std::string toHex(std::span<const unsigned char> bytes);

} // namespace dravel::server
