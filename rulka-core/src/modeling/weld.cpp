#include "rulka/core/modeling/weld.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geometry/near_point_grid.hpp"
#include "mesh/edge_sync.hpp"
#include "mesh/index_tables.hpp"
#include "mesh/work_steps.hpp"
#include "modeling/vertex_slots.hpp"
#include "modeling/weld_listed.hpp"
#include "rulka/base/id_index_table.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/topology/element_copies.hpp"

namespace rulka {

using modeling_detail::kNoIndex;

namespace {

float squared_distance(Vector3 a, Vector3 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::fma(dx, dx, std::fma(dy, dy, dz * dz));
}

// No index appears twice. `mark` holds a stamp per vertex index; `stamp` is
// fresh for this call, so no clearing is needed between faces and nothing is
// allocated per face.
bool distinct(std::span<const std::uint32_t> indices, std::vector<std::uint32_t>& mark, std::uint32_t stamp) {
  for (const std::uint32_t i : indices) {
    if (mark[i] == stamp) return false;
    mark[i] = stamp;
  }
  return true;
}

// For every vertex, the list position of its survivor (itself when kept).
// `copy_of[i]`, when given and not kNoIndex, is an earlier vertex at the
// very same position: its survivor is i's too (no survivor added in between
// can come before it), so i skips the search.
std::vector<std::uint32_t> find_survivors(std::span<const Vertex> vertices, std::span<const char> candidate,
                                          float tolerance, std::span<const std::uint32_t> copy_of) {
  const std::size_t n = vertices.size();
  std::vector<std::uint32_t> survivor(n);
  const float limit = tolerance * tolerance;

  if (!std::isfinite(limit)) {
    // A NaN limit merges nothing; an infinite one merges every pair at a
    // non-NaN distance, so the first candidate survivor almost always
    // matches and the plain scan is short.
    std::vector<std::uint32_t> survivors;
    for (std::uint32_t i = 0; i < n; ++i) {
      survivor[i] = i;
      if (!candidate[i]) continue;
      if (!std::isnan(limit)) {
        for (const std::uint32_t s : survivors) {
          if (squared_distance(vertices[i].position, vertices[s].position) <= limit) {
            survivor[i] = s;
            break;
          }
        }
      }
      if (survivor[i] == i) survivors.push_back(i);
    }
    return survivor;
  }

  // The reach of the test, a hair over the tolerance: with the float
  // rounding of the distance, a merging pair is at most that far apart per
  // axis. A tiny floor keeps it positive where the squared tolerance
  // underflows.
  const double reach = std::max(static_cast<double>(std::fabs(tolerance)), 1e-22) * 1.001;
  std::size_t candidates = 0;
  float largest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!candidate[i] || !is_finite(vertices[i].position)) continue;
    ++candidates;
    const Vector3 p = vertices[i].position;
    largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  }
  // Survivors only: the grid holds what a later vertex can merge into.
  detail::NearPointGrid grid(detail::NearPointGrid::cell_width_for(2 * reach, largest), reach, candidates / 2 + 16);

  // Only a candidate copy of a candidate at bit-equal coordinates counts.
  const auto same_bits = [](Vector3 a, Vector3 b) {
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
           std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
  };
  const auto is_copy = [&](std::uint32_t i) {
    if (i >= copy_of.size()) return false;
    const std::uint32_t j = copy_of[i];
    return j < i && candidate[j] && same_bits(vertices[i].position, vertices[j].position);
  };
  constexpr std::uint32_t kAhead = 8;
  for (std::uint32_t i = 0; i < n; ++i) {
    detail::outer_step(i, n, 0.0f, 0.4f);
    survivor[i] = i;
    if (i + kAhead < n && candidate[i + kAhead] && !is_copy(i + kAhead)) {
      grid.prefetch_near(vertices[i + kAhead].position);
    }
    if (!candidate[i]) continue;
    const Vector3 p = vertices[i].position;
    // A NaN or infinite coordinate gives a NaN or infinite distance to
    // everything, which never merges under a finite limit.
    if (!is_finite(p)) continue;
    if (is_copy(i)) {
      survivor[i] = survivor[copy_of[i]];
      continue;
    }
    std::uint32_t best = kNoIndex;
    // Lists run oldest first: the first match in a cell is its earliest.
    grid.visit_near(p, [&](std::uint32_t s) {
      if (s >= best) return true;
      if (squared_distance(p, vertices[s].position) <= limit) {
        best = s;
        return true;
      }
      return false;
    });
    if (best != kNoIndex) {
      survivor[i] = best;
    } else {
      grid.add(p, i);
    }
  }
  return survivor;
}

