/*
 * Bevels selected edges by pulling the adjoining faces back from them and filling the gaps with
 * new faces. One amount is clamped for the whole run, then each face with a selected side gives a
 * copy with two moved corners and a side record. The two records of an edge supply the rims of its
 * strip, and the vertices made around each input corner are gathered for a cap. Layouts that do
 * not fit this scheme are refused before the first strip is laid. Outside profile mode the
 * segments come from subdividing the assembled quads, and the winding is settled last.
 */
#include "rulka/core/bevel/edge_loop_bevel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "rulka/core/bevel/bevel_geometry_helpers.hpp"
#include "rulka/core/bevel/result_assembly.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "rulka/core/modeling/subdivide_faces.hpp"

namespace rulka {
namespace {

// A NaN operand is ignored, so the result is NaN only when both are. Plain std::min would return
// whichever operand its comparison happens to favour.
float fmin_float(float x, float y) {
  if (std::isnan(x)) return y;
  if (std::isnan(y)) return x;
  return std::min(x, y);
}

float distance(Vector3 a, Vector3 b) { return std::sqrt(dot(a - b, a - b)); }

// The one amount of the run: at most 0.45 of every selected side and of the
// sides next to it. Nothing when a corner next to a selected side is unknown.
std::optional<float> clamp_loop_amount(const Mesh& mesh, const IdMap<Vector3>& positions, const EdgeKeySet& selected,
                                       float amount) {
  // With nothing to measure against, the amount passes through unlimited.
  if (mesh.faces.empty() || selected.empty()) return amount;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (!selected.contains(make_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % n]))) continue;
      std::array<Vector3, 4> p{};
      for (std::size_t k = 0; k < 4; ++k) {
        // The four ids run from the corner before the side to the corner after it: for n = 4 and i
        // = 0 they are corners 3, 0, 1 and 2. In a triangle the first and the last are the same
        // corner.
        const auto found = positions.find(face.vertex_ids[(i + n - 1 + k) % n]);
        if (found == positions.end()) return std::nullopt;
        p[k] = found->second;
      }
      // A selected side of length 2 with neighbours of length 1 brings an amount of 1 down to 0.9
      // and then to 0.45. Staying below half leaves a rest between two corners that slide toward
      // each other on one side.
      amount = fmin_float(amount, 0.45f * distance(p[1], p[2]));
      amount = fmin_float(amount, 0.45f * distance(p[1], p[0]));
      amount = fmin_float(amount, 0.45f * distance(p[2], p[3]));
    }
  }
  return amount;
}

// The corner at `from` moved toward `toward` by the run's amount, at most
// 0.45 of the side.
Vector3 offset_toward(Vector3 from, Vector3 toward, float amount) {
  const float d = distance(from, toward);
  // Returns the corner itself, bit for bit, which the caller detects as a corner that did not
  // move. It also keeps the division below away from zero.
  if (d <= 1e-4f) return from;
  return from + (toward - from) * (fmin_float(amount, 0.45f * d) / d);
}

// Finds how far `moved` lies on the way from `a` to `p` and blends the two UVs by that share, so a
// corner moved a quarter of the side gets a quarter of the UV difference. A side too short to
// measure keeps the UV of `a`.
Vector2 slide_uv(Vector3 a, Vector3 p, Vector3 moved, Vector2 uv_a, Vector2 uv_p) {
  const Vector3 side = a - p;
  const float s = dot(side, side);
  const float t = s > 1e-6f ? std::clamp(dot(moved - a, p - a) / s, 0.0f, 1.0f) : 0.0f;
  return uv_a + (uv_p - uv_a) * t;
}

}  // namespace

