#pragma once
// The shortest decimal that reads back as a given float, the closest of
// them when several are as short (ties to an even last digit): the digits
// std::to_chars picks, found with a few multiplications instead of its
// digit-by-digit search (the float writers run tens of millions of times
// when a large project is hashed or saved).
#include <cstdint>

namespace rulka::format {

struct DecimalFloat {
  std::uint32_t digits = 0;  // no trailing zeros (0 only for zero)
  int exponent = 0;          // the value is digits * 10^exponent
};

// For a finite float's magnitude; the sign is the caller's.
DecimalFloat shortest_decimal(float value);

}  // namespace rulka::format