// Adds `ids` to `set`. Plain insertion into a large set reads a bucket and a
// node at random, both cache misses; the ids go in grouped by bucket
// instead (copied, so that they are read in order too), which finds the
// buckets and the nodes just linked still cached. Only the order of
// insertion changes, which a set does not keep.
void insert_grouped(IdSet& set, std::span<const Uuid> ids) {
  set.reserve(set.size() + ids.size());
  constexpr std::size_t kGroups = 4096;
  const std::size_t buckets = set.bucket_count();
  if (ids.size() < kGroups || buckets < 2 * kGroups) {
    set.insert(ids.begin(), ids.end());
    return;
  }
  unsigned shift = 0;
  while ((buckets >> shift) >= kGroups) ++shift;
  std::vector<std::uint32_t> start((buckets >> shift) + 2, 0);
  std::vector<std::uint32_t> group(ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    group[k] = static_cast<std::uint32_t>(set.bucket(ids[k]) >> shift);
    ++start[group[k] + 1];
  }
  for (std::size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
  std::vector<Uuid> ordered(ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) ordered[start[group[k]]++] = ids[k];
  set.insert(ordered.begin(), ordered.end());
}

// Notation of the weld's stages: n vertices; survivor[i] is the list
// position of vertex i's survivor (i itself when kept); out_index[s] is
// survivor s's position in the result's vertex list (kNoIndex for a vertex
// absorbed); a slot is the list position of the vertex an id names
// (kNoIndex: none). The result's corners are numbered on the way, as
// positions in its vertex list (NumberedCorners).

// Which vertices may merge, one flag per vertex: every one when
// `candidates` is empty, else those it names.
std::vector<char> candidate_flags(const Mesh& mesh, const IdSet& candidates) {
  const std::size_t n = mesh.vertices.size();
  std::vector<char> candidate(n, 1);
  if (!candidates.empty()) {
    for (std::size_t i = 0; i < n; ++i) candidate[i] = candidates.contains(mesh.vertices[i].id) ? 1 : 0;
  }
  return candidate;
}

// Flags, one per vertex in `absorbed_another`, the survivors that absorbed
// another vertex; gives how many there are.
std::size_t flag_absorbers(std::span<const std::uint32_t> survivor, std::vector<char>& absorbed_another) {
  const std::size_t n = survivor.size();
  absorbed_another.assign(n, 0);
  std::size_t absorbing = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (survivor[i] != i && !absorbed_another[survivor[i]]) {
      absorbed_another[survivor[i]] = 1;
      ++absorbing;
    }
  }
  return absorbing;
}

// The survivors copied into `out` in list order; gives out_index.
std::vector<std::uint32_t> keep_survivors(const Mesh& mesh, std::span<const std::uint32_t> survivor, Mesh& out) {
  const std::size_t n = mesh.vertices.size();
  out.vertices.reserve(n);
  std::vector<std::uint32_t> out_index(n, kNoIndex);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (survivor[i] != i) continue;
    out_index[i] = static_cast<std::uint32_t>(out.vertices.size());
    out.vertices.push_back(mesh.vertices[i]);
  }
  return out_index;
}

// The ids of the `absorbing` flagged survivors, added to `absorbers`.
void add_absorber_ids(const Mesh& mesh, std::span<const char> absorbed_another, std::size_t absorbing,
                      IdSet& absorbers) {
  std::vector<Uuid> absorbing_ids;
  absorbing_ids.reserve(absorbing);
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
    if (absorbed_another[i]) absorbing_ids.push_back(mesh.vertices[i].id);
  }
  insert_grouped(absorbers, absorbing_ids);
}

// Vertex id -> slot into `slots`, the later vertex of a repeated id winning
// (as a map filled in list order would); gives whether an id repeats.
bool index_vertex_ids(const Mesh& mesh, detail::VertexIndex& slots) {
  const std::size_t n = mesh.vertices.size();
  bool repeated = false;
  constexpr std::size_t kAhead = 8;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i + kAhead < n) slots.prefetch(mesh.vertices[i + kAhead].id);
    if (slots.assign(mesh.vertices[i].id, i) != kNoIndex) repeated = true;
  }
  return repeated;
}

