#pragma once
// Sanitising stored unit-interval values such as edge creases.

namespace rulka {

// 0 for infinities and NaN, otherwise the value clamped to [0, 1].
float clamp_unit_or_zero(float value);

}  // namespace rulka
