/*
 * Builds test meshes from a single quad up to grids of any size, and checks the topology and
 * volume of a mesh. Most builders list points and index polygons and pass them to
 * mesh_from_polygons, which gives out the ids and derives the edges. The topology checks work on a
 * sorted list of directed face sides made by face_sides, so a combined check can build it once and
 * reuse it. New ids come from the current id source, so a test that needs repeatable ids must
 * install a seeded one before building.
 */
#include "support/mesh_fixtures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

namespace rulka::test {

// Writes n big-endian into the last eight bytes: for 258, byte 15 is 2 and byte 14 is 1.
Uuid id_of(std::uint64_t n) {
  Uuid id;
  for (int i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
  return id;
}

Mesh mesh_from_polygons(const std::vector<Vector3>& positions, const std::vector<std::vector<int>>& faces) {
  Mesh mesh;
  mesh.id = new_uuid();
  for (const Vector3& p : positions) mesh.vertices.push_back({new_uuid(), p});
  for (const auto& corners : faces) {
    std::vector<Uuid> ids;
    // Corners index `positions` from zero. A negative index becomes a huge unsigned one, so at()
    // throws for it just as for one past the end.
    for (const int index : corners) ids.push_back(mesh.vertices.at(static_cast<std::size_t>(index)).id);
    mesh.faces.push_back(new_face(std::move(ids)));
  }
  // Edges are derived last, because they come from the finished faces.
  sync_mesh_edges(mesh);
  return mesh;
}

Mesh cube_mesh(float size, bool inward) {
  const float s = size;
  std::vector<Vector3> p{{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}, {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
  // Corners run counter-clockwise seen from outside, so the signed volume is size cubed. Corner
  // order and face order both matter to tests that pick elements by position.
  std::vector<std::vector<int>> f{{0, 3, 2, 1}, {4, 5, 6, 7}, {4, 7, 3, 0}, {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}};
  if (inward) {
    // Reversing each loop flips its normal, which makes the signed volume negative while the
    // surface stays closed.
    for (auto& face : f) std::reverse(face.begin(), face.end());
  }
  return mesh_from_polygons(p, f);
}

// Extrudes a flat cap, given as polygons over the outline points, into a closed solid. Points 0 to
// n - 1 lie at z = depth and their copies n to 2n - 1 at z = 0. Normals point outward when the cap
// polygons run counter-clockwise and the depth is positive.
Mesh extruded_cap_mesh(const std::vector<Vector2>& outline, const std::vector<std::vector<int>>& cap, float depth) {
  const int n = static_cast<int>(outline.size());
  std::vector<Vector3> p;
  for (const float z : {depth, 0.0f}) {
    for (const Vector2& point : outline) p.push_back({point.x, point.y, z});
  }
  std::vector<std::vector<int>> faces = cap;
  std::set<std::pair<int, int>> sides;
  for (const auto& face : cap) {
    faces.emplace_back();
    // The lower cap is walked backwards so that it faces away from the upper one.
    for (auto at = face.rbegin(); at != face.rend(); ++at) faces.back().push_back(*at + n);
    for (std::size_t i = 0; i < face.size(); ++i) sides.insert({face[i], face[(i + 1) % face.size()]});
  }
  for (const auto& [a, b] : sides) {
    // A side walked both ways lies inside the cap and gets no wall. Splitting a square into 0, 1,
    // 2 and 0, 2, 3 cancels the diagonal and leaves four walls. Each wall walks b to a, against
    // the cap, to keep the winding consistent; side 0 to 1 with n = 4 gives 1, 0, 4, 5.
    if (!sides.contains({b, a})) faces.push_back({b, a, a + n, b + n});
  }
  return mesh_from_polygons(p, faces);
}

Vector3 turned(Vector3 p) { return turned(p, 0.7, {1, 2, 3}); }

// Rodrigues' rotation about an axis through the origin, with the angle in radians. The axis may
// have any length except zero, since it is divided by that length. The sums are done in double and
// rounded to float once at the end.
Vector3 turned(Vector3 p, double angle, Vector3 axis) {
  const double k = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
  const double kx = axis.x / k, ky = axis.y / k, kz = axis.z / k;
  const double c = std::cos(angle), s = std::sin(angle), along = (kx * p.x + ky * p.y + kz * p.z) * (1 - c);
  return Vector3{static_cast<float>(p.x * c + (ky * p.z - kz * p.y) * s + kx * along),
                 static_cast<float>(p.y * c + (kz * p.x - kx * p.z) * s + ky * along),
                 static_cast<float>(p.z * c + (kx * p.y - ky * p.x) * s + kz * along)};
}

Mesh quad_mesh() { return mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}); }

Vector3 position_of(const Mesh& mesh, const Uuid& vertex_id) {
  for (const Vertex& v : mesh.vertices) {
    if (v.id == vertex_id) return v.position;
  }
  // The failure is recorded without stopping the test, so the caller goes on with the origin as
  // the position.
  ADD_FAILURE() << "no vertex " << to_string(vertex_id);
  return {};
}

// Splits each face into a fan from its first corner and adds the signed tetrahedra those triangles
// form with the origin. In the unit cube the three faces touching the origin add nothing and the
// other three add 1/3 each, giving 1. The sum is independent of where the mesh lies only if the
// surface is closed.
double signed_volume(const Mesh& mesh) {
  IdMap<Vector3> positions;
  positions.reserve(mesh.vertices.size());
  for (const Vertex& v : mesh.vertices) positions[v.id] = v.position;
  double volume = 0;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() < 3) continue;
    // A corner id with no vertex makes at() throw, so faces must refer to existing vertices.
    const Vector3 a = positions.at(face.vertex_ids[0]);
    for (std::size_t i = 1; i + 1 < face.vertex_ids.size(); ++i) {
      const Vector3 b = positions.at(face.vertex_ids[i]);
      const Vector3 c = positions.at(face.vertex_ids[i + 1]);
      volume += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                 double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                 double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
                6.0;
    }
  }
  return volume;
}

