/*
 * Builds small meshes, objects and models for the export tests, and reads exported STL, OBJ, PNG
 * and zip bytes back into plain data that tests can compare. The text readers are strict: a line
 * they do not expect makes them return nullopt with a message giving its line number. Their
 * results go through stl_triangles or obj_triangles into index triangles, which is_closed and
 * signed_volume then judge. The zip reader works differently, recording test failures as it goes
 * and still returning the entries.
 */
#include "export_fixtures.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <tuple>

#include "rulka/base/codec.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/format/package/package_io.hpp"

#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace rulka::format::testing {

// The faces give positions by zero-based index, which is turned into the id of the vertex made for
// it, so an index must lie within positions. Ids are new on each call: two meshes built from the
// same input have equal shapes but different ids.
Mesh polygon_mesh(const std::vector<Vector3>& positions, const std::vector<std::vector<int>>& faces) {
  std::vector<Vertex> vertices;
  for (const Vector3 p : positions) vertices.push_back({new_uuid(), p});
  std::vector<Face> mesh_faces;
  for (const auto& face : faces) {
    std::vector<Uuid> ids;
    for (const int i : face) ids.push_back(vertices[static_cast<std::size_t>(i)].id);
    mesh_faces.push_back(new_face(std::move(ids)));
  }
  return rebuild_mesh_edges(std::move(vertices), std::move(mesh_faces));
}

// Faces run counterclockwise seen from outside, so their normals point outward. For example 0, 3,
// 2, 1 lies in the plane z = 0 and faces down.
Mesh unit_cube_mesh(bool inward) {
  std::vector<std::vector<int>> faces{{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                      {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  if (inward) {
    // Keeps the first corner and reverses the rest, so 0, 3, 2, 1 becomes 0, 1, 2, 3 and the
    // normal turns round.
    for (auto& face : faces) std::reverse(face.begin() + 1, face.end());
  }
  return polygon_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, faces);
}

// Each coordinate of the unit cube is exactly 0 or 1, so comparing with 0 picks the low or high
// side. Keep lo below hi on each axis: swapping them on one axis mirrors the box and turns its
// faces inward.
Mesh box_mesh(Vector3 lo, Vector3 hi) {
  Mesh mesh = unit_cube_mesh();
  for (Vertex& v : mesh.vertices) {
    v.position = {v.position.x == 0 ? lo.x : hi.x, v.position.y == 0 ? lo.y : hi.y, v.position.z == 0 ? lo.z : hi.z};
  }
  return mesh;
}

Mesh unit_quad_mesh() { return polygon_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}); }

SceneObject object_with(std::string name, Mesh mesh) {
  SceneObject object;
  object.id = new_uuid();
  object.name = std::move(name);
  object.mesh = std::move(mesh);
  // Must follow the line above and read object.mesh, because the parameter has been moved from.
  object.uv_workspace = new_uv_workspace(object.mesh);
  return object;
}

ProjectModel model_with(std::vector<SceneObject> objects, std::vector<Material> materials) {
  ProjectModel model;
  model.id = new_uuid();
  model.objects = std::move(objects);
  model.materials = std::move(materials);
  return model;
}

Material material_with(ColorRgba colour, float roughness, float metallic, float emission) {
  Material material;
  material.id = new_uuid();
  material.name = "Test";
  material.color = colour;
  material.roughness = roughness;
  material.metallic = metallic;
  material.emission_strength = emission;
  return material;
}

std::string text_of(const ExportFile& file) { return {file.bytes.begin(), file.bytes.end()}; }

