/*
 * Builds documents and edits for tests, either fixed ones from given objects or random ones driven
 * by the caller's generator. random_edit passes its document on to random_edit_at, which fills one
 * edit of the requested kind with ids and values taken from that document; a batch calls back into
 * it for its members. Random choices come from the generator, while new ids come from new_uuid.
 * Draws happen in a fixed order, so adding or moving one changes everything generated after it for
 * the same seed.
 */
#include "support/edit_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "rulka/base/id_source.hpp"
#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/document/material.hpp"
#include "rulka/core/document/reference_image.hpp"
#include "rulka/core/document/render_settings.hpp"
#include "rulka/core/document/scene_content.hpp"
#include "rulka/core/edit/apply.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {
namespace {

using Rng = std::mt19937_64;

// The result runs from 0 to count - 1. count must be at least 1, because 0 - 1 wraps to the
// largest size_t; callers guard lists that may be empty.
std::size_t pick(Rng& rng, std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng); }
bool chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }
float value(Rng& rng, float low, float high) {
  // Quarter steps keep the values readable in failure output.
  const int steps = static_cast<int>((high - low) * 4);
  // Both ends can come up: from 0.5 to 2 there are 6 steps, giving 0.5, 0.75 and so on up to 2.
  return low + static_cast<float>(std::uniform_int_distribution<int>(0, steps)(rng)) * 0.25f;
}
Vector3 vector(Rng& rng, float low, float high) {
  // Braces evaluate their items left to right, so x, y and z are drawn in that order and a seed
  // repeats the same vector.
  return {value(rng, low, high), value(rng, low, high), value(rng, low, high)};
}

Transform random_transform(Rng& rng) {
  const Vector3 r = vector(rng, -3, 3);
  // Scales stay between 0.5 and 2, never zero or negative, so a generated transform does not
  // flatten or mirror its object.
  return Transform{vector(rng, -5, 5), EulerRotation{r.x, r.y, r.z}, vector(rng, 0.5f, 2)};
}

// Needs a document with at least one object. The reference points into the object list and lasts
// only until that list changes.
const SceneObject& pick_object(const Document& document, Rng& rng) {
  return document.model.objects[pick(rng, document.model.objects.size())];
}

// Objects named by a list edit: 1 to 3 entries, repeats allowed.
std::vector<const SceneObject*> pick_objects(const Document& document, Rng& rng) {
  std::vector<const SceneObject*> out;
  const std::size_t count = 1 + pick(rng, 3);
  for (std::size_t i = 0; i < count; ++i) out.push_back(&pick_object(document, rng));
  return out;
}

// The mesh with a vertex moved, a face dropped or a face repainted.
Mesh altered_mesh(const Mesh& source, Rng& rng) {
  Mesh mesh = source;
  switch (pick(rng, 3)) {
    case 0:
      if (!mesh.vertices.empty()) mesh.vertices[pick(rng, mesh.vertices.size())].position = vector(rng, -2, 2);
      break;
    case 1:
      if (!mesh.faces.empty()) {
        mesh.faces.erase(mesh.faces.begin() + static_cast<std::ptrdiff_t>(pick(rng, mesh.faces.size())));
        // The edge list has to follow the faces that are left after the erase.
        sync_mesh_edges(mesh);
      }
      break;
    default:
      // A fresh id matches no material in the document, so edits with an unknown material on a
      // face are generated too.
      if (!mesh.faces.empty()) mesh.faces[pick(rng, mesh.faces.size())].material_id = new_uuid();
      break;
  }
  return mesh;
}

std::optional<Uuid> random_layer(const Document& document, Rng& rng) {
  // About three draws in ten give no layer; the others index the layer list, which must then not
  // be empty.
  if (chance(rng, 0.3)) return std::nullopt;
  return document.model.layers[pick(rng, document.model.layers.size())].id;
}

SceneComponents random_components(Rng& rng) {
  SceneComponents components;
  // Sets either a camera or a light, never both and never neither.
  if (chance(rng, 0.5)) {
    components.camera = SceneCamera{};
    components.camera->field_of_view = value(rng, 0.25f, 1.5f);
  } else {
    components.light = SceneLight{};
    components.light->intensity = value(rng, 0, 4);
  }
  return components;
}

SceneObject random_new_object(const Document& document, Rng& rng) {
  SceneObject object = edit_test_object(new_uuid(), "New " + std::to_string(pick(rng, 100)), value(rng, 0.5f, 2));
  object.transform = random_transform(rng);
  // The parent comes from the objects already in the document, so a new object never names another
  // new one from the same edit as its parent.
  if (chance(rng, 0.4)) object.parent_id = pick_object(document, rng).id;
  return object;
}

