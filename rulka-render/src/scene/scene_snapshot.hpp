#pragma once
// The snapshot lists built in one pass over the document, each object's own
// mesh read once and its flat forms taken once for all of them.
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/evaluation/flat_mesh.hpp"
#include "rulka/render/scene/scene_records.hpp"

namespace rulka::render::detail {

struct SceneLists {
  DrawList cage;
  DrawList display;
  std::vector<VertexRecord> vertex_records;
  std::vector<EdgeRecord> edge_records;
  IdMap<Vector3> pivot_positions;
  IdMap<PivotFrame> pivot_frames;
  GridExtent grid_extent;
  SnapshotPickIndex pick_index;
};

// Where the flat forms come from: the caches, for objects read at a
// document revision (entries not used at it are dropped), or made afresh
// without a revision. An object whose inputs are unchanged since another
// revision (by their fingerprints) takes its kept forms.
struct FlatMeshSource {
  FlatMeshCache* cage = nullptr;
  FlatMeshCache* display = nullptr;
  std::optional<std::uint64_t> revision;
  // The placed forms of those flat forms (with the caches only).
  PlacedMeshCache* placed_cage = nullptr;
  PlacedMeshCache* placed_display = nullptr;
  // Objects given no records at all (none when null): what did not fit in
  // memory.
  const IdSet* left_out = nullptr;
};

// What build_draw_list (false, true) and (true, material_colours),
// collect_vertex_records, collect_edge_records, index_world_pivots and
// index_pivot_frames give, with the world x/z extent of the vertex records
// and the pick index of the cage, vertex and edge lists.
// The record lists of `lists` are emptied and refilled in place: a
// synchronisation reuses the memory of the previous one instead of touching
// fresh pages.
// `previews`: subdivided objects show their previews; without, their
// display is their cage, as for objects without subdivision.
void build_scene_lists(const ProjectModel& model, bool material_colours, const FlatMeshSource& source,
                       SceneLists& lists, bool previews = true);

}  // namespace rulka::render::detail
