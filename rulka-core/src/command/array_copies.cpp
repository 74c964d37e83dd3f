/*
 * Builds repeated copies of the selected objects, or of their selected faces, spaced along a
 * vector or turned about a centre, and puts them under a new group object in a new layer. The work
 * runs in stages: a size check against the document's limits, a job that holds what it needs from
 * the document, a computation that reads just that job, and a commit. The computed result carries
 * both the edit and the selection that follows it. An array that would make nothing yields an
 * empty result, which the commit reports as unchanged.
 */
#include "rulka/core/command/array_copies.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mesh/work_steps.hpp"
#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/copy_support.hpp"
#include "rulka/core/command/edit_limits.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/geometry/euler_decomposition.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/extract_faces.hpp"
#include "rulka/core/scene/component_references.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/core/topology/mesh_copies.hpp"

namespace rulka {
namespace {

// Tests just the fields the chosen mode reads: the vector for an offset array, the angle for a
// turning one, and the vector again when it gives the centre (kind 2). A non-finite value in a
// field that goes unread does not block the command.
bool options_valid(const ArrayOptions& options) {
  if (options.centre_kind == kArrayOffsetMode) return is_finite(options.vector);
  if (!std::isfinite(options.angle)) return false;
  return options.centre_kind != 2 || is_finite(options.vector);
}

// The source's transform in the group's space, which is the world: the
// stored one for a top-level source, else its world placement decomposed
// about its pivot. A placement that does not decompose (a skewing parent)
// keeps its rotation and scale, with its pivot put where it is in the world.
Transform transform_in_group_space(const ProjectModel& model, const SceneObject& source) {
  if (!source.parent_id) return source.transform;
  if (const auto world = object_world_matrix(model.objects, source.id)) {
    if (auto placed = decompose_local_matrix(*world, source.pivot, source.transform.rotation)) return *placed;
  }
  Transform placed = source.transform;
  if (const auto pivot = object_pivot_world_position(model.objects, source.id)) {
    placed.position = *pivot - source.pivot;
  }
  return placed;
}

// Right-handed rotation of v by theta about world axis X (0), Y (1) or Z.
Vector3 rotate_about_axis(Vector3 v, std::uint8_t axis, float theta) {
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  switch (axis) {
    case 0: return {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
    case 1: return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
    default: return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
  }
}

// Returned by reference so that `place_copy` can change the one angle in place. Axes other than 0
// and 1 mean z, the same fallback as in `rotate_about_axis`, and the two must stay in step.
float& euler_angle_of_axis(EulerRotation& rotation, std::uint8_t axis) {
  switch (axis) {
    case 0: return rotation.x;
    case 1: return rotation.y;
    default: return rotation.z;
  }
}

// Places copy k straight from the source's base, not from the copy before it, so rounding does not
// build up along the array. In offset mode a vector of (2, 0, 0) puts copy 3 at 6 units along x
// from the base, with its rotation untouched.
Transform place_copy(Transform base, std::uint32_t k, const ArrayOptions& options, Vector3 centre) {
  const float step = static_cast<float>(k);
  if (options.centre_kind == kArrayOffsetMode) {
    base.position = base.position + options.vector * step;
    return base;
  }
  const float theta = step * options.angle;
  base.position = centre + rotate_about_axis(base.position - centre, options.axis, theta);
  float& angle = euler_angle_of_axis(base.rotation, options.axis);
  // `fmod` keeps the angle within one turn either way and keeps its sign: 6 plus a theta of 1
  // gives 7, stored as about 0.717.
  angle = std::fmod(angle + theta, kTwoPi);
  return base;
}

}  // namespace

namespace {

// The count includes the source itself, so 3 means two new copies. Zero is read as 1, which the
// callers treat as nothing to do, and large counts are capped.
std::uint32_t instances_of(std::uint32_t count) { return count == 0 ? 1 : std::min(count, kMaxArrayInstances); }

bool array_mode(SelectionMode mode) {
  return mode == SelectionMode::object || mode == SelectionMode::face || mode == SelectionMode::paint;
}

}  // namespace

// Counts whole selected objects in the face modes too, whatever part of them is selected. Two
// objects of 6 faces at a count of 4 give 12 * 3 = 36.
std::uint64_t array_copied_faces(const Document& document, std::uint32_t count) {
  const std::uint32_t instances = instances_of(count);
  if (instances < 2 || !array_mode(document.selection.mode)) return 0;
  std::uint64_t faces = 0;
  for (const SceneObject* object : objects_in_document_order(document.model, document.selection.object_ids)) {
    faces += object->mesh.faces.size();
  }
  return faces * (instances - 1);
}

// An empty result means no objection, not that there is work to do: a count below 2 or a mode
// without arrays passes here and is turned down later by `prepare_checked_array`.
std::optional<CommandFailure> array_copies_refusal(const Document& document, std::uint32_t count) {
  const std::uint32_t instances = instances_of(count);
  if (instances < 2 || !array_mode(document.selection.mode)) return std::nullopt;
  // Each source's size per copy, its selected faces' share of it in the face
  // modes; the group object holds nothing.
  const bool faces_only = document.selection.mode != SelectionMode::object;
  DocumentSize one_step;
  for (const SceneObject* source : objects_in_document_order(document.model, document.selection.object_ids)) {
    const DocumentSize size = object_size(*source);
    if (!faces_only) {
      one_step += size;
      continue;
    }
    std::uint64_t selected = 0;
    for (const Face& face : source->mesh.faces) selected += document.selection.face_ids.contains(face.id) ? 1 : 0;
    // In the face modes a source counts by its selected faces, so one with none of them is scaled
    // by 0.
    one_step += scaled_to_faces(size, selected);
  }
  return refusal_beyond_limits(document, {}, one_step.times(instances - 1));
}

namespace {

// Leaves the size limits to its callers, both of which ask `array_copies_refusal` first. The job
// takes its own clones of the sources together with the layers, names and object count, so
// `compute_array_copies` needs no access to the document.
std::optional<ArrayJob> prepare_checked_array(const Document& document, std::uint32_t count,
                                              const ArrayOptions& options) {
  const std::uint32_t instances = instances_of(count);
  if (instances < 2) return std::nullopt;
  const SelectionState& selection = document.selection;
  const SelectionMode mode = selection.mode;
  if (!array_mode(mode) || !options_valid(options)) return std::nullopt;
  ArrayJob job;
  job.sources = clone_objects_in_set(document.model.objects, selection.object_ids);
  if (job.sources.empty()) return std::nullopt;
  job.faces_only = mode != SelectionMode::object;
  job.face_ids = selection.face_ids;
  if (job.faces_only && job.face_ids.empty()) return std::nullopt;
  job.instances = instances;
  job.options = options;
  // Every source as it sits in the group's space, for the placement and the
  // selection centre alike.
  job.bases.reserve(job.sources.size());
  // `bases[i]` belongs to `sources[i]`; the computation walks both by the same index, so neither
  // may be filtered or reordered alone.
  for (const SceneObject& source : job.sources) job.bases.push_back(transform_in_group_space(document.model, source));
  job.layer_name = unique_layer_name(document.model, "Array");
  job.layers = document.model.layers;
  for (const SceneObject& object : document.model.objects) job.taken_names.insert(object.name);
  job.first_index = document.model.objects.size();
  return job;
}

}  // namespace

// A refusal and an array with nothing to do both come back empty here. A caller that wants the
// reason has to ask `array_copies_refusal` itself.
std::optional<ArrayJob> prepare_array_copies(const Document& document, std::uint32_t count,
                                             const ArrayOptions& options) {
  if (array_copies_refusal(document, count)) return std::nullopt;
  return prepare_checked_array(document, count, options);
}

// Works from the job alone and changes nothing outside its result. The new ids are drawn on each
// call, so two runs of one job give equal shapes under different ids.
ArrayComputed compute_array_copies(const ArrayJob& job) {
  const std::vector<SceneObject>& sources = job.sources;
  const ArrayOptions& options = job.options;
  const bool faces_only = job.faces_only;
  const IdSet& face_ids = job.face_ids;
  // Stays at the world origin unless the kind is 1 (the mean of the sources' points) or 2 (the
  // given vector). Offset mode does not read it.
  Vector3 centre{};
  if (options.centre_kind == 2) {
    centre = options.vector;
  } else if (options.centre_kind == 1) {
    // Stand-alone sources carrying the group-space transform and no parent, so that the mean is
    // taken in the same space in which `place_copy` turns the positions. The stored transform of a
    // parented source would give a centre in its parent's space.
    std::vector<SceneObject> placed_sources;
    placed_sources.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
      SceneObject placed;
      placed.id = sources[i].id;
      placed.transform = job.bases[i];
      placed.pivot = sources[i].pivot;
      placed.mesh = sources[i].mesh;
      placed_sources.push_back(std::move(placed));
    }
    centre = mean_of_points(collect_array_centre_points(placed_sources, faces_only ? &face_ids : nullptr));
  }

