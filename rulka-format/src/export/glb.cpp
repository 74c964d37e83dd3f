#include "rulka/format/export/glb.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "export/export_errors.hpp"
#include "export/export_mesh.hpp"
#include "export/glb_container.hpp"
#include "export/gltf_json.hpp"
#include "export/large_buffer.hpp"
#include "export/texture_bake.hpp"
#include "export/wide_vector.hpp"
#include "rulka/core/modeling/polygon_triangles.hpp"
#include "rulka/format/export/gltf.hpp"
#include "rulka/format/export/placement.hpp"
#include "rulka/format/export/texture.hpp"
#include "rulka/format/json/json.hpp"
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

// The unit normal of the triangle (a, b, c) of a face, normalised in 64 bits
// so that a tiny triangle's normal is as long as any other. A triangle
// without area takes its face's Newell normal, else (0, 1, 0).
Vector3 triangle_normal(std::span<const Vector3> face, const std::array<std::uint32_t, 3>& t) {
  const Vector3 n = detail::unit_triangle_normal(face[t[0]], face[t[1]], face[t[2]]);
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

// One primitive's vertex indices as they are written into the buffer, and
// their bounds.
struct IndexRun {
  std::uint64_t accessor = 0;
  std::size_t offset = 0;
  std::size_t written = 0;
  std::uint32_t low = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t high = 0;

  void add(std::uint8_t* bin, std::uint32_t vertex) {
    put_gltf_word(bin + offset + 4 * written++, vertex);
    low = std::min(low, vertex);
    high = std::max(high, vertex);
  }
  void set_bounds(GltfBufferBuilder& builder) const {
    set_index_bounds(builder, accessor, written == 0 ? 0 : low, high);
  }
};

void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (std::size_t b = 0; b < 4; ++b) at[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

// The buffer with room in front of the BIN bytes for the header and a JSON
// text of the expected size (assemble_glb_in_place moves the bytes down to
// where it ends), and space reserved for every array the file will hold.
GltfBufferBuilder reserved_builder(const ProjectModel& model, const detail::StoredExportScene& scene,
                                   const detail::BakedPngs& texture) {
  GltfBufferBuilder builder;
  std::size_t corners = 0;
  std::size_t json = 16384 + 1024 * (scene.objects.size() + model.materials.size());
  for (const TransformAnimationClip& clip : model.animation.clips) json += 1024 + 512 * clip.tracks.size();
  for (const detail::ExportMesh& mesh : scene.meshes) corners += 3 * (mesh.corner_total() - 2 * mesh.face_count());
  detail::reserve_large(builder.bin, json + corners * 36 + texture.base_color.size() +
                                         texture.metallic_roughness.size() + texture.emission.size() + 64);
  builder.bin.resize(json);
  builder.origin = json;
  return builder;
}

// The baked images, base colour, metallic-roughness and (when there is one)
// emission, as buffer views, with one texture each in the same order.
struct GlbImages {
  JsonArray images;
  JsonArray textures;
};

GlbImages embed_images(GltfBufferBuilder& builder, const detail::BakedPngs& texture) {
  GlbImages out;
  for (const std::vector<std::uint8_t>* image :
       {&texture.base_color, &texture.metallic_roughness, texture.has_emission ? &texture.emission : nullptr}) {
    if (image == nullptr) continue;
    const std::uint64_t view = push_buffer_view(builder, *image, std::nullopt);
    out.textures.emplace_back(JsonObject{{"sampler", json_u64(0)}, {"source", json_u64(out.images.size())}});
    out.images.emplace_back(JsonObject{{"bufferView", json_u64(view)}, {"mimeType", JsonValue("image/png")}});
  }
  return out;
}

// The material list in order of first use, the paint material first, and
// the extensions the used materials need.
class GlbMaterials {
 public:
  GlbMaterials(const ProjectModel& model, const Material& paint, bool has_emission)
      : model_(model), paint_(paint), has_emission_(has_emission) {
    // The paint material leads the list as its own colour draws it.
    const GltfAlphaMode alpha = paint.color.a < 0.999f ? GltfAlphaMode::blend : GltfAlphaMode::opaque;
    list_.push_back(glb_material_json(paint, has_emission, alpha));
    index_.emplace(paint.id, std::array<std::uint64_t, 3>{kNone, kNone, kNone})
        .first->second[static_cast<std::size_t>(alpha)] = 0;
    note(paint);
  }

  // The index of the material drawn with texels of that alpha, adding it at
  // its first use: one entry per material and alpha mode in use. A
  // material the document does not have takes the paint material's.
  std::uint64_t index_of(const Uuid& id, GltfAlphaMode alpha) {
    const auto mode = static_cast<std::size_t>(alpha);
    auto found = index_.find(id);
    if (found != index_.end() && found->second[mode] != kNone) return found->second[mode];
    const Material* material = id == paint_.id ? &paint_ : nullptr;
    if (material == nullptr) {
      const auto listed =
          std::find_if(model_.materials.begin(), model_.materials.end(), [&](const Material& m) { return m.id == id; });
      if (listed == model_.materials.end()) return index_of(paint_.id, alpha);
      material = &*listed;
    }
    if (found == index_.end()) found = index_.emplace(id, std::array<std::uint64_t, 3>{kNone, kNone, kNone}).first;
    const std::uint64_t index = list_.size();
    list_.push_back(glb_material_json(*material, has_emission_, alpha));
    found->second[mode] = index;
    note(*material);
    return index;
  }

  JsonArray take() { return std::move(list_); }
  bool transmission() const { return transmission_; }
  bool emissive_strength() const { return emissive_strength_; }

 private:
  // Strengths above 1 take KHR_materials_emissive_strength (glb_material_json).
  void note(const Material& m) {
    if (m.transmission > 0) transmission_ = true;
    if (has_emission_ && m.emission_strength > 1 && std::isfinite(m.emission_strength)) emissive_strength_ = true;
  }

  static constexpr std::uint64_t kNone = ~std::uint64_t{0};
  const ProjectModel& model_;
  const Material& paint_;
  bool has_emission_;
  JsonArray list_;
  IdMap<std::array<std::uint64_t, 3>> index_;  // per alpha mode
  bool transmission_ = false;
  bool emissive_strength_ = false;
};

// The attribute arrays of a primitive.
struct GroupArrays {
  GltfReservedAccessor positions, normals, texcoords;
};

// One primitive per material and alpha mode: the faces of one object that
// go into it.
struct MeshGroup {
  std::uint64_t material;
  std::uint64_t corners = 0;
  IndexRun writer{};
  GroupArrays arrays{};
  std::size_t vertices = 0;  // written into its arrays
  std::array<float, 3> low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
};

// Which of an object's faces are written and into which group: faces in
// order, groups in the order of their first face.
struct MeshPlan {
  std::vector<MeshGroup> groups;
  std::vector<std::uint32_t> face_places;  // per exported face: its face in the export mesh
  std::vector<std::uint32_t> face_groups;  // and its group
  std::uint64_t total = 0;                 // triangle corners, each a vertex of its own
};

void plan_mesh(const SceneObject& object, const detail::ExportMesh& mesh, const detail::FaceAtlasCoordinates& atlas,
               const Uuid& paint_id, const detail::FaceTexelAlpha& alphas, detail::BakeLayout layout,
               GlbMaterials& materials, MeshPlan& plan) {
  plan.groups.clear();
  plan.face_places.clear();
  plan.face_groups.clear();
  plan.total = 0;
  for (std::size_t f = 0; f < mesh.face_count(); ++f) {
    const std::size_t n = mesh.corner_count(f);
    if (atlas.of(mesh.source_face(f)).size() != n) continue;
    const Face& face = object.mesh.faces[mesh.source_face(f)];
    const std::uint64_t material =
        materials.index_of(dominant_face_material(face).value_or(paint_id), alphas.of(object, face, layout));
    auto group = std::find_if(plan.groups.begin(), plan.groups.end(),
                              [&](const MeshGroup& g) { return g.material == material; });
    if (group == plan.groups.end()) group = plan.groups.insert(plan.groups.end(), MeshGroup{material});
    plan.face_places.push_back(static_cast<std::uint32_t>(f));
    plan.face_groups.push_back(static_cast<std::uint32_t>(group - plan.groups.begin()));
    group->corners += 3 * (n - 2);
    plan.total += 3 * (n - 2);
  }
}

// The planned faces' vertices, written once straight where the file holds
// them: positions (in metres), fan normals, texture coordinates (v turned
// down) and each group's indices. `invalid_geometry` for a value that is
// not finite. Returns the mesh's primitives.
std::expected<JsonArray, ExportError> write_mesh_arrays(GltfBufferBuilder& builder, const detail::ExportMesh& mesh,
                                                        const detail::FaceAtlasCoordinates& atlas, MeshPlan& plan,
                                                        float unit_scale) {
  // Each primitive has arrays of its own vertices only: no vertex is shared
  // between primitives, so a reader counts each once.
  JsonArray primitives;
  for (MeshGroup& group : plan.groups) {
    group.arrays = {reserve_float_accessor(builder, group.corners, 3, true),
                    reserve_float_accessor(builder, group.corners, 3, true),
                    reserve_float_accessor(builder, group.corners, 2, true)};
    const auto indices = reserve_index_accessor(builder, group.corners);
    group.writer = IndexRun{indices.accessor, indices.offset};
    primitives.push_back(gltf_primitive(group.arrays.positions.accessor, group.arrays.normals.accessor,
                                        group.arrays.texcoords.accessor, indices.accessor, group.material));
  }
  std::uint8_t* const bin = builder.bin.data();
  bool finite = true;
  std::vector<Vector3> corners;
  // Each face as triangles that cover it once (polygon_triangles), n - 2
  // of them as planned.
  std::vector<std::array<std::uint32_t, 3>> face_triangles;
  for (std::size_t e = 0; e < plan.face_places.size(); ++e) {
    const std::size_t f = plan.face_places[e];
    mesh.corner_positions(f, corners);
    const std::span<const Vector2> uvs = atlas.of(mesh.source_face(f));
    MeshGroup& group = plan.groups[plan.face_groups[e]];
    IndexRun& indices = group.writer;
    const GroupArrays& arrays = group.arrays;
    polygon_triangles(corners, face_triangles);
    for (const std::array<std::uint32_t, 3>& t : face_triangles) {
      const Vector3 normal = triangle_normal(corners, t);
      for (const std::size_t k : t) {
        const Vector3 p = corners[k] * unit_scale;
        const Vector2 uv{uvs[k].x, 1.0f - uvs[k].y};
        finite = finite && is_finite(p) && std::isfinite(uv.x) && std::isfinite(uv.y);
        const std::array<float, 3> point{p.x, p.y, p.z};
        for (std::size_t c = 0; c < 3; ++c) {
          group.low[c] = std::fmin(group.low[c], point[c]);
          group.high[c] = std::fmax(group.high[c], point[c]);
        }
        const std::size_t vertex = group.vertices++;
        std::uint8_t* at = bin + arrays.positions.offset + 12 * vertex;
        put_gltf_float(at, p.x);
        put_gltf_float(at + 4, p.y);
        put_gltf_float(at + 8, p.z);
        at = bin + arrays.normals.offset + 12 * vertex;
        put_gltf_float(at, normal.x);
        put_gltf_float(at + 4, normal.y);
        put_gltf_float(at + 8, normal.z);
        at = bin + arrays.texcoords.offset + 8 * vertex;
        put_gltf_float(at, uv.x);
        put_gltf_float(at + 4, uv.y);
        indices.add(bin, static_cast<std::uint32_t>(vertex));
      }
    }
  }
  if (!finite) return std::unexpected(invalid_geometry());
  for (const MeshGroup& group : plan.groups) {
    set_float_bounds(builder, group.arrays.positions.accessor, group.low, group.high);
    group.writer.set_bounds(builder);
  }
  return primitives;
}

// One mesh per object that has a face to write, in object order; `mesh_of`
// maps an object to its mesh's index.
std::expected<JsonArray, ExportError> build_meshes(GltfBufferBuilder& builder, const ProjectModel& model,
                                                   const detail::StoredExportScene& scene,
                                                   const detail::BakedPngs& texture, const Uuid& paint_id,
                                                   float unit_scale, GlbMaterials& materials,
                                                   IdMap<std::uint64_t>& mesh_of) {
  const detail::FaceTexelAlpha alphas(model);
  JsonArray meshes;
  MeshPlan plan;
  for (std::size_t o = 0; o < scene.objects.size(); ++o) {
    const SceneObject& object = *scene.objects[o];
    const detail::ExportMesh& mesh = scene.meshes[o];
    const detail::FaceAtlasCoordinates& atlas = texture.face_coordinates[o];
    plan_mesh(object, mesh, atlas, paint_id, alphas, texture.layout, materials, plan);
    if (plan.total == 0) continue;
    if (plan.total >= kMaxVertices) return std::unexpected(too_large());
    auto primitives = write_mesh_arrays(builder, mesh, atlas, plan, unit_scale);
    if (!primitives) return std::unexpected(primitives.error());
    mesh_of.emplace(object.id, meshes.size());
    meshes.emplace_back(JsonObject{{"name", JsonValue(object.name)}, {"primitives", std::move(*primitives)}});
  }
  return meshes;
}

// The nodes: for every object its own transform, and a pivot node that
// shifts its mesh (and its children) by minus the pivot.
struct GlbNodes {
  JsonArray nodes;
  IdMap<std::uint64_t> object_node;
  IdMap<std::uint64_t> pivot_node;
};

std::expected<GlbNodes, ExportError> build_nodes(const std::vector<const SceneObject*>& exported,
                                                 const IdMap<std::uint64_t>& mesh_of, float unit_scale,
                                                 const GlbTexts& texts) {
  GlbNodes out;
  JsonArray& nodes = out.nodes;
  for (const SceneObject* object : exported) {
    const Transform& t = object->transform;
    const Vector3 translation = (t.position + object->pivot) * unit_scale;
    const std::array<float, 4> rotation = gltf_rotation_quaternion(t.rotation);
    const std::array<float, 3> scale{t.scale.x, t.scale.y, t.scale.z};
    const std::array<float, 3> moved{translation.x, translation.y, translation.z};
    if (!all_finite(moved) || !all_finite(rotation) || !all_finite(scale)) return std::unexpected(invalid_geometry());
    const std::uint64_t node = nodes.size();
    out.object_node.emplace(object->id, node);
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
      out.pivot_node.emplace(object->id, mesh_node);
      std::get<JsonObject>(nodes[node].value).emplace("children", JsonArray{json_u64(mesh_node)});
      nodes.emplace_back(JsonObject{{"extras", JsonObject{{"astevaRulkaPivotFor", JsonValue(to_string(object->id))}}},
                                    {"name", JsonValue(object->name + " " + texts.pivot)},
                                    {"translation", json_floats(shift)}});
    }
    if (const auto found = mesh_of.find(object->id); found != mesh_of.end()) {
      std::get<JsonObject>(nodes[mesh_node].value).emplace("mesh", json_u64(found->second));
    }
  }
  return out;
}

// The hierarchy: a parent that is exported takes the child under its pivot
// node (or its object node); objects in a parent cycle are roots. Returns
// the root nodes.
std::expected<JsonArray, ExportError> attach_children(const std::vector<const SceneObject*>& exported,
                                                      GlbNodes& nodes) {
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
    const std::uint64_t node = nodes.object_node.at(object->id);
    if (in_cycle.contains(object->id) || !object->parent_id || !exported_by_id.contains(*object->parent_id)) {
      roots.push_back(json_u64(node));
      continue;
    }
    const Uuid& parent = *object->parent_id;
    const auto pivot = nodes.pivot_node.find(parent);
    const std::uint64_t target = pivot != nodes.pivot_node.end() ? pivot->second : nodes.object_node.at(parent);
    auto& target_object = std::get<JsonObject>(nodes.nodes[target].value);
    auto children = target_object.try_emplace("children", JsonArray{}).first;
    auto* list = std::get_if<JsonArray>(&children->second.value);
    if (list == nullptr) return std::unexpected(invalid_geometry());
    list->push_back(json_u64(node));
  }
  return roots;
}

}  // namespace