// A face of the result keeping `face`'s id, material, paint and corner UVs,
// with room for its corners, which the caller adds.
Face& add_renamed_face(std::vector<Face>& faces, const Face& face) {
  Face& renamed = faces.emplace_back();
  renamed.id = face.id;
  renamed.material_id = face.material_id;
  renamed.paint_grid = face.paint_grid;
  renamed.vertex_ids.reserve(face.vertex_ids.size());
  renamed.uvs = face_corner_uvs(face);
  return renamed;
}

// The two ends of an edge that names exactly two vertices (ids no vertex
// has are passed over), each as end_of(slot); nothing for any other edge.
template <class EndOf>
auto placed_ends(const Edge& edge, const detail::VertexIndex& slots, EndOf end_of)
    -> std::optional<std::array<decltype(end_of(std::uint32_t{})), 2>> {
  std::array<decltype(end_of(std::uint32_t{})), 2> ends{};
  std::size_t placed = 0;
  for (const Uuid& id : edge.vertex_ids) {
    const std::uint32_t slot = slots.find(id);
    if (slot == kNoIndex) continue;
    if (placed == 2) return std::nullopt;
    ends[placed++] = end_of(slot);
  }
  if (placed != 2) return std::nullopt;
  return ends;
}

// What the face loops keep from face to face, so that nothing is allocated
// per face: the placed corners' survivors and corner indices, the kept
// corners' UVs, and distinct()'s stamps (one per vertex).
struct FaceScratch {
  explicit FaceScratch(std::size_t vertices) : seen_in_face(vertices, 0) {}
  std::vector<std::uint32_t> corner_survivors;
  std::vector<std::uint32_t> placed_at;
  std::vector<Vector2> kept_uvs;
  std::vector<std::uint32_t> seen_in_face;
  std::uint32_t face_stamp = 0;
};

// The faces and edges of a weld whose input repeats a vertex id: renamed
// through ids (survivors of one id are one vertex to the edges).
void rewrite_through_ids(const Mesh& mesh, const detail::VertexIndex& slots, std::span<const std::uint32_t> survivor,
                         Mesh& out) {
  const auto survivor_id = [&](std::uint32_t slot) -> const Uuid& { return mesh.vertices[survivor[slot]].id; };
  IdMap<Uuid> weld_map;
  FaceScratch scratch(mesh.vertices.size());
  out.faces.reserve(mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.4f, 0.8f);
    const Face& face = mesh.faces[f];
    const std::size_t corners = face.vertex_ids.size();
    bool renamed_only = corners >= 3;
    scratch.corner_survivors.clear();
    for (std::size_t i = 0; renamed_only && i < corners; ++i) {
      const std::uint32_t slot = slots.find(face.vertex_ids[i]);
      if (slot == kNoIndex) {
        renamed_only = false;
        break;
      }
      scratch.corner_survivors.push_back(survivor[slot]);
    }
    if (renamed_only && distinct(scratch.corner_survivors, scratch.seen_in_face, ++scratch.face_stamp)) {
      Face& renamed = add_renamed_face(out.faces, face);
      for (const std::uint32_t kept : scratch.corner_survivors) renamed.vertex_ids.push_back(mesh.vertices[kept].id);
      continue;
    }
    weld_map.clear();
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t slot = slots.find(id);
      if (slot != kNoIndex) weld_map.try_emplace(id, survivor_id(slot));
    }
    if (auto welded = weld_face_through_map(face, weld_map)) out.faces.push_back(std::move(*welded));
  }
  std::vector<std::array<const Uuid*, 2>> edge_ends(mesh.edges.size(), {nullptr, nullptr});
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    const auto ends = placed_ends(mesh.edges[e], slots, [&](std::uint32_t slot) { return &survivor_id(slot); });
    if (ends && *(*ends)[0] != *(*ends)[1]) edge_ends[e] = *ends;
  }
  sync_mesh_edges_from_renamed(out, mesh.edges, edge_ends);
}

// The result's corners: face k's are corners[first[k] .. first[k + 1]).
struct NumberedCorners {
  std::vector<std::uint32_t> first{0};
  std::vector<std::uint32_t> corners;
};

