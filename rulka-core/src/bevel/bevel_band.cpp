/*
 * Bevels selected mesh edges by cutting the faces beside them back and filling the gaps with
 * strips and corner caps. build_bevel_band passes one BandRun through the stages: make_trims
 * places points on the neighbouring sides, rebuild_face redraws the input faces from them, the
 * band loop spans the strips and records profiles at the edge ends, and the last loop caps corners
 * still open. The order matters: rebuild_face needs the trims of the whole mesh, and the caps need
 * the absorbed corners, profiles and merged corners found before them. If a trim, a winding or the
 * merge fails, the whole bevel gives nullopt.
 */
#include "rulka/core/bevel/bevel_band.hpp"

#include <algorithm>
#include <cmath>

#include "mesh/edge_key_table.hpp"
#include "mesh/work_steps.hpp"
#include "rulka/base/float.hpp"
#include "rulka/core/bevel/bevel_geometry_helpers.hpp"
#include "rulka/core/bevel/chain_corner_merge.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/winding.hpp"

namespace rulka {
namespace {

// A selected corner c of a face: trim points near corner c (on the side into
// it) and near corner c + 1 (on the side out of that corner).
struct FaceTrim {
  Uuid near;
  Uuid far;
  std::size_t corner = 0;
};

// Appends unless it repeats the last id.
void push_corner(std::vector<Uuid>& list, const Uuid& id) {
  if (list.empty() || list.back() != id) list.push_back(id);
}

// The UVs of one rebuilt face by vertex id; faces are small, so a list.
struct UvTable {
  std::vector<std::pair<Uuid, Vector2>> entries;
  void set(const Uuid& id, Vector2 uv) {
    // The last UV set for an id wins, so a point shared by two trims of a face takes the later
    // one's.
    for (auto& entry : entries) {
      if (entry.first == id) {
        entry.second = uv;
        return;
      }
    }
    entries.emplace_back(id, uv);
  }
  Vector2 get(const Uuid& id) const {
    for (const auto& entry : entries) {
      if (entry.first == id) return entry.second;
    }
    return {};
  }
};

// State shared by the stages of one bevel. band_order and trim_vertex_order record first-seen
// order beside their maps, so that strips and caps come out in the order of the faces and not in
// that of a map.
struct BandRun {
  IdMap<Vertex> lookup;                      // input vertices, then every vertex made here
  IdMap<Vertex> input;                       // input vertices only
  // An entry's t counts from the first id of its edge key, so a walk from the other end has to use
  // 1 - t.
  EdgeSplitCache edge_points;                // points made on each edge
  std::vector<std::vector<FaceTrim>> trims;  // per face index, in corner order
  // One record per face side on a selected edge; a and b follow the direction in which that face
  // walks the edge.
  EdgeKeyMap<std::vector<SideRecord>> band_sides;
  std::vector<EdgeKey> band_order;
  // Repeats are kept, so the size of a list counts the trim ends at the vertex, not distinct
  // points.
  IdMap<std::vector<Uuid>> trim_points_by_vertex;
  std::vector<Uuid> trim_vertex_order;  // vertices of trim_points_by_vertex, first trim first
  // Filled just by edges with two sides; a boundary edge adds no profile.
  IdMap<std::vector<Uuid>> profiles_by_vertex;
  // Corners that an untrimmed face gave up for the points cut on its sides; they get no cap.
  IdSet absorbed_corners;
  std::vector<Vertex> new_vertices;
  Vector3 centroid{};
};

void add_trim_point(BandRun& run, const Uuid& vertex, const Uuid& point) {
  auto [entry, inserted] = run.trim_points_by_vertex.try_emplace(vertex);
  if (inserted) run.trim_vertex_order.push_back(vertex);
  entry->second.push_back(point);
}

// Finds the face sides that lie on selected edges and offsets both of their ends along the
// neighbouring sides. In a quad A B C D with AB selected, near is made from A towards D and far
// from B towards C. On false the run is left partly filled and must be thrown away.
bool make_trims(BandRun& run, const Mesh& mesh, const EdgeKeySet& selected, float amount) {
  run.trims.resize(mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face& face = mesh.faces[f];
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t c = 0; c < n; ++c) {
      const Uuid& start = face.vertex_ids[c];
      const Uuid& end = face.vertex_ids[(c + 1) % n];
      const EdgeKey key = make_edge_key(start, end);
      if (!selected.contains(key)) continue;
      // With fewer than three corners there is no neighbouring side to cut along.
      if (n < 3) return false;
      // In a triangle, before and after are the same vertex, the one opposite the selected side.
      const auto before = run.input.find(face.vertex_ids[(c + n - 1) % n]);
      const auto at = run.input.find(start);
      const auto next = run.input.find(end);
      const auto after = run.input.find(face.vertex_ids[(c + 2) % n]);
      const auto missing = run.input.end();
      if (before == missing || at == missing || next == missing || after == missing) return false;
      // The shared edge_points cache goes into both calls, and rebuild_face later reads from it
      // which points lie on a side.
      const auto near =
          bevel_edge_offset_point(at->second, before->second, amount, run.edge_points, run.lookup, run.new_vertices);
      if (!near) return false;
      const auto far =
          bevel_edge_offset_point(next->second, after->second, amount, run.edge_points, run.lookup, run.new_vertices);
      if (!far) return false;
      run.trims[f].push_back({*near, *far, c});
      auto [sides, first_time] = run.band_sides.try_emplace(key);
      if (first_time) run.band_order.push_back(key);
      sides->second.push_back({face.material_id, start, end, *near, *far});
      add_trim_point(run, start, *near);
      add_trim_point(run, end, *far);
    }
  }
  return true;
}

// Points made on the edge (from, to), ordered by their parameter from `from`.
std::vector<std::pair<float, Uuid>> points_out_of(const BandRun& run, const Uuid& from, const Uuid& to) {
  std::vector<std::pair<float, Uuid>> points;
  const EdgeKey key = make_edge_key(from, to);
  const auto found = run.edge_points.find(key);
  if (found == run.edge_points.end()) return points;
  for (const EdgeSplitEntry& entry : found->second) {
    // A point with t 0.25 on the key (A, B) comes out as 0.75 when the walk starts at B.
    points.emplace_back(key.first == from ? entry.t : 1.0f - entry.t, entry.vertex);
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const auto& a, const auto& b) { return total_order_less(a.first, b.first); });
  return points;
}