std::vector<ObjectInsertion> random_insertions(const Document& document, Rng& rng) {
  std::vector<ObjectInsertion> out;
  const std::size_t count = 1 + pick(rng, 3);
  for (std::size_t i = 0; i < count; ++i) {
    // The index can be past the end: with 2 objects it runs from 0 to 4, where 2 appends and 3 and
    // 4 lie beyond that.
    out.push_back(ObjectInsertion{random_new_object(document, rng), pick(rng, document.model.objects.size() + 3)});
  }
  return out;
}

std::vector<Material> altered_materials(const Document& document, Rng& rng) {
  std::vector<Material> materials = document.model.materials;
  // Dropping the first material can leave faces that still name it. One preset is always added
  // below, so the list never ends up empty.
  if (!materials.empty() && chance(rng, 0.5)) materials.erase(materials.begin());
  Material added = material_from_preset(material_preset_table()[pick(rng, material_preset_table().size())]);
  materials.push_back(added);
  return materials;
}

SceneContent altered_content(const Document& document, Rng& rng) {
  SceneContent content = clone_scene_content(document.model);
  if (content.objects.size() > 1) {
    content.objects.erase(content.objects.begin() + static_cast<std::ptrdiff_t>(pick(rng, content.objects.size())));
  }
  content.objects.push_back(random_new_object(document, rng));
  // The erase may have taken the parent of a remaining object. The new object's parent was picked
  // from the unchanged document, so it may be the erased one as well. The repair must therefore
  // follow both steps.
  repair_object_hierarchy(content.objects);
  content.materials = altered_materials(document, rng);
  content.layers.push_back(SceneLayer{new_uuid(), "Merged", true});
  return content;
}

// Declared ahead because batches and single edits call each other. document is the state that ids
// are picked from, root is the document the outermost edit starts from, and depth counts the
// batches around this edit.
DocumentEdit random_edit_at(const Document& document, DocumentEditKind kind, Rng& rng, int depth, const Document& root);

DocumentEdit random_batch(const Document& document, Rng& rng, int depth, const Document& root) {
  static constexpr DocumentEditKind kMemberKinds[] = {
      DocumentEditKind::set_object_transform, DocumentEditKind::create_objects,
      DocumentEditKind::delete_objects,       DocumentEditKind::set_materials,
      DocumentEditKind::set_object_meshes,    DocumentEditKind::set_vertex_positions,
      DocumentEditKind::set_hidden_faces,     DocumentEditKind::rename_object,
      DocumentEditKind::set_animation,        DocumentEditKind::set_hierarchy,
      DocumentEditKind::set_object_uv,        DocumentEditKind::batch};
  // Each accepted member is applied to this copy, so later members pick from the state that the
  // earlier ones leave behind.
  Document scratch = document;
  edit::Batch batch;
  const std::size_t count = 2 + pick(rng, 3);
  for (std::size_t i = 0; i < count; ++i) {
    DocumentEditKind kind = kMemberKinds[pick(rng, std::size(kMemberKinds))];
    // A batch asked for at depth 0 may contain further batches, but those are built at depth 1,
    // where the kind is swapped for a transform. Nesting thus stops at two levels.
    if (kind == DocumentEditKind::batch && depth > 0) kind = DocumentEditKind::set_object_transform;
    // Keep at least one object for the members that follow.
    if (kind == DocumentEditKind::delete_objects && scratch.model.objects.size() < 4) {
      // A delete names at most 3 objects, so 4 are enough to leave one that was not named.
      kind = DocumentEditKind::create_objects;
    }
    if (scratch.model.objects.empty()) kind = DocumentEditKind::create_objects;
    DocumentEdit member = random_edit_at(scratch, kind, rng, depth + 1, root);
    // Members are prepared against the document before the batch: a mesh
    // edit of an object that an earlier member creates would not prepare.
    if (!prepare_forward_edit(root, member)) {
      member = edit::SetObjectTransform{pick_object(scratch, rng).id, random_transform(rng)};
    }
    // Trying the member out here makes a faulty generator show up as a test failure of its own.
    // The loop then stops, and the batch keeps the members that did apply.
    if (!apply_edit(scratch, member)) {
      ADD_FAILURE() << "generated batch member does not apply";
      break;
    }
    // The move comes last, since both prepare_forward_edit and apply_edit read the member first.
    batch.edits.push_back(std::move(member));
  }
  return batch;
}

