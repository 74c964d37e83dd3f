#pragma once
// Small value types of 32-bit floats. Geometry code takes dot products in the
// fused order fma(a.x, b.x, fma(a.y, b.y, a.z * b.z)); the plain operators
// below round each step, as the rest of the model does.
#include <cmath>

namespace rulka {

struct Vector2 {
  float x = 0, y = 0;
  friend constexpr bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  friend constexpr bool operator==(const Vector3&, const Vector3&) = default;
};

struct ColorRgba {
  float r = 0, g = 0, b = 0, a = 1;
  friend constexpr bool operator==(const ColorRgba&, const ColorRgba&) = default;
};

constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }

constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vector3 operator*(float s, Vector3 a) { return a * s; }
constexpr Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
constexpr Vector3& operator+=(Vector3& a, Vector3 b) { return a = a + b; }
constexpr Vector3& operator-=(Vector3& a, Vector3 b) { return a = a - b; }

// Plain rounded dot product, x then y then z.
constexpr float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vector3 cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// fma(a.x, b.x, fma(a.y, b.y, a.z * b.z)).
inline float fused_dot(Vector3 a, Vector3 b) { return std::fma(a.x, b.x, std::fma(a.y, b.y, a.z * b.z)); }
inline float fused_length_squared(Vector3 a) { return fused_dot(a, a); }
inline float fused_length(Vector3 a) { return std::sqrt(fused_length_squared(a)); }

constexpr float length_squared(Vector3 a) { return dot(a, a); }
inline float length_of(Vector3 a) { return std::sqrt(dot(a, a)); }

inline bool is_finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// z of the 3D cross product of two vectors in the plane.
constexpr float cross2(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }

}  // namespace rulka
