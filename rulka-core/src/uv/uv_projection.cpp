/*
 * Gives mesh faces UV coordinates by projecting their corners, then packs the result into the
 * square. project_uv_map is the entry: it synchronises the map with the mesh, settles the set of
 * faces to work on and branches on the projection kind. Planar, cylinder and sphere write
 * coordinates face by face and share one packing call at the end. The box kind groups faces
 * itself, hands those groups to the packer as ready islands and may cut large ones to fill the
 * square better. The smart kind projects nothing here: it adds sharp edges to the map's seams and
 * passes on to the unwrapper.
 */
#include "rulka/core/uv/uv_projection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "face_edge_table.hpp"
#include "mesh/work_steps.hpp"
#include "rulka/base/float.hpp"
#include "rulka/core/geometry/newell_normal.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/uv/uv_fan_area.hpp"
#include "uv_charts.hpp"
#include "uv_packing_detail.hpp"
#include "uv_topology_detail.hpp"

namespace rulka {
namespace {

// One full turn in radians. face_wrap_angles shifts by it and both round projections divide by it,
// so a whole turn is exactly 1 in u only while they share this value.
constexpr float kTwoStoredPi = 6.283185f;
// A projected group is turned only when that shrinks its box by this share.
constexpr double kLeastBoxTurnGain = 0.1;

float component(Vector3 p, std::uint8_t axis) {
  switch (axis) {
    case 0: return p.x;
    case 1: return p.y;
    default: return p.z;
  }
}

// Drops the coordinate along the axis and ignores which way the face looks, so faces on opposite
// sides of a body land on the same coordinates, one of them mirrored. box_uv is the variant that
// tells the sides apart.
Vector2 planar_uv(Vector3 p, std::uint8_t axis) {
  switch (axis) {
    case 0: return {p.z, p.y};
    case 1: return {p.x, p.z};
    default: return {p.x, p.y};
  }
}

// The box side a face looks out of: axis * 2, plus 1 for the negative side.
// Ties go to X before Y before Z; a face without a normal looks along +Y.
std::uint8_t box_side(std::span<const Vector3> corners) {
  const auto n = uv_detail::surface_normal(corners);
  const Vector3 d = n ? *n : Vector3{0, 1, 0};
  const float a = std::fabs(d.x), b = std::fabs(d.y), c = std::fabs(d.z);
  // The comparisons with >= settle ties. A normal of (0, -0.7, 0.7) fails for X, ties Y with Z and
  // takes Y, and its negative y then makes side 1 * 2 + 1 = 3.
  const std::uint8_t axis = a >= b && a >= c ? 0 : b >= c ? 1 : 2;
  return static_cast<std::uint8_t>(axis * 2 + (component(d, axis) < 0 ? 1 : 0));
}

// The side seen from outside the box, u to the right and v up (up is +Y on
// the four upright sides, -Z on the top and +Z on the bottom), so no side is
// mirrored.
Vector2 box_uv(Vector3 p, std::uint8_t side) {
  // In each case the u direction cross the v direction points out of the side: for side 0, -Z
  // cross +Y gives +X. A face looking out of its side therefore runs counter-clockwise, which the
  // fold test in project_box relies on when it reads a negative area as a face turned over.
  switch (side) {
    case 0: return {-p.z, p.y};
    case 1: return {p.z, p.y};
    case 2: return {p.x, -p.z};
    case 3: return {p.x, p.z};
    case 4: return {p.x, p.y};
    default: return {-p.x, p.y};
  }
}

// Twice the signed area of a polygon, positive when counter-clockwise.
double uv_signed_area(std::span<const Vector2> uvs) {
  // Shoelace sum, in double because the products of float coordinates nearly cancel for small
  // faces far from the origin. The unit square gives 2.
  double sum = 0;
  for (std::size_t i = 0; i < uvs.size(); ++i) {
    const Vector2 a = uvs[i], b = uvs[(i + 1) % uvs.size()];
    sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return sum;
}

// Box projection: faces grouped by side and by shared edges that are not
// seams, each group projected onto its side as one piece, fitted into its
// own unit box and packed as one island.
UvPackStatus project_box(UvMap& map, const Mesh& mesh, const std::set<Uuid>& working,
                         const UvPackOptions& pack_options) {
  using namespace uv_detail;
  const FaceEdgeTable table = build_face_edge_table(mesh.faces);
  const FaceIdIndex index = build_face_id_index(mesh.faces);
  const std::vector<char> seams = edge_flags_of(table, map.seam_edges);
  constexpr std::uint8_t kOutside = 0xFF;
  // Faces outside the working set keep kOutside, which bars them from joining a group and from
  // becoming an island.
  std::vector<std::uint8_t> side(mesh.faces.size(), kOutside);
  const std::vector<char> in_working = candidate_faces(index, &working);
  std::vector<float> face_area3(mesh.faces.size(), 0);
  // Per corner of the table, its vertex's index, or none.
  constexpr std::uint32_t kNoVertex = UINT32_MAX;
  IdMap<std::uint32_t> vertex_index;
  vertex_index.reserve(mesh.vertices.size());
  for (std::uint32_t v = 0; v < mesh.vertices.size(); ++v) vertex_index.emplace(mesh.vertices[v].id, v);
  std::vector<std::uint32_t> corner_vertex(table.corner_edge.size(), kNoVertex);
  // Per face, its entry in the map (nodes of the map stay where they are).
  std::vector<std::vector<Vector2>*> uv_of(mesh.faces.size(), nullptr);
  // Both in id order, and the map holds every face since the sync: one walk.
  auto entry = map.face_coordinates.begin();
  std::vector<Vector3> corners;
  for (std::size_t rank = 0; rank < index.sorted.size(); ++rank) {
    detail::outer_step(rank, index.sorted.size(), 0.0f, 0.3f);
    const auto& [id, f] = index.sorted[rank];
    if (!in_working[f]) continue;
    const auto& ids = mesh.faces[f].vertex_ids;
    corners.clear();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const auto v = vertex_index.find(ids[i]);
      // An unknown vertex leaves the face with fewer coordinates than vertex ids. From then on
      // coordinate i need not belong to corner i, so later steps compare the two sizes before they
      // pair them.
      if (v == vertex_index.end()) continue;
      corner_vertex[table.face_start[f] + i] = v->second;
      corners.push_back(mesh.vertices[v->second].position);
    }
    face_area3[f] = polygon_fan_area(corners);
    side[f] = box_side(corners);
    std::vector<Vector2> uvs;
    uvs.reserve(corners.size());
    for (const Vector3& p : corners) uvs.push_back(box_uv(p, side[f]));
    while (entry != map.face_coordinates.end() && entry->first < id) ++entry;
    // A face without an entry gets one at the walk's position, and the walk goes on from there.
    // This works because ids only rise.
    if (entry == map.face_coordinates.end() || entry->first != id) entry = map.face_coordinates.try_emplace(entry, id);
    entry->second = std::move(uvs);
    uv_of[f] = &entry->second;
  }
  // Union-find over face indices. The smaller root wins each join, so a group's root is its
  // smallest face index whatever order the edges come in.
  std::vector<std::uint32_t> group(mesh.faces.size());
  for (std::size_t f = 0; f < group.size(); ++f) group[f] = static_cast<std::uint32_t>(f);
  const auto root = [&](std::uint32_t x) {
    while (group[x] != x) x = group[x] = group[group[x]];
    return x;
  };
  for (std::size_t e = 0; e < table.keys.size(); ++e) {
    const auto faces = table.faces_of_edge(e);
    // A border edge, or one shared by three or more faces, joins nothing.
    if (seams[e] || faces.size() != 2) continue;
    // Testing one face for kOutside is enough, since the two sides must also be equal.
    if (side[faces[0]] == kOutside || side[faces[0]] != side[faces[1]]) continue;
    const std::uint32_t a = root(faces[0]), b = root(faces[1]);
    group[std::max(a, b)] = std::min(a, b);
  }
  // Groups in ascending order of their smallest face id, each with its
  // faces in id order.
  std::vector<std::uint32_t> island_of(mesh.faces.size(), UINT32_MAX);
  std::vector<UvIsland> islands;
  std::vector<std::vector<std::uint32_t>> members;
  for (const auto& [id, f] : index.sorted) {
    if (side[f] == kOutside) continue;
    const std::uint32_t r = root(f);
    // The first face met in id order opens the island, so the seed is the group's smallest id.
    // island_of is filled in at root indices alone.
    if (island_of[r] == UINT32_MAX) {
      island_of[r] = static_cast<std::uint32_t>(islands.size());
      islands.push_back({id, {}});
      members.emplace_back();
    }
    auto& ids = islands[island_of[r]].face_ids;
    ids.insert(ids.end(), id);
    members[island_of[r]].push_back(f);
  }
  // A group that folds over itself in projection (a ramp winding round, a
  // face turned over) falls apart into its faces.
  std::vector<Vector2> points(mesh.vertices.size());
  std::vector<std::array<std::uint32_t, 2>> border;
  const auto folds = [&](std::span<const std::uint32_t> faces) {
    border.clear();
    for (const std::uint32_t f : faces) {
      const auto& uvs = *uv_of[f];
      // A missing corner or a clockwise face condemns the group at once, before vertex indices are
      // read, so kNoVertex is never used to index points.
      if (uvs.size() != mesh.faces[f].vertex_ids.size() || uv_signed_area(uvs) < 0) return true;
      const auto edges = table.edges_of_face(f);
      const std::uint32_t* vertex = corner_vertex.data() + table.face_start[f];
      for (std::size_t i = 0; i < uvs.size(); ++i) {
        const std::uint32_t a = vertex[i], b = vertex[(i + 1) % uvs.size()];
        // points is reused between groups without clearing: the corners of one group on the same
        // vertex get equal coordinates, as they share a side, and stale entries are not referred
        // to by this group's border.
        points[a] = uvs[i];
        const auto others = table.faces_of_edge(edges[i]);
        // Must match the conditions of the grouping above. A seam with both its faces in this
        // group still counts as border and is added once from each face.
        const bool joined = !seams[edges[i]] && others.size() == 2 && root(others[0]) == root(others[1]) &&
                            side[others[0]] == side[others[1]];
        if (!joined) border.push_back({a, b});
      }
    }
    return segments_cross_each_other(points, border);
  };
  std::vector<std::pair<UvIsland, std::vector<std::uint32_t>>> kept;
  kept.reserve(islands.size());
  for (std::size_t k = 0; k < islands.size(); ++k) {
    // A single face is not tested, as it could not be split further.
    if (members[k].size() > 1 && folds(members[k])) {
      for (const std::uint32_t f : members[k]) kept.push_back({{mesh.faces[f].id, {mesh.faces[f].id}}, {f}});
    } else {
      kept.push_back({std::move(islands[k]), std::move(members[k])});
    }
  }
  // Splitting upsets the seed order. If {1, 5} falls apart beside {2, 3}, the seeds read 1, 5, 2
  // and must become 1, 2, 5 again.
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.first.seed_face_id < b.first.seed_face_id; });
  islands.clear();
  members.clear();
  for (auto& [island, faces] : kept) {
    islands.push_back(std::move(island));
    members.push_back(std::move(faces));
  }
  // A group seen aslant (a mesh turned about an odd axis) boxes in far
  // more than it covers: turned whole to its smallest box, it stays
  // unmirrored and one piece, and an upright group stays upright. Corners
  // on one vertex share their coordinates in a group: each counts once.
  std::vector<std::array<double, 2>> hull_points;
  // Holds the last group that counted each vertex, so nothing needs clearing between groups.
  // UINT32_MAX is no group's number.
  std::vector<std::uint32_t> seen(mesh.vertices.size(), UINT32_MAX);
  for (std::uint32_t k = 0; k < members.size(); ++k) {
    hull_points.clear();
    for (const std::uint32_t f : members[k]) {
      const std::uint32_t* vertex = corner_vertex.data() + table.face_start[f];
      const auto& uvs = *uv_of[f];
      for (std::size_t i = 0; i < uvs.size(); ++i) {
        const Vector2 c = uvs[i];
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
        // With a corner missing, the vertex indices do not line up with the coordinates, so such a
        // face adds its points without the check for repeats.
        if (uvs.size() == mesh.faces[f].vertex_ids.size() && vertex[i] != kNoVertex) {
          if (seen[vertex[i]] == k) continue;
          seen[vertex[i]] = k;
        }
        hull_points.push_back({c.x, c.y});
      }
    }
    const BoxTurn turn = smallest_box_turn(hull_points, kLeastBoxTurnGain);
    if (turn.sine == 0 && turn.cosine == 1) continue;
    const auto c = static_cast<float>(turn.cosine), s = static_cast<float>(turn.sine);
    for (const std::uint32_t f : members[k]) {
      // A pure rotation, so lengths and winding stay. Both results are computed from the old p
      // before it is assigned: with cosine 0 and sine 1, (1, 0) becomes (0, -1).
      for (Vector2& p : *uv_of[f]) p = {c * p.x + s * p.y, -s * p.x + c * p.y};
    }
  }
  std::vector<std::vector<Vector2>*> island_uvs;
  for (const auto& faces : members) {
    island_uvs.clear();
    for (const std::uint32_t f : faces) island_uvs.push_back(uv_of[f]);
    // Has to follow the turn, which changes the group's box.
    normalize_coordinates(island_uvs);
  }
  if (islands.empty()) return UvPackStatus::nothing_to_pack;
  ProgressStage stage(0.3f, 1.0f);
  UvPackStatus status = pack_given_islands(map, mesh, working, islands, pack_options, face_area3, &index);
  double covered = covered_share(map, working);
  // Cutting is tried only after a successful normalised packing of few islands. The negated
  // comparison also returns early should the share be NaN.
  if (!pack_options.normalize || !pack_succeeded(status) || !(covered < kEnoughCover) ||
      islands.size() > kMostHalvedLayoutIslands) {
    return status;
  }

