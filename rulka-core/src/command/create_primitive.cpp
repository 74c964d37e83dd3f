/*
 * Builds a box, cylinder, sphere, capsule or torus mesh and adds it to a document as one new
 * object. create_primitive builds the mesh first, so a refused segment count returns before the
 * document is touched. It then picks a free name, gives the object a UV workspace made from that
 * mesh, and commits a single edit. Mesh errors and edit errors share one variant, which
 * create_primitive_error_text turns into text.
 */
#include "rulka/core/command/create_primitive.hpp"

#include <unordered_set>

#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"

namespace rulka {

namespace {

std::string_view primitive_base_name(PrimitiveKind kind) {
  switch (kind) {
    case PrimitiveKind::box: return "Box";
    case PrimitiveKind::cylinder: return "Cylinder";
    case PrimitiveKind::sphere: return "Sphere";
    case PrimitiveKind::capsule: return "Capsule";
    case PrimitiveKind::torus: return "Torus";
  }
  return "Box";
}

}  // namespace

std::expected<Mesh, MeshBuildError> build_primitive_mesh(PrimitiveKind kind, std::uint32_t segments, float tube_ratio) {
  switch (kind) {
    case PrimitiveKind::box: return build_box_mesh(2.0f);  // takes no segment count
    case PrimitiveKind::cylinder:
    case PrimitiveKind::sphere:
    case PrimitiveKind::capsule:
    case PrimitiveKind::torus: break;
    default: return std::unexpected(MeshBuildError::unknown_primitive);
  }
  // A box has already returned, so a large count refuses just the segmented kinds. The check has
  // to come before the cast: 65537 cut to 16 bits would turn into 1.
  if (segments > kMaxSegmentCount) return std::unexpected(MeshBuildError::too_many_segments);
  // Within the bound the count fits the 16-bit builders unchanged.
  const auto count = static_cast<std::uint16_t>(segments);
  if (kind == PrimitiveKind::cylinder) return build_cylinder_mesh(count);
  if (kind == PrimitiveKind::torus) return build_torus_mesh(count, tube_ratio);
  // Sphere and capsule remain here and share one builder, told apart by the flag.
  return build_sphere_mesh(count, kind == PrimitiveKind::capsule);
}

std::string unique_object_name(std::span<const SceneObject> objects, const std::string& base) {
  std::unordered_set<std::string> taken;  // looked up only
  taken.reserve(objects.size());
  for (const SceneObject& object : objects) taken.insert(object.name);
  return unique_name_in_set(taken, base);
}

std::string create_primitive_error_text(const CreatePrimitiveError& error) {
  if (const auto* build = std::get_if<MeshBuildError>(&error)) return std::string(mesh_build_error_text(*build));
  return edit_error_text(std::get<EditError>(error));
}

std::expected<Committed, CreatePrimitiveError> create_primitive(Document& document, PrimitiveKind kind,
                                                                std::uint32_t segments, float tube_ratio,
                                                                Vector3 position) {
  auto mesh = build_primitive_mesh(kind, segments, tube_ratio);
  if (!mesh) return std::unexpected(mesh.error());
  SceneObject object =
      new_scene_object(unique_object_name(document.model.objects, std::string(primitive_base_name(kind))));
  object.mesh = std::move(*mesh);
  // Reads the mesh from the object, because the local `mesh` has been moved from by now.
  object.uv_workspace = new_uv_workspace(object.mesh);
  object.transform.position = position;
  edit::CreateObjects create;
  // The index is the current object count, which puts the new object after the last one.
  create.objects.push_back({std::move(object), document.model.objects.size()});
  auto committed = commit_standalone_edit(document, DocumentEdit(std::move(create)));
  if (!committed) return std::unexpected(committed.error());
  return *committed;
}

}  // namespace rulka
