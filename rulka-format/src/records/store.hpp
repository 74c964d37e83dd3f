#pragma once
// Moves a successful read into its field; passes an error on.
#include <expected>

#include "rulka/format/json/json.hpp"

namespace rulka::format {

template <class T, class U>
std::expected<void, JsonError> store(T& target, std::expected<U, JsonError>&& value) {
  // The error is copied, not moved: GCC 12 at -O3 takes the destruction of a
  // moved-from message for a free of a non-heap object (-Wfree-nonheap-object).
  if (!value) return std::unexpected(value.error());
  target = std::move(*value);
  return {};
}

}  // namespace rulka::format