bool has_points(const BandRun& run, const Uuid& a, const Uuid& b) {
  const auto found = run.edge_points.find(make_edge_key(a, b));
  return found != run.edge_points.end() && !found->second.empty();
}

// A face with trims of its own swaps the trimmed corners for its near and far points. A face
// without them takes in the points its neighbours cut on its sides, so that the shared sides still
// match.
std::optional<Face> rebuild_face(BandRun& run, const Face& face, std::span<const FaceTrim> trims) {
  const std::size_t n = face.vertex_ids.size();
  const std::vector<Vector2> uvs = face_corner_uvs(face);
  UvTable table;
  for (std::size_t k = 0; k < n; ++k) table.set(face.vertex_ids[k], uvs[k]);
  std::vector<Uuid> list;
  if (!trims.empty()) {
    std::vector<const FaceTrim*> trim_at(n, nullptr);
    for (const FaceTrim& trim : trims) {
      trim_at[trim.corner] = &trim;
      // Trim points take the UV of the corner they replace, without interpolation.
      table.set(trim.near, uvs[trim.corner]);
      table.set(trim.far, uvs[(trim.corner + 1) % n]);
    }
    // Corner k ends the side of trim k - 1 and starts the side of trim k. With only side 0 of A B
    // C D trimmed, A becomes near, B becomes far, and C and D stay.
    for (std::size_t k = 0; k < n; ++k) {
      const FaceTrim* previous = trim_at[(k + n - 1) % n];
      if (previous != nullptr) push_corner(list, previous->far);
      if (trim_at[k] != nullptr) push_corner(list, trim_at[k]->near);
      if (previous == nullptr && trim_at[k] == nullptr) push_corner(list, face.vertex_ids[k]);
    }
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      const Uuid& v = face.vertex_ids[k];
      const Uuid& previous = face.vertex_ids[(k + n - 1) % n];
      const Uuid& next = face.vertex_ids[(k + 1) % n];
      const auto trims_at_v = run.trim_points_by_vertex.find(v);
      // When a cube edge ending at V is bevelled, its two faces each leave a trim point at V, and
      // the third face there has points on both sides meeting at V. V then drops out of that face,
      // and the two points form its cut corner. If one of the sides has no points, V is still
      // needed as a corner.
      const bool absorbed = trims_at_v != run.trim_points_by_vertex.end() && trims_at_v->second.size() >= 2 &&
                            has_points(run, previous, v) && has_points(run, v, next);
      if (absorbed) {
        run.absorbed_corners.insert(v);
      } else {
        push_corner(list, v);
      }
      // The points follow v in walking order, so the ring stays in sequence. Their UVs are
      // interpolated: between (0, 0) and (1, 0), t 0.25 gives (0.25, 0).
      for (const auto& [t, point] : points_out_of(run, v, next)) {
        push_corner(list, point);
        table.set(point, uvs[k] + (uvs[(k + 1) % n] - uvs[k]) * t);
      }
    }
  }
  // The list is a ring, and push_corner compares neighbours in the list but not the last id with
  // the first.
  if (list.size() > 1 && list.front() == list.back()) list.pop_back();
  auto wound = face_wound_away_from_point(list, run.lookup, run.centroid);
  if (!wound) return std::nullopt;
  // The copy keeps the id and material of the input face; corners and UVs are replaced below.
  Face rebuilt = face;
  rebuilt.vertex_ids = std::move(wound->vertex_ids);
  rebuilt.uvs.clear();
  // UVs are looked up by id because the winding step decides the final corner order.
  for (const Uuid& id : rebuilt.vertex_ids) rebuilt.uvs.push_back(table.get(id));
  return rebuilt;
}

