/*
 * Turns a list of faces into sorted arrays, so that edges and face ids are found by binary search.
 * Each build function gathers entries in one pass over the faces, sorts them and numbers the
 * distinct keys in that order, which the find methods rely on. The results are indices into the
 * span they were built from, so they go stale once its faces or their vertices change.
 */
#include "face_edge_table.hpp"

#include <algorithm>
#include <tuple>

#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka::uv_detail {

std::optional<std::uint32_t> FaceEdgeTable::find(const UvEdgeKey& key) const {
  const auto it = std::lower_bound(keys.begin(), keys.end(), key);
  if (it == keys.end() || *it != key) return std::nullopt;
  return static_cast<std::uint32_t>(it - keys.begin());
}

FaceEdgeTable build_face_edge_table(std::span<const Face> faces) {
  struct Use {
    UvEdgeKey key;
    std::uint32_t face;
    std::uint32_t slot;  // position in corner_edge
    std::uint32_t corner;
  };
  FaceEdgeTable table;
  table.face_start.reserve(faces.size() + 1);
  std::vector<Use> uses;
  std::uint32_t slot = 0;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    // Pushed before the size test, so a face with too few vertices still gets an entry, with an
    // empty range. Faces of 3, 1 and 4 vertices give the offsets 0, 3, 3, 7.
    table.face_start.push_back(slot);
    const auto& ids = faces[f].vertex_ids;
    if (ids.size() < 2) continue;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      uses.push_back({make_uv_edge_key(ids[i], ids[(i + 1) % ids.size()]), static_cast<std::uint32_t>(f), slot++,
                      static_cast<std::uint32_t>(i)});
    }
  }
  table.face_start.push_back(slot);
  table.corner_edge.resize(slot);

  // Stable by key, so each key's uses stay in mesh and corner order.
  std::stable_sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.key < b.key; });
  table.edge_faces.reserve(uses.size());
  table.edge_corners.reserve(uses.size());
  for (std::size_t i = 0; i < uses.size(); ++i) {
    // A change of key opens a new row: sorted keys A, A, B give keys {A, B} and, with the closing
    // entry, edge_start {0, 2, 3}.
    if (i == 0 || uses[i].key != uses[i - 1].key) {
      table.keys.push_back(uses[i].key);
      table.edge_start.push_back(static_cast<std::uint32_t>(i));
    }
    // The slot leads from the sorted order back to the corner's own place.
    table.corner_edge[uses[i].slot] = static_cast<std::uint32_t>(table.keys.size() - 1);
    table.edge_faces.push_back(uses[i].face);
    table.edge_corners.push_back(uses[i].corner);
  }
  table.edge_start.push_back(static_cast<std::uint32_t>(uses.size()));
  return table;
}

// The key must be that of the corner's own edge: only its first vertex is compared.
std::pair<std::size_t, std::size_t> oriented_corners(const Face& face, std::size_t corner, const UvEdgeKey& key) {
  const std::size_t next = (corner + 1) % face.vertex_ids.size();
  if (face.vertex_ids[corner] == key.first_vertex_id) return {corner, next};
  return {next, corner};
}

std::optional<std::uint32_t> FaceIdIndex::find(const Uuid& id) const {
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), id,
                                   [](const auto& entry, const Uuid& value) { return entry.first < value; });
  if (it == sorted.end() || it->first != id) return std::nullopt;
  return it->second;
}

FaceIdIndex build_face_id_index(std::span<const Face> faces) {
  FaceIdIndex index;
  std::vector<std::pair<Uuid, std::uint32_t>> all;
  all.reserve(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) all.emplace_back(faces[f].id, static_cast<std::uint32_t>(f));
  // Equal ids sort by face index, so the first of a run is the lowest face. Ids B, A, B give
  // canonical {0, 1, 0} and rank {1, 0, 1}.
  std::sort(all.begin(), all.end());
  index.canonical.resize(faces.size());
  index.rank.resize(faces.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i == 0 || all[i].first != all[i - 1].first) index.sorted.push_back(all[i]);
    index.canonical[all[i].second] = index.sorted.back().second;
    index.rank[all[i].second] = static_cast<std::uint32_t>(index.sorted.size() - 1);
  }
  return index;
}

}  // namespace rulka::uv_detail
