// One orientation rule for every writer: whatever an object's transform,
// mirroring or not, the faces a reader sees in the world point out of the
// solid, and so do the normals written with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "export_fixtures.hpp"
#include "glb_checker.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/format/export/glb.hpp"
#include "rulka/format/export/obj.hpp"
#include "rulka/format/export/stl.hpp"
#include "rulka/format/export/usdz.hpp"
#include "rulka/format/export/vertex_obj.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// The world-space triangles a reader of the file sees, as corner triples,
// with the normal the file gives each corner where it has normals.
struct WorldTriangle {
  std::array<Vector3, 3> corners;
  std::optional<std::array<Vector3, 3>> normals;
};

Vector3 cross_of(const WorldTriangle& t) { return cross(t.corners[1] - t.corners[0], t.corners[2] - t.corners[0]); }

double soup_volume(const std::vector<WorldTriangle>& triangles) {
  double volume = 0;
  for (const WorldTriangle& t : triangles) {
    volume += static_cast<double>(dot(t.corners[0], cross(t.corners[1], t.corners[2]))) / 6.0;
  }
  return volume;
}

std::vector<WorldTriangle> from_obj(const ExportFile& file) {
  std::string error;
  const auto obj = read_obj(text_of(file), &error);
  EXPECT_TRUE(obj.has_value()) << error;
  std::vector<WorldTriangle> out;
  if (!obj) return out;
  for (const auto& t : obj->triangles) {
    out.push_back({{obj->positions[t[0].vertex], obj->positions[t[1].vertex], obj->positions[t[2].vertex]}, {}});
  }
  return out;
}

std::vector<WorldTriangle> from_stl(const ExportFile& file) {
  std::string error;
  const auto stl = read_stl(text_of(file), &error);
  EXPECT_TRUE(stl.has_value()) << error;
  std::vector<WorldTriangle> out;
  if (!stl) return out;
  for (const StlFacet& f : stl->facets) out.push_back({f.corners, std::array{f.normal, f.normal, f.normal}});
  return out;
}

// Every "name[] ... = [(a, b, c), ...]" list of the USDA, in order.
std::vector<std::vector<Vector3>> usda_lists(const std::string& usda, std::string_view prefix) {
  std::vector<std::vector<Vector3>> lists;
  for (std::size_t at = usda.find(prefix); at != std::string::npos; at = usda.find(prefix, at + 1)) {
    const std::size_t end = usda.find(']', usda.find("= [", at));
    std::vector<Vector3> values;
    for (std::size_t p = usda.find('(', at); p < end; p = usda.find('(', p + 1)) {
      Vector3 v{};
      EXPECT_EQ(std::sscanf(usda.c_str() + p, "(%f, %f, %f)", &v.x, &v.y, &v.z), 3);
      values.push_back(v);
    }
    lists.push_back(std::move(values));
  }
  return lists;
}

std::vector<WorldTriangle> from_usdz(const ExportFile& file) {
  const auto entries = read_zip_entries(file.bytes);
  EXPECT_FALSE(entries.empty());
  if (entries.empty()) return {};
  const std::string usda(entries[0].data.begin(), entries[0].data.end());
  const auto points = usda_lists(usda, "point3f[] points");
  const auto normals = usda_lists(usda, "normal3f[] normals");
  EXPECT_EQ(points.size(), normals.size());
  std::vector<WorldTriangle> out;
  for (std::size_t m = 0; m < points.size(); ++m) {
    for (std::size_t i = 0; i + 2 < points[m].size(); i += 3) {
      out.push_back({{points[m][i], points[m][i + 1], points[m][i + 2]},
                     std::array{normals[m][i], normals[m][i + 1], normals[m][i + 2]}});
    }
  }
  return out;
}

// A 3x3 matrix and a translation, column-vector convention.
struct Placed {
  std::array<std::array<double, 3>, 3> m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::array<double, 3> t{0, 0, 0};

  std::array<double, 3> apply(std::array<double, 3> p) const {
    std::array<double, 3> out = t;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) out[r] += m[r][c] * p[c];
    }
    return out;
  }
  Placed then(const Placed& outer) const {  // outer after this
    Placed out;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        out.m[r][c] = 0;
        for (int k = 0; k < 3; ++k) out.m[r][c] += outer.m[r][k] * m[k][c];
      }
    }
    out.t = outer.apply(t);
    return out;
  }
  double determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  }
  // The inverse transpose times the determinant (the cofactor matrix): maps
  // a normal as a reader does, up to a positive or negative length.
  std::array<double, 3> cofactor_apply(std::array<double, 3> n) const {
    const auto& a = m;
    const std::array<std::array<double, 3>, 3> c{{
        {a[1][1] * a[2][2] - a[1][2] * a[2][1], a[1][2] * a[2][0] - a[1][0] * a[2][2],
         a[1][0] * a[2][1] - a[1][1] * a[2][0]},
        {a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0],
         a[0][1] * a[2][0] - a[0][0] * a[2][1]},
        {a[0][1] * a[1][2] - a[0][2] * a[1][1], a[0][2] * a[1][0] - a[0][0] * a[1][2],
         a[0][0] * a[1][1] - a[0][1] * a[1][0]},
    }};
    std::array<double, 3> out{};
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) out[r] += c[r][k] * n[k];
    }
    return out;
  }
};