  SceneLayer layer;
  layer.name = job.layer_name;
  layer.id = new_uuid();
  layer.is_visible = true;
  // The layer and group ids are drawn before the loop because every copy stores both, while the
  // group object itself is built last, once its children are known.
  const Uuid group_id = new_uuid();

  std::unordered_set<std::string> taken_names = job.taken_names;

  std::vector<SceneObject> copies;
  copies.reserve(static_cast<std::size_t>(job.instances - 1) * sources.size());
  for (std::uint32_t k = 1; k < job.instances; ++k) {
    // Each step copies every source mesh: the outer loop of a long array.
    detail::stage_step(static_cast<float>(k - 1) / static_cast<float>(job.instances - 1));
    const std::size_t step_start = copies.size();
    IdMap<Uuid> step_ids;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const SceneObject& source = sources[i];
      SceneObject copy;
      if (faces_only) {
        std::optional<Mesh> extracted = extract_selected_faces(source.mesh, face_ids);
        // A source that yields no faces gets no copy, so there may be fewer copies than steps
        // times sources, and the position in `copies` does not tell which source a copy came from.
        if (!extracted) continue;
        copy.mesh = std::move(*extracted);
      } else {
        copy.mesh = clone_mesh_with_new_ids(source.mesh);
      }
      // Needs the finished copy mesh beside the source mesh to carry the workspace from one to the
      // other, so it has to follow the mesh step above.
      copy.uv_workspace =
          remap_uv_workspace(source.uv_workspace, source.mesh, copy.mesh, faces_only ? &face_ids : nullptr);
      collect_copied_hidden_faces(source, source.mesh.faces, faces_only, face_ids, copy.mesh.faces,
                                  copy.hidden_face_ids);
      copy.name = unique_name_in_set(taken_names, source.name + " Array");
      copy.id = new_uuid();
      step_ids.insert_or_assign(source.id, copy.id);
      if (!faces_only) copy.components = source.components;
      copy.transform = place_copy(job.bases[i], k, options, centre);
      copy.pivot = source.pivot;
      copy.is_visible = source.is_visible;
      copy.subdivision_level = source.subdivision_level;
      copy.quick_palette_material_ids = source.quick_palette_material_ids;
      copy.is_quick_palette_locked = source.is_quick_palette_locked;
      copy.layer_id = layer.id;
      copy.parent_id = group_id;
      copies.push_back(std::move(copy));
    }
    // An aim or node reference to another source of this run now names that
    // source's copy of the same step; every other reference stays.
    for (std::size_t c = step_start; c < copies.size(); ++c) {
      if (copies[c].components) remap_component_references(*copies[c].components, step_ids, true);
    }
  }
  // Without an edit in the result, `commit_array_result` reports the document as unchanged and
  // leaves the selection alone.
  if (copies.empty()) return {};

