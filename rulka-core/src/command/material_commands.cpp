/*
 * Adds and edits materials, picks the active one and assigns or clears them on faces. Edits are
 * made on copies of the material list or of an object's mesh and UV workspace, then committed
 * whole, and a command that would change nothing returns before the commit. Applying and clearing
 * share one path, appearance_command into apply_appearance_edit, and differ only in the kind of
 * change and in whether paint goes too. The active material is plain document state, written
 * without a commit.
 */
#include "rulka/core/command/material_commands.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/material_atlas.hpp"

namespace rulka {
namespace {

bool material_numbers_finite(const Material& material) {
  const float numbers[] = {material.color.r,      material.color.g,    material.color.b,
                           material.color.a,      material.roughness,  material.metallic,
                           material.transmission, material.subsurface, material.emission_strength};
  return std::ranges::all_of(numbers, [](float value) { return std::isfinite(value); });
}

// The materials with the stored one of `material`'s id replaced; none when
// nothing would change.
std::optional<edit::SetMaterials> material_replaced(const Document& document, const Material& material) {
  // One NaN or infinite number rejects the whole material, which callers see as no change rather
  // than as a failure.
  if (!material_numbers_finite(material)) return std::nullopt;
  std::vector<Material> materials = document.model.materials;
  auto stored = std::ranges::find(materials, material.id, &Material::id);
  if (stored == materials.end() || *stored == material) return std::nullopt;
  *stored = material;
  return edit::SetMaterials{std::move(materials)};
}

EditOutcome appearance_command(Document& document, const MaterialChange& change, bool clear_paint_too) {
  const std::vector<FaceTarget> targets = collect_material_assignments(document);
  return apply_appearance_edit(document, targets, change, clear_paint_too);
}

}  // namespace

ColorRgba new_material_color(std::uint64_t n) {
  const float hue = static_cast<float>((n * 37) % 360) / 360.0f;
  const float chroma = 0.82f * 0.54f;
  const float offset = 0.82f - chroma;
  const float d = 6.0f * hue;
  const float x = chroma * (1.0f - std::fabs(std::fmod(d, 2.0f) - 1.0f));
  // Channels before the offset, by the sector of the hue wheel d falls in.
  Vector3 rgb;
  // The remainder above keeps the hue below 1 and d below 6, so the default case stands for sector
  // 5.
  switch (static_cast<int>(d)) {
    case 0: rgb = {chroma, x, 0}; break;
    case 1: rgb = {x, chroma, 0}; break;
    case 2: rgb = {0, chroma, x}; break;
    case 3: rgb = {0, x, chroma}; break;
    case 4: rgb = {x, 0, chroma}; break;
    default: rgb = {chroma, 0, x}; break;
  }
  return ColorRgba{rgb.x + offset, rgb.y + offset, rgb.z + offset, 1.0f};
}

std::expected<Uuid, CommandFailure> add_paint_material(Document& document) {
  // One past the current count, used for both name and color: the third material is "Material 3"
  // with a hue of 111 degrees.
  const std::uint64_t n = document.model.materials.size() + 1;
  Material material;
  material.id = new_uuid();
  material.name = "Material " + std::to_string(n);
  material.color = new_material_color(n);
  material.family = MaterialFamily::matte;
  material.roughness = 0.72f;
  std::vector<Material> materials = document.model.materials;
  materials.push_back(material);
  const EditOutcome outcome = commit_command_edit(document, edit::SetMaterials{std::move(materials)});
  if (!outcome) return std::unexpected(outcome.error());
  // The new material becomes active only after the commit has taken it in, so a refused edit
  // leaves the active id as it was.
  if (outcome->changed) document.active_material_id = material.id;
  return material.id;
}

EditOutcome apply_material_preset(Document& document, const Material& material) {
  std::optional<edit::SetMaterials> edit = material_replaced(document, material);
  if (!edit) return unchanged_outcome();
  return commit_command_edit(document, std::move(*edit));
}

// Unlike the overload without a key, this one does not close the open undo step first, so the
// commit can join earlier ones with the same key.
EditOutcome apply_material_preset(Document& document, const Material& material, CoalescingKey key) {
  std::optional<edit::SetMaterials> edit = material_replaced(document, material);
  if (!edit) return unchanged_outcome();
  return outcome_of_commit(commit_edit(document, std::move(*edit), key));
}

// False means either that the material was already active or that the document has none with this
// id.
bool set_active_material(Document& document, const Uuid& material_id) {
  if (document.active_material_id == material_id) return false;
  if (!std::ranges::any_of(document.model.materials, [&](const Material& m) { return m.id == material_id; })) {
    return false;
  }
  document.active_material_id = material_id;
  return true;
}

// Lists the material ids to offer for the selection, at most kPaletteMaterialCount. The active
// object decides if it is also selected, otherwise the first one in the selection set. Its own
// list counts only while it is locked and present; in all other cases the document's materials are
// taken in order.
std::vector<Uuid> collect_palette_materials(const Document& document) {
  const SelectionState& selection = document.selection;
  std::optional<Uuid> source;
  if (selection.active_object_id && selection.object_ids.contains(*selection.active_object_id)) {
    source = selection.active_object_id;
  } else if (!selection.object_ids.empty()) {
    source = *selection.object_ids.begin();
  }
  const SceneObject* object = source ? find_object(document.model, *source) : nullptr;
  IdSet existing;
  for (const Material& material : document.model.materials) existing.insert(material.id);

  std::vector<Uuid> palette;
  // Ids no longer in the document are skipped without using up a place, so later entries of a
  // locked list can move up.
  auto keep = [&](const Uuid& id) {
    if (palette.size() < kPaletteMaterialCount && existing.contains(id)) palette.push_back(id);
  };
  if (object != nullptr && object->is_quick_palette_locked && object->quick_palette_material_ids) {
    for (const Uuid& id : *object->quick_palette_material_ids) keep(id);
  } else {
    for (const Material& material : document.model.materials) keep(material.id);
  }
  return palette;
}

// Changes materials, paint or both on the target faces of each object. Everything happens on
// copies and is committed together at the end, so a target whose object is missing fails the
// command with the document untouched.
EditOutcome apply_appearance_edit(Document& document, std::span<const FaceTarget> targets, const MaterialChange& change,
                                  bool clear_paint_too) {
  std::vector<ObjectUvState> entries;
  for (const FaceTarget& target : targets) {
    const SceneObject* object = find_object(document.model, target.object_id);
    if (object == nullptr) return failed_outcome(EditError{target.object_id});
    Mesh mesh = object->mesh;
    UvWorkspace workspace = object->uv_workspace;
    bool changed = false;
    if (clear_paint_too && workspace.material_atlas) {
      // The atlas is shared by the whole object, so a UV map is needed to tell which part of it
      // lies under the target faces. Without an active map the atlas is left alone.
      if (const UvMap* map = active_uv_map(std::as_const(workspace))) {
        const std::set<Uuid> faces(target.face_ids.begin(), target.face_ids.end());
        changed = clear_atlas_under_faces(*workspace.material_atlas, mesh, *map, faces) || changed;
      }
    }
    for (Face& face : mesh.faces) {
      if (!target.face_ids.contains(face.id)) continue;
      // A change of kind `keep` matches neither branch and leaves the material as it is, so that
      // only paint is cleared.
      if (change.kind == MaterialChangeKind::clear && face.material_id) {
        face.material_id.reset();
        changed = true;
      } else if (change.kind == MaterialChangeKind::set && face.material_id != change.material_id) {
        face.material_id = change.material_id;
        changed = true;
      }
      if (clear_paint_too && face.paint_grid) {
        face.paint_grid.reset();
        changed = true;
      }
    }
    // Objects whose copy came out the same are left out of the edit.
    if (changed) entries.push_back(ObjectUvState{std::move(mesh), std::move(workspace), object->id});
  }
  // Returning here matters beyond saving work: commit_command_edit would close the open undo step
  // even for an empty edit.
  if (entries.empty()) return unchanged_outcome();
  return commit_command_edit(document, edit::SetObjectUv{std::move(entries)});
}

EditOutcome apply_material(Document& document) {
  if (!document.active_material_id) return unchanged_outcome();
  return appearance_command(document, {MaterialChangeKind::set, *document.active_material_id}, false);
}

EditOutcome clear_material(Document& document) {
  return appearance_command(document, {MaterialChangeKind::clear, {}}, false);
}

EditOutcome clear_paint(Document& document) {
  return appearance_command(document, {MaterialChangeKind::keep, {}}, true);
}

EditOutcome clear_appearance(Document& document) {
  return appearance_command(document, {MaterialChangeKind::clear, {}}, true);
}

}  // namespace rulka