// A face with corners that weld together or name no vertex (its placed
// corners in `scratch`), by weld_face_through_map's rule on list positions
// (which, the ids being unique, name the same vertices): unplaced corners
// drop out, runs of one survivor collapse (around the end too), and fewer
// than three corners or a repeated one drop the face.
void add_collapsed_face(const Mesh& mesh, const Face& face, std::span<const std::uint32_t> out_index,
                        FaceScratch& scratch, Mesh& out, NumberedCorners& numbered) {
  std::vector<std::uint32_t>& survivors = scratch.corner_survivors;
  const std::vector<Vector2> uvs = face_corner_uvs(face);
  std::size_t kept = 0;
  scratch.kept_uvs.clear();
  for (std::size_t k = 0; k < scratch.placed_at.size(); ++k) {
    const std::uint32_t s = survivors[k];
    if (kept > 0 && survivors[kept - 1] == s) continue;
    survivors[kept++] = s;
    const std::size_t i = scratch.placed_at[k];
    scratch.kept_uvs.push_back(i < uvs.size() ? uvs[i] : Vector2{});
  }
  survivors.resize(kept);
  if (survivors.size() >= 2 && survivors.front() == survivors.back()) {
    survivors.pop_back();
    scratch.kept_uvs.pop_back();
  }
  if (survivors.size() < 3 || !distinct(survivors, scratch.seen_in_face, ++scratch.face_stamp)) return;
  Face& welded = out.faces.emplace_back(face);
  welded.vertex_ids.clear();
  for (const std::uint32_t k : survivors) {
    welded.vertex_ids.push_back(mesh.vertices[k].id);
    numbered.corners.push_back(out_index[k]);
  }
  numbered.first.push_back(static_cast<std::uint32_t>(numbered.corners.size()));
  welded.uvs = scratch.kept_uvs;
}

// The result's faces into `out` and `numbered`, each input corner's slot
// taken from `listed` when given (see weld_face_listed_mesh), else looked up
// in `slots` and noted in `in_corners`, face by face. Most faces only have
// their corners renamed: every corner placed, and the survivors still
// pairwise distinct, so nothing collapses; the others go through
// add_collapsed_face.
void weld_faces(const Mesh& mesh, std::span<const std::uint32_t> survivor, std::span<const std::uint32_t> out_index,
                const detail::VertexIndex& slots, const std::vector<std::uint32_t>* listed, Mesh& out,
                NumberedCorners& numbered, std::vector<std::uint32_t>& in_corners) {
  const std::size_t face_count = mesh.faces.size();
  numbered.first.reserve(face_count + 1);
  numbered.corners.reserve(4 * face_count);
  FaceScratch scratch(mesh.vertices.size());
  if (!listed) in_corners.reserve(numbered.corners.capacity());
  out.faces.reserve(face_count);
  // On a large mesh every slot look-up misses the cache: the corners of a
  // face a few steps ahead are fetched first.
  constexpr std::size_t kAhead = 4;
  for (std::size_t f = 0; f < face_count; ++f) {
    detail::outer_step(f, face_count, 0.4f, 0.8f);
    if (!listed && f + kAhead < face_count) {
      for (const Uuid& id : mesh.faces[f + kAhead].vertex_ids) slots.prefetch(id);
    }
    const Face& face = mesh.faces[f];
    const std::size_t corners = face.vertex_ids.size();
    bool renamed_only = corners >= 3;
    scratch.corner_survivors.clear();
    scratch.placed_at.clear();
    for (std::size_t i = 0; i < corners; ++i) {
      const std::uint32_t slot = listed ? (*listed)[f] + static_cast<std::uint32_t>(i) : slots.find(face.vertex_ids[i]);
      if (!listed) in_corners.push_back(slot);
      if (slot == kNoIndex) {
        renamed_only = false;
        continue;
      }
      scratch.corner_survivors.push_back(survivor[slot]);
      scratch.placed_at.push_back(static_cast<std::uint32_t>(i));
    }
    if (!renamed_only || !distinct(scratch.corner_survivors, scratch.seen_in_face, ++scratch.face_stamp)) {
      add_collapsed_face(mesh, face, out_index, scratch, out, numbered);
      continue;
    }
    Face& renamed = add_renamed_face(out.faces, face);
    for (const std::uint32_t kept : scratch.corner_survivors) {
      renamed.vertex_ids.push_back(mesh.vertices[kept].id);
      numbered.corners.push_back(out_index[kept]);
    }
    numbered.first.push_back(static_cast<std::uint32_t>(numbered.corners.size()));
  }
}