  // A new scene object's defaults, with an empty mesh instead of the box.
  SceneObject group;
  group.name = unique_name_in_set(taken_names, layer.name);
  group.id = group_id;
  group.layer_id = layer.id;
  group.mesh = new_empty_mesh();
  group.uv_workspace = new_uv_workspace(group.mesh);
  group.children_ids.reserve(copies.size());
  // The ids are read here and for the selection below before the copies are moved into the edit.
  for (const SceneObject& copy : copies) group.children_ids.push_back(copy.id);

  SelectionState after = new_selection();
  after.object_ids.reserve(copies.size());
  for (const SceneObject& copy : copies) after.object_ids.insert(copy.id);
  after.active_object_id = copies.front().id;

  std::vector<SceneLayer> layers = job.layers;
  layers.push_back(std::move(layer));
  edit::CreateObjects create;
  create.objects.reserve(copies.size() + 1);
  for (SceneObject& copy : copies) {
    // The running size keeps the indices consecutive after the existing objects: with 7 in the
    // document and 3 copies, these get 7, 8 and 9 and the group gets 10.
    create.objects.push_back(ObjectInsertion{std::move(copy), job.first_index + create.objects.size()});
  }
  create.objects.push_back(ObjectInsertion{std::move(group), job.first_index + create.objects.size()});

  edit::Batch batch;
  // The layer list goes in ahead of the objects, which name the new layer's id.
  batch.edits.emplace_back(edit::SetSceneLayers{std::move(layers)});
  batch.edits.emplace_back(std::move(create));
  return ArrayComputed{DocumentEdit{std::move(batch)}, std::move(after), {}};
}

// Fills `made` with the objects of the edit, keyed by id, for the commit to take along. It has to
// run while the edit is still in `computed`, as the commit moves it out; when it is not called,
// `made` is handed on empty. A result without an edit is left as it is.
void make_array_objects(ArrayComputed& computed) {
  if (!computed.edit) return;
  const auto* batch = computed.edit->get_if<edit::Batch>();
  if (batch == nullptr) return;
  for (const DocumentEdit& member : batch->edits) {
    const auto* create = member.get_if<edit::CreateObjects>();
    if (create == nullptr) continue;
    computed.made.reserve(computed.made.size() + create->objects.size());
    for (const ObjectInsertion& insertion : create->objects) {
      computed.made.insert_or_assign(insertion.object.id, insertion.object);
    }
  }
}

EditOutcome commit_array_result(Document& document, ArrayComputed computed) {
  if (!computed.edit) return unchanged_outcome();
  EditOutcome outcome = commit_command_edit(document, std::move(*computed.edit), std::move(computed.made));
  // The new selection names objects that exist once the edit has gone in, so it is set after the
  // commit and not at all when nothing changed.
  if (outcome_changed(outcome)) set_selection(document, std::move(computed.selection_after), CommandId::move);
  return outcome;
}

// Runs all stages in one go. Asking for the refusal first lets the caller see why the array was
// turned down, and the unchecked preparation then avoids measuring the sources twice.
EditOutcome commit_array_copies(Document& document, std::uint32_t count, const ArrayOptions& options) {
  if (auto refused = array_copies_refusal(document, count)) return failed_outcome(*refused);
  const std::optional<ArrayJob> job = prepare_checked_array(document, count, options);
  if (!job) return unchanged_outcome();
  return commit_array_result(document, compute_array_copies(*job));
}

}  // namespace rulka
