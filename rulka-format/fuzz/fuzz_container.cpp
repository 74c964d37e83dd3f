// parse_container on arbitrary bytes: a clean error or entries that write
// back to a container reading as the same entries.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "rulka/format/container/container.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rulka::format;
  auto entries = parse_container(std::span(data, size));
  if (!entries) {
    if (container_error_text(entries.error()).empty()) std::abort();
    return 0;
  }
  auto written = write_container(*entries);
  if (!written) std::abort();
  auto again = parse_container(*written);
  if (!again || *again != *entries) std::abort();
  auto rewritten = write_container(*again);
  if (!rewritten || *rewritten != *written) std::abort();
  return 0;
}