  // A few large groups leave much of the square empty in any order: the
  // largest is halved across its longer side, each half as it lies, and all
  // packed again while that covers more.
  const auto surface = [&](const UvIsland& island) {
    // Size is judged by area in 3-D, not by coordinates. The lookup is dereferenced unchecked, so
    // an island may hold only ids from the index, as all those built above do.
    double area = 0;
    for (const Uuid& id : island.face_ids) area += face_area3[*index.find(id)];
    return area;
  };
  std::vector<double> areas;
  for (const UvIsland& island : islands) areas.push_back(surface(island));
  // Rounds work on this copy, and `map` changes only when a round covers more. Read coordinates
  // through `trial` from here on: uv_of points into `map`, and assigning to `map` below may leave
  // those pointers dangling.
  UvMap trial = map;
  for (int round = 0; round < kMostHalvings; ++round) {
    // islands.size() stands for "none found". Equal areas keep the earlier island.
    std::size_t largest = islands.size();
    for (std::size_t i = 0; i < islands.size(); ++i) {
      if (islands[i].face_ids.size() >= kFewestHalvedFaces && (largest == islands.size() || areas[i] > areas[largest]))
        largest = i;
    }
    if (largest == islands.size()) break;
    // Faces by the centre of their coordinates along the longer side.
    std::vector<std::pair<Vector2, Uuid>> centres;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Uuid& id : islands[largest].face_ids) {
      const auto& uvs = trial.face_coordinates.at(id);
      Vector2 sum{};
      for (const Vector2& c : uvs) sum = sum + c;
      // The floor of 1 leaves a face without coordinates at (0, 0) instead of dividing by zero.
      const Vector2 centre = sum * (1.0f / static_cast<float>(std::max<std::size_t>(uvs.size(), 1)));
      centres.push_back({centre, id});
      x0 = std::min(x0, centre.x), y0 = std::min(y0, centre.y), x1 = std::max(x1, centre.x),
      y1 = std::max(y1, centre.y);
    }
    // The extent is that of the face centres, not of the island's full outline.
    const bool across_u = x1 - x0 >= y1 - y0;
    // A plain < would not be a valid sort order if a centre were NaN. Stability keeps equal
    // centres in id order, so the cut is repeatable.
    std::stable_sort(centres.begin(), centres.end(), [&](const auto& a, const auto& b) {
      return total_order_compare(across_u ? a.first.x : a.first.y, across_u ? b.first.x : b.first.y) < 0;
    });
    // The split is by face count, the odd face going to the first half: 33 faces give 17 and 16.
    // kFewestHalvedFaces keeps both halves non-empty, which taking their first ids as seeds
    // requires.
    std::set<Uuid> first, second;
    for (std::size_t i = 0; i < centres.size(); ++i)
      (2 * i < centres.size() ? first : second).insert(centres[i].second);
    // The braces evaluate left to right, so the seed is copied before the set is moved from.
    islands[largest] = {*first.begin(), std::move(first)};
    islands.push_back({*second.begin(), std::move(second)});
    // areas runs parallel to islands, so both the replaced entry and the appended one need
    // updating.
    areas[largest] = surface(islands[largest]);
    areas.push_back(surface(islands.back()));
    const UvPackStatus trial_status =
        pack_given_islands(trial, mesh, working, islands, pack_options, face_area3, &index);
    if (!pack_succeeded(trial_status)) break;
    // Halvings build on each other, and the best layout is kept.
    const double trial_covered = covered_share(trial, working);
    // A worse round is still the base of the next. From 0.40, a round at 0.38 is not kept, but
    // cutting that layout again may reach 0.52, which is kept and ends the loop.
    if (trial_covered > covered) {
      map = trial;
      covered = trial_covered;
      status = trial_status;
    }
    if (covered >= kEnoughCover) break;
  }
  return status;
}

}  // namespace

