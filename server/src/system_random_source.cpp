// The one place the server draws randomness: the operating system's CSPRNG through OpenSSL.
// Everything else in secure_random.h is built on secureRandomBytes, so a program that must
// replay its runs (the room fuzzer) links its own source instead of this file.

#include "secure_random.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace dravel::server {

void secureRandomBytes(std::span<unsigned char> out) {
    if (out.empty()) return;
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
        throw std::runtime_error("the system random generator failed");
}

} // namespace dravel::server