// Cases that go through pick_objects may name the same object more than once, so edits with
// repeated entries are part of what is generated. Except for batches, root plays no part here.
DocumentEdit random_edit_at(const Document& document, DocumentEditKind kind, Rng& rng, int depth,
                            const Document& root) {
  const ProjectModel& model = document.model;
  switch (kind) {
    case DocumentEditKind::set_object_components: {
      const SceneObject& object = pick_object(document, rng);
      std::optional<SceneComponents> components;
      // An object without components always receives some. One that has them gets new ones in 70%
      // of draws and otherwise an empty value, so clearing is generated only where there is
      // something to clear.
      if (!object.components || chance(rng, 0.7)) components = random_components(rng);
      return edit::SetObjectComponents{components, object.id};
    }
    case DocumentEditKind::set_project_identity: return edit::SetProjectIdentity{new_uuid()};
    case DocumentEditKind::set_project_metadata: {
      ProjectMetadata metadata = model.metadata;
      metadata.author = "Author " + std::to_string(pick(rng, 10));
      metadata.tags.push_back("tag");
      metadata.modified_at = JsonValue(static_cast<double>(pick(rng, 1000)));
      return edit::SetProjectMetadata{"Title " + std::to_string(pick(rng, 10)), metadata};
    }
    case DocumentEditKind::merge_project: {
      SceneContent content = altered_content(document, rng);
      SelectionState selection = new_selection();
      // front is valid because altered_content always appends an object. The id has to be read
      // here, before content is moved into the edit below.
      selection.object_ids.insert(content.objects.front().id);
      selection.active_object_id = content.objects.front().id;
      return edit::MergeProject{std::move(content), std::move(selection)};
    }
    case DocumentEditKind::restore_scene_content: return edit::RestoreSceneContent{altered_content(document, rng)};
    case DocumentEditKind::set_scene_layers: {
      std::vector<SceneLayer> layers;
      // One draw in five leaves the list empty. Otherwise the single layer has a fresh id, so
      // layer ids already held by objects are not in the new list.
      if (chance(rng, 0.8)) layers = {SceneLayer{new_uuid(), "Only", chance(rng, 0.5)}};
      return edit::SetSceneLayers{std::move(layers)};
    }
    case DocumentEditKind::set_object_layers: {
      edit::SetObjectLayers e;
      for (const SceneObject* o : pick_objects(document, rng))
        e.entries.push_back({random_layer(document, rng), o->id});
      return e;
    }
    case DocumentEditKind::set_hierarchy: {
      edit::SetHierarchy e;
      for (const SceneObject* o : pick_objects(document, rng)) {
        std::optional<Uuid> parent;
        // Nothing keeps the parent apart from the object itself or its descendants, so
        // self-parenting and cycles are among the requested links.
        if (chance(rng, 0.5)) parent = pick_object(document, rng).id;
        e.entries.push_back({{pick_object(document, rng).id}, o->id, parent});
      }
      return e;
    }
    case DocumentEditKind::import_svg:
      return edit::ImportSvg{random_insertions(document, rng), altered_materials(document, rng)};
    case DocumentEditKind::set_animation: {
      AnimationLibrary library = model.animation;
      TransformAnimationClip clip = new_animation_clip("Clip");
      // The key lands on a frame from 0 to 39 and belongs to an object of the document.
      key_object_transform(clip, pick_object(document, rng).id, static_cast<std::int32_t>(pick(rng, 40)),
                           random_transform(rng), KeyInterpolation::linear);
      clip.frame_rate = 500;  // normalised when applied
      library.clips.push_back(std::move(clip));
      return edit::SetAnimation{std::move(library)};
    }
    case DocumentEditKind::set_project_unit: return edit::SetProjectUnit{static_cast<ProjectUnit>(pick(rng, 4))};
    case DocumentEditKind::set_reference_image: {
      // Removal is generated only when there is an image to remove.
      if (model.reference_image && chance(rng, 0.5)) return edit::SetReferenceImage{std::nullopt};
      ReferenceImageOverlay overlay =
          new_reference_image_overlay("ref.png", {1, 2, 3, static_cast<std::uint8_t>(pick(rng, 9))});
      overlay.opacity = value(rng, -1, 2);  // clamped when applied
      return edit::SetReferenceImage{std::move(overlay)};
    }
    case DocumentEditKind::set_render_settings: {
      RenderSettingsWire settings = model.render_settings;
      settings.exposure = value(rng, 0, 3);
      settings.path_trace_samples = static_cast<std::uint32_t>(pick(rng, 3000));
      return edit::SetRenderSettings{std::move(settings)};
    }
    case DocumentEditKind::set_object_uv: {
      edit::SetObjectUv e;
      for (const SceneObject* o : pick_objects(document, rng)) {
        Mesh mesh = altered_mesh(o->mesh, rng);
        UvWorkspace workspace = o->uv_workspace;
        // The UV data must describe the altered mesh and not the one the workspace was copied
        // with. This has to happen before the mesh is moved into the entry on the next line.
        reset_active_map_face_uvs(workspace, mesh);
        e.entries.push_back({std::move(mesh), std::move(workspace), o->id});
      }
      return e;
    }
    case DocumentEditKind::set_materials: return edit::SetMaterials{altered_materials(document, rng)};
    case DocumentEditKind::set_object_transform:
      return edit::SetObjectTransform{pick_object(document, rng).id, random_transform(rng)};
    case DocumentEditKind::set_object_transforms: {
      edit::SetObjectTransforms e;
      for (const SceneObject* o : pick_objects(document, rng)) e.entries.push_back({o->id, random_transform(rng)});
      return e;
    }
    case DocumentEditKind::set_vertex_positions: {
      edit::SetVertexPositions e;
      for (const SceneObject* o : pick_objects(document, rng)) {
        // pick needs a count of at least 1. If every chosen object is without vertices, the edit
        // ends up with no entries.
        if (o->mesh.vertices.empty()) continue;
        const std::size_t count = 1 + pick(rng, 4);
        for (std::size_t i = 0; i < count; ++i) {
          // The same vertex can be drawn more than once, with a different position each time, so
          // the order of entries can matter.
          e.entries.push_back({o->id, o->mesh.vertices[pick(rng, o->mesh.vertices.size())].id, vector(rng, -2, 2)});
        }
      }
      return e;
    }
    case DocumentEditKind::set_object_meshes: {
      edit::SetObjectMeshes e;
      for (const SceneObject* o : pick_objects(document, rng)) e.entries.push_back({altered_mesh(o->mesh, rng), o->id});
      return e;
    }
    case DocumentEditKind::set_meshes_and_transforms: {
      edit::SetMeshesAndTransforms e;
      for (const SceneObject* o : pick_objects(document, rng)) {
        e.entries.push_back({altered_mesh(o->mesh, rng), o->id, random_transform(rng), vector(rng, -1, 1)});
      }
      return e;
    }
    case DocumentEditKind::set_subdivision_levels: {
      edit::SetSubdivisionLevels e;
      for (const SceneObject* o : pick_objects(document, rng)) {
        // Levels run from 0 to 7, wider than the 0 to 3 that random_document gives its objects.
        e.entries.push_back({o->id, static_cast<std::uint8_t>(pick(rng, 8))});
      }
      return e;
    }
    case DocumentEditKind::set_object_visibilities: {
      edit::SetObjectVisibilities e;
      // The flag is read from the unchanged document, so an object picked twice gets the same new
      // value in both entries and does not flip back.
      for (const SceneObject* o : pick_objects(document, rng)) e.entries.push_back({!o->is_visible, o->id});
      return e;
    }
    case DocumentEditKind::set_hidden_faces: {
      edit::SetHiddenFaces e;
      for (const SceneObject* o : pick_objects(document, rng)) {
        IdSet hidden;
        // The set is drawn afresh from all faces, whatever is hidden at the moment, and may come
        // out empty.
        for (const Face& face : o->mesh.faces) {
          if (chance(rng, 0.4)) hidden.insert(face.id);
        }
        e.entries.push_back({std::move(hidden), o->id});
      }
      return e;
    }
    case DocumentEditKind::create_objects: return edit::CreateObjects{random_insertions(document, rng)};
    case DocumentEditKind::delete_objects: {
      edit::DeleteObjects e;
      for (const SceneObject* o : pick_objects(document, rng)) e.object_ids.push_back(o->id);
      return e;
    }
    case DocumentEditKind::batch: return random_batch(document, rng, depth, root);
    case DocumentEditKind::rename_object:
      return edit::RenameObject{"Renamed " + std::to_string(pick(rng, 10)), pick_object(document, rng).id};
    case DocumentEditKind::set_object_visibility: {
      const SceneObject& object = pick_object(document, rng);
      return edit::SetObjectVisibility{!object.is_visible, object.id};
    }
  }
  // Reached only for a kind without a case above. Leaving out a default label lets compilers that
  // check enum switches point at a newly added kind.
  return DocumentEdit{};
}

}  // namespace