// Angles of a face's corners about the axis, unwrapped so that a face across the zero direction
// stays narrow, then shifted to start at 0. In degrees, corners at 350 and 10 become 350 and 370,
// then 0 and 20. The shift drops the face's place around the axis and leaves only its width.
std::vector<float> face_wrap_angles(std::span<const Vector3> positions, std::uint8_t axis) {
  std::vector<float> angles;
  angles.reserve(positions.size());
  for (const Vector3& p : positions) {
    float a = axis == 0 ? std::atan2(p.z, p.y) : axis == 1 ? std::atan2(p.z, p.x) : std::atan2(p.y, p.x);
    if (a < 0) a += kTwoStoredPi;
    angles.push_back(a);
  }
  // Brings each corner within half a turn of the first one. Comparisons with NaN are false, so a
  // NaN angle passes through without looping.
  for (std::size_t i = 1; i < angles.size(); ++i) {
    while (angles[i] - angles[0] > kStoredPi) angles[i] -= kTwoStoredPi;
    while (angles[i] - angles[0] < -kStoredPi) angles[i] += kTwoStoredPi;
  }
  float smallest = INFINITY;
  for (const float a : angles) {
    if (!std::isnan(a)) smallest = std::min(smallest, a);
  }
  // With no corners, or only NaN angles, the smallest is still infinite and subtracting it would
  // spoil the result.
  if (std::isfinite(smallest)) {
    for (float& a : angles) a -= smallest;
  }
  return angles;
}

