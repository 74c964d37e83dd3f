#pragma once
// Id equality for the export's lookup tables: two 8-byte loads instead of a
// call to memcmp, which the tables' probes would otherwise pay per step.
#include <cstdint>
#include <cstring>

#include "rulka/base/uuid.hpp"

namespace rulka::format::detail {

inline bool same_id(const Uuid& a, const Uuid& b) {
  std::uint64_t a0, a1, b0, b1;
  std::memcpy(&a0, a.bytes.data(), 8);
  std::memcpy(&a1, a.bytes.data() + 8, 8);
  std::memcpy(&b0, b.bytes.data(), 8);
  std::memcpy(&b1, b.bytes.data() + 8, 8);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

}  // namespace rulka::format::detail