SceneObject edit_test_object(const Uuid& id, std::string name, float size) {
  SceneObject object;
  object.id = id;
  object.name = std::move(name);
  object.mesh = cube_mesh(size);
  // The workspace is built from the mesh stored just above, so the mesh has to be set first.
  object.uv_workspace = new_uv_workspace(object.mesh);
  return object;
}

Document document_with_objects(std::vector<SceneObject> objects) {
  ProjectModel model;
  model.id = new_uuid();
  model.title = "Test";
  model.layers = default_layers();
  model.render_settings = default_render_settings();
  // Always the first three presets, so these documents have the same materials in every run; the
  // table must hold at least three.
  for (std::size_t i = 0; i < 3; ++i) model.materials.push_back(material_from_preset(material_preset_table()[i]));
  // Callers may pass any parent links; they are repaired before the list is stored in the model.
  repair_object_hierarchy(objects);
  model.objects = std::move(objects);
  return create_editor(std::move(model));
}

const SceneObject& object_of(const Document& document, const Uuid& id) {
  const SceneObject* object = find_object(document.model, id);
  if (object == nullptr) {
    ADD_FAILURE() << "no object " << to_string(id);
    // The failure is already recorded, but the function still has to return a reference. A static
    // empty object outlives the call, so the test can go on reading fields.
    static const SceneObject missing;
    return missing;
  }
  return *object;
}

