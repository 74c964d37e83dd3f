#pragma once
// Records of the edit history.
#include <cstdint>

#include "rulka/base/uuid.hpp"

namespace rulka {

// Consecutive commits with the same key merge into one undo step. Kind 255
// is none and never merges.
struct CoalescingKey {
  static constexpr std::uint8_t kNone = 255;
  std::uint8_t kind = kNone;
  Uuid object_id;

  static constexpr CoalescingKey none() { return CoalescingKey{}; }
  constexpr bool is_none() const { return kind == kNone; }
  friend constexpr bool operator==(const CoalescingKey&, const CoalescingKey&) = default;
};

}  // namespace rulka
