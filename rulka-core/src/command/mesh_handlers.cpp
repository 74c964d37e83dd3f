/*
 * Carries out the commands that relax, subdivide, split, triangulate, reorient, weld, fill and
 * clean up meshes. The handlers share one shape: copy the selection, compute replacement meshes
 * from that copy, then commit them with a callback that builds the next selection. Inside the
 * per-object callbacks an empty optional means there is no new mesh for that object. Subdivision
 * can also run in three steps, prepare, compute and commit, where the middle one works on a copied
 * job and does not touch the document.
 */
#include "rulka/core/command/mesh_handlers.hpp"

#include <optional>

#include "rulka/base/work_progress.hpp"
#include "rulka/core/command/edit_limits.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/object_edit_builders.hpp"
#include "rulka/core/modeling/cleanup.hpp"
#include "rulka/core/modeling/degenerate_faces.hpp"
#include "rulka/core/modeling/fill_holes.hpp"
#include "rulka/core/modeling/relax.hpp"
#include "rulka/core/modeling/split_edges.hpp"
#include "rulka/core/modeling/subdivide_faces.hpp"
#include "rulka/core/modeling/weld.hpp"
#include "rulka/core/topology/normal_recalculation.hpp"
#include "rulka/core/topology/triangulation.hpp"

namespace rulka {
namespace {

using M = SelectionMode;

constexpr float kRelaxStrength = 0.35f;
// The weld gets this value together with the mesh as stored, so it applies in the object's own
// coordinates and the object's transform plays no part.
constexpr float kWeldTolerance = 1e-4f;

// The selection as it was, minus what no longer exists.
SelectionState sanitized(const Document& document, const SelectionState& snapshot) {
  // The model is read when this runs, so calling it from a commit callback tests the old ids
  // against the model of that moment.
  return sanitize_selection(snapshot, document.model);
}

// Object mode visits the top-level selected objects, other modes every
// selected object.
IdSet visit_set_by_mode(const Document& document, const SelectionState& snapshot) {
  if (snapshot.mode == M::object) return top_level_selected_objects(document.model, snapshot);
  return snapshot.object_ids;
}

}  // namespace

EditOutcome relax_vertices(Document& document) {
  const SelectionState snapshot = clone_selection(document.selection);
  if (snapshot.mode != M::vertex && snapshot.mode != M::face) return unchanged_outcome();
  MeshCommandEdit edit = collect_object_meshes(document, snapshot.object_ids, [&](const SceneObject& object) {
    // Face mode relaxes the corners of the selected faces, so both modes arrive at a set of
    // vertices belonging to this mesh.
    const IdSet vertices = snapshot.mode == M::vertex ? mesh_vertex_ids_in(object.mesh, snapshot.vertex_ids)
                                                      : corner_vertex_ids_of_faces(object.mesh, snapshot.face_ids);
    std::optional<Mesh> mesh;
    if (auto result = relax_vertex_positions(object.mesh, vertices, kRelaxStrength)) mesh = std::move(result->mesh);
    return mesh;
  });
  // The edit carries no result elements to select, so the earlier selection is kept, less whatever
  // has gone.
  return commit_mesh_command(document, std::move(edit),
                             [&](const MeshCommandEdit&) { return sanitized(document, snapshot); });
}

// Counts the faces of the selected objects in full, even in face mode where only some are split: a
// cube of six faces with two selected still counts six. Other modes give zero.
std::uint64_t subdivide_selection_faces(const Document& document) {
  const SelectionState& selection = document.selection;
  if (selection.mode != M::object && selection.mode != M::face) return 0;
  std::uint64_t faces = 0;
  for (const SceneObject* object : objects_in_document_order(document.model, selection.object_ids)) {
    faces += object->mesh.faces.size();
  }
  return faces;
}

// Predicts the size of the result from corner counts alone, before any mesh is built. An empty
// return means there is no objection, not that there is work to do; a mode that cannot subdivide
// also returns empty.
std::optional<CommandFailure> subdivide_selection_refusal(const Document& document) {
  const SelectionState& selection = document.selection;
  if (selection.mode != M::object && selection.mode != M::face) return std::nullopt;
  DocumentSize removed;
  DocumentSize made;
  for (const SceneObject* object : objects_in_document_order(document.model, selection.object_ids)) {
    // Each split face becomes a quad per corner.
    std::uint64_t faces = 0;
    for (const Face& face : object->mesh.faces) {
      const bool split = selection.mode == M::object || selection.face_ids.contains(face.id);
      // A cube of six quads split whole gives 6 * 4 = 24 faces. With one of its faces selected in
      // face mode it gives 4 + 5 = 9, since an unsplit face counts once. A face with fewer than
      // three corners also counts once, selected or not.
      faces += split && face.vertex_ids.size() >= 3 ? face.vertex_ids.size() : 1;
    }
    const DocumentSize size = object_size(*object);
    // The object is entered whole on both sides, at its old size as removed and at its scaled size
    // as made, so the limit check sees the exchange and not just the growth.
    removed += size;
    made += scaled_to_faces(size, faces);
  }
  return refusal_beyond_limits(document, removed, made);
}

namespace {

// The job owns copies of the selection, meshes and UV workspaces and holds no pointers into the
// document, so later edits to the document cannot change what is computed from it.
std::optional<SubdivideJob> prepare_checked_subdivide(const Document& document) {
  if (document.selection.mode != M::object && document.selection.mode != M::face) return std::nullopt;
  SubdivideJob job{clone_selection(document.selection), {}};
  for (const SceneObject* object : objects_in_document_order(document.model, job.selection.object_ids)) {
    job.objects.push_back(SubdivideJob::Object{object->id, object->mesh, object->uv_workspace});
  }
  return job;
}

}  // namespace

// Empty has two meanings here, a refusal over size or a mode that cannot subdivide. A caller that
// needs the reason has to ask subdivide_selection_refusal.
std::optional<SubdivideJob> prepare_subdivide_selection(const Document& document) {
  if (subdivide_selection_refusal(document)) return std::nullopt;
  return prepare_checked_subdivide(document);
}

namespace {

// The objects are read in place: the synchronous command copies no mesh.
MeshCommandEdit subdivide_objects(const SelectionState& selection, std::span<const ObjectUvSource> objects) {
  const bool face_mode = selection.mode == M::face;
  MeshCommandEdit edit;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const Mesh& mesh = *objects[i].mesh;
    // Cancellation is looked at before each object, ahead of its work and before anything is added
    // for it.
    check_cancelled();
    // Gives object i its own slice of the total progress: with four objects, i = 1 covers 0.25 to
    // 0.5. The division cannot meet a zero size, because the loop body does not run for an empty
    // list.
    const ProgressStage stage(static_cast<float>(i) / static_cast<float>(objects.size()),
                              static_cast<float>(i + 1) / static_cast<float>(objects.size()));
    if (face_mode) {
      if (auto result = subdivide_faces(mesh, mesh_face_ids_in(mesh, selection.face_ids))) {
        edit.add(objects[i].id, std::move(*result));
      }
    } else if (auto subdivided = subdivide_all_faces(mesh)) {
      // Object mode splits every face and selects no face afterwards.
      edit.add(objects[i].id, MeshEditResult{std::move(*subdivided), {}});
    }
    // Reported even when the object gave no result, so its slice still fills up.
    report_progress(1.0f);
  }
  // Runs once, after the loop, when the edit holds its new meshes. The sources still point at the
  // old meshes and UV workspaces, so their owner must outlive this call and stay unmodified until
  // it returns.
  bring_uv_maps_along(edit, objects);
  return edit;
}

EditOutcome commit_subdivided(Document& document, const SelectionState& snapshot, MeshCommandEdit edit) {
  return commit_mesh_command(document, std::move(edit), [&](const MeshCommandEdit& done) {
    // Selects the objects of the snapshot, not just the changed ones, so an object that gave no
    // result remains selected. The mode and the active object are carried over too.
    SelectionState after = fresh_selection(snapshot.mode, snapshot.object_ids);
    if (snapshot.mode == M::face) after.face_ids = done.result_elements;
    after.active_object_id = snapshot.active_object_id;
    return after;
  });
}

}  // namespace