// A node's TRS.
Placed node_placement(const JsonValue& node) {
  Placed p;
  const auto& s = array_of(member(node, "scale"));
  const auto& r = array_of(member(node, "rotation"));
  const auto& t = array_of(member(node, "translation"));
  std::array<double, 3> scale{1, 1, 1};
  if (!s.empty()) scale = {number_of(s[0]), number_of(s[1]), number_of(s[2])};
  double x = 0, y = 0, z = 0, w = 1;
  if (!r.empty()) x = number_of(r[0]), y = number_of(r[1]), z = number_of(r[2]), w = number_of(r[3]);
  const std::array<std::array<double, 3>, 3> rotation{{
      {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
      {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)},
  }};
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) p.m[row][c] = rotation[row][c] * scale[c];
  }
  if (!t.empty()) p.t = {number_of(t[0]), number_of(t[1]), number_of(t[2])};
  return p;
}

Vector3 narrow(std::array<double, 3> v) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// As a glTF reader places it: each mesh node's world TRS, the winding
// reversed where that world determinant is negative, normals through the
// inverse transpose.
std::vector<WorldTriangle> from_glb(const ExportFile& file) {
  GlbFile glb;
  EXPECT_TRUE(check_glb(file.bytes, &glb));
  const JsonArray& nodes = array_of(member(glb.json, "nodes"));
  std::vector<int> parent(nodes.size(), -1);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (const JsonValue& c : array_of(member(nodes[i], "children")))
      parent[static_cast<std::size_t>(number_of(c))] = static_cast<int>(i);
  }
  std::vector<WorldTriangle> out;
  const JsonArray& meshes = array_of(member(glb.json, "meshes"));
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    if (member(nodes[n], "mesh").is_null()) continue;
    Placed world = node_placement(nodes[n]);
    for (int up = parent[n]; up != -1; up = parent[static_cast<std::size_t>(up)]) {
      world = world.then(node_placement(nodes[static_cast<std::size_t>(up)]));
    }
    const bool flip = world.determinant() < 0;
    const JsonValue& mesh = meshes[static_cast<std::size_t>(number_of(member(nodes[n], "mesh")))];
    for (const JsonValue& primitive : array_of(member(mesh, "primitives"))) {
      const JsonValue& attributes = member(primitive, "attributes");
      const auto positions = accessor_values(glb, static_cast<std::size_t>(number_of(member(attributes, "POSITION"))));
      const auto normals = accessor_values(glb, static_cast<std::size_t>(number_of(member(attributes, "NORMAL"))));
      const auto indices = accessor_values(glb, static_cast<std::size_t>(number_of(member(primitive, "indices"))));
      const auto corner = [&](double index) {
        const auto i = static_cast<std::size_t>(index) * 3;
        return std::pair{
            narrow(world.apply({positions[i], positions[i + 1], positions[i + 2]})),
            narrow(world.cofactor_apply({normals[i], normals[i + 1], normals[i + 2]})) * (flip ? -1.0f : 1.0f)};
      };
      for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        auto a = corner(indices[i]), b = corner(indices[i + 1]), c = corner(indices[i + 2]);
        if (flip) std::swap(b, c);
        out.push_back({{a.first, b.first, c.first}, std::array{a.second, b.second, c.second}});
      }
    }
  }
  return out;
}

struct Writer {
  const char* name;
  std::function<std::vector<WorldTriangle>(const ProjectModel&)> world_triangles;
};

const Writer kWriters[] = {
    {"textured OBJ",
     [](const ProjectModel& model) {
       const auto files = write_obj_textured(model, "m", 1.0f, std::nullopt);
       EXPECT_TRUE(files.has_value());
       return files ? from_obj(files->front()) : std::vector<WorldTriangle>{};
     }},
    {"vertex-colour OBJ",
     [](const ProjectModel& model) {
       const auto file = write_obj_vertex_colors(model, "m", 1.0f, std::nullopt);
       EXPECT_TRUE(file.has_value());
       return file ? from_obj(*file) : std::vector<WorldTriangle>{};
     }},
    {"STL",
     [](const ProjectModel& model) {
       const auto file = write_stl(model, "m", 1.0f);
       EXPECT_TRUE(file.has_value());
       return file ? from_stl(*file) : std::vector<WorldTriangle>{};
     }},
    {"GLB",
     [](const ProjectModel& model) {
       const auto file = write_glb(model, "m", 1.0f);
       EXPECT_TRUE(file.has_value());
       return file ? from_glb(*file) : std::vector<WorldTriangle>{};
     }},
    {"USDZ",
     [](const ProjectModel& model) {
       const auto file = write_usdz(model, "m", 1.0f);
       EXPECT_TRUE(file.has_value());
       return file ? from_usdz(*file) : std::vector<WorldTriangle>{};
     }},
};

