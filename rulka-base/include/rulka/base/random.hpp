#pragma once
// Cryptographically secure random bytes (OpenSSL). Aborts if the system
// source fails: continuing with predictable bytes would be worse.
#include <cstdint>
#include <span>

namespace rulka {

void fill_random_bytes(std::span<std::uint8_t> out);

}  // namespace rulka