// The old edges' ends in the result for a face-listed mesh, whose edge c is
// the side from corner c to the next corner of its face: those corners'
// survivors, none where they weld together.
std::vector<std::array<std::uint32_t, 2>> listed_edge_ends(const std::vector<std::uint32_t>& listed,
                                                           std::size_t edge_count,
                                                           std::span<const std::uint32_t> survivor,
                                                           std::span<const std::uint32_t> out_index) {
  std::vector<std::array<std::uint32_t, 2>> edge_ends(edge_count, {kNoIndex, kNoIndex});
  for (std::size_t f = 0; f + 1 < listed.size(); ++f) {
    const std::uint32_t begin = listed[f], end = listed[f + 1];
    for (std::uint32_t c = begin; c < end; ++c) {
      const std::uint32_t a = out_index[survivor[c]];
      const std::uint32_t b = out_index[survivor[c + 1 == end ? begin : c + 1]];
      if (a != b) edge_ends[c] = {a, b};
    }
  }
  return edge_ends;
}

// Edges are usually listed in the order the faces first walk their sides
// (as edge regeneration lists them): an edge whose ids are those of the
// side walked when it comes up takes that side's slots from `in_corners`
// (weld_faces'). Fills `edge_ends` for the edges met so, which lead the
// list, and gives how many they are.
std::size_t walk_edge_ends(const Mesh& mesh, std::span<const std::uint32_t> in_corners,
                           std::span<const std::uint32_t> survivor, std::span<const std::uint32_t> out_index,
                           std::span<std::array<std::uint32_t, 2>> edge_ends) {
  const auto ends_of = [&](std::uint32_t a, std::uint32_t b) -> std::array<std::uint32_t, 2> {
    if (a == kNoIndex || b == kNoIndex) return {kNoIndex, kNoIndex};
    const std::uint32_t x = out_index[survivor[a]], y = out_index[survivor[b]];
    if (x == y) return {kNoIndex, kNoIndex};
    return {x, y};
  };
  std::size_t matched = 0;
  std::size_t c = 0;
  bool walking = !mesh.edges.empty();
  for (std::size_t f = 0; f < mesh.faces.size() && walking; ++f) {
    const std::vector<Uuid>& ids = mesh.faces[f].vertex_ids;
    const std::size_t corners = ids.size();
    for (std::size_t i = 0; i < corners; ++i) {
      const std::vector<Uuid>& edge = mesh.edges[matched].vertex_ids;
      if (edge.size() != 2) {
        walking = false;
        break;
      }
      const std::size_t j = i + 1 == corners ? 0 : i + 1;
      if (edge[0] == ids[i] && edge[1] == ids[j]) {
        edge_ends[matched++] = ends_of(in_corners[c + i], in_corners[c + j]);
      } else if (edge[0] == ids[j] && edge[1] == ids[i]) {
        edge_ends[matched++] = ends_of(in_corners[c + j], in_corners[c + i]);
      }
      if (matched == mesh.edges.size()) {
        walking = false;
        break;
      }
    }
    c += corners;
  }
  return matched;
}

// `edge_ends` of the edges from `from` on, looked up by id.
void look_up_edge_ends(const Mesh& mesh, const detail::VertexIndex& slots, std::size_t from,
                       std::span<const std::uint32_t> survivor, std::span<const std::uint32_t> out_index,
                       std::span<std::array<std::uint32_t, 2>> edge_ends) {
  constexpr std::size_t kAhead = 8;
  for (std::size_t e = from; e < mesh.edges.size(); ++e) {
    if (e + kAhead < mesh.edges.size()) {
      for (const Uuid& id : mesh.edges[e + kAhead].vertex_ids) slots.prefetch(id);
    }
    const auto ends = placed_ends(mesh.edges[e], slots, [&](std::uint32_t slot) { return out_index[survivor[slot]]; });
    if (ends && (*ends)[0] != (*ends)[1]) edge_ends[e] = *ends;
  }
}

// What a face-listed weld is given and gives back (see weld_face_listed_mesh).
struct ListedWeld {
  const std::vector<std::uint32_t>& first;
  std::vector<std::uint32_t>* kept_edges;
  std::span<const std::uint32_t> copy_of;
  std::span<const Uuid> edge_ids;
  FaceListedNumbering* numbering;
};

