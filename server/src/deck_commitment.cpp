/*
 * Makes the secret behind a deal and the hash that commits to it, and turns a seed into the dealt
 * cards. generate() draws random parts and hands them to fromParts(), which derives the texts and
 * the commitment from them, so a known seed and salt give the same secret again.
 */
#include "deck_commitment.h"

#include "secure_random.h"

#include "dravel/random.h"
#include "dravel/rules.h"

#include <stdexcept>

namespace dravel::server {

DealSecret DealSecret::generate() {
    std::array<unsigned char, 16> salt{};
    secureRandomBytes(salt);
    return fromParts(secureRandomU64(), toHex(salt));
}

DealSecret DealSecret::fromParts(std::uint64_t seed, std::string saltHex) {
    DealSecret s;
    s.seed = seed;
    s.seedHex = seedToHex(seed);
    s.saltHex = std::move(saltHex);
    s.commitment = dealCommitment(s.seedHex, s.saltHex);
    return s;
}

// The hash covers the text forms, not the raw bytes, so the same seed in upper-case digits would
// give another commitment.
std::string dealCommitment(std::string_view seedHex, std::string_view saltHex) {
    return sha256Hex(std::string(seedHex) + ":" + std::string(saltHex));
}

std::optional<std::uint64_t> parseSeedHex(std::string_view seedHex) {
    if (seedHex.size() != 16) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : seedHex) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        // Each digit shifts the value by four bits; 16 digits fill the 64 bits exactly, so nothing
        // is shifted out.
        v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    return v;
}

std::string seedToHex(std::uint64_t seed) {
    std::array<unsigned char, 8> b{};
    // Filling from the last byte puts the most significant byte first: 0x0102 becomes
    // "0000000000000102", which parseSeedHex() reads back.
    for (int i = 7; i >= 0; --i) {
        b[static_cast<std::size_t>(i)] = static_cast<unsigned char>(seed & 0xFF);
        seed >>= 8;
    }
    return toHex(b);
}

// The result depends on the order of fullDeck() and on the draws dealCards() makes; a change to
// either changes the deal of every seed.
std::array<GameCard, kDeckSize> dealFromSeed(std::uint64_t seed) {
    std::array<GameCard, kDeckSize> cards = fullDeck();
    Random random(seed);
    dealCards(cards, random);
    return cards;
}

} // namespace dravel::server
