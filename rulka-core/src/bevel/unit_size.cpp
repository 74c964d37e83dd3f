#include "bevel/unit_size.hpp"

#include <algorithm>
#include <cmath>

namespace rulka::detail {

namespace {

// What a piece's size is measured from: its surface's area, first moment
// and second moments about its centroid (xx, yy, zz, xy, xz, yz), the mean
// of its vertices for a piece without area, and their largest squared
// distance from the centre.
struct SpanMoments {
  double area = 0.0;
  double first[3] = {};
  double second[6] = {};
  double mean[3] = {};
  std::size_t count = 0;
  double centre[3] = {};
  double reach_squared = 0.0;
};

// Calls `visit(piece, a, b, c)` for each triangle of a fan over each face.
template <class Visit>
void each_fan_triangle(const Mesh& mesh, const IdIndexTable& vertex_index, const std::vector<std::uint32_t>& piece_of,
                       Visit&& visit) {
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 3) continue;
    const std::uint32_t first = vertex_index.find(face.vertex_ids[0]);
    if (first == kNoIndex || piece_of[first] == kNoIndex) continue;
    for (std::size_t k = 1; k + 1 < n; ++k) {
      const std::uint32_t b = vertex_index.find(face.vertex_ids[k]);
      const std::uint32_t c = vertex_index.find(face.vertex_ids[k + 1]);
      if (b == kNoIndex || c == kNoIndex) continue;
      visit(piece_of[first], mesh.vertices[first].position, mesh.vertices[b].position, mesh.vertices[c].position);
    }
  }
}

// The triangle's corners less `centre`, in double, and its area.
double shifted_triangle(const double* centre, Vector3 a, Vector3 b, Vector3 c, double (&p)[3][3]) {
  const Vector3 corners[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    p[i][0] = corners[i].x - centre[0];
    p[i][1] = corners[i].y - centre[1];
    p[i][2] = corners[i].z - centre[2];
  }
  const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// The least over the largest eigenvalue of the symmetric matrix of `m`
// (xx, yy, zz, xy, xz, yz), by the angle of its characteristic cubic's
// roots; 1 when they are equal.
double least_over_largest(const double (&m)[6]) {
  const double q = (m[0] + m[1] + m[2]) / 3.0;
  const double off = m[3] * m[3] + m[4] * m[4] + m[5] * m[5];
  const double p =
      std::sqrt(((m[0] - q) * (m[0] - q) + (m[1] - q) * (m[1] - q) + (m[2] - q) * (m[2] - q) + 2.0 * off) / 6.0);
  if (!(p > 0.0) || !(q > 0.0)) return 1.0;
  const double a = (m[0] - q) / p, b = (m[1] - q) / p, c = (m[2] - q) / p;
  const double d = m[3] / p, e = m[4] / p, f = m[5] / p;
  const double half_det = 0.5 * (a * (b * c - f * f) - d * (d * c - f * e) + e * (d * f - b * e));
  const double angle = std::acos(std::clamp(half_det, -1.0, 1.0)) / 3.0;
  const double largest = q + 2.0 * p * std::cos(angle);
  const double least = q + 2.0 * p * std::cos(angle + 2.0943951023931957);
  return largest > 0.0 ? std::clamp(least / largest, 0.0, 1.0) : 1.0;
}

}  // namespace

