#pragma once
// Panels show angles in degrees; the document keeps radians.

namespace rulka::ui {

inline constexpr float kDegreesPerRadian = 57.29578f;
inline constexpr float kRadiansPerDegree = 0.017453292f;

}  // namespace rulka::ui