// u is the share of a turn and v the share of the height: height 3 with a minimum of 1 and a range
// of 4 gives 0.5. height_range must not be zero, which project_uv_map ensures with a floor.
std::vector<Vector2> cylinder_face_uvs(std::span<const Vector3> positions, std::span<const float> angles,
                                       std::uint8_t axis, float height_min, float height_range) {
  std::vector<Vector2> uvs;
  for (std::size_t i = 0; i < positions.size() && i < angles.size(); ++i) {
    uvs.push_back({angles[i] / kTwoStoredPi, (component(positions[i], axis) - height_min) / height_range});
  }
  return uvs;
}

std::vector<Vector2> sphere_face_uvs(std::span<const Vector3> centred, std::span<const float> angles,
                                     std::uint8_t axis) {
  std::vector<Vector2> uvs;
  for (std::size_t i = 0; i < centred.size() && i < angles.size(); ++i) {
    const Vector3 q = centred[i];
    // The floor keeps a corner at the very centre from dividing zero by zero: it gets v = 0.5, the
    // equator.
    const float r = std::max(std::sqrt(dot(q, q)), 1e-6f);
    // Latitude mapped to 0 at one pole and 1 at the other. The clamp matters because rounding can
    // push the ratio just past 1, where asin returns NaN.
    const float v = std::asin(std::clamp(component(q, axis) / r, -1.0f, 1.0f)) / kStoredPi + 0.5f;
    uvs.push_back({angles[i] / kTwoStoredPi, v});
  }
  return uvs;
}