// The first band side (band order, then record order) at each vertex.
IdMap<const SideRecord*> first_band_sides_by_vertex(const BandRun& run) {
  return first_bevel_records_by_vertex<SideRecord>(
      run.band_order, run.band_sides, [](const SideRecord& r) { return r.a; }, [](const SideRecord& r) { return r.b; });
}

// Here the UVs go onto the wound corners by position, unlike in rebuild_face, so pass one per id.
std::optional<Face> outward_face(const BandRun& run, std::span<const Uuid> ids, const std::optional<Uuid>& material,
                                 std::vector<Vector2> uvs) {
  auto face = face_wound_away_from_point(ids, run.lookup, run.centroid);
  if (!face) return std::nullopt;
  face->material_id = material;
  face->uvs = std::move(uvs);
  return face;
}

void add_profile_vertices(BandRun& run, std::span<const Vertex> profile) {
  for (const Vertex& vertex : profile) {
    // An id already in the lookup is skipped, so that a known vertex does not enter the mesh a
    // second time.
    if (run.lookup.try_emplace(vertex.id, vertex).second) run.new_vertices.push_back(vertex);
  }
}

}  // namespace

// Spreads n points evenly on a circle of radius 0.5 around (0.5, 0.5), starting at (1, 0.5). For n
// = 4 the second point is (0.5, 1); n = 0 gives an empty list.
std::vector<Vector2> circle_uv_points(std::size_t n) {
  std::vector<Vector2> points;
  points.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float a = static_cast<float>(i) / static_cast<float>(n) * kStoredPi * 2.0f;
    points.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
  }
  return points;
}

