#pragma once
// Index views of a mesh for the hot loops of the editing algorithms: vertex
// ids resolved once to positions in the vertex list, and face corners stored
// as those indices in one flat array.
#include <cstdint>
#include <span>
#include <vector>

#include "mesh/index_tables.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::modeling_detail {

using detail::kNoIndex;

// Vertex id -> index in the vertex list (of two vertices with one id, the
// later), kNoIndex for ids no vertex carries.
using VertexSlots = detail::IdIndexTable;
inline VertexSlots vertex_slots(std::span<const Vertex> vertices) {
  VertexSlots slots(vertices.size());
  // Every assignment lands at random in a large table: slots are fetched a
  // few vertices ahead.
  constexpr std::size_t kAhead = 8;
  for (std::uint32_t i = 0; i < vertices.size(); ++i) {
    if (i + kAhead < vertices.size()) slots.prefetch(vertices[i + kAhead].id);
    slots.assign(vertices[i].id, i);
  }
  return slots;
}

// Every face's corners as vertex indices: face f's corners are
// corners[offsets[f] .. offsets[f + 1]).
struct FaceCorners {
  std::vector<std::uint32_t> offsets{0};
  std::vector<std::uint32_t> corners;
  std::vector<std::uint8_t> resolved;  // per face: every corner has a vertex

  FaceCorners(std::span<const Face> faces, const VertexSlots& slots) {
    offsets.reserve(faces.size() + 1);
    resolved.reserve(faces.size());
    std::size_t total = 0;
    for (const Face& face : faces) total += face.vertex_ids.size();
    corners.reserve(total);
    constexpr std::size_t kAhead = 4;
    for (std::size_t f = 0; f < faces.size(); ++f) {
      if (f + kAhead < faces.size()) {
        for (const Uuid& id : faces[f + kAhead].vertex_ids) slots.prefetch(id);
      }
      const Face& face = faces[f];
      bool all = true;
      for (const Uuid& id : face.vertex_ids) {
        const std::uint32_t slot = slots.find(id);
        all = all && slot != kNoIndex;
        corners.push_back(slot);
      }
      offsets.push_back(static_cast<std::uint32_t>(corners.size()));
      resolved.push_back(all ? 1 : 0);
    }
  }
  std::span<const std::uint32_t> of(std::size_t face) const {
    return {corners.data() + offsets[face], corners.data() + offsets[face + 1]};
  }
};

}  // namespace rulka::modeling_detail