std::vector<float> bevel_piece_spans(const Mesh& mesh, const IdIndexTable& vertex_index,
                                     const std::vector<std::uint32_t>& piece_of, std::size_t pieces) {
  std::vector<SpanMoments> at(pieces);
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    if (piece_of[v] == kNoIndex) continue;
    SpanMoments& m = at[piece_of[v]];
    const Vector3 p = mesh.vertices[v].position;
    m.mean[0] += p.x;
    m.mean[1] += p.y;
    m.mean[2] += p.z;
    ++m.count;
  }
  // The centroid of each surface, its triangles measured from the vertices'
  // mean for precision.
  for (SpanMoments& m : at) {
    for (double& c : m.mean) c /= static_cast<double>(std::max<std::size_t>(m.count, 1));
  }
  each_fan_triangle(mesh, vertex_index, piece_of, [&](std::uint32_t piece, Vector3 a, Vector3 b, Vector3 c) {
    SpanMoments& m = at[piece];
    double p[3][3];
    const double area = shifted_triangle(m.mean, a, b, c, p);
    m.area += area;
    for (int i = 0; i < 3; ++i) m.first[i] += area * (p[0][i] + p[1][i] + p[2][i]) / 3.0;
  });
  for (SpanMoments& m : at) {
    for (int i = 0; i < 3; ++i) m.centre[i] = m.mean[i] + (m.area > 0.0 ? m.first[i] / m.area : 0.0);
  }
  // A triangle's second moment about the origin: area/12 times the sum of
  // its corners' outer products and that of their sum.
  each_fan_triangle(mesh, vertex_index, piece_of, [&](std::uint32_t piece, Vector3 a, Vector3 b, Vector3 c) {
    SpanMoments& m = at[piece];
    double p[3][3];
    const double area = shifted_triangle(m.centre, a, b, c, p);
    const double s[3] = {p[0][0] + p[1][0] + p[2][0], p[0][1] + p[1][1] + p[2][1], p[0][2] + p[1][2] + p[2][2]};
    constexpr int kRow[6] = {0, 1, 2, 0, 0, 1};
    constexpr int kColumn[6] = {0, 1, 2, 1, 2, 2};
    for (int k = 0; k < 6; ++k) {
      const int i = kRow[k], j = kColumn[k];
      m.second[k] += area / 12.0 * (p[0][i] * p[0][j] + p[1][i] * p[1][j] + p[2][i] * p[2][j] + s[i] * s[j]);
    }
  });
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    if (piece_of[v] == kNoIndex) continue;
    SpanMoments& m = at[piece_of[v]];
    const Vector3 p = mesh.vertices[v].position;
    const double d[3] = {p.x - m.centre[0], p.y - m.centre[1], p.z - m.centre[2]};
    m.reach_squared = std::max(m.reach_squared, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  const double cube = 1.0 / std::sqrt(3.0);
  std::vector<float> sizes(pieces);
  for (std::size_t k = 0; k < pieces; ++k) {
    const double alike = least_over_largest(at[k].second);
    sizes[k] = static_cast<float>(2.0 * std::sqrt(at[k].reach_squared) * (cube + (1.0 - cube) * (1.0 - alike)));
  }
  return sizes;
}

float bevel_span_size(const Mesh& mesh) {
  if (mesh.vertices.empty()) return 0.0f;
  IdIndexTable vertex_index(mesh.vertices.size());
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    vertex_index.assign(mesh.vertices[v].id, static_cast<std::uint32_t>(v));
  }
  return bevel_piece_spans(mesh, vertex_index, std::vector<std::uint32_t>(mesh.vertices.size(), 0), 1).front();
}

float bevel_unit_factor(const Mesh& mesh) { return bevel_unit_factor_for(bevel_span_size(mesh)); }

float bevel_unit_factor_for(float size) {
  if (!(size > 0.0f) || !std::isfinite(size)) return 1.0f;
  int exponent = 0;
  std::frexp(size, &exponent);  // size in [2^(exponent - 1), 2^exponent)
  // Far from the range a float scales exactly in, the mesh stays as it is.
  const int shift = std::clamp(2 - exponent, -100, 100);
  return std::ldexp(1.0f, shift);
}

Mesh scaled_bevel_input(const Mesh& mesh, float factor) {
  Mesh scaled = mesh;
  for (Vertex& vertex : scaled.vertices) vertex.position = vertex.position * factor;
  return scaled;
}

}  // namespace rulka::detail