// The weld; the survivors that absorbed another go to `absorbers` when given.
// With `listed` corners and edge ends are taken from their list positions
// instead of looked up by id.
std::optional<Mesh> weld_into(const Mesh& mesh, const IdSet& candidates, float tolerance, IdSet* absorbers,
                              const ListedWeld* listed = nullptr) {
  const std::size_t n = mesh.vertices.size();
  if (candidates.empty() ? n < 2 : candidates.size() < 2) return std::nullopt;
  const std::vector<std::uint32_t> survivor =
      find_survivors(mesh.vertices, candidate_flags(mesh, candidates), tolerance,
                     listed ? listed->copy_of : std::span<const std::uint32_t>{});
  std::vector<char> absorbed_another;
  const std::size_t absorbing = flag_absorbers(survivor, absorbed_another);
  if (absorbing == 0) return std::nullopt;

  Mesh out;
  out.id = mesh.id;
  const std::vector<std::uint32_t> out_index = keep_survivors(mesh, survivor, out);
  if (absorbers) add_absorber_ids(mesh, absorbed_another, absorbing, *absorbers);

  detail::VertexIndex slots(listed ? 0 : n + 1);
  // Survivors sharing an id are one vertex to the edges: the ids decide.
  if (!listed && index_vertex_ids(mesh, slots)) {
    rewrite_through_ids(mesh, slots, survivor, out);
    return out;
  }
  NumberedCorners numbered;
  std::vector<std::uint32_t> in_corners;
  weld_faces(mesh, survivor, out_index, slots, listed ? &listed->first : nullptr, out, numbered, in_corners);

  // Edges are carried onto the survivors only as the ends the regeneration
  // looks up: an edge whose ends are missing or welded together lends
  // nothing.
  if (listed) {
    const bool by_ids = !listed->edge_ids.empty();
    const std::size_t edge_count = by_ids ? listed->edge_ids.size() : mesh.edges.size();
    const auto edge_ends = listed_edge_ends(listed->first, edge_count, survivor, out_index);
    std::vector<std::uint32_t>* side_edges = listed->numbering ? &listed->numbering->side_edges : nullptr;
    if (by_ids) {
      sync_mesh_edges_numbered_ids(out, numbered.first, numbered.corners, listed->edge_ids, edge_ends,
                                   listed->kept_edges, side_edges);
    } else {
      sync_mesh_edges_numbered(out, numbered.first, numbered.corners, mesh.edges, edge_ends, listed->kept_edges,
                               side_edges);
    }
    if (listed->numbering) {
      listed->numbering->first = std::move(numbered.first);
      listed->numbering->corners = std::move(numbered.corners);
    }
    return out;
  }
  std::vector<std::array<std::uint32_t, 2>> edge_ends(mesh.edges.size(), {kNoIndex, kNoIndex});
  const std::size_t matched = walk_edge_ends(mesh, in_corners, survivor, out_index, edge_ends);
  look_up_edge_ends(mesh, slots, matched, survivor, out_index, edge_ends);
  sync_mesh_edges_numbered(out, numbered.first, numbered.corners, mesh.edges, edge_ends);
  return out;
}
}  // namespace

std::optional<MeshEditResult> weld_coincident_vertices(const Mesh& mesh, const IdSet& candidates, float tolerance) {
  MeshEditResult result;
  auto out = weld_into(mesh, candidates, tolerance, &result.element_ids);
  if (!out) return std::nullopt;
  result.mesh = std::move(*out);
  return result;
}

std::optional<Mesh> weld_coincident_vertices_mesh(const Mesh& mesh, const IdSet& candidates, float tolerance) {
  return weld_into(mesh, candidates, tolerance, nullptr);
}

std::optional<Mesh> weld_face_listed_mesh(const Mesh& mesh, const std::vector<std::uint32_t>& first, float tolerance,
                                          std::vector<std::uint32_t>* kept, std::span<const std::uint32_t> copy_of,
                                          std::span<const Uuid> edge_ids, FaceListedNumbering* numbering) {
  const ListedWeld listed{first, kept, copy_of, edge_ids, numbering};
  return weld_into(mesh, {}, tolerance, nullptr, &listed);
}

}  // namespace rulka