std::expected<ExportFile, ExportError> write_glb(const ProjectModel& model, std::string_view base_name,
                                                 float unit_scale, const GlbTexts& texts) {
  const detail::StoredExportScene scene = detail::stored_export_scene(model);
  auto texture = detail::bake_paint_pngs(model, scene, detail::BakedImages::all);
  if (!texture) return std::unexpected(texture.error());
  const Material paint = model.materials.empty() ? builtin_paint_material(texts.paint) : model.materials.front();
  const std::vector<const SceneObject*>& exported = scene.objects;
  IdSet exported_ids;
  for (const SceneObject* object : exported) exported_ids.insert(object->id);

  GltfBufferBuilder builder = reserved_builder(model, scene, *texture);
  GlbImages images = embed_images(builder, *texture);
  GlbMaterials materials(model, paint, texture->has_emission);
  IdMap<std::uint64_t> mesh_of;
  auto meshes = build_meshes(builder, model, scene, *texture, paint.id, unit_scale, materials, mesh_of);
  if (!meshes) return std::unexpected(meshes.error());
  if (meshes->empty()) return std::unexpected(nothing_visible());
  auto nodes = build_nodes(exported, mesh_of, unit_scale, texts);
  if (!nodes) return std::unexpected(nodes.error());
  auto roots = attach_children(exported, *nodes);
  if (!roots) return std::unexpected(roots.error());
  auto animations = append_glb_animations(builder, model.animation.clips, exported, nodes->object_node, exported_ids,
                                          unit_scale, texts.all_items);
  if (!animations) return std::unexpected(animations.error());

  while (builder.bin_length() % 4 != 0) builder.bin.push_back(0);
  const std::uint64_t bin_length = builder.bin_length();
  JsonObject root{{"accessors", std::move(builder.accessors)},
                  {"asset", JsonObject{{"generator", JsonValue("AstevaRulka")}, {"version", JsonValue("2.0")}}},
                  {"bufferViews", std::move(builder.buffer_views)},
                  {"buffers", JsonArray{JsonObject{{"byteLength", json_u64(bin_length)}}}},
                  {"images", std::move(images.images)},
                  {"materials", materials.take()},
                  {"meshes", std::move(*meshes)},
                  {"nodes", std::move(nodes->nodes)},
                  {"samplers", JsonArray{JsonObject{{"magFilter", json_u64(9728)},
                                                    {"minFilter", json_u64(9728)},
                                                    {"wrapS", json_u64(33071)},
                                                    {"wrapT", json_u64(33071)}}}},
                  {"scene", json_u64(0)},
                  {"scenes", JsonArray{JsonObject{{"nodes", std::move(*roots)}}}},
                  {"textures", std::move(images.textures)}};
  if (!animations->empty()) root.emplace("animations", std::move(*animations));
  JsonArray extensions_used;
  if (materials.emissive_strength()) extensions_used.emplace_back("KHR_materials_emissive_strength");
  if (materials.transmission()) extensions_used.emplace_back("KHR_materials_transmission");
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