std::optional<BevelResult> bevel_edge_loops(const Mesh& mesh, const EdgeKeySet& selected, float amount,
                                            std::uint8_t segments, bool profile_mode) {
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const auto clamped = clamp_loop_amount(mesh, positions, selected, amount);
  if (!clamped) return std::nullopt;
  if (mesh.vertices.empty()) return std::nullopt;
  // NaN and negative amounts become zero. The offsets then equal their corners, and the first face
  // with a selected side ends the run.
  const float effective = std::isnan(*clamped) ? 0.0f : std::max(*clamped, 0.0f);

  BevelGeometry geometry = new_bevel_geometry(mesh, true);
  std::vector<Face> kept;
  kept.reserve(mesh.faces.size());
  EdgeKeyMap<std::vector<SideRecord>> sides;
  // Edges in the order the faces first reach them, so the strips follow the face list and not the
  // iteration order of the map.
  std::vector<EdgeKey> edge_order;
  IdMap<std::vector<Uuid>> corner_copies;
  std::vector<Uuid> corner_order;  // keys of corner_copies, first copy first
  IdSet endpoints;
  for (const EdgeKey& key : selected) {
    endpoints.insert(key.first);
    endpoints.insert(key.second);
  }
  // Files a new vertex under the input corner it replaces or rounds off; the caps are built from
  // these lists.
  const auto add_copy = [&](const Uuid& vertex, const Uuid& copy) {
    auto [entry, inserted] = corner_copies.try_emplace(vertex);
    if (inserted) corner_order.push_back(vertex);
    entry->second.push_back(copy);
  };

  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    const std::vector<EdgeKey> keys = next_face_edge_key(face.vertex_ids);
    std::optional<std::size_t> side;
    for (std::size_t i = 0; i < keys.size() && n >= 2; ++i) {
      if (!selected.contains(keys[i])) continue;
      // One moved side per face is the limit: a quad with two opposite selected sides is refused.
      if (side) return std::nullopt;
      side = i;
    }
    if (!side) {
      for (const Uuid& id : face.vertex_ids) {
        // This face touches a selected edge only at a corner. It would keep the old vertex while
        // its neighbours move away from it, so the whole run is refused.
        if (endpoints.contains(id)) return std::nullopt;
      }
      kept.push_back(face);
      continue;
    }
    if (n < 3) return std::nullopt;
    const std::size_t r = *side, r1 = (r + 1) % n, r2 = (r + 2) % n, r0 = (r + n - 1) % n;
    // These lookups cannot miss, because clamp_loop_amount has already refused a selected side
    // with an unknown corner on it or next to it.
    const Vector3 a = positions.at(face.vertex_ids[r]);
    const Vector3 p = positions.at(face.vertex_ids[r0]);
    const Vector3 b = positions.at(face.vertex_ids[r1]);
    const Vector3 q = positions.at(face.vertex_ids[r2]);
    const Vertex a_offset = add_vertex_at(geometry, offset_toward(a, p, effective));
    const Vertex b_offset = add_vertex_at(geometry, offset_toward(b, q, effective));
    // An exact comparison is enough, since offset_toward hands back the same position when it
    // cannot move the corner. A strip with an unmoved rim would collapse there.
    if (a_offset.position == a || b_offset.position == b) return std::nullopt;
    Face copy = face;
    const std::vector<Vector2> uvs = face_corner_uvs(face);
    copy.uvs = uvs;
    copy.uvs[r] = slide_uv(a, p, a_offset.position, uvs[r], uvs[r0]);
    copy.uvs[r1] = slide_uv(b, q, b_offset.position, uvs[r1], uvs[r2]);
    copy.vertex_ids[r] = a_offset.id;
    copy.vertex_ids[r1] = b_offset.id;
    kept.push_back(std::move(copy));
    const EdgeKey key = keys[r];
    auto [records, first_time] = sides.try_emplace(key);
    if (first_time) edge_order.push_back(key);
    // The record keeps the direction in which this face walks the side, which the strip step needs
    // to pair the ends.
    records->second.push_back({face.material_id, face.vertex_ids[r], face.vertex_ids[r1], a_offset.id, b_offset.id});
    add_copy(face.vertex_ids[r], a_offset.id);
    add_copy(face.vertex_ids[r1], b_offset.id);
  }
  // A selected edge that no face uses has left no entry.
  if (sides.size() != selected.size()) return std::nullopt;
  for (const auto& [key, records] : sides) {
    // A strip needs exactly two rims, so a border edge with one face or an edge shared by three is
    // refused.
    if (records.size() != 2) return std::nullopt;
  }

  const std::uint64_t strips = profile_mode ? segments : 1;
  const auto input_vertex = [&](const Uuid& id) { return Vertex{id, positions.at(id)}; };
  const auto geometry_vertex = [&](const Uuid& id) { return Vertex{id, geometry.positions.at(id)}; };
  for (const EdgeKey& key : edge_order) {
    const SideRecord& r1 = sides.at(key)[0];
    const SideRecord& r2 = sides.at(key)[1];
    // Two faces wound alike walk their shared side in opposite directions, so normally r2.a is
    // r1.b. The offsets of the second record are then swapped, so that m_a belongs to the corner
    // r1.a and m_b to r1.b.
    const bool same_way = r2.a == r1.a;
    const Uuid& m_a = same_way ? r2.a_offset : r2.b_offset;
    const Uuid& m_b = same_way ? r2.b_offset : r2.a_offset;
    const Vector3 axis = positions.at(r1.b) - positions.at(r1.a);
    std::vector<Vertex> profiles[2];
    const Uuid* starts[2] = {&r1.a_offset, &r1.b_offset};
    const Uuid* ends[2] = {&m_a, &m_b};
    const Uuid* corners[2] = {&r1.a, &r1.b};
    for (int e = 0; e < 2; ++e) {
      profiles[e] = bevel_profile_points(geometry_vertex(*starts[e]), geometry_vertex(*ends[e]),
                                         input_vertex(*corners[e]), axis, strips);
      // The first and last points are the offset vertices, which the geometry already has, so only
      // the points between them are added and filed for the cap.
      for (std::size_t i = 1; i + 1 < profiles[e].size(); ++i) {
        add_vertex(geometry, profiles[e][i]);
        add_copy(*corners[e], profiles[e][i].id);
      }
    }
    // Joins the two profiles step by step into quads and stops at the shorter one.
    for (std::size_t j = 0; j + 1 < profiles[0].size() && j + 1 < profiles[1].size(); ++j) {
      add_face(geometry, {profiles[0][j].id, profiles[1][j].id, profiles[1][j + 1].id, profiles[0][j + 1].id},
               r1.material);
    }
  }

  const auto first_records = first_bevel_records_by_vertex<SideRecord>(
      edge_order, sides, [](const SideRecord& s) { return s.a; }, [](const SideRecord& s) { return s.b; });
  for (const Uuid& vertex : corner_order) {
    std::vector<Vertex> distinct;
    for (const Uuid& id : corner_copies.at(vertex)) {
      const Vector3 at = geometry.positions.at(id);
      // Two faces that share the side a corner slid along each made a vertex at the same place.
      // Points within 1e-4 of each other (1e-8 squared) count once, or the ring would have sides
      // without length.
      const bool repeated = std::any_of(distinct.begin(), distinct.end(), [&](const Vertex& kept_point) {
        return dot(kept_point.position - at, kept_point.position - at) <= 1e-8f;
      });
      if (!repeated) distinct.push_back({id, at});
    }
    const auto ring = order_points_around_centre(distinct, positions.at(vertex));
    // Where the points form no ring there is nothing to cap, and this is not a failure.
    if (!ring) continue;
    const auto first_record = first_records.find(vertex);
    const SideRecord* record = first_record == first_records.end() ? nullptr : first_record->second;
    fan_cap_loop(geometry, *ring, record != nullptr ? record->material : std::nullopt);
  }

  auto assembled = assemble_bevel_result(mesh, std::move(geometry), std::move(kept), false, false);
  if (!assembled) return std::nullopt;
  if (!profile_mode) {
    // One segment needs no pass and three need two. Each pass works on the quads left by the one
    // before.
    for (std::uint64_t pass = 1; pass < segments; ++pass) {
      IdSet quads;
      for (const Face& face : assembled->mesh.faces) {
        if (face.vertex_ids.size() == 4 && assembled->result_faces.contains(face.id)) quads.insert(face.id);
      }
      auto divided = subdivide_faces(assembled->mesh, quads);
      // A failed pass ends the refinement but keeps the bevel reached so far.
      if (!divided || divided->element_ids.empty()) break;
      // The divided quads give way to the new faces in the result set, so the next pass and the
      // caller see current ids.
      for (const Uuid& id : quads) assembled->result_faces.erase(id);
      assembled->result_faces.insert(divided->element_ids.begin(), divided->element_ids.end());
      assembled->mesh = std::move(divided->mesh);
    }
  }
  // Strips are wound by their first record and caps by their ring, so the facing is made
  // consistent only here, once the faces are final.
  orient_face_winding_in_place(assembled->mesh);
  return assembled;
}

}  // namespace rulka
