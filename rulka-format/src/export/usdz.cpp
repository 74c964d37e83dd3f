/*
 * Turns a project model into a USDZ: an uncompressed ZIP with a USDA text scene and the PNG of its
 * baked base colour. The bake runs first, because its face coordinates become the meshes' texture
 * coordinates. The text then grows in the archive buffer behind room kept for its ZIP header,
 * which is filled in once size and checksum are known. The PNG, the directory and the end record
 * follow in that order, since each offset is read from the buffer's size just before the part is
 * appended.
 */
#include "rulka/format/export/usdz.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "export/export_errors.hpp"
#include "export/export_mesh.hpp"
#include "export/fixed_text.hpp"
#include "export/large_buffer.hpp"
#include "export/texture_bake.hpp"
#include "export/wide_vector.hpp"
#include "rulka/base/codec.hpp"
#include "rulka/core/modeling/polygon_triangles.hpp"
#include "rulka/format/export/placement.hpp"
#include "rulka/format/json/json.hpp"
#include "text/utf8.hpp"

namespace rulka::format {
namespace {

// Leaves the Scene's brace open for the meshes. Its names are tied to text written further down:
// paint.png must equal kPaintEntry, the meshes bind to /Scene/Paint, and the reader's st is their
// primvars:st. Roughness and metallic are constants because only the base colour is baked.
constexpr std::string_view kHead =
    "#usda 1.0\n"
    "(\n"
    "    defaultPrim = \"Scene\"\n"
    "    metersPerUnit = 1\n"
    "    upAxis = \"Y\"\n"
    ")\n"
    "def Xform \"Scene\"\n"
    "{\n"
    "    def Material \"Paint\"\n"
    "    {\n"
    "        token outputs:surface.connect = </Scene/Paint/Surface.outputs:surface>\n"
    "        def Shader \"Surface\"\n"
    "        {\n"
    "            uniform token info:id = \"UsdPreviewSurface\"\n"
    "            color3f inputs:diffuseColor.connect = </Scene/Paint/Texture.outputs:rgb>\n"
    "            float inputs:opacity.connect = </Scene/Paint/Texture.outputs:a>\n"
    "            float inputs:roughness = 1\n"
    "            float inputs:metallic = 0\n"
    "            token outputs:surface\n"
    "        }\n"
    "        def Shader \"Texture\"\n"
    "        {\n"
    "            uniform token info:id = \"UsdUVTexture\"\n"
    "            asset inputs:file = @paint.png@\n"
    "            float2 inputs:st.connect = </Scene/Paint/UV.outputs:result>\n"
    "            token inputs:sourceColorSpace = \"sRGB\"\n"
    "            token inputs:wrapS = \"clamp\"\n"
    "            token inputs:wrapT = \"clamp\"\n"
    "            float3 outputs:rgb\n"
    "            float outputs:a\n"
    "        }\n"
    "        def Shader \"UV\"\n"
    "        {\n"
    "            uniform token info:id = \"UsdPrimvarReader_float2\"\n"
    "            string inputs:varname = \"st\"\n"
    "            float2 outputs:result\n"
    "        }\n"
    "    }\n";

// This entry must stay first in the archive: USDZ readers open the first file as the scene.
constexpr std::string_view kSceneEntry = "scene.usda";
constexpr std::string_view kPaintEntry = "paint.png";
// The largest value put32 can write. Sizes and offsets are held against it before they are cast to
// 32 bits, where a larger one would silently wrap.
constexpr std::uint64_t kMaxZipField = 0xFFFFFFFF;

// ZIP integers are little endian.
void put16(std::uint8_t*& at, std::uint32_t value) {
  *at++ = static_cast<std::uint8_t>(value);
  *at++ = static_cast<std::uint8_t>(value >> 8);
}
void put32(std::uint8_t*& at, std::uint32_t value) {
  put16(at, value & 0xFFFF);
  put16(at, value >> 16);
}

// The room an entry's local header takes so that its data starts on a
// multiple of 64: pad = (30 - name length - offset) mod 64, from 0 to 63.
std::uint64_t zip_pad(std::uint64_t offset, std::size_t name_length) {
  // The added 128 keeps the unsigned subtraction from wrapping: with both remainders at 63 it
  // still leaves 158 - 126 = 32.
  const auto residue = static_cast<std::int64_t>((30 + 64 * 2 - name_length % 64 - offset % 64) % 64);
  return static_cast<std::uint64_t>(residue);
}

// The fixed 30 bytes, the name, the 4 bytes that head the extra field, and its padding. This must
// match what write_local_header writes for the same offset and name.
std::uint64_t local_header_size(std::uint64_t offset, std::string_view name) {
  return 30 + name.size() + 4 + zip_pad(offset, name.size());
}

// One entry feeds both the local header and the directory record, so the two agree on size and
// checksum.
struct ZipEntry {
  std::string_view name;
  std::uint64_t offset;  // of its local header
  std::uint64_t size;
  std::uint32_t crc;
};

// The caller provides local_header_size bytes at the pointer. The offset must be the one that room
// was measured with, since it sets the padding.
void write_local_header(std::uint8_t* at, const ZipEntry& entry) {
  const std::uint64_t pad = zip_pad(entry.offset, entry.name.size());
  put32(at, 0x04034B50);
  put16(at, 20);      // version needed
  put16(at, 0x0800);  // UTF-8 names
  put16(at, 0);       // stored
  put16(at, 0);       // time
  put16(at, 0x0021);  // 1980-01-01
  put32(at, entry.crc);
  // Compressed and uncompressed size, the same because the data is stored.
  put32(at, static_cast<std::uint32_t>(entry.size));
  put32(at, static_cast<std::uint32_t>(entry.size));
  put16(at, static_cast<std::uint32_t>(entry.name.size()));
  // The extra field's length counts its own 4-byte head, while the length inside the field does
  // not: a pad of 20 gives 24 here and 20 below.
  put16(at, static_cast<std::uint32_t>(pad + 4));
  std::memcpy(at, entry.name.data(), entry.name.size());
  at += entry.name.size();
  put16(at, 0x1986);  // the alignment field
  put16(at, static_cast<std::uint32_t>(pad));
  std::memset(at, 0, pad);
}

// The fields must add up to the 46 bytes of the record; the name follows it. The extra length is 0
// because the padding belongs to the local header alone.
void append_directory_record(std::vector<std::uint8_t>& directory, const ZipEntry& entry) {
  std::uint8_t record[46];
  std::uint8_t* at = record;
  put32(at, 0x02014B50);
  put16(at, 20);  // made by
  put16(at, 20);  // needed
  put16(at, 0x0800);
  put16(at, 0);
  put16(at, 0);
  put16(at, 0x0021);
  put32(at, entry.crc);
  put32(at, static_cast<std::uint32_t>(entry.size));
  put32(at, static_cast<std::uint32_t>(entry.size));
  put16(at, static_cast<std::uint32_t>(entry.name.size()));
  put16(at, 0);  // extra
  put16(at, 0);  // comment
  put16(at, 0);  // disk
  put16(at, 0);  // internal attributes
  put32(at, 0);  // external attributes
  // Points at the local header, not at the aligned data behind it.
  put32(at, static_cast<std::uint32_t>(entry.offset));
  directory.insert(directory.end(), record, record + sizeof record);
  directory.insert(directory.end(), entry.name.begin(), entry.name.end());
}

// `exact`: points of an object with tiny sides, written to read back as the
// same floats.
void append_list(detail::ExportText& text, std::string_view open, std::span<const float> values, std::size_t components,
                 std::string_view close, bool exact = false) {
  text.append(open);
  // The number of values must be a multiple of components, as the inner loop reads a full tuple
  // without a check. Six values with 3 components give two tuples.
  for (std::size_t i = 0; i < values.size(); i += components) {
    if (i != 0) text.append(", ");
    text.push('(');
    for (std::size_t c = 0; c < components; ++c) {
      if (c != 0) text.append(", ");
      if (exact) {
        text.position(values[i + c]);
      } else {
        text.fixed6(values[i + c]);
      }
    }
    text.push(')');
  }
  text.append(close);
}

}  // namespace

std::expected<ExportFile, ExportError> write_usdz(const ProjectModel& model, std::string_view base_name,
                                                  float unit_scale) {
  const detail::StoredExportScene exported = detail::stored_export_scene(model);
  auto texture = detail::bake_paint_pngs(model, exported, detail::BakedImages::base_color_only);
  if (!texture) return std::unexpected(texture.error());

  // The archive is built in one buffer: room for the first local header
  // (30 + 10 + 4 + 20 bytes, so the USDA starts at 64), then the text.
  const std::uint64_t scene_header = local_header_size(0, kSceneEntry);
  detail::ExportText archive;
  archive.append(std::string(scene_header, '\0'));
  archive.append(kHead);

  const ObjectIndex object_index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, object_index);
  std::vector<float> points, normals, st;
  std::vector<Vector3> placed_corners;
  std::vector<std::array<std::uint32_t, 3>> face_triangles;
  std::size_t number_written = 0;
  // Every visible object takes a number, also one that writes no triangle.
  for (std::size_t n = 0; n < exported.objects.size(); ++n) {
    const SceneObject& object = *exported.objects[n];
    const detail::ExportMesh& mesh = exported.meshes[n];
    const detail::FaceAtlasCoordinates& atlas = texture->face_coordinates[n];
    const ExportPlacement placement = export_placement(placer, object, unit_scale);
    const std::vector<Vector3> placed = detail::export_vertex_positions(mesh, placement);
    // Each face as triangles that cover it once (polygon_triangles); a
    // mirroring placement writes each backwards (a, c, b).
    const std::size_t second = placement_mirrors(placement) ? 2 : 1;
    points.clear();
    normals.clear();
    st.clear();
    for (std::size_t f = 0; f < mesh.face_count(); ++f) {
      const std::size_t corners = mesh.corner_count(f);
      // The bake keeps coordinates by source face, so the mesh's face number is mapped back first.
      // A face whose coordinates do not match its corners is left out, because uvs is indexed by
      // corner below.
      const std::span<const Vector2> uvs = atlas.of(mesh.source_face(f));
      if (uvs.size() != corners) continue;
      placed_corners.clear();
      // Gathered in corner order, so that one triangle index picks both the position and the
      // texture coordinate.
      for (const std::uint32_t v : mesh.vertices(f)) placed_corners.push_back(placed[v]);
      // A face of n corners gives n - 2 triangles, so a box of 6 quads has 3 * (24 - 12) = 36
      // points: 108 floats each for points and normals, 72 for st.
      if (points.empty()) {
        const std::size_t estimate = 3 * (mesh.corner_total() - 2 * mesh.face_count());
        detail::reserve_large(points, estimate * 3);
        detail::reserve_large(normals, estimate * 3);
        detail::reserve_large(st, estimate * 2);
      }
      polygon_triangles(placed_corners, face_triangles);
      for (const std::array<std::uint32_t, 3>& t : face_triangles) {
        // Unmirrored, second is 1 and the corners are t[0], t[1], t[2]; mirrored, it is 2 and they
        // are t[0], t[2], t[1]. The normal is taken from the swapped order, so it agrees with the
        // winding written.
        const std::size_t a = t[0], b = t[second], c = t[3 - second];
        // Unit length in metres of a millimetre model too (and in 64 bits,
        // so that far-out points cannot overflow it); (0, 0, 0) without area.
        const Vector3 normal = detail::unit_triangle_normal(placed_corners[a], placed_corners[b], placed_corners[c]);
        // Corners are not shared between triangles: each triangle writes three points of its own
        // with its flat normal.
        for (const std::size_t k : {a, b, c}) {
          const Vector3 p = placed_corners[k];
          points.insert(points.end(), {p.x, p.y, p.z});
          normals.insert(normals.end(), {normal.x, normal.y, normal.z});
          st.insert(st.end(), {uvs[k].x, uvs[k].y});
        }
      }
    }
    if (points.empty()) continue;
    for (std::size_t i = 0; i < points.size(); i += 3) {
      // One coordinate that is infinite or not a number fails the whole export, before any of this
      // object's text is written.
      if (!is_finite({points[i], points[i + 1], points[i + 2]})) {
        return std::unexpected(invalid_geometry());
      }
    }
    const std::size_t k = points.size() / 3;
    archive.reserve_more(k * 100);
    std::string display_name;
    // The USDA is UTF-8: ill-formed bytes of a name become U+FFFD.
    append_json_string(display_name, is_valid_utf8(object.name) ? object.name : utf8_with_replacements(object.name));
    // A USD prim name must be an identifier, which an object's name need not be. The prim is
    // therefore named by number and the object's name goes into displayName as a quoted, escaped
    // string.
    archive.append("    def Mesh \"Object_");
    archive.decimal(n);
    archive.append("\" (\n        prepend apiSchemas = [\"MaterialBindingAPI\"]\n        displayName = ");
    archive.append(display_name);
    archive.append(
        "\n    )\n    {\n        uniform token subdivisionScheme = \"none\"\n"
        "        rel material:binding = </Scene/Paint>\n");
    append_list(archive, "        point3f[] points = [", points, 3, "]\n", detail::has_tiny_sides(mesh, placed));
    // As no point is shared, the topology is plain counting: two triangles give counts 3, 3 and
    // indices 0 to 5.
    archive.append("        int[] faceVertexCounts = [");
    for (std::size_t t = 0; t < k / 3; ++t) archive.append(t == 0 ? "3" : ", 3");
    archive.append("]\n        int[] faceVertexIndices = [");
    for (std::size_t i = 0; i < k; ++i) {
      if (i != 0) archive.append(", ");
      archive.decimal(i);
    }
    archive.append("]\n");
    // Vertex interpolation needs one value per point, which holds because the three lists grew
    // together.
    append_list(archive, "        normal3f[] normals = [", normals, 3, "] (interpolation = \"vertex\")\n");
    append_list(archive, "        texCoord2f[] primvars:st = [", st, 2, "] (interpolation = \"vertex\")\n");
    archive.append("    }\n");
    ++number_written;
  }
  if (number_written == 0) return std::unexpected(nothing_visible());
  // Closes the Scene that kHead opened. The text must be complete here, as its size and checksum
  // are taken next.
  archive.append("}\n");