struct TransformCase {
  const char* name;
  Transform transform;
  std::optional<Transform> parent;  // the object hangs from a parent with this transform
};

const TransformCase kTransforms[] = {
    {"plain", {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}, std::nullopt},
    {"mirrored in x", {{0, 0, 0}, {0, 0, 0}, {-1, 1, 1}}, std::nullopt},
    {"mirrored in y, turned", {{0.5f, 0, 0}, {0.3f, 0.5f, 0.7f}, {1, -1, 1}}, std::nullopt},
    {"two negative scales (a half turn)", {{0, 0, 0}, {0, 0, 0}, {-1, -1, 1}}, std::nullopt},
    {"mirrored in all three", {{0, 0, 0}, {0, 0, 0}, {-1, -1, -1}}, std::nullopt},
    {"plain child of a mirroring parent",
     {{1, 0, 0}, {0, 0.4f, 0}, {1, 1, 1}},
     Transform{{0, 1, 0}, {0, 0, 0.2f}, {-2, 1, 1}}},
};

// The objects for one case: the shape on the case's transform, under its
// parent (an object without faces) when it has one.
ProjectModel model_for(const TransformCase& c, Mesh mesh) {
  SceneObject object = object_with("Shape", std::move(mesh));
  object.transform = c.transform;
  if (!c.parent) return model_with({object});
  SceneObject parent = object_with("Parent", Mesh{});
  parent.transform = *c.parent;
  object.parent_id = parent.id;
  return model_with({parent, object});
}

// A closed box: every writer's world surface has the box's volume (positive:
// wound outward), and every normal written points the way its triangle
// faces.
TEST(ExportOrientation, ClosedBoxFacesOutUnderEveryTransform) {
  ScopedSeededIds ids(1);
  for (const TransformCase& c : kTransforms) {
    const ProjectModel model = model_for(c, box_mesh({2, -1, -1}, {4, 1, 1}));
    // The volume the box has in the world: 8 times the scales' size.
    double expected = 8;
    for (const Transform* t : {&c.transform, c.parent ? &*c.parent : nullptr}) {
      if (t != nullptr) expected *= std::fabs(t->scale.x * t->scale.y * t->scale.z);
    }
    for (const Writer& writer : kWriters) {
      const auto triangles = writer.world_triangles(model);
      ASSERT_FALSE(triangles.empty()) << writer.name << ", " << c.name;
      EXPECT_NEAR(soup_volume(triangles), expected, 1e-3 * expected) << writer.name << ", " << c.name;
      for (const WorldTriangle& t : triangles) {
        if (!t.normals) continue;
        for (const Vector3 n : *t.normals) {
          ASSERT_GT(dot(n, cross_of(t)), 0.0f) << writer.name << ", " << c.name;
        }
      }
    }
  }
}

// An open quad has no inside: it faces where its stored normal goes through
// the transform (the inverse transpose), and every writer keeps that side
// in front.
TEST(ExportOrientation, OpenQuadKeepsItsFrontUnderEveryTransform) {
  ScopedSeededIds ids(2);
  for (const TransformCase& c : kTransforms) {
    const ProjectModel model = model_for(c, unit_quad_mesh());
    const SceneObject& shape = model.objects.back();
    // The front's world direction: the mapped tangents' cross product,
    // turned back where the map mirrors.
    const auto world = [&](Vector3 p) { return *world_position_of_object_point(model.objects, shape.id, p); };
    const Vector3 origin = world({0, 0, 0});
    Vector3 front = cross(world({1, 0, 0}) - origin, world({0, 1, 0}) - origin);
    double handedness = 1;
    for (const Transform* t : {&c.transform, c.parent ? &*c.parent : nullptr}) {
      if (t != nullptr) handedness *= t->scale.x * t->scale.y * t->scale.z;
    }
    if (handedness < 0) front = front * -1.0f;
    const Vector3 centre = world({0.5f, 0.5f, 0});
    for (const Writer& writer : kWriters) {
      const auto triangles = writer.world_triangles(model);
      ASSERT_FALSE(triangles.empty()) << writer.name << ", " << c.name;
      for (const WorldTriangle& t : triangles) {
        // The vertex-colour OBJ closes the quad with a fan about its centre,
        // the back of the quad: only the quad's own two triangles count.
        if (std::ranges::any_of(t.corners, [&](Vector3 p) { return near(p, centre, 1e-5f); })) continue;
        EXPECT_GT(dot(cross_of(t), front), 0.0f) << writer.name << ", " << c.name;
        if (!t.normals) continue;
        for (const Vector3 n : *t.normals) EXPECT_GT(dot(n, front), 0.0f) << writer.name << ", " << c.name;
      }
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