namespace {

// splice_edge_vertices_into_faces over one face list for many chains,
// without scanning every face per chain: the faces are filed by their sides
// (and by the sides a splice gives them), and a chain goes into the first
// filed face that still has its end-to-end side. Filed entries that went
// stale fail that check.
class FaceSplicer {
 public:
  // The face list is held by reference and filed by index, so it must outlive the splicer and must
  // not be reordered or shortened between splices.
  explicit FaceSplicer(std::vector<Face>& faces) : faces_(faces), heads_(0) {}

  void splice(std::span<const Vertex> chain) {
    // A chain of two points is the side itself and has nothing to insert. Filing waits for the
    // first longer chain, so a bevel without one does not pay for it.
    if (chain.size() <= 2 || faces_.empty()) return;
    if (!filed_) file_all();
    const Uuid& first = chain.front().id;
    const Uuid& last = chain.back().id;
    const std::uint32_t* head = heads_.find(heads_.locate(make_edge_key(first, last)));
    // kNone is the largest 32-bit value, so the first matching face replaces it in the comparison
    // below.
    std::uint32_t best = kNone;
    // A list runs from its newest entry to its oldest, so it is read to the end to find the lowest
    // face index; stopping at the first match could pick a later face.
    for (std::uint32_t e = head ? *head : kNone; e != kNone; e = entries_[e].next) {
      const std::uint32_t f = entries_[e].face;
      if (f < best && face_has_side(faces_[f], first, last)) best = f;
    }
    if (best == kNone || !splice_chain_into_face(chain, faces_[best])) return;
    // Files the sides that the splice created, so that later chains can find them. The unchanged
    // sides are filed again too, which lengthens their lists but not the answer.
    file_face(best);
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Entry {
    std::uint32_t face;
    std::uint32_t next;
  };

  void file_all() {
    std::size_t corners = 0;
    for (const Face& face : faces_) corners += face.vertex_ids.size();
    // In a closed mesh two corners share a side, so half the corner count is about the number of
    // keys.
    heads_.reset(corners / 2 + 1);
    entries_.reserve(corners);
    for (std::uint32_t f = 0; f < faces_.size(); ++f) file_face(f);
    filed_ = true;
  }
  void file_face(std::uint32_t f) {
    const std::vector<Uuid>& ids = faces_[f].vertex_ids;
    const std::size_t n = ids.size();
    for (std::size_t h = 0; h < n; ++h) {
      bool inserted = false;
      std::uint32_t& head = heads_.find_or_insert(make_edge_key(ids[h], ids[(h + 1) % n]), inserted);
      // The entries of a side form a linked list: a new entry points to the former head, and kNone
      // ends the list.
      if (inserted) head = kNone;
      entries_.push_back({f, head});
      head = static_cast<std::uint32_t>(entries_.size() - 1);
    }
  }

  std::vector<Face>& faces_;
  detail::EdgeKeyTable<std::uint32_t> heads_;  // side -> its latest entry
  std::vector<Entry> entries_;
  bool filed_ = false;
};

}  // namespace

std::optional<BevelResult> build_bevel_band(const Mesh& mesh, const EdgeKeySet& selected, float amount,
                                            std::uint8_t segments) {
  if (!std::isfinite(amount) || !(amount > 0.0f) || selected.empty()) return std::nullopt;
  // A segment count of 0 is treated as 1, and 20 as 8.
  const std::uint64_t steps = std::clamp<std::uint64_t>(segments, 1, 8);
  if (mesh.vertices.empty()) return std::nullopt;

  BandRun run;
  run.lookup.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) run.lookup[vertex.id] = vertex;
  // Copied before make_trims adds points to lookup, so that offsets start from original corners
  // alone.
  run.input = run.lookup;
  run.centroid = mesh_vertex_centroid(mesh);