  const std::vector<std::uint8_t>* const png = &texture->base_color;

  const std::uint64_t scene_size = archive.size() - scene_header;
  if (scene_size > kMaxZipField) return std::unexpected(too_large());
  const ZipEntry scene{kSceneEntry, 0, scene_size,
                       crc32(std::span<const std::uint8_t>(archive.data() + scene_header, scene_size))};
  // Fills the room kept at the front. It fits exactly, because the room was measured with the same
  // offset and name.
  write_local_header(archive.data(), scene);

  // The padding depends on where the text ends, so this header is built only now. With 1000 bytes
  // of text the entry starts at 1064, its header takes 30 + 9 + 4 + 45 = 88 bytes, and the PNG
  // starts at 1152, which is 18 * 64.
  const std::uint64_t paint_offset = archive.size();
  if (paint_offset > kMaxZipField || png->size() > kMaxZipField) return std::unexpected(too_large());
  const ZipEntry paint{kPaintEntry, paint_offset, png->size(), crc32(*png)};
  std::vector<std::uint8_t> header(local_header_size(paint_offset, kPaintEntry));
  write_local_header(header.data(), paint);
  archive.append({reinterpret_cast<const char*>(header.data()), header.size()});
  archive.append({reinterpret_cast<const char*>(png->data()), png->size()});

  std::vector<std::uint8_t> directory;
  append_directory_record(directory, scene);
  append_directory_record(directory, paint);
  // Read before the directory is appended, since the end record must point at the directory's
  // first byte.
  const std::uint64_t directory_offset = archive.size();
  if (directory_offset > kMaxZipField || directory.size() > kMaxZipField) return std::unexpected(too_large());
  archive.append({reinterpret_cast<const char*>(directory.data()), directory.size()});
  std::uint8_t end[22];
  std::uint8_t* at = end;
  put32(at, 0x06054B50);
  put16(at, 0);
  put16(at, 0);
  // The entries on this disk and in total: both must match the number of directory records
  // appended above.
  put16(at, 2);
  put16(at, 2);
  put32(at, static_cast<std::uint32_t>(directory.size()));
  put32(at, static_cast<std::uint32_t>(directory_offset));
  put16(at, 0);
  archive.append({reinterpret_cast<const char*>(end), sizeof end});
  return ExportFile{export_file_base(base_name) + ".usdz", archive.take(), texture->detail};
}

}  // namespace rulka::format
