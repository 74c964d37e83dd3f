#pragma once
// Moves a successful read into its field; passes an error on.
#include <expected>

#include "rulka/format/json.hpp"

namespace rulka::format {

template <class T, class U>
std::expected<void, JsonError> store(T& target, std::expected<U, JsonError>&& value) {
  if (!value) return std::unexpected(std::move(value.error()));
  target = std::move(*value);
  return {};
}

}  // namespace rulka::format
