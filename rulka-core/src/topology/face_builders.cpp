/*
 * Builds quad faces over existing vertices, either between two rings or from a table of corner
 * indices. Input that is too short gives fewer faces or none, not an out-of-range read.
 */
#include "rulka/core/topology/face_builders.hpp"

#include <algorithm>

#include "rulka/core/mesh/face_constructors.hpp"

namespace rulka {

std::vector<Face> cylinder_side_faces(std::span<const Uuid> first_ring, std::span<const Uuid> second_ring,
                                      std::size_t ring_size, std::size_t begin, std::size_t end) {
  std::vector<Face> faces;
  const std::size_t n = std::min({ring_size, first_ring.size(), second_ring.size()});
  // A ring shorter than ring_size builds nothing, since wrapping at the smaller n would close the
  // side too early.
  if (n == 0 || n != ring_size) return faces;
  for (std::size_t i = begin; i < std::min(end, n); ++i) {
    // The last quad joins back to the start: with n = 8, i = 7 gives j = 0.
    const std::size_t j = (i + 1) % n;
    faces.push_back(new_face({first_ring[i], first_ring[j], second_ring[j], second_ring[i]}));
  }
  return faces;
}

std::vector<Face> box_faces_from_table(std::span<const std::array<std::size_t, 4>> rows,
                                       std::span<const Vertex> vertices) {
  std::vector<Face> faces;
  faces.reserve(rows.size());
  for (const auto& row : rows) {
    if (std::ranges::any_of(row, [&](std::size_t i) { return i >= vertices.size(); })) continue;
    faces.push_back(new_face({vertices[row[0]].id, vertices[row[1]].id, vertices[row[2]].id, vertices[row[3]].id}));
  }
  return faces;
}

}  // namespace rulka