namespace fixture_helpers {

// The views point into the text, which must outlive them. "a\nb\n" and "a\nb" both give two lines;
// only the flag tells them apart. An empty line in the middle is kept as an empty view.
std::vector<std::string_view> split_lines(std::string_view text, bool& ends_with_newline) {
  std::vector<std::string_view> lines;
  ends_with_newline = !text.empty() && text.back() == '\n';
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> split_spaces(std::string_view line) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The bound includes the end of the line, so a trailing space yields a final empty part. Two
  // spaces in a row also yield one, which lets callers catch stray spaces by counting the parts.
  while (start <= line.size()) {
    const std::size_t end = line.find(' ', start);
    parts.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// A number as our writers print it: optional minus, digits, a point and
// six digits, or more where a point needs them to read back exactly; never
// an exponent.
std::optional<float> fixed6(std::string_view text) {
  const std::size_t point = text.find('.');
  // Counts the characters after the point: "1.500000" has 8 characters with the point at 1,
  // leaving 6.
  if (point == std::string_view::npos || text.size() - point - 1 < 6) return std::nullopt;
  // std::from_chars would accept an exponent, so its letter is refused beforehand.
  if (text.find_first_not_of("-.0123456789") != std::string_view::npos) return std::nullopt;
  float value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "1.000000-2" passes the character check but parsing stops at
  // the second sign.
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::size_t> positive_integer(std::string_view text) {
  std::size_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Zero is refused because OBJ counts from 1. An unsigned parse takes no minus sign, so negative,
  // relative numbers are refused as well.
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

// Callers pass a zero-based line and the message counts from 1. The result type has to be named at
// the call, since no argument determines it.
template <class T>
std::optional<T> fail(std::string* error, std::size_t line, std::string message) {
  if (error) *error = "line " + std::to_string(line + 1) + ": " + message;
  return std::nullopt;
}

std::optional<Vector3> triple(std::string_view text) {
  const auto parts = split_spaces(text);
  if (parts.size() != 3) return std::nullopt;
  const auto x = fixed6(parts[0]), y = fixed6(parts[1]), z = fixed6(parts[2]);
  if (!x || !y || !z) return std::nullopt;
  return Vector3{*x, *y, *z};
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace fixture_helpers

using namespace fixture_helpers;

// Accepts one solid whose lines match the expected indentation and wording exactly. A file with n
// facets has 7n + 2 lines, so a cube of 12 triangles has 86.
std::optional<StlFile> read_stl(std::string_view text, std::string* error) {
  bool ends = false;
  const auto lines = split_lines(text, ends);
  if (!ends) return fail<StlFile>(error, lines.size(), "no final line feed");
  // The size check comes first, since the first line is read here and two lines are subtracted
  // from the count below.
  if (lines.size() < 2 || !starts_with(lines.front(), "solid ")) return fail<StlFile>(error, 0, "no solid line");
  StlFile stl;
  stl.name = std::string(lines.front().substr(6));
  if (lines.back() != "endsolid " + stl.name) return fail<StlFile>(error, lines.size() - 1, "bad endsolid line");
  // Ensures that the seven lines read for each facet exist and that the last facet ends just
  // before the closing line. With 9 lines, i takes only the value 1 and reads up to line index 7.
  if ((lines.size() - 2) % 7 != 0) return fail<StlFile>(error, lines.size(), "incomplete facet");
  for (std::size_t i = 1; i + 1 < lines.size(); i += 7) {
    StlFacet facet;
    if (!starts_with(lines[i], "  facet normal ")) return fail<StlFile>(error, i, "expected facet normal");
    const auto normal = triple(lines[i].substr(15));
    if (!normal) return fail<StlFile>(error, i, "bad normal");
    facet.normal = *normal;
    if (lines[i + 1] != "    outer loop") return fail<StlFile>(error, i + 1, "expected outer loop");
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string_view line = lines[i + 2 + k];
      if (!starts_with(line, "      vertex ")) return fail<StlFile>(error, i + 2 + k, "expected vertex");
      const auto corner = triple(line.substr(13));
      if (!corner) return fail<StlFile>(error, i + 2 + k, "bad vertex");
      facet.corners[k] = *corner;
    }
    if (lines[i + 5] != "    endloop") return fail<StlFile>(error, i + 5, "expected endloop");
    if (lines[i + 6] != "  endfacet") return fail<StlFile>(error, i + 6, "expected endfacet");
    stl.facets.push_back(facet);
  }
  return stl;
}

// Works in two passes. The first sorts lines by their prefix and keeps the faces as text; the
// second resolves them once the totals are known, so a face may refer to vertices that come later.
std::optional<ObjFile> read_obj(std::string_view text, std::string* error) {
  bool ends = false;
  const auto lines = split_lines(text, ends);
  if (!ends) return fail<ObjFile>(error, lines.size(), "no final line feed");
  ObjFile obj;
  std::vector<std::array<std::string_view, 3>> face_texts;
  std::vector<std::size_t> face_lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (starts_with(line, "# ")) {
      obj.comments.emplace_back(line.substr(2));
    } else if (starts_with(line, "o ")) {
      obj.object_names.emplace_back(line.substr(2));
    } else if (starts_with(line, "mtllib ")) {
      obj.material_library = std::string(line.substr(7));
    } else if (line == "usemtl asteva_rulka_painted") {
      ++obj.usemtl_lines;
    } else if (starts_with(line, "v ")) {
      const auto parts = split_spaces(line.substr(2));
      // Three numbers are a position; six are a position followed by a colour.
      if (parts.size() != 3 && parts.size() != 6) return fail<ObjFile>(error, i, "bad vertex");
      std::vector<float> values;
      for (const auto part : parts) {
        const auto value = fixed6(part);
        if (!value) return fail<ObjFile>(error, i, "bad number");
        values.push_back(*value);
      }
      obj.positions.push_back({values[0], values[1], values[2]});
      if (values.size() == 6) obj.colours.push_back({values[3], values[4], values[5]});
    } else if (starts_with(line, "vt ")) {
      const auto parts = split_spaces(line.substr(3));
      if (parts.size() != 2) return fail<ObjFile>(error, i, "bad texture coordinate");
      const auto u = fixed6(parts[0]), v = fixed6(parts[1]);
      if (!u || !v) return fail<ObjFile>(error, i, "bad number");
      obj.uvs.push_back({*u, *v});
    } else if (starts_with(line, "f ")) {
      const auto parts = split_spaces(line.substr(2));
      if (parts.size() != 3) return fail<ObjFile>(error, i, "not a triangle");
      face_texts.push_back({parts[0], parts[1], parts[2]});
      // Remembered so that an error found in the second pass still names the line of the face.
      face_lines.push_back(i);
    } else {
      // Blank lines, normals and other material names also end up here, so a change in what the
      // writer prints must be matched above.
      return fail<ObjFile>(error, i, "unknown line");
    }
  }
  // Colours are all or none, which keeps colours[i] belonging to positions[i].
  if (!obj.colours.empty() && obj.colours.size() != obj.positions.size()) {
    return fail<ObjFile>(error, lines.size(), "vertices with and without colours");
  }
  for (std::size_t f = 0; f < face_texts.size(); ++f) {
    std::array<ObjCorner, 3> triangle;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string_view part = face_texts[f][k];
      const std::size_t slash = part.find('/');
      // Without a slash the position is npos and substr takes the whole part. So "7" and "7/3" are
      // both read.
      const auto v = positive_integer(part.substr(0, slash));
      if (!v || *v > obj.positions.size()) return fail<ObjFile>(error, face_lines[f], "bad vertex number");
      triangle[k].vertex = *v - 1;
      if (slash != std::string_view::npos) {
        // Takes everything after the first slash as one number, so "7/3/2" and "7//2" are refused.
        const auto t = positive_integer(part.substr(slash + 1));
        if (!t || *t > obj.uvs.size()) return fail<ObjFile>(error, face_lines[f], "bad texture number");
        triangle[k].uv = *t - 1;
      }
    }
    obj.triangles.push_back(triangle);
  }
  return obj;
}

::testing::AssertionResult is_closed(const std::vector<std::array<std::size_t, 3>>& triangles) {
  // Counts each edge by direction. In a closed surface with consistent winding, an edge runs once
  // each way between its two triangles. A flipped triangle makes it run twice one way, and a hole
  // leaves it without its reverse.
  std::map<std::pair<std::size_t, std::size_t>, int> directed;
  for (const auto& t : triangles) {
    for (std::size_t k = 0; k < 3; ++k) ++directed[{t[k], t[(k + 1) % 3]}];
  }
  for (const auto& [edge, count] : directed) {
    if (edge.first == edge.second) return ::testing::AssertionFailure() << "degenerate edge at " << edge.first;
    if (count != 1) {
      return ::testing::AssertionFailure()
             << "edge " << edge.first << "-" << edge.second << " run " << count << " times in one direction";
    }
    const auto reverse = directed.find({edge.second, edge.first});
    if (reverse == directed.end()) {
      return ::testing::AssertionFailure() << "edge " << edge.first << "-" << edge.second << " is open";
    }
  }
  // With no triangles the loop above finds nothing to object to, so emptiness needs its own
  // failure.
  if (triangles.empty()) return ::testing::AssertionFailure() << "no triangles";
  return ::testing::AssertionSuccess();
}

// STL repeats each corner in full, so corners are joined when their coordinates are exactly equal,
// with no tolerance. Indices follow first appearance.
std::vector<std::array<std::size_t, 3>> stl_triangles(const StlFile& stl, std::vector<Vector3>* positions) {
  std::map<std::tuple<float, float, float>, std::size_t> welded;
  std::vector<std::array<std::size_t, 3>> triangles;
  for (const StlFacet& facet : stl.facets) {
    std::array<std::size_t, 3> t{};
    for (std::size_t k = 0; k < 3; ++k) {
      const Vector3 p = facet.corners[k];
      // The size is taken before the insertion and so is the next free index. It matches the place
      // in positions only if the caller passes that vector empty.
      const auto [it, inserted] = welded.try_emplace({p.x, p.y, p.z}, welded.size());
      if (inserted && positions) positions->push_back(p);
      t[k] = it->second;
    }
    triangles.push_back(t);
  }
  return triangles;
}

std::vector<std::array<std::size_t, 3>> obj_triangles(const ObjFile& obj) {
  std::vector<std::array<std::size_t, 3>> triangles;
  for (const auto& t : obj.triangles) triangles.push_back({t[0].vertex, t[1].vertex, t[2].vertex});
  return triangles;
}

// Adds up the signed tetrahedra between the origin and each triangle: (1,0,0), (0,1,0), (0,0,1)
// contributes 1/6. The sum is positive for outward winding and negative for inward, and is a true
// volume only for a closed surface.
double signed_volume(const std::vector<std::array<std::size_t, 3>>& triangles, const std::vector<Vector3>& positions) {
  double volume = 0;
  for (const auto& t : triangles) {
    const Vector3 a = positions[t[0]], b = positions[t[1]], c = positions[t[2]];
    volume +=
        (double{a.x} * (double{b.y} * c.z - double{b.z} * c.y) + double{a.y} * (double{b.z} * c.x - double{b.x} * c.z) +
         double{a.z} * (double{b.x} * c.y - double{b.y} * c.x)) /
        6.0;
  }
  return volume;
}

std::optional<DecodedImage> decode_png(std::span<const std::uint8_t> png) {
  int width = 0, height = 0, channels = 0;
  // The final 4 asks for RGBA output whatever the image stores, so the size below uses 4 and not
  // channels, which reports the stored number.
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4);
  if (pixels == nullptr) return std::nullopt;
  // The pixels are copied before stb's buffer is released on the next line.
  DecodedImage image{width, height, std::vector<std::uint8_t>(pixels, pixels + std::size_t(width) * height * 4)};
  stbi_image_free(pixels);
  return image;
}

::testing::AssertionResult near(Vector3 a, Vector3 b, float tolerance) {
  // The tolerance applies to each axis separately, not to the distance. A NaN coordinate makes its
  // comparison false, so it counts as a mismatch.
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

ProjectModel load_test_package(std::string_view name) {
  const char* data = std::getenv("RULKA_TEST_DATA");
  std::ifstream in(std::string(data != nullptr ? data : "tests/data") + "/packages/" + std::string(name),
                   std::ios::binary);
  // The empty braces are the end-of-stream iterator. A file that did not open simply yields no
  // bytes.
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  auto model = load_package(bytes);
  if (!model) {
    // Records the failure without stopping the test, so the caller carries on with an empty model.
    ADD_FAILURE() << "could not load " << name;
    return {};
  }
  // Dereferencing names no local variable, so without the move the model would be copied.
  return std::move(*model);
}

// Splits a face of n corners into n - 2 triangles around its first corner: 0, 1, 2, 3 gives 0, 1,
// 2 and 0, 2, 3. Such a fan suits convex faces. Indices refer to mesh.vertices, and a face naming
// an unknown id makes at() throw.
std::vector<std::array<std::uint64_t, 3>> fan_triangles(const Mesh& mesh) {
  std::map<Uuid, std::uint64_t> index;
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) index.emplace(mesh.vertices[v].id, v);
  std::vector<std::array<std::uint64_t, 3>> triangles;
  for (const Face& face : mesh.faces) {
    for (std::size_t i = 1; i + 1 < face.vertex_ids.size(); ++i) {
      triangles.push_back(
          {index.at(face.vertex_ids[0]), index.at(face.vertex_ids[i]), index.at(face.vertex_ids[i + 1])});
    }
  }
  return triangles;
}

namespace {
std::uint32_t le(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Starts at the highest byte, so 50 4B 05 06 reads as 0x06054B50. At most four bytes fit the
  // result.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}
}  // namespace

std::vector<ZipEntryRead> read_zip_entries(std::span<const std::uint8_t> zip) {
  std::vector<ZipEntryRead> entries;
  EXPECT_GE(zip.size(), 22u);
  // The end record has 22 bytes when the archive has no comment, so it is looked for at exactly
  // that distance from the end.
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(le(zip, end, 4), 0x06054B50u);
  const std::size_t count = le(zip, end + 10, 2);
  EXPECT_EQ(le(zip, end + 8, 2), count);
  std::size_t at = le(zip, end + 16, 4);
  // The directory must reach right up to the end record, with no gap.
  EXPECT_EQ(at + le(zip, end + 12, 4), end);
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(le(zip, at, 4), 0x02014B50u);
    EXPECT_EQ(le(zip, at + 10, 2), 0u);  // stored
    EXPECT_EQ(le(zip, at + 14, 2), 0x21u);
    const std::uint32_t crc = le(zip, at + 16, 4), size = le(zip, at + 20, 4);
    // Stored data is not compressed, so both size fields must agree.
    EXPECT_EQ(le(zip, at + 24, 4), size);
    const std::size_t name_length = le(zip, at + 28, 2);
    EXPECT_EQ(le(zip, at + 30, 2), 0u);  // no extra field in the directory
    const std::size_t local = le(zip, at + 42, 4);
    ZipEntryRead entry;
    entry.name.assign(reinterpret_cast<const char*>(zip.data()) + at + 46, name_length);
    EXPECT_EQ(le(zip, local, 4), 0x04034B50u);
    EXPECT_EQ(le(zip, local + 6, 2), 0x0800u);
    EXPECT_EQ(le(zip, local + 8, 2), 0u);
    EXPECT_EQ(le(zip, local + 14, 4), crc);
    // The name and extra field follow the 30 fixed bytes of the local header. A single extra field
    // must fill the whole extra area: its own size field leaves out its 4-byte header, hence the +
    // 4 below.
    const std::size_t extra = le(zip, local + 28, 2);
    EXPECT_EQ(le(zip, local + 30 + name_length, 2), 0x1986u);
    EXPECT_EQ(le(zip, local + 32 + name_length, 2) + 4, extra);
    entry.data_offset = local + 30 + name_length + extra;
    // The extra field pads the data to a multiple of 64. With a local header at 0 and a name of 10
    // bytes, the data would start at 40, so an extra area of 24 moves it to 64 and its size field
    // reads 20.
    EXPECT_EQ(entry.data_offset % 64, 0u) << entry.name;
    entry.data.assign(zip.begin() + static_cast<std::ptrdiff_t>(entry.data_offset),
                      zip.begin() + static_cast<std::ptrdiff_t>(entry.data_offset + size));
    // Recomputed from the extracted bytes, so a wrong offset or size shows up here as well.
    EXPECT_EQ(crc32(entry.data), crc) << entry.name;
    entries.push_back(std::move(entry));
    // Directory records have 46 fixed bytes before the name. The step counts on there being no
    // extra field, as checked above, and no entry comment.
    at += 46 + name_length;
  }
  return entries;
}

}  // namespace rulka::format::testing
