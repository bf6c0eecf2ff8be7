#pragma once
// The commitment to each deal.
//
// Before a deal the server draws a 64-bit seed and a 16-byte salt from the CSPRNG. The seed is
// written as 16 lowercase hex digits (big-endian), the salt as 32. The commitment sent in
// "dealHand" is the lowercase hex SHA-256 of the ASCII text "<seed hex>:<salt hex>"; "roundEnded"
// reveals both texts. The deal itself is a pure function of the seed: the 32 cards in master
// order (spades 7..ace, clubs, diamonds, hearts) are shuffled by dravel::Random(seed) with
// dravel::dealCards, which hands positions 0-7 to seat 1, 8-15 to seat 2 and so on. docs/protocol.md
// spells out the generator so that anyone can recompute a deal without this code.

#include "dravel/game_card.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::server {

struct DealSecret {
    std::uint64_t seed = 0;
    std::string seedHex;    // 16 lowercase hex digits
    std::string saltHex;    // 32 lowercase hex digits
    std::string commitment; // 64 lowercase hex digits

    static DealSecret generate();
    static DealSecret fromParts(std::uint64_t seed, std::string saltHex);
};

std::string dealCommitment(std::string_view seedHex, std::string_view saltHex);
// Exactly 16 hex digits (either case); anything else is none.
std::optional<std::uint64_t> parseSeedHex(std::string_view seedHex);
std::string seedToHex(std::uint64_t seed);
// The 32 cards after dealing with this seed: `player` and `owner` are the receiving seats.
std::array<GameCard, kDeckSize> dealFromSeed(std::uint64_t seed);

} // namespace dravel::server