MeshCommandEdit compute_subdivide_selection(const SubdivideJob& job) {
  // These entries point into the job, so the job must stay alive and unmoved while the meshes are
  // computed.
  std::vector<ObjectUvSource> sources;
  for (const SubdivideJob::Object& object : job.objects)
    sources.push_back({object.id, &object.mesh, &object.uv_workspace});
  return subdivide_objects(job.selection, sources);
}

// The next selection is built from the job's snapshot, not from what is selected in the document
// at commit time.
EditOutcome commit_subdivide_selection(Document& document, const SubdivideJob& job, MeshCommandEdit edit) {
  return commit_subdivided(document, job.selection, std::move(edit));
}

EditOutcome subdivide_selection(Document& document) {
  // In a mode that cannot subdivide the refusal is empty, so the mode test below turns that case
  // into an unchanged outcome and not a failure.
  if (auto refused = subdivide_selection_refusal(document)) return failed_outcome(*refused);
  if (document.selection.mode != M::object && document.selection.mode != M::face) return unchanged_outcome();
  const SelectionState snapshot = clone_selection(document.selection);
  // The pointers lead straight into the document's objects. That holds because the meshes are
  // computed in full before the commit, the first step here that can replace them.
  std::vector<ObjectUvSource> sources;
  for (const SceneObject* object : objects_in_document_order(document.model, snapshot.object_ids))
    sources.push_back({object->id, &object->mesh, &object->uv_workspace});
  MeshCommandEdit edit = subdivide_objects(snapshot, sources);
  return commit_subdivided(document, snapshot, std::move(edit));
}