  if (!make_trims(run, mesh, selected, amount)) return std::nullopt;
  // A selected key that matches no face side has no record, so the sizes differ and the bevel is
  // refused.
  if (run.band_sides.size() != selected.size()) return std::nullopt;
  for (const auto& [key, sides] : run.band_sides) {
    // A strip spans two faces; with three or more on an edge there is no single pair to join.
    if (sides.size() > 2) return std::nullopt;
  }

  std::vector<Face> rebuilt;
  rebuilt.reserve(mesh.faces.size());
  // Progress: rebuilt faces to 0.3, bands to 0.7, corners to 0.9, then the
  // repair and the check.
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.0f, 0.3f);
    auto face = rebuild_face(run, mesh.faces[f], run.trims[f]);
    if (!face) return std::nullopt;
    rebuilt.push_back(std::move(*face));
  }

  IdSet result_faces;
  std::vector<Face> band_faces;
  const auto keep = [&](Face face) {
    result_faces.insert(face.id);
    band_faces.push_back(std::move(face));
  };
  const std::vector<Vector2> quad_uvs{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  FaceSplicer splicer(rebuilt);
  for (std::size_t b = 0; b < run.band_order.size(); ++b) {
    detail::outer_step(b, run.band_order.size(), 0.3f, 0.7f);
    const EdgeKey& key = run.band_order[b];
    const std::vector<SideRecord>& sides = run.band_sides.at(key);
    const SideRecord& first = sides.front();
    // An edge with one face gets a single strip between the old edge and its offset points,
    // whatever the segment count.
    if (sides.size() == 1) {
      const std::vector<Uuid> ids{first.a, first.b, first.b_offset, first.a_offset};
      auto strip = outward_face(run, ids, first.material, circle_uv_points(4));
      if (!strip) return std::nullopt;
      keep(std::move(*strip));
      continue;
    }
    const SideRecord& second = sides[1];
    // Two faces usually walk a shared edge in opposite directions. If the first goes A to B and
    // the second B to A, the second's point near A is its b_offset, so the offsets are swapped to
    // pair points at the same end.
    const bool same_way = second.a == first.a;
    const Uuid& second_near_start = same_way ? second.a_offset : second.b_offset;
    const Uuid& second_near_end = same_way ? second.b_offset : second.a_offset;
    const Vertex& start = run.input.at(first.a);
    const Vertex& end = run.input.at(first.b);
    const Vector3 axis = end.position - start.position;
    const std::vector<Vertex> start_profile =
        bevel_profile_points(run.lookup.at(first.a_offset), run.lookup.at(second_near_start), start, axis, steps);
    const std::vector<Vertex> end_profile =
        bevel_profile_points(run.lookup.at(first.b_offset), run.lookup.at(second_near_end), end, axis, steps);
    add_profile_vertices(run, start_profile);
    add_profile_vertices(run, end_profile);
    // Bands meeting at a vertex append to one list, in band order; the cap loop reads it in that
    // order.
    auto& at_start = run.profiles_by_vertex[first.a];
    for (const Vertex& vertex : start_profile) at_start.push_back(vertex.id);
    auto& at_end = run.profiles_by_vertex[first.b];
    for (const Vertex& vertex : end_profile) at_end.push_back(vertex.id);
    // Inner profile points also have to enter the rebuilt face that has the straight side between
    // the profile's ends; otherwise that side would no longer match the strip's stepped end.
    if (steps > 1) {
      splicer.splice(start_profile);
      splicer.splice(end_profile);
    }
    // Neighbouring points of both profiles bound one quad, so four points at each end give three
    // quads.
    for (std::size_t i = 0; i + 1 < start_profile.size() && i + 1 < end_profile.size(); ++i) {
      const std::vector<Uuid> ids{start_profile[i].id, end_profile[i].id, end_profile[i + 1].id,
                                  start_profile[i + 1].id};
      auto quad = outward_face(run, ids, first.material, quad_uvs);
      if (!quad) return std::nullopt;
      keep(std::move(*quad));
    }
  }

  // Has to come before the caps, which skip the corners it reports as merged.
  const auto merge =
      merge_chain_corner_profiles(selected, run.profiles_by_vertex, run.lookup, rebuilt, band_faces, run.new_vertices);
  if (!merge) return std::nullopt;

  const IdMap<const SideRecord*> first_sides = first_band_sides_by_vertex(run);
  for (std::size_t t = 0; t < run.trim_vertex_order.size(); ++t) {
    detail::outer_step(t, run.trim_vertex_order.size(), 0.7f, 0.9f);
    const Uuid& vertex = run.trim_vertex_order[t];
    const std::vector<Uuid>& trims = run.trim_points_by_vertex.at(vertex);
    // A single trim end leaves no gap between offsets to close, and absorbed or merged corners
    // have been dealt with already.
    if (trims.size() < 2 || run.absorbed_corners.contains(vertex) || merge->merged_corners.contains(vertex)) continue;
    std::vector<Uuid> corners{vertex};
    const auto profile = run.profiles_by_vertex.find(vertex);
    if (profile != run.profiles_by_vertex.end() && !profile->second.empty()) {
      // Profile points are taken in the order recorded. Trim points come in face order, which need
      // not go round the corner, so the other branch sorts them by angle first.
      corners.insert(corners.end(), profile->second.begin(), profile->second.end());
    } else {
      corners.insert(corners.end(), trims.begin(), trims.end());
      std::vector<Vertex> points;
      for (const Uuid& id : corners) {
        const auto found = run.lookup.find(id);
        if (found == run.lookup.end()) return std::nullopt;
        points.push_back(found->second);
      }
      auto ordered = order_vertices_by_angle(points);
      if (!ordered) return std::nullopt;
      corners = std::move(*ordered);
    }
    const auto first_side = first_sides.find(vertex);
    // The cap takes the material of the first band side at the vertex, or none if there is no such
    // side.
    const SideRecord* side = first_side == first_sides.end() ? nullptr : first_side->second;
    auto cap =
        outward_face(run, corners, side != nullptr ? side->material : std::nullopt, circle_uv_points(corners.size()));
    if (!cap) return std::nullopt;
    keep(std::move(*cap));
  }

  Mesh result = clone_mesh(mesh);
  result.faces = std::move(rebuilt);
  result.faces.insert(result.faces.end(), std::make_move_iterator(band_faces.begin()),
                      std::make_move_iterator(band_faces.end()));
  result.vertices = mesh.vertices;
  result.vertices.insert(result.vertices.end(), run.new_vertices.begin(), run.new_vertices.end());
  IdSet used;
  for (const Face& face : result.faces) used.insert(face.vertex_ids.begin(), face.vertex_ids.end());
  if (merge->rewritten) {
    std::erase_if(result.vertices, [&](const Vertex& vertex) { return !used.contains(vertex.id); });
  } else {
    // The corners the band absorbed would stay behind as loose vertices that
    // the user could pick and drag, attached to nothing. Vertices that were
    // loose before the bevel are the user's and stay.
    IdSet used_before;
    for (const Face& face : mesh.faces) used_before.insert(face.vertex_ids.begin(), face.vertex_ids.end());
    std::vector<Vertex> kept;
    kept.reserve(result.vertices.size());
    for (std::size_t i = 0; i < result.vertices.size(); ++i) {
      const Vertex& vertex = result.vertices[i];
      // Input vertices come first in the list, so an index below their count tells an old vertex
      // from a new one.
      const bool loose_before = i < mesh.vertices.size() && !used_before.contains(vertex.id);
      if (used.contains(vertex.id) || loose_before) kept.push_back(vertex);
    }
    result.vertices = std::move(kept);
  }
  // Runs after the last change to the face list, so that the edges are matched to the final faces.
  sync_mesh_edges(result);
  orient_face_winding_in_place(result);
  return BevelResult{std::move(result), std::move(result_faces)};
}

}  // namespace rulka
