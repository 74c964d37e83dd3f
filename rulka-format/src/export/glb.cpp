#include "rulka/format/export/glb.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "export/export_errors.hpp"
#include "export/export_mesh.hpp"
#include "export/glb_container.hpp"
#include "export/gltf_json.hpp"
#include "export/large_buffer.hpp"
#include "export/wide_vector.hpp"
#include "rulka/format/export/gltf.hpp"
#include "rulka/format/export/placement.hpp"
#include "rulka/format/export/texture.hpp"
#include "rulka/format/json.hpp"
#include "text/utf8.hpp"

namespace rulka::format {
namespace {

using detail::json_f32;
using detail::json_u64;

constexpr std::uint32_t kGlbMagic = 0x46546C67;     // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;    // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;     // "BIN\0"
constexpr std::uint64_t kMaxVertices = 4294967295;  // an index must stay below

JsonArray json_floats(std::span<const float> values) {
  JsonArray array;
  for (const float v : values) array.push_back(json_f32(v));
  return array;
}

// The unit normal of the fan triangle (0, i, i + 1) of a face, normalised in
// 64 bits so that a tiny triangle's normal is as long as any other. A
// triangle without area takes its face's Newell normal, else (0, 1, 0).
Vector3 fan_normal(std::span<const Vector3> face, std::size_t i) {
  const Vector3 n = detail::unit_triangle_normal(face[0], face[i], face[i + 1]);
  if (n != Vector3{}) return n;
  detail::WideVector newell;
  for (std::size_t k = 0; k < face.size(); ++k) {
    const Vector3 a = face[k], b = face[(k + 1) % face.size()];
    newell.x += (double{a.y} - b.y) * (double{a.z} + b.z);
    newell.y += (double{a.z} - b.z) * (double{a.x} + b.x);
    newell.z += (double{a.x} - b.x) * (double{a.y} + b.y);
  }
  const double length = length_of(newell);
  if (!(length > 0) || !std::isfinite(length)) return {0, 1, 0};
  return {static_cast<float>(newell.x / length), static_cast<float>(newell.y / length),
          static_cast<float>(newell.z / length)};
}

Material builtin_paint_material(const std::string& name) {
  Material paint;
  paint.name = name;
  paint.color = {0.72f, 0.76f, 0.81f, 1.0f};
  paint.family = MaterialFamily::matte;
  paint.roughness = 0.65f;
  return paint;
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (std::size_t b = 0; b < 4; ++b) at[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

struct ObjectMesh {
  std::vector<float> positions, normals, texcoords;
  std::vector<GltfMaterialGroup> groups;
  std::uint64_t vertices = 0;
};

}  // namespace

std::expected<ExportFile, ExportError> write_glb(const ProjectModel& model, std::string_view base_name,
                                                 float unit_scale, const GlbTexts& texts) {
  auto texture = bake_paint_texture(model);
  if (!texture) return std::unexpected(texture.error());
  const Material paint = model.materials.empty() ? builtin_paint_material(texts.paint) : model.materials.front();
  const std::vector<const SceneObject*> exported = visible_export_objects(model);
  IdSet exported_ids;
  for (const SceneObject* object : exported) exported_ids.insert(object->id);

  // Room in front of the BIN bytes for the header and a JSON text of the
  // expected size (assemble_glb moves the bytes down to where it ends).
  GltfBufferBuilder builder;
  {
    std::size_t corners = 0;
    std::size_t json = 16384 + 1024 * (exported.size() + model.materials.size());
    for (const TransformAnimationClip& clip : model.animation.clips) json += 1024 + 512 * clip.tracks.size();
    for (const SceneObject* object : exported) {
      for (const Face& face : object->mesh.faces)
        corners += face.vertex_ids.size() < 3 ? 0 : (face.vertex_ids.size() - 2) * 3;
    }
    detail::reserve_large(builder.bin, json + corners * 36 + 3 * texture->width * texture->height / 4);
    builder.bin.resize(json);
    builder.origin = json;
  }
  JsonArray images, textures;
  for (const std::vector<std::uint8_t>* image :
       {&texture->base_color, &texture->metallic_roughness, texture->has_emission ? &texture->emission : nullptr}) {
    if (image == nullptr) continue;
    const auto png = encode_paint_png(*texture, *image);
    if (!png) return std::unexpected(png.error());
    const std::uint64_t view = push_buffer_view(builder, *png, std::nullopt);
    textures.emplace_back(JsonObject{{"sampler", json_u64(0)}, {"source", json_u64(images.size())}});
    images.emplace_back(JsonObject{{"bufferView", json_u64(view)}, {"mimeType", JsonValue("image/png")}});
  }

  JsonArray materials{glb_material_json(paint, texture->has_emission)};
  IdMap<std::uint64_t> material_index{{paint.id, 0}};
  bool transmission = paint.transmission > 0;
  // Strengths above 1 take KHR_materials_emissive_strength (glb_material_json).
  const auto strong_emission = [&](const Material& m) {
    return texture->has_emission && m.emission_strength > 1 && std::isfinite(m.emission_strength);
  };
  bool emissive_strength = strong_emission(paint);
  const auto material_of = [&](const Uuid& id) -> std::uint64_t {
    if (const auto found = material_index.find(id); found != material_index.end()) return found->second;
    const auto material =
        std::find_if(model.materials.begin(), model.materials.end(), [&](const Material& m) { return m.id == id; });
    if (material == model.materials.end()) return 0;
    const std::uint64_t index = materials.size();
    materials.push_back(glb_material_json(*material, texture->has_emission));
    material_index.emplace(id, index);
    if (material->transmission > 0) transmission = true;
    if (strong_emission(*material)) emissive_strength = true;
    return index;
  };

  // Meshes.
  JsonArray meshes;
  IdMap<std::uint64_t> mesh_of;
  ObjectMesh mesh_data;
  std::vector<Vector3> corners;
  for (const SceneObject* object : exported) {
    const auto view = detail::ExportMeshView::stored(*object);
    const Mesh& mesh = view.mesh();
    std::vector<Vector3> local;
    detail::reserve_large(local, mesh.vertices.size());
    for (const Vertex& vertex : mesh.vertices) local.push_back(vertex.position);
    const VertexIdIndex vertex_index(mesh.vertices);
    mesh_data.positions.clear();
    mesh_data.normals.clear();
    mesh_data.texcoords.clear();
    mesh_data.groups.clear();
    mesh_data.vertices = 0;
    for (const Face& face : mesh.faces) {
      if (view.skips(face)) continue;
      if (!collect_vertex_positions(face.vertex_ids, vertex_index, local, corners)) continue;
      const std::size_t n = corners.size();
      if (n < 3) continue;
      const auto uvs = texture->face_uvs.find(face.id);
      if (!uvs || uvs->size() != n) continue;
      const std::uint64_t material = material_of(dominant_face_material(face).value_or(paint.id));
      auto group = std::find_if(mesh_data.groups.begin(), mesh_data.groups.end(),
                                [&](const GltfMaterialGroup& g) { return g.material == material; });
      if (group == mesh_data.groups.end()) {
        mesh_data.groups.push_back({material, {}});
        group = mesh_data.groups.end() - 1;
      }
      if (mesh_data.positions.empty()) {
        // Room for the whole object at once: every corner of every face.
        std::size_t estimate = 0;
        for (const Face& f : mesh.faces) estimate += f.vertex_ids.size() < 3 ? 0 : (f.vertex_ids.size() - 2) * 3;
        detail::reserve_large(mesh_data.positions, estimate * 3);
        detail::reserve_large(mesh_data.normals, estimate * 3);
        detail::reserve_large(mesh_data.texcoords, estimate * 2);
      }
      for (std::size_t i = 1; i + 1 < n; ++i) {
        const Vector3 normal = fan_normal(corners, i);
        for (const std::size_t k : {std::size_t{0}, i, i + 1}) {
          if (mesh_data.vertices >= kMaxVertices) return std::unexpected(too_large());
          group->indices.push_back(static_cast<std::uint32_t>(mesh_data.vertices++));
          const Vector3 p = corners[k] * unit_scale;
          mesh_data.positions.insert(mesh_data.positions.end(), {p.x, p.y, p.z});
          mesh_data.normals.insert(mesh_data.normals.end(), {normal.x, normal.y, normal.z});
          mesh_data.texcoords.insert(mesh_data.texcoords.end(), {(*uvs)[k].x, 1.0f - (*uvs)[k].y});
        }
      }
    }
    if (mesh_data.vertices == 0) continue;
    if (!all_finite(mesh_data.positions) || !all_finite(mesh_data.normals) || !all_finite(mesh_data.texcoords)) {
      return std::unexpected(invalid_geometry());
    }
    const std::uint64_t position_accessor = push_float_accessor(builder, mesh_data.positions, 3, true, true);
    const std::uint64_t normal_accessor = push_float_accessor(builder, mesh_data.normals, 3, true, false);
    const std::uint64_t texcoord_accessor = push_float_accessor(builder, mesh_data.texcoords, 2, true, false);
    JsonArray primitives =
        gltf_primitive_values(mesh_data.groups, position_accessor, normal_accessor, texcoord_accessor, builder);
    mesh_of.emplace(object->id, meshes.size());
    meshes.emplace_back(JsonObject{{"name", JsonValue(object->name)}, {"primitives", std::move(primitives)}});
  }

  if (meshes.empty()) return std::unexpected(nothing_visible());

  // Nodes: the object's own transform, and a pivot node that shifts its mesh
  // (and its children) by minus the pivot.
  JsonArray nodes;
  IdMap<std::uint64_t> object_node, pivot_node;
  for (const SceneObject* object : exported) {
    const Transform& t = object->transform;
    const Vector3 translation = (t.position + object->pivot) * unit_scale;
    const std::array<float, 4> rotation = gltf_rotation_quaternion(t.rotation);
    const std::array<float, 3> scale{t.scale.x, t.scale.y, t.scale.z};
    const std::array<float, 3> moved{translation.x, translation.y, translation.z};
    if (!all_finite(moved) || !all_finite(rotation) || !all_finite(scale)) return std::unexpected(invalid_geometry());
    const std::uint64_t node = nodes.size();
    object_node.emplace(object->id, node);
    nodes.emplace_back(JsonObject{{"extras", JsonObject{{"astevaRulkaObjectID", JsonValue(to_string(object->id))}}},
                                  {"name", JsonValue(object->name)},
                                  {"rotation", json_floats(rotation)},
                                  {"scale", json_floats(scale)},
                                  {"translation", json_floats(moved)}});
    std::uint64_t mesh_node = node;
    const Vector3 c = object->pivot;
    if (std::fabs(c.x) > 0.000001f || std::fabs(c.y) > 0.000001f || std::fabs(c.z) > 0.000001f) {
      const std::array<float, 3> shift{-c.x * unit_scale, -c.y * unit_scale, -c.z * unit_scale};
      if (!all_finite(shift)) return std::unexpected(invalid_geometry());
      mesh_node = nodes.size();
      pivot_node.emplace(object->id, mesh_node);
      std::get<JsonObject>(nodes[node].value).emplace("children", JsonArray{json_u64(mesh_node)});
      nodes.emplace_back(JsonObject{{"extras", JsonObject{{"astevaRulkaPivotFor", JsonValue(to_string(object->id))}}},
                                    {"name", JsonValue(object->name + " " + texts.pivot)},
                                    {"translation", json_floats(shift)}});
    }
    if (const auto found = mesh_of.find(object->id); found != mesh_of.end()) {
      std::get<JsonObject>(nodes[mesh_node].value).emplace("mesh", json_u64(found->second));
    }
  }

  // The hierarchy: a parent that is exported takes the child under its pivot
  // node (or its object node); objects in a parent cycle are roots.
  IdMap<const SceneObject*> exported_by_id;
  for (const SceneObject* object : exported) exported_by_id.try_emplace(object->id, object);
  IdSet in_cycle;
  for (const SceneObject* object : exported) {
    std::vector<Uuid> walked;
    std::optional<Uuid> id = object->id;
    while (id) {
      const auto seen = std::find(walked.begin(), walked.end(), *id);
      if (seen != walked.end()) {
        in_cycle.insert(seen, walked.end());
        break;
      }
      walked.push_back(*id);
      const auto found = exported_by_id.find(*id);
      id = found != exported_by_id.end() ? found->second->parent_id : std::nullopt;
    }
  }
  JsonArray roots;
  for (const SceneObject* object : exported) {
    const std::uint64_t node = object_node.at(object->id);
    if (in_cycle.contains(object->id) || !object->parent_id || !exported_by_id.contains(*object->parent_id)) {
      roots.push_back(json_u64(node));
      continue;
    }
    const Uuid& parent = *object->parent_id;
    const auto pivot = pivot_node.find(parent);
    const std::uint64_t target = pivot != pivot_node.end() ? pivot->second : object_node.at(parent);
    auto& target_object = std::get<JsonObject>(nodes[target].value);
    auto children = target_object.try_emplace("children", JsonArray{}).first;
    auto* list = std::get_if<JsonArray>(&children->second.value);
    if (list == nullptr) return std::unexpected(invalid_geometry());
    list->push_back(json_u64(node));
  }

  auto animations = append_glb_animations(builder, model.animation.clips, exported, object_node, exported_ids,
                                          unit_scale, texts.all_items);
  if (!animations) return std::unexpected(animations.error());

  while (builder.bin_length() % 4 != 0) builder.bin.push_back(0);
  const std::uint64_t bin_length = builder.bin_length();
  JsonObject root{{"accessors", std::move(builder.accessors)},
                  {"asset", JsonObject{{"generator", JsonValue("AstevaRulka")}, {"version", JsonValue("2.0")}}},
                  {"bufferViews", std::move(builder.buffer_views)},
                  {"buffers", JsonArray{JsonObject{{"byteLength", json_u64(bin_length)}}}},
                  {"images", std::move(images)},
                  {"materials", std::move(materials)},
                  {"meshes", std::move(meshes)},
                  {"nodes", std::move(nodes)},
                  {"samplers", JsonArray{JsonObject{{"magFilter", json_u64(9728)},
                                                    {"minFilter", json_u64(9728)},
                                                    {"wrapS", json_u64(33071)},
                                                    {"wrapT", json_u64(33071)}}}},
                  {"scene", json_u64(0)},
                  {"scenes", JsonArray{JsonObject{{"nodes", std::move(roots)}}}},
                  {"textures", std::move(textures)}};
  if (!animations->empty()) root.emplace("animations", std::move(*animations));
  JsonArray extensions_used;
  if (emissive_strength) extensions_used.emplace_back("KHR_materials_emissive_strength");
  if (transmission) extensions_used.emplace_back("KHR_materials_transmission");
  if (!extensions_used.empty()) root.emplace("extensionsUsed", std::move(extensions_used));
  // Names come from the document and may hold ill-formed UTF-8 (an imported
  // file name, say); glTF requires UTF-8, so such bytes become U+FFFD. No
  // structural character is ever part of an ill-formed sequence.
  std::string json = print_json(root);
  if (!is_valid_utf8(json)) json = utf8_with_replacements(json);
  auto bytes = detail::assemble_glb_in_place(std::move(json), std::move(builder.bin), builder.origin);
  if (!bytes) return std::unexpected(bytes.error());
  return ExportFile{export_file_base(base_name) + ".glb", std::move(*bytes), texture->detail};
}

std::expected<std::vector<std::uint8_t>, ExportError> detail::assemble_glb_in_place(std::string json,
                                                                                    std::vector<std::uint8_t> buffer,
                                                                                    std::size_t origin) {
  while (json.size() % 4 != 0) json.push_back(' ');
  const std::size_t head = 28 + json.size();
  const std::span<const std::uint8_t> bin(buffer.data() + origin, buffer.size() - origin);
  if (head > origin || bin.size() % 4 != 0) return assemble_glb(std::move(json), bin);
  const std::uint64_t total = head + std::uint64_t{bin.size()};
  if (total >= (std::uint64_t{1} << 32)) return std::unexpected(too_large());
  std::memmove(buffer.data() + head, buffer.data() + origin, bin.size());
  buffer.resize(total);
  std::uint8_t* const at = buffer.data();
  put_u32(at, kGlbMagic);
  put_u32(at + 4, 2);
  put_u32(at + 8, static_cast<std::uint32_t>(total));
  put_u32(at + 12, static_cast<std::uint32_t>(json.size()));
  put_u32(at + 16, kJsonChunk);
  std::memcpy(at + 20, json.data(), json.size());
  put_u32(at + 20 + json.size(), static_cast<std::uint32_t>(bin.size()));
  put_u32(at + 24 + json.size(), kBinChunk);
  return buffer;
}

std::expected<std::vector<std::uint8_t>, ExportError> detail::assemble_glb(std::string json,
                                                                           std::span<const std::uint8_t> bin) {
  while (json.size() % 4 != 0) json.push_back(' ');
  const std::uint64_t bin_length = (bin.size() + 3) / 4 * 4;
  const std::uint64_t total = 28 + std::uint64_t{json.size()} + bin_length;
  if (total >= (std::uint64_t{1} << 32)) return std::unexpected(too_large());
  std::vector<std::uint8_t> bytes;
  detail::reserve_large(bytes, total);
  bytes.resize(total);
  std::uint8_t* const at = bytes.data();
  put_u32(at, kGlbMagic);
  put_u32(at + 4, 2);
  put_u32(at + 8, static_cast<std::uint32_t>(total));
  put_u32(at + 12, static_cast<std::uint32_t>(json.size()));
  put_u32(at + 16, kJsonChunk);
  std::memcpy(at + 20, json.data(), json.size());
  put_u32(at + 20 + json.size(), static_cast<std::uint32_t>(bin_length));
  put_u32(at + 24 + json.size(), kBinChunk);
  if (!bin.empty()) std::memcpy(at + 28 + json.size(), bin.data(), bin.size());
  return bytes;
}

}  // namespace rulka::format