namespace {

// The axis component of every known corner position of the faces in F.
std::vector<float> collect_axis_heights(std::span<const Face> faces, const std::set<Uuid>& face_ids,
                                        const UvVertexPositions& positions, std::uint8_t axis) {
  std::vector<float> heights;
  for (const Face& face : faces) {
    if (!face_ids.contains(face.id)) continue;
    for (const Vector3& p : known_positions_of_ids(face.vertex_ids, positions)) heights.push_back(component(p, axis));
  }
  return heights;
}

}  // namespace

// An edge is sharp when its two normals differ by at least the angle, so at 60 degrees a cube's
// edges, at 90, all count. Edges without exactly two faces, or beside a face without a normal,
// count at any angle.
std::set<UvEdgeKey> find_sharp_edges(const Mesh& mesh, float angle_degrees) {
  const float threshold = std::clamp(angle_degrees, 0.0f, 180.0f) * 0.017453292f;
  const UvVertexPositions positions = index_vertex_positions(mesh.vertices);
  std::vector<std::optional<Vector3>> normals;
  normals.reserve(mesh.faces.size());
  for (const Face& face : mesh.faces)
    normals.push_back(uv_detail::surface_normal(known_positions_of_ids(face.vertex_ids, positions)));
  const auto table = uv_detail::build_face_edge_table(mesh.faces);
  std::set<UvEdgeKey> sharp;
  for (std::size_t e = 0; e < table.keys.size(); ++e) {
    const auto faces = table.faces_of_edge(e);
    bool is_sharp = faces.size() != 2 || !normals[faces[0]] || !normals[faces[1]];
    if (!is_sharp) {
      // Rounding can take the dot product of unit normals just past 1, where acos returns NaN and
      // the edge would pass as smooth.
      const float d = std::clamp(dot(*normals[faces[0]], *normals[faces[1]]), -1.0f, 1.0f);
      is_sharp = std::acos(d) >= threshold;
    }
    if (is_sharp) sharp.insert(sharp.end(), table.keys[e]);
  }
  return sharp;
}

