/*
 * Fills a buffer from OpenSSL's random generator, in pieces because RAND_bytes takes an int
 * length, and ends the process rather than return without random bytes.
 */
#include "rulka/base/random.hpp"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace rulka {

void fill_random_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t chunk = std::min<std::size_t>(out.size() - done, std::numeric_limits<int>::max());
    if (RAND_bytes(out.data() + done, static_cast<int>(chunk)) != 1) {
      std::fputs("rulka: the secure random source failed\n", stderr);
      std::abort();
    }
    done += chunk;
  }
}

}  // namespace rulka