std::vector<Uuid> object_order(const Document& document) {
  std::vector<Uuid> ids;
  for (const SceneObject& object : document.model.objects) ids.push_back(object.id);
  return ids;
}

Document random_document(Rng& rng) {
  ProjectModel model;
  model.id = new_uuid();
  model.title = "Random";
  model.metadata.author = "Tester";
  // One time is stored as an integer and the other as a fraction, so both number forms occur in
  // the metadata.
  model.metadata.created_at = JsonValue(std::uint64_t{700000000});
  model.metadata.modified_at = JsonValue(700000000.5);
  model.layers = default_layers();
  model.layers.push_back(SceneLayer{new_uuid(), "Second", chance(rng, 0.5)});
  model.render_settings = default_render_settings();
  model.project_unit = static_cast<ProjectUnit>(pick(rng, 4));
  const std::size_t material_count = 2 + pick(rng, 3);
  for (std::size_t i = 0; i < material_count; ++i) {
    model.materials.push_back(material_from_preset(material_preset_table()[pick(rng, material_preset_table().size())]));
  }
  const std::size_t object_count = 2 + pick(rng, 5);
  for (std::size_t i = 0; i < object_count; ++i) {
    SceneObject object = edit_test_object(new_uuid(), "Object " + std::to_string(i), value(rng, 0.5f, 2));
    object.transform = random_transform(rng);
    object.pivot = vector(rng, -1, 1);
    if (chance(rng, 0.5)) object.layer_id = model.layers[pick(rng, model.layers.size())].id;
    object.is_visible = chance(rng, 0.8);
    for (const Face& face : object.mesh.faces) {
      if (chance(rng, 0.2)) object.hidden_face_ids.insert(face.id);
    }
    object.subdivision_level = static_cast<std::uint8_t>(pick(rng, 4));
    if (chance(rng, 0.3)) object.components = random_components(rng);
    if (chance(rng, 0.3)) object.quick_palette_material_ids = std::vector<Uuid>{model.materials.front().id};
    // The test on i keeps pick from being called with 0. Parents come from objects already added,
    // for i = 2 from index 0 or 1, so no cycle can arise.
    if (i > 0 && chance(rng, 0.4)) object.parent_id = model.objects[pick(rng, i)].id;
    model.objects.push_back(std::move(object));
  }
  repair_object_hierarchy(model.objects);
  TransformAnimationClip clip = new_animation_clip("Take");
  // The first key holds the object's own transform at frame 0, and the second moves it to a random
  // one at frame 20. front is valid because at least two objects were added.
  key_object_transform(clip, model.objects.front().id, 0, model.objects.front().transform, KeyInterpolation::linear);
  key_object_transform(clip, model.objects.front().id, 20, random_transform(rng), KeyInterpolation::ease_in);
  model.animation = normalize_animation_library(AnimationLibrary{2, {std::move(clip)}});
  if (chance(rng, 0.5)) {
    model.reference_image = clamp_reference_image_overlay(new_reference_image_overlay("ref.png", {9, 8, 7}));
  }
  return create_editor(std::move(model));
}

DocumentEdit random_edit(const Document& document, DocumentEditKind kind, Rng& rng) {
  // The outermost edit starts at depth 0 and picks from the same document it is prepared against,
  // so that document is passed twice.
  return random_edit_at(document, kind, rng, 0, document);
}

}  // namespace rulka::test