UvLayoutResult project_uv_map(UvMap& map, const Mesh& mesh, const std::set<Uuid>* face_ids,
                              const UvProjection& projection, const UvPackOptions& pack_options) {
  // Has to come first: the box projection's walk counts on the map holding the mesh's faces.
  sync_uv_map(map, mesh);
  UvLayoutResult result;
  result.face_ids = uv_detail::face_id_set(mesh.faces, face_ids);
  if (result.face_ids.empty()) return result;
  const std::set<Uuid>& working = result.face_ids;
  // Any axis above 1 means Z, as in component and planar_uv.
  const std::uint8_t axis = projection.axis <= 1 ? projection.axis : 2;
  if (projection.kind == static_cast<std::uint8_t>(UvProjectionKind::box)) {
    result.pack = project_box(map, mesh, working, pack_options);
    return result;
  }
  const UvVertexPositions positions = index_vertex_positions(mesh.vertices);

  switch (static_cast<UvProjectionKind>(projection.kind)) {
    case UvProjectionKind::planar:
      for (const Face& face : mesh.faces) {
        if (!working.contains(face.id)) continue;
        std::vector<Vector2> uvs;
        for (const Vector3& p : known_positions_of_ids(face.vertex_ids, positions)) uvs.push_back(planar_uv(p, axis));
        map.face_coordinates[face.id] = std::move(uvs);
      }
      normalize_island_uvs(map.face_coordinates, working);
      break;
    case UvProjectionKind::cylinder: {
      const auto heights = collect_axis_heights(mesh.faces, working, positions, axis);
      float lowest = INFINITY, highest = -INFINITY;
      for (const float h : heights) {
        if (std::isnan(h)) continue;
        lowest = std::min(lowest, h), highest = std::max(highest, h);
      }
      // For a flat selection, or one with no usable height, the floor avoids dividing by zero.
      // With all heights equal, v comes out as 0.
      const float range = highest - lowest > 1e-6f ? highest - lowest : 1e-6f;
      for (const Face& face : mesh.faces) {
        if (!working.contains(face.id)) continue;
        const auto corners = known_positions_of_ids(face.vertex_ids, positions);
        map.face_coordinates[face.id] =
            cylinder_face_uvs(corners, face_wrap_angles(corners, axis), axis, lowest, range);
      }
      break;
    }
    case UvProjectionKind::sphere: {
      // A set, so a vertex shared by many faces weighs once in the centre.
      std::set<Uuid> used;
      for (const Face& face : mesh.faces) {
        if (working.contains(face.id)) used.insert(face.vertex_ids.begin(), face.vertex_ids.end());
      }
      Vector3 sum{};
      float count = 0;
      for (const Uuid& id : used) {
        if (const auto it = positions.find(id); it != positions.end()) sum += it->second, count += 1;
      }
      const Vector3 centre = sum / std::max(count, 1.0f);
      for (const Face& face : mesh.faces) {
        if (!working.contains(face.id)) continue;
        auto corners = known_positions_of_ids(face.vertex_ids, positions);
        // Both the angles and v are taken about this centre, whereas the cylinder measures angles
        // about the axis through the origin.
        for (Vector3& p : corners) p = p - centre;
        map.face_coordinates[face.id] = sphere_face_uvs(corners, face_wrap_angles(corners, axis), axis);
      }
      break;
    }
    case UvProjectionKind::smart: {
      // Looks at the whole mesh, not just the working faces, and the seams stay in the map
      // afterwards beside those already there.
      for (const UvEdgeKey& key : find_sharp_edges(mesh, projection.angle_degrees)) insert_seam_edge(map, key);
      return unwrap_uv_map(map, mesh, &working, false, pack_options, true);
    }
    // kind is a raw number, so an unknown value can arrive. The coordinates are then left as the
    // sync made them, and nothing is packed.
    default: return result;  // no such projection
  }
  result.pack = pack_uv_islands(map, mesh, &working, pack_options);
  return result;
}

}  // namespace rulka