EditOutcome split_selected_edges(Document& document) {
  const SelectionState snapshot = clone_selection(document.selection);
  MeshCommandEdit edit = collect_object_meshes(document, snapshot.object_ids, [&](const SceneObject& object) {
    // There is no mode test in this handler; the selected edge ids found in the mesh decide what
    // is split.
    return split_edges(object.mesh, mesh_edge_ids_in(object.mesh, snapshot.edge_ids));
  });
  return commit_mesh_command(document, std::move(edit), [](const MeshCommandEdit& done) {
    // The command moves from edges to vertices: the result elements of the split are selected as
    // vertices on the changed objects.
    SelectionState after = fresh_selection(M::vertex, done.changed_objects);
    after.vertex_ids = done.result_elements;
    return after;
  });
}

EditOutcome triangulate_selection(Document& document) {
  const SelectionState snapshot = clone_selection(document.selection);
  MeshCommandEdit edit = collect_object_meshes(document, snapshot.object_ids, [&](const SceneObject& object) {
    std::optional<MeshEditResult> result;
    // The new triangles' ids travel with the mesh as its result elements, and the callback below
    // selects them as faces.
    if (auto triangulated = triangulate_faces(object.mesh, mesh_face_ids_in(object.mesh, snapshot.face_ids))) {
      result = MeshEditResult{std::move(triangulated->mesh), std::move(triangulated->triangle_ids)};
    }
    return result;
  });
  return commit_mesh_command(document, std::move(edit), [](const MeshCommandEdit& done) {
    SelectionState after = fresh_selection(M::face, done.changed_objects);
    after.face_ids = done.result_elements;
    return after;
  });
}

EditOutcome flip_normals(Document& document) {
  const SelectionState snapshot = clone_selection(document.selection);
  MeshCommandEdit edit;
  // The helper walks the objects itself and returns finished meshes with their object ids, so
  // collect_object_meshes is not needed here. No result elements are added, which is why the old
  // selection is kept.
  for (ObjectMeshEntry& entry :
       collect_flipped_meshes(document.model.objects, snapshot.object_ids, snapshot.face_ids)) {
    edit.add(entry.object_id, std::move(entry.mesh));
  }
  return commit_mesh_command(document, std::move(edit),
                             [&](const MeshCommandEdit&) { return sanitized(document, snapshot); });
}

EditOutcome recalculate_normals(Document& document) {
  const SelectionState snapshot = clone_selection(document.selection);
  const bool face_mode = snapshot.mode == M::face;
  MeshCommandEdit edit =
      collect_object_meshes(document, visit_set_by_mode(document, snapshot), [&](const SceneObject& object) {
        std::optional<MeshEditResult> result;
        const IdSet faces = face_mode ? mesh_face_ids_in(object.mesh, snapshot.face_ids) : IdSet{};
        // A null pointer stands for no restriction to particular faces. In face mode the set is
        // passed even when it is empty, so an object without selected faces is not mistaken for
        // one to be processed whole.
        if (auto recalculated = recalculate_mesh_normals(object.mesh, face_mode ? &faces : nullptr)) {
          result = MeshEditResult{std::move(recalculated->mesh), std::move(recalculated->reversed_face_ids)};
        }
        return result;
      });
  return commit_mesh_command(document, std::move(edit), [&](const MeshCommandEdit& done) {
    // Outside face mode the earlier selection is kept. In face mode it is replaced by the faces
    // that were reversed, so selected faces that were not turned drop out.
    if (!face_mode) return sanitized(document, snapshot);
    SelectionState after = fresh_selection(M::face, done.changed_objects);
    after.face_ids = done.result_elements;
    return after;
  });
}

