#pragma once
// JSON numbers of the glTF document, as the JSON emitter writes them.
#include <cmath>
#include <cstdint>

#include "rulka/core/document/json_value.hpp"

namespace rulka::format::detail {

inline JsonValue json_u64(std::uint64_t value) { return JsonValue(value); }

// Widened exactly to 64 bits; not finite gives null.
inline JsonValue json_f32(float value) {
  if (!std::isfinite(value)) return JsonValue(nullptr);
  return JsonValue(static_cast<double>(value));
}

}  // namespace rulka::format::detail