namespace {

// Directed sides grouped by undirected key: group g holds
// walks[first[g] .. first[g + 1]) in the order the faces walk them, and
// `order` the groups in the order their keys first appear. A sorted list
// rather than a tree or a table: the checks run on meshes of a million
// sides, in the sanitizer build too.
struct Sides {
  // One directed side of one face. `ends` keeps the direction that the undirected key loses, and
  // `place` is its number in the order the faces were read.
  struct Walk {
    EdgeKey key;
    std::pair<Uuid, Uuid> ends;
    std::size_t place;
  };
  std::vector<Walk> walks;
  std::vector<std::size_t> first;
  std::vector<std::size_t> order;

  // `first` holds one extra end marker, so this is valid once face_sides has filled the list, even
  // for a mesh without faces.
  std::size_t groups() const { return first.size() - 1; }
  std::size_t uses(std::size_t g) const { return first[g + 1] - first[g]; }
  const std::pair<Uuid, Uuid>& walk(std::size_t g, std::size_t k) const { return walks[first[g] + k].ends; }
  const EdgeKey& key(std::size_t g) const { return walks[first[g]].key; }
  // Binary search, which relies on the walks being sorted by key.
  bool contains(const EdgeKey& key) const {
    const auto it = std::lower_bound(walks.begin(), walks.end(), key,
                                     [](const Walk& walk, const EdgeKey& k) { return walk.key < k; });
    return it != walks.end() && it->key == key;
  }
};

// Collects every side in face order, sorts equal keys next to each other, and then marks where
// each group starts. Faces with fewer than two corners have no sides and are skipped.
Sides face_sides(const Mesh& mesh) {
  Sides sides;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& a = face.vertex_ids[i];
      const Uuid& b = face.vertex_ids[(i + 1) % n];
      sides.walks.push_back({make_edge_key(a, b), {a, b}, sides.walks.size()});
    }
  }
  std::sort(sides.walks.begin(), sides.walks.end(), [](const Sides::Walk& x, const Sides::Walk& y) {
    // std::sort does not keep equal elements in order, so the place breaks ties. Without it, walk
    // 0 of a group need not belong to the first face that uses the side.
    return x.key < y.key || (x.key == y.key && x.place < y.place);
  });
  for (std::size_t w = 0; w < sides.walks.size(); ++w) {
    if (w == 0 || !(sides.walks[w].key == sides.walks[w - 1].key)) sides.first.push_back(w);
  }
  // The end marker lets uses() subtract neighbours for the last group too. With no walks, `first`
  // is just 0 and groups() is 0.
  sides.first.push_back(sides.walks.size());
  sides.order.resize(sides.groups());
  for (std::size_t g = 0; g < sides.groups(); ++g) sides.order[g] = g;
  std::sort(sides.order.begin(), sides.order.end(), [&](std::size_t x, std::size_t y) {
    // Sorting by key lost the order of the faces. The place of each group's first walk brings it
    // back.
    return sides.walks[sides.first[x]].place < sides.walks[sides.first[y]].place;
  });
  return sides;
}