EditOutcome weld_vertices(Document& document) {
  const SelectionState snapshot = clone_selection(document.selection);
  const bool vertex_mode = snapshot.mode == M::vertex;
  MeshCommandEdit edit =
      collect_object_meshes(document, visit_set_by_mode(document, snapshot), [&](const SceneObject& object) {
        // An empty candidate set means every vertex; in vertex mode an empty
        // selection on this mesh must weld nothing.
        const IdSet candidates = vertex_mode ? mesh_vertex_ids_in(object.mesh, snapshot.vertex_ids) : IdSet{};
        std::optional<MeshEditResult> result;
        if (vertex_mode && candidates.empty()) return result;
        return weld_coincident_vertices(object.mesh, candidates, kWeldTolerance);
      });
  return commit_mesh_command(document, std::move(edit), [](const MeshCommandEdit& done) {
    // The result is shown in vertex mode even when the command started in object mode, with the
    // weld's result elements as the selected vertices.
    SelectionState after = fresh_selection(M::vertex, done.changed_objects);
    after.vertex_ids = done.result_elements;
    return after;
  });
}

EditOutcome remove_degenerate_faces_command(Document& document) {
  const SelectionState snapshot = clone_selection(document.selection);
  const bool face_mode = snapshot.mode == M::face;
  MeshCommandEdit edit =
      collect_object_meshes(document, visit_set_by_mode(document, snapshot), [&](const SceneObject& object) {
        const IdSet faces = face_mode ? mesh_face_ids_in(object.mesh, snapshot.face_ids) : IdSet{};
        std::optional<Mesh> mesh;
        // As in recalculate_normals, null means the whole mesh, while face mode passes its set
        // even when empty.
        if (auto result = remove_degenerate_faces(object.mesh, face_mode ? &faces : nullptr)) {
          mesh = std::move(result->mesh);
        }
        return mesh;
      });
  return commit_mesh_command(document, std::move(edit), [](const MeshCommandEdit& done) {
    // Faces may have gone and no result elements are recorded, so the command ends in object mode
    // on the changed objects, also when it began in face mode.
    return fresh_selection(M::object, done.changed_objects);
  });
}

EditOutcome fill_holes(Document& document) {
  const SelectionState snapshot = clone_selection(document.selection);
  if (snapshot.mode != M::object && snapshot.mode != M::edge) return unchanged_outcome();
  const bool edge_mode = snapshot.mode == M::edge;
  MeshCommandEdit edit =
      collect_object_meshes(document, visit_set_by_mode(document, snapshot), [&](const SceneObject& object) {
        // Edge mode limits the filling to holes touched by the selected edges; object mode fills
        // the holes of the whole mesh.
        if (edge_mode) {
          return fill_holes_touching_selection(object.mesh, mesh_edge_ids_in(object.mesh, snapshot.edge_ids));
        }
        return fill_all_holes(object.mesh);
      });
  return commit_mesh_command(document, std::move(edit), [&](const MeshCommandEdit& done) {
    if (!edge_mode) {
      SelectionState after = fresh_selection(M::face, done.changed_objects);
      after.face_ids = done.result_elements;
      return after;
    }
    // In edge mode the filled faces are not selected. The former edges, active edge and objects
    // are put back, so the user stays in edge mode.
    SelectionState after = fresh_selection(M::edge, snapshot.object_ids);
    after.edge_ids = snapshot.edge_ids;
    after.active_edge_id = snapshot.active_edge_id;
    return after;
  });
}

EditOutcome cleanup_mesh(Document& document) {
  const SelectionState snapshot = clone_selection(document.selection);
  if (snapshot.mode != M::object) return unchanged_outcome();
  // Only the top-level selected objects are visited, and the selection afterwards is built from
  // the changed objects. A selected object that the cleanup left alone is therefore not carried
  // over by this handler.
  MeshCommandEdit edit = collect_object_meshes(document, top_level_selected_objects(document.model, snapshot),
                                               [](const SceneObject& object) {
                                                 std::optional<Mesh> mesh;
                                                 if (auto result = cleanup_mesh_geometry(object.mesh))
                                                   mesh = std::move(result->mesh);
                                                 return mesh;
                                               });
  return commit_mesh_command(document, std::move(edit), [](const MeshCommandEdit& done) {
    return fresh_selection(M::object, done.changed_objects);
  });
}

}  // namespace rulka
