#pragma once
// For each drawn edge, the drawn triangles that hold it: those of the same
// object with both of the edge's vertex ids among their corners (an edge
// whose two ids are one: the triangles with that id). Built once per scene
// snapshot (at the first face-mode frame), so the face-mode overlay asks per
// frame only which faces are selected instead of matching every edge
// against the selected triangles.
//
// Only runs of stored faces linked to the vertex records (vertex_base) take
// part: a corner's id is its vertex record's. Subdivided faces are named by
// no selection, so their triangles hold no edge here.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/render/scene/scene_records.hpp"

namespace rulka::render {

struct EdgeTriangleIndex {
  // Triangles of edge e: triangles[offsets[e], offsets[e + 1]), ascending
  // indices into the list it was built of. Empty offsets: nothing built.
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> triangles;
  // Runs of consecutive triangles of one face: run r covers
  // [run_starts[r], run_starts[r + 1]). face_slots is an open-addressing
  // table of face id -> first run of that face (kNoRun when empty), further
  // runs of the same face chained through next_run; a frame marks the
  // selected faces' triangles from the selection's ids. (A run of
  // triangles that take no part is in no slot.)
  static constexpr std::uint32_t kNoRun = 0xFFFFFFFFu;
  struct FaceSlot {
    Uuid face;  // kept here so a look-up touches no triangle
    std::uint32_t first_run = kNoRun;
  };
  std::vector<std::uint32_t> run_starts;
  std::vector<std::uint32_t> next_run;
  std::vector<FaceSlot> face_slots;
  // The lists it was built from, to tell a stale index from a current one.
  const DrawnMesh* built_triangles = nullptr;
  std::size_t triangle_count = 0;
  const EdgeRecord* built_edges = nullptr;
  std::size_t edge_count = 0;
};

void build_edge_triangle_index(const DrawList& triangles, std::span<const VertexRecord> vertices,
                               std::span<const EdgeRecord> edges, EdgeTriangleIndex& index);

// The first run of the triangles of `face`, or kNoRun.
std::uint32_t first_run_of_face(const EdgeTriangleIndex& index, const Uuid& face);
// A hint that first_run_of_face(index, face) follows soon.
void prefetch_face_slot(const EdgeTriangleIndex& index, const Uuid& face);

// Whether `index` was built from exactly these lists (same storage, same
// sizes); lists changed in place after the build are not detected.
bool edge_triangle_index_matches(const EdgeTriangleIndex& index, const DrawList& triangles,
                                 std::span<const EdgeRecord> edges);

}  // namespace rulka::render