::testing::AssertionResult edges_match_sides(const Mesh& mesh, const Sides& sides, bool in_face_order) {
  // Equal counts, together with the loop's test that each edge is a distinct face side, mean that
  // no side lacks an edge.
  if (mesh.edges.size() != sides.order.size()) {
    return ::testing::AssertionFailure() << mesh.edges.size() << " edges for " << sides.order.size()
                                         << " distinct face sides";
  }
  IdSet ids;
  EdgeKeySet keys;
  for (std::size_t i = 0; i < mesh.edges.size(); ++i) {
    const Edge& edge = mesh.edges[i];
    if (edge.vertex_ids.size() != 2) return ::testing::AssertionFailure() << "edge " << i << " is not two-ended";
    if (!ids.insert(edge.id).second) return ::testing::AssertionFailure() << "edge id repeated at " << i;
    const EdgeKey key = make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]);
    if (!sides.contains(key) || !keys.insert(key).second) {
      return ::testing::AssertionFailure() << "edge " << i << " is no face side or repeats one";
    }
    if (!in_face_order) continue;
    if (make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]) != sides.key(sides.order[i])) {
      return ::testing::AssertionFailure() << "edge " << i << " is out of face order";
    }
    // The stored ends must also run in the direction in which the first face walks the side, not
    // merely join the same vertices.
    const auto& first_walk = sides.walk(sides.order[i], 0);
    if (edge.vertex_ids[0] != first_walk.first || edge.vertex_ids[1] != first_walk.second) {
      return ::testing::AssertionFailure() << "edge " << i << " does not follow its first face";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult sides_closed(const Sides& sides) {
  for (std::size_t g = 0; g < sides.groups(); ++g) {
    // One use is a border and three or more is a branching surface; both fail.
    if (sides.uses(g) != 2) {
      return ::testing::AssertionFailure() << "a side is used " << sides.uses(g) << " times";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult sides_wound_one_way(const Sides& sides) {
  for (std::size_t g = 0; g < sides.groups(); ++g) {
    // Neighbours wound alike walk their shared side in opposite directions. Sides with one use, or
    // with more than two, are not judged here.
    if (sides.uses(g) == 2 && sides.walk(g, 0) == sides.walk(g, 1)) {
      return ::testing::AssertionFailure() << "two faces walk a side the same way";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult edges_match_faces(const Mesh& mesh, bool in_face_order) {
  return edges_match_sides(mesh, face_sides(mesh), in_face_order);
}

::testing::AssertionResult is_closed(const Mesh& mesh) { return sides_closed(face_sides(mesh)); }

::testing::AssertionResult is_consistently_wound(const Mesh& mesh) { return sides_wound_one_way(face_sides(mesh)); }

::testing::AssertionResult edges_match_wound_and_closed(const Mesh& mesh, bool closed) {
  // One side list serves all the checks, which saves sorting it again on large meshes.
  const Sides sides = face_sides(mesh);
  if (auto r = edges_match_sides(mesh, sides, false); !r) return r;
  if (auto r = sides_wound_one_way(sides); !r) return r;
  if (closed) return sides_closed(sides);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult is_closed_outward_mesh(const Mesh& mesh) {
  if (auto r = is_closed(mesh); !r) return r;
  if (auto r = is_consistently_wound(mesh); !r) return r;
  if (auto r = edges_match_faces(mesh, false); !r) return r;
  // Comes last because the sign tells outward from inward only for a closed, consistently wound
  // surface. The negated test also rejects a volume that is not a number.
  if (const double v = signed_volume(mesh); !(v > 0)) return ::testing::AssertionFailure() << "volume " << v;
  return ::testing::AssertionSuccess();
}

// A tube of radius 0.6 around a circle of radius 2, wound outward. Both counts must be at least 3,
// or wrapping makes more than two faces share a side. With 4 rings of 3 sides the Euler
// characteristic is 12 - 24 + 12 = 0.
Mesh quad_torus_mesh(int rings, int sides) {
  std::vector<Vector3> positions;
  std::vector<std::vector<int>> faces;
  constexpr float kTurn = 6.2831853f;
  for (int r = 0; r < rings; ++r) {
    const float u = kTurn * static_cast<float>(r) / static_cast<float>(rings);
    for (int s = 0; s < sides; ++s) {
      const float v = kTurn * static_cast<float>(s) / static_cast<float>(sides);
      const float radius = 2.0f + 0.6f * std::cos(v);
      positions.push_back({radius * std::cos(u), radius * std::sin(u), 0.6f * std::sin(v)});
    }
  }
  // The remainders join the last ring to the first and the last side to the first without
  // duplicate vertices.
  const auto at = [&](int r, int s) { return (r % rings) * sides + (s % sides); };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < sides; ++s) faces.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1)});
  }
  return mesh_from_polygons(positions, faces);
}

Mesh cube_row_mesh(int count) {
  std::vector<Vector3> positions;
  std::vector<std::vector<int>> faces;
  static constexpr int kQuads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                       {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (int k = 0; k < count; ++k) {
    const int base = static_cast<int>(positions.size());
    for (int i = 0; i < 8; ++i) {
      // The exclusive or makes corners 0 to 3 go round the square, (0,0), (1,0), (1,1), (0,1), as
      // the quads expect. Cube k spans x from 2k to 2k + 1, so neighbours stay one unit apart and
      // share nothing.
      const float x = 2.0f * static_cast<float>(k) + static_cast<float>((i & 1) ^ ((i >> 1) & 1));
      positions.push_back({x, static_cast<float>((i >> 1) & 1), static_cast<float>(i >> 2)});
    }
    for (const auto& quad : kQuads) faces.push_back({base + quad[0], base + quad[1], base + quad[2], base + quad[3]});
  }
  return mesh_from_polygons(positions, faces);
}

// A closed cone with one base polygon at y = 0 and its apex at y = 2. The base is the first face
// and the apex the last vertex.
Mesh cone_mesh(int sides) {
  std::vector<Vertex> vertices;
  for (int i = 0; i < sides; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
    vertices.push_back({new_uuid(), {std::cos(angle), 0.0f, std::sin(angle)}});
  }
  vertices.push_back({new_uuid(), {0.0f, 2.0f, 0.0f}});
  std::vector<Uuid> base;
  for (int i = 0; i < sides; ++i) base.push_back(vertices[static_cast<std::size_t>(i)].id);
  std::vector<Face> faces{new_face(base)};
  for (int i = 0; i < sides; ++i) {
    // The base walks i to i + 1, so each side triangle walks that side backwards.
    faces.push_back(new_face({vertices[static_cast<std::size_t>((i + 1) % sides)].id,
                              vertices[static_cast<std::size_t>(i)].id, vertices.back().id}));
  }
  return rebuild_mesh_edges(std::move(vertices), std::move(faces));
}

// The surface of a unit cube with k by k quads on each side, welded along the cube's edges. For k
// = 2 that is 26 vertices, 48 edges and 24 faces, an Euler characteristic of 2.
Mesh grid_cube_mesh(int k) {
  std::vector<Vector3> p;
  std::map<std::array<int, 3>, int> index;
  const auto at = [&](std::array<int, 3> g) {
    // Whole-number grid points are the keys, so sides that meet find the same vertex without
    // comparing rounded floats.
    const auto [it, inserted] = index.try_emplace(g, static_cast<int>(p.size()));
    if (inserted) {
      const float s = 1.0f / static_cast<float>(k);
      p.push_back({static_cast<float>(g[0]) * s, static_cast<float>(g[1]) * s, static_cast<float>(g[2]) * s});
    }
    return it->second;
  };
  // Each side: origin and two grid steps whose cross product points outward.
  const std::array<int, 3> sides[6][3] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                                          {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
                                          {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::vector<std::vector<int>> faces;
  for (const auto& side : sides) {
    const auto corner = [&](int i, int j) {
      std::array<int, 3> g{};
      // The origin is given in cube units and scaled by k, while the steps count grid cells. With
      // k = 2, i = 1 and j = 2 on the second side give grid point (1, 2, 2), which is (0.5, 1, 1).
      for (int a = 0; a < 3; ++a) g[a] = side[0][a] * k + side[1][a] * i + side[2][a] * j;
      return at(g);
    };
    for (int i = 0; i < k; ++i) {
      for (int j = 0; j < k; ++j)
        faces.push_back({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)});
    }
  }
  return mesh_from_polygons(p, faces);
}

// A closed prism whose normals point outward when z0 is below z1 and the radius is positive. The
// phase is measured in segments: 4 segments with phase 0.5 start at 45 degrees, which lines the
// walls up with the axes. The walls come first in the face list, then the bottom and the top.
Mesh prism_mesh(int segments, float radius, Vector2 centre, float z0, float z1, float phase) {
  std::vector<Vector3> p;
  for (const float z : {z0, z1}) {
    for (int i = 0; i < segments; ++i) {
      const float a = (static_cast<float>(i) + phase) / static_cast<float>(segments) * 6.2831855f;
      p.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), z});
    }
  }
  std::vector<std::vector<int>> faces;
  std::vector<int> bottom, top;
  for (int i = 0; i < segments; ++i) {
    // The bottom ring is listed in reverse to face down; 4 segments give 3, 2, 1, 0 and a top of
    // 4, 5, 6, 7.
    bottom.push_back(segments - 1 - i);
    top.push_back(segments + i);
    faces.push_back({i, (i + 1) % segments, segments + (i + 1) % segments, segments + i});
  }
  faces.push_back(bottom);
  faces.push_back(top);
  return mesh_from_polygons(p, faces);
}

// An open sheet of side by side unit quads, with its vertices stored row by row.
Mesh pin_grid_mesh(std::size_t side, bool bumpy, bool decorated) {
  Mesh mesh;
  mesh.id = new_uuid();
  for (std::size_t y = 0; y <= side; ++y) {
    for (std::size_t x = 0; x <= side; ++x) {
      const float z =
          bumpy ? 0.1f * std::sin(0.9f * static_cast<float>(x)) * std::cos(0.7f * static_cast<float>(y)) : 0;
      mesh.vertices.push_back({new_uuid(), {static_cast<float>(x), static_cast<float>(y), z}});
    }
  }
  // Plain grids draw no id here, so under the same seed a decorated grid gets different ids from
  // this point on.
  const Uuid material = decorated ? new_uuid() : Uuid{};
  const auto at = [&](std::size_t x, std::size_t y) { return mesh.vertices[y * (side + 1) + x].id; };
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      Face face = new_face({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
      // The face count before the push is this face's index, so faces 0, 3, 6 and so on get the
      // material.
      if (decorated && mesh.faces.size() % 3 == 0) face.material_id = material;
      mesh.faces.push_back(std::move(face));
    }
  }
  // One face with uvs is enough to mix mapped and unmapped faces. A grid of side 0 has a vertex
  // but no face to map.
  if (decorated && !mesh.faces.empty()) mesh.faces[0].uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  sync_mesh_edges(mesh);
  return mesh;
}

}  // namespace rulka::test
