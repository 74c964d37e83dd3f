/*
 * Applies document edits so that a failure can be taken back. `apply_edit` visits the edit with
 * `Applier`, whose overloads route per-object edits through `set_object_fields` and a Slot type,
 * and handle project fields, object lists and batches on their own. Old values go into a `Journal`
 * as callbacks, recorded before the change they undo, so rolling back to a mark restores them. The
 * exchange functions are a second path for mesh edits that swaps values with the edit instead of
 * copying. The prepare functions turn an edit into the form to be stored, without changing the
 * document.
 */
#include "rulka/core/edit/apply.hpp"

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "edit/edit_internal.hpp"
#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/document/reference_image.hpp"
#include "rulka/core/document/render_settings.hpp"
#include "rulka/core/document/scene_content.hpp"
#include "rulka/core/document/scene_layer.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka::edit_detail {
namespace {

// The journal's steps and the changes between them move values, which must
// not fail.
static_assert(std::is_nothrow_move_constructible_v<SceneObject> && std::is_nothrow_move_assignable_v<SceneObject>);
static_assert(std::is_nothrow_move_assignable_v<Mesh> && std::is_nothrow_move_assignable_v<UvWorkspace>);
static_assert(std::is_nothrow_move_assignable_v<AnimationLibrary> && std::is_nothrow_move_assignable_v<SceneContent>);

// Per-object field groups that the list kinds set. `take` moves the current
// value out (into the journal), `put` moves a saved value back, `set` copies
// the entry's value in.
struct ComponentsSlot {
  using State = std::optional<SceneComponents>;
  // The object keeps a moved-from value after `take`, so a `set` or `put` has to follow before the
  // field is read again.
  static State take(SceneObject& o) { return std::move(o.components); }
  static void put(SceneObject& o, State&& s) { o.components = std::move(s); }
  static void set(SceneObject& o, const edit::SetObjectComponents& e) { o.components = e.components; }
};

struct LayerSlot {
  using State = std::optional<Uuid>;
  static State take(SceneObject& o) { return o.layer_id; }
  static void put(SceneObject& o, State&& s) { o.layer_id = s; }
  static void set(SceneObject& o, const ObjectLayerAssignment& e) { o.layer_id = e.layer_id; }
};

struct LinksSlot {
  using State = std::pair<std::optional<Uuid>, std::vector<Uuid>>;
  // The parent id is copied and only the children are moved out. `delete_objects` relies on this:
  // after `take` the hierarchy repair still finds the parents from which it rebuilds the children
  // lists.
  static State take(SceneObject& o) { return {o.parent_id, std::move(o.children_ids)}; }
  static void put(SceneObject& o, State&& s) {
    o.parent_id = s.first;
    o.children_ids = std::move(s.second);
  }
  static void set(SceneObject& o, const ObjectHierarchyLinks& e) {
    o.parent_id = e.parent_id;
    o.children_ids = e.children_ids;
  }
};

// Mesh and workspace are saved and restored as a pair, so a roll back cannot leave UV maps beside
// a mesh they were not stored with.
struct UvSlot {
  using State = std::pair<Mesh, UvWorkspace>;
  static State take(SceneObject& o) { return {std::move(o.mesh), std::move(o.uv_workspace)}; }
  static void put(SceneObject& o, State&& s) {
    o.mesh = std::move(s.first);
    o.uv_workspace = std::move(s.second);
  }
  static void set(SceneObject& o, const ObjectUvState& e) {
    o.mesh = e.mesh;
    o.uv_workspace = e.uv_workspace;
  }
};

// The two `set` overloads let the single edit and the list edit share one slot, and with it the
// same checks and journal handling.
struct TransformSlot {
  using State = Transform;
  static State take(SceneObject& o) { return o.transform; }
  static void put(SceneObject& o, State&& s) { o.transform = s; }
  static void set(SceneObject& o, const ObjectTransformEntry& e) { o.transform = e.transform; }
  static void set(SceneObject& o, const edit::SetObjectTransform& e) { o.transform = e.transform; }
};

struct MeshSlot {
  using State = Mesh;
  static State take(SceneObject& o) { return std::move(o.mesh); }
  static void put(SceneObject& o, State&& s) { o.mesh = std::move(s); }
  static void set(SceneObject& o, const ObjectMeshEntry& e) { o.mesh = e.mesh; }
};

struct PlacementSlot {
  using State = std::tuple<Mesh, Transform, Vector3>;
  static State take(SceneObject& o) { return {std::move(o.mesh), o.transform, o.pivot}; }
  static void put(SceneObject& o, State&& s) {
    o.mesh = std::move(std::get<0>(s));
    o.transform = std::get<1>(s);
    o.pivot = std::get<2>(s);
  }
  static void set(SceneObject& o, const ObjectMeshPlacement& e) {
    o.mesh = e.mesh;
    o.transform = e.transform;
    o.pivot = e.pivot;
  }
};

struct LevelSlot {
  using State = std::uint8_t;
  static State take(SceneObject& o) { return o.subdivision_level; }
  static void put(SceneObject& o, State&& s) { o.subdivision_level = s; }
  static void set(SceneObject& o, const SubdivisionLevelEntry& e) {
    // Levels above 3 are stored as 3: an entry asking for 5 gives 3, while 2 stays 2. The saved
    // old level is put back without this clamp.
    o.subdivision_level = std::min<std::uint8_t>(e.level, 3);
  }
};

struct VisibilitySlot {
  using State = bool;
  static State take(SceneObject& o) { return o.is_visible; }
  static void put(SceneObject& o, State&& s) { o.is_visible = s; }
  static void set(SceneObject& o, const ObjectVisibilityEntry& e) { o.is_visible = e.visible; }
  static void set(SceneObject& o, const edit::SetObjectVisibility& e) { o.is_visible = e.visible; }
};

struct HiddenFacesSlot {
  using State = IdSet;
  static State take(SceneObject& o) { return std::move(o.hidden_face_ids); }
  static void put(SceneObject& o, State&& s) { o.hidden_face_ids = std::move(s); }
  static void set(SceneObject& o, const HiddenFacesEntry& e) { o.hidden_face_ids = e.hidden_face_ids; }
};

struct NameSlot {
  using State = std::string;
  static State take(SceneObject& o) { return std::move(o.name); }
  static void put(SceneObject& o, State&& s) { o.name = std::move(s); }
  static void set(SceneObject& o, const edit::RenameObject& e) { o.name = e.name; }
};

// Checks every entry's object, then sets each in entry order (a later entry
// for the same object wins). Journaled values are restored newest first, so
// repeated entries unwind correctly, and a copy that fails half way is put
// back like the ones before it.
template <class Slot, class Entry>
Status set_object_fields(Document& document, std::span<const Entry> entries, Journal& journal) {
  auto& objects = document.model.objects;
  // One position per entry, in entry order. An entry whose object cannot be located ends the edit
  // here, before the journal or the document has changed.
  auto positions = locate_objects<Entry>(objects, entries);
  if (!positions) return std::unexpected(positions.error());
  using Saved = std::vector<std::pair<std::size_t, typename Slot::State>>;
  // Shared because the journal callback is recorded while the list is still empty and has to see
  // the values added afterwards.
  auto saved = std::make_shared<Saved>();
  // With the room reserved, `emplace_back` below cannot fail on allocation after `take` has
  // already moved a value out of its object.
  saved->reserve(entries.size());
  journal.record([saved](Document& d) {
    for (auto it = saved->rbegin(); it != saved->rend(); ++it)
      Slot::put(d.model.objects[it->first], std::move(it->second));
  });
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SceneObject& object = objects[(*positions)[i]];
    // The old value is in the list before `set` starts copying, so an exception from that copy
    // still finds it there. With value A and entries B then C for one object, the list holds A, B;
    // unwinding puts back B, then A.
    saved->emplace_back((*positions)[i], Slot::take(object));
    Slot::set(object, entries[i]);
  }
  return {};
}

template <class Slot, class Single>
Status set_object_field(Document& document, const Single& edit, Journal& journal) {
  // Views the single edit as a list of one entry, so it gets the same lookup, journaling and error
  // as the list kinds without being copied.
  return set_object_fields<Slot, Single>(document, std::span<const Single>(&edit, 1), journal);
}

// Moves a project-wide field's current value into the journal.
template <class T>
void save_model_field(Journal& journal, ProjectModel& model, T ProjectModel::*field) {
  // The allocation and the journal step come first because both can throw; the move comes last.
  // The field is left moved-from, so callers assign it straight afterwards.
  auto old = std::make_shared<T>();
  journal.record([field, old](Document& d) { d.model.*field = std::move(*old); });
  *old = std::move(model.*field);
}

// Takes a copy, so the current id stays readable for `set_materials`, which still has to check it
// against the new list.
void save_active_material(Journal& journal, const Document& document) {
  journal.record([old = document.active_material_id](Document& d) { d.active_material_id = old; });
}

Status set_vertex_positions(Document& document, const edit::SetVertexPositions& edit, Journal& journal) {
  // Entries are resolved as a whole before the first write, so a bad entry leaves the positions
  // untouched. The journal is handed on because the writing function does its own saving.
  auto resolved = resolve_vertex_entries(document, edit.entries);
  if (!resolved) return std::unexpected(resolved.error());
  write_vertex_positions(document, edit, *resolved, &journal);
  return {};
}

using Links = std::pair<std::optional<Uuid>, std::vector<Uuid>>;

// Matches links to objects by position, not by id. The list must therefore be back in the order it
// had when the links were saved; both callers restore that order first.
void put_all_links(std::vector<SceneObject>& objects, std::vector<Links>&& links) {
  for (std::size_t i = 0; i < objects.size() && i < links.size(); ++i) {
    LinksSlot::put(objects[i], std::move(links[i]));
  }
}

Status create_objects(Document& document, const std::vector<ObjectInsertion>& insertions, Journal& journal,
                      MadeObjects* made) {
  std::vector<SceneObject>& objects = document.model.objects;
  {
    // The index and the set of seen ids live only in this block, which ends before the object list
    // changes under them.
    const FirstIndexById<SceneObject> present(objects, insertions.size());
    IdSet seen;
    seen.reserve(insertions.size());
    for (const ObjectInsertion& insertion : insertions) {
      const Uuid& id = insertion.object.id;
      // Refuses an id that is already in the document as well as one that occurs twice among the
      // insertions, and reports that id. Roll back depends on this, since it removes the created
      // objects by id alone.
      if (present.find(id) || !seen.insert(id).second) return std::unexpected(EditError{id});
    }
  }
  std::vector<std::size_t> order(insertions.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so insertions with equal indexes keep their entry order, which decides where they end
  // up in the merge below.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return insertions[a].index < insertions[b].index; });

  // Everything the insertion needs is made before the list changes; from
  // then on only moves run, up to the hierarchy repair, which the journal
  // takes back too.
  std::vector<SceneObject> fresh;
  fresh.reserve(insertions.size());
  for (const std::size_t k : order) {
    // A ready-made object is moved out of `made` and its entry erased, which saves copying it;
    // without one, the object is copied from the insertion. `fresh` follows the sorted order, so
    // `fresh[i]` belongs to `insertions[order[i]]`.
    const auto ready = made != nullptr ? made->find(insertions[k].object.id) : MadeObjects::iterator{};
    if (made != nullptr && ready != made->end()) {
      fresh.push_back(std::move(ready->second));
      made->erase(ready);
    } else {
      fresh.push_back(insertions[k].object);
    }
  }
  struct Saved {
    IdSet created;
    // Copies: the repair below rebuilds children from parents, which must stay.
    std::vector<Links> links;
  };
  auto saved = std::make_shared<Saved>();
  saved->created.reserve(insertions.size());
  for (const ObjectInsertion& insertion : insertions) saved->created.insert(insertion.object.id);
  saved->links.reserve(objects.size());
  for (const SceneObject& object : objects) saved->links.emplace_back(object.parent_id, object.children_ids);
  std::vector<SceneObject> out;
  // Room for the final list up front means the merge never reallocates, so no allocation can fail
  // while objects are split between two lists.
  out.reserve(objects.size() + insertions.size());
  // Erasing the created ids leaves the old objects in their old order, so the saved links fit
  // again by position. The links need restoring because the repair may have rewritten them on old
  // objects too.
  journal.record([saved](Document& d) {
    std::erase_if(d.model.objects, [&](const SceneObject& o) { return saved->created.contains(o.id); });
    put_all_links(d.model.objects, std::move(saved->links));
  });

  // Inserting one by one at min(index, size) in ascending index order,
  // without shifting the whole list per insertion: `out` is the front of the
  // list as it grows, the rest of the old list follows it unchanged.
  std::size_t next_old = 0;
  // Inserting A at 1 and B at 3 into x, y gives x, A, then x, A, y, B. With A and B both at 1 the
  // result is x, B, A, y: the later entry lands in front, just as with single insertions.
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint64_t wanted = insertions[order[i]].index;
    while (out.size() < wanted && next_old < objects.size()) out.push_back(std::move(objects[next_old++]));
    // An index past the end is cut to the current size, so the object is appended. By now the old
    // list has been used up if `out` is still shorter than `wanted`.
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, out.size()));
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh[i]));
  }
  while (next_old < objects.size()) out.push_back(std::move(objects[next_old++]));
  objects = std::move(out);
  repair_object_hierarchy(objects);
  return {};
}

Status delete_objects(Document& document, const edit::DeleteObjects& edit, Journal& journal) {
  std::vector<SceneObject>& objects = document.model.objects;
  IdSet doomed;
  {
    const FirstIndexById<SceneObject> present(objects, edit.object_ids.size());
    doomed.reserve(edit.object_ids.size());
    for (const Uuid& id : edit.object_ids) {
      // One unknown id refuses the whole deletion before anything changes. A repeated id is
      // accepted and collapses in the set.
      if (!present.find(id)) return std::unexpected(EditError{id});
      doomed.insert(id);
    }
  }
  // Counted from the objects rather than taken from the size of the id list, which may hold
  // repeats. For ids a, a and a single object a this gives 1, so the subtraction that sizes `kept`
  // stays right.
  const auto removing = static_cast<std::size_t>(
      std::count_if(objects.begin(), objects.end(), [&](const SceneObject& o) { return doomed.contains(o.id); }));
  // The lists the removal and its roll back fill, taken before the list
  // changes.
  struct Saved {
    std::vector<Links> links;
    std::vector<std::pair<std::size_t, SceneObject>> removed;
    std::vector<SceneObject> whole;
  };
  auto saved = std::make_shared<Saved>();
  saved->links.reserve(objects.size());
  saved->removed.reserve(removing);
  saved->whole.reserve(objects.size());
  std::vector<SceneObject> kept;
  kept.reserve(objects.size() - removing);
  // Merges removed and kept objects back by original position, the size of `whole` being the next
  // position to fill. Deleting b and d from a, b, c, d saves b at 1 and d at 3 and keeps a, c; the
  // merge adds a, b, c, d in turn. Only then do the links match by position.
  journal.record([saved](Document& d) {
    std::vector<SceneObject>& list = d.model.objects;
    std::vector<SceneObject>& whole = saved->whole;
    std::size_t next_kept = 0;
    for (auto& [position, object] : saved->removed) {
      while (whole.size() < position && next_kept < list.size()) whole.push_back(std::move(list[next_kept++]));
      whole.push_back(std::move(object));
    }
    while (next_kept < list.size()) whole.push_back(std::move(list[next_kept++]));
    list = std::move(whole);
    put_all_links(list, std::move(saved->links));
  });
  // Every object's links go into the journal before the repair rebuilds them.
  for (SceneObject& object : objects) saved->links.push_back(LinksSlot::take(object));
  // Walking the list in order gives the removed objects ascending positions, which the merge in
  // the roll back needs. Both target lists have their room reserved, so this loop only moves.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (doomed.contains(objects[i].id)) {
      saved->removed.emplace_back(i, std::move(objects[i]));
    } else {
      kept.push_back(std::move(objects[i]));
    }
  }
  objects = std::move(kept);
  // The kept objects have empty or moved-from children lists at this point; the repair fills them
  // from the parent ids.
  repair_object_hierarchy(objects);
  return {};
}

void set_materials(Document& document, const std::vector<Material>& materials, Journal& journal) {
  save_model_field(journal, document.model, &ProjectModel::materials);
  // The active material is saved along with the list, because a new list can change the selection;
  // rolling back only the materials would leave an id that belongs to the other list.
  save_active_material(journal, document);
  document.model.materials = materials;
  const auto& list = document.model.materials;
  // The active material survives if its id is also in the new list. Otherwise the first material
  // becomes active, or none when the list is empty: with b active, a new list a, c selects a.
  const bool kept = document.active_material_id && std::any_of(list.begin(), list.end(), [&](const Material& m) {
                      return m.id == *document.active_material_id;
                    });
  if (!kept) {
    document.active_material_id = list.empty() ? std::nullopt : std::optional<Uuid>(list.front().id);
  }
}

void replace_content(Document& document, const SceneContent& content, Journal& journal) {
  // The holder is allocated and its callback recorded before the first move, so a failure up to
  // there leaves the content in place. These four fields are the ones a roll back restores;
  // another field changed by this edit would need saving as well.
  auto old = std::make_shared<SceneContent>();
  journal.record([old](Document& d) {
    d.model.objects = std::move(old->objects);
    d.model.materials = std::move(old->materials);
    d.model.layers = std::move(old->layers);
    d.model.animation = std::move(old->animation);
  });
  ProjectModel& model = document.model;
  old->objects = std::move(model.objects);
  old->materials = std::move(model.materials);
  old->layers = std::move(model.layers);
  old->animation = std::move(model.animation);
  replace_scene_content(content, document.model);
}

Status apply_batch(Document& document, const edit::Batch& batch, Journal& journal, MadeObjects* made) {
  // Marks where this batch begins in the journal. A failure rolls back to here only, so the steps
  // of an enclosing batch stay recorded until that batch fails in turn and rolls back to its own
  // mark.
  const std::size_t mark = journal.mark();
  for (const DocumentEdit& member : batch.edits) {
    // Members run in order on the same document, so a later one sees what the earlier ones
    // changed. The first failure stops the batch, and its error becomes the result.
    const Status status = apply_journaled(document, member, journal, made);
    if (!status) {
      // Everything the earlier members changed goes back, the active
      // material and staged overrides included.
      journal.roll_back(document, mark);
      return status;
    }
  }
  return {};
}

// Visitor with an overload for each edit kind; `std::visit` does not compile if a kind has none
// that fits. `made` matters only to the kinds that create objects and to batches, which pass it on
// to their members.
struct Applier {
  Document& document;
  Journal& journal;
  MadeObjects* made = nullptr;
  ProjectModel& model() { return document.model; }

  Status operator()(const edit::SetObjectComponents& e) {
    return set_object_field<ComponentsSlot>(document, e, journal);
  }
  Status operator()(const edit::SetProjectIdentity& e) {
    save_model_field(journal, model(), &ProjectModel::id);
    model().id = e.document_id;
    return {};
  }
  Status operator()(const edit::SetProjectMetadata& e) {
    save_model_field(journal, model(), &ProjectModel::title);
    // Two fields mean two journal steps. Both old values are saved before the new ones are copied
    // in, so an exception from either copy finds both in the journal.
    save_model_field(journal, model(), &ProjectModel::metadata);
    model().title = e.title;
    model().metadata = e.metadata;
    return {};
  }
  Status operator()(const edit::MergeProject& e) {
    replace_content(document, e.content, journal);
    return {};
  }
  Status operator()(const edit::RestoreSceneContent& e) {
    replace_content(document, e.content, journal);
    return {};
  }
  Status operator()(const edit::SetSceneLayers& e) {
    save_model_field(journal, model(), &ProjectModel::layers);
    // An empty list is replaced by the default layers instead of being stored as it is.
    model().layers = e.layers.empty() ? default_layers() : e.layers;
    return {};
  }
  Status operator()(const edit::SetObjectLayers& e) {
    return set_object_fields<LayerSlot, ObjectLayerAssignment>(document, e.entries, journal);
  }
  Status operator()(const edit::SetHierarchy& e) {
    return set_object_fields<LinksSlot, ObjectHierarchyLinks>(document, e.entries, journal);
  }
  Status operator()(const edit::ImportSvg& e) {
    // Objects go first because only that part can return an error, and it does so before changing
    // anything. The early return therefore has nothing to roll back, and the materials are still
    // the old ones.
    const Status created = create_objects(document, e.objects, journal, made);
    if (!created) return created;
    set_materials(document, e.materials, journal);
    return {};
  }
  Status operator()(const edit::SetAnimation& e) {
    save_model_field(journal, model(), &ProjectModel::animation);
    model().animation = normalize_animation_library(e.library);
    // Staged overrides are dropped along with the old library, but saved first so that a roll back
    // brings them back. With none staged, the extra journal step is skipped.
    if (!document.transform_overrides.empty()) {
      auto old = std::make_shared<IdMap<Transform>>();
      journal.record([old](Document& d) { d.transform_overrides = std::move(*old); });
      *old = std::move(document.transform_overrides);
      // A moved-from map is valid but not guaranteed to be empty, so it is cleared explicitly.
      document.transform_overrides.clear();
    }
    return {};
  }
  Status operator()(const edit::SetProjectUnit& e) {
    save_model_field(journal, model(), &ProjectModel::project_unit);
    model().project_unit = e.unit;
    return {};
  }
  Status operator()(const edit::SetReferenceImage& e) {
    save_model_field(journal, model(), &ProjectModel::reference_image);
    if (e.overlay) {
      // The overlay is stored clamped, so the document may hold other values than the edit does.
      // An edit without an overlay removes the image.
      model().reference_image = clamp_reference_image_overlay(*e.overlay);
    } else {
      model().reference_image.reset();
    }
    return {};
  }
  Status operator()(const edit::SetRenderSettings& e) {
    save_model_field(journal, model(), &ProjectModel::render_settings);
    model().render_settings = sanitize_render_settings(e.settings);
    return {};
  }
  Status operator()(const edit::SetObjectUv& e) {
    return set_object_fields<UvSlot, ObjectUvState>(document, e.entries, journal);
  }
  Status operator()(const edit::SetMaterials& e) {
    set_materials(document, e.materials, journal);
    return {};
  }
  Status operator()(const edit::SetObjectTransform& e) { return set_object_field<TransformSlot>(document, e, journal); }
  Status operator()(const edit::SetObjectTransforms& e) {
    return set_object_fields<TransformSlot, ObjectTransformEntry>(document, e.entries, journal);
  }
  Status operator()(const edit::SetVertexPositions& e) { return set_vertex_positions(document, e, journal); }
  Status operator()(const edit::SetObjectMeshes& e) {
    return set_object_fields<MeshSlot, ObjectMeshEntry>(document, e.entries, journal);
  }
  Status operator()(const edit::SetMeshesAndTransforms& e) {
    return set_object_fields<PlacementSlot, ObjectMeshPlacement>(document, e.entries, journal);
  }
  Status operator()(const edit::SetSubdivisionLevels& e) {
    return set_object_fields<LevelSlot, SubdivisionLevelEntry>(document, e.entries, journal);
  }
  Status operator()(const edit::SetObjectVisibilities& e) {
    return set_object_fields<VisibilitySlot, ObjectVisibilityEntry>(document, e.entries, journal);
  }
  Status operator()(const edit::SetHiddenFaces& e) {
    return set_object_fields<HiddenFacesSlot, HiddenFacesEntry>(document, e.entries, journal);
  }
  Status operator()(const edit::CreateObjects& e) { return create_objects(document, e.objects, journal, made); }
  Status operator()(const edit::DeleteObjects& e) { return delete_objects(document, e, journal); }
  Status operator()(const edit::Batch& e) { return apply_batch(document, e, journal, made); }
  Status operator()(const edit::RenameObject& e) { return set_object_field<NameSlot>(document, e, journal); }
  Status operator()(const edit::SetObjectVisibility& e) {
    return set_object_field<VisibilitySlot>(document, e, journal);
  }
};

// SetObjectMeshes as the history stores it, entry i read against the mesh
// and UV maps `before(i)` gives.
template <class Before>
DocumentEdit prepared_object_meshes(edit::SetObjectMeshes&& incoming, const Before& before) {
  // A workspace is only rebuilt for a mesh that changes; an unchanged mesh
  // leaves its workspace as it is.
  std::vector<std::optional<UvWorkspace>> rebuilt(incoming.entries.size());
  // Tracks changed workspaces, not changed meshes. A mesh can differ while its rebuilt workspace
  // equals the old one, and then the plain mesh edit is enough.
  bool any_changed = false;
  for (std::size_t i = 0; i < incoming.entries.size(); ++i) {
    const MeshBefore old = before(i);
    const Mesh& mesh = incoming.entries[i].mesh;
    if (mesh == *old.mesh) continue;
    UvWorkspace workspace = reset_active_map_face_uvs_of_copy(*old.uv_workspace, mesh);
    if (workspace != *old.uv_workspace) any_changed = true;
    rebuilt[i] = std::move(workspace);
  }
  // Without a workspace change the edit keeps its kind. Otherwise the whole list becomes a
  // `SetObjectUv`, even if only one entry out of several needed it.
  if (!any_changed) return DocumentEdit(std::move(incoming));
  edit::SetObjectUv uv;
  uv.entries.reserve(incoming.entries.size());
  for (std::size_t i = 0; i < incoming.entries.size(); ++i) {
    ObjectMeshEntry& entry = incoming.entries[i];
    // A UV entry sets the workspace too, so an entry whose mesh did not change needs a copy of the
    // old one; leaving it blank would wipe that object's maps when applied.
    UvWorkspace workspace = rebuilt[i] ? std::move(*rebuilt[i]) : *before(i).uv_workspace;
    uv.entries.push_back(ObjectUvState{std::move(entry.mesh), std::move(workspace), entry.object_id});
  }
  return DocumentEdit(std::move(uv));
}

std::expected<DocumentEdit, EditError> prepare_object_meshes(const Document& document,
                                                             edit::SetObjectMeshes&& incoming) {
  const auto& objects = document.model.objects;
  auto positions = locate_objects<ObjectMeshEntry>(objects, incoming.entries);
  if (!positions) return std::unexpected(positions.error());
  return prepared_object_meshes(std::move(incoming), [&](std::size_t i) {
    const SceneObject& object = objects[(*positions)[i]];
    // Pointers into the document instead of copies. They are used only during this call, while the
    // document stays unchanged.
    return MeshBefore{&object.mesh, &object.uv_workspace};
  });
}

// The fields a mesh entry sets, compared with and exchanged for its object's.
bool holds_entry(const SceneObject& o, const ObjectMeshEntry& e) { return o.mesh == e.mesh; }
// After the swap the entry holds what the object had, so the same call run again restores it. The
// overload for each entry type must cover the same fields as its `holds_entry`.
void exchange_fields(SceneObject& o, ObjectMeshEntry& e) { std::swap(o.mesh, e.mesh); }
bool holds_entry(const SceneObject& o, const ObjectUvState& e) {
  return o.mesh == e.mesh && o.uv_workspace == e.uv_workspace;
}
void exchange_fields(SceneObject& o, ObjectUvState& e) {
  std::swap(o.mesh, e.mesh);
  std::swap(o.uv_workspace, e.uv_workspace);
}
bool holds_entry(const SceneObject& o, const ObjectMeshPlacement& e) {
  return o.mesh == e.mesh && o.transform == e.transform && o.pivot == e.pivot;
}
void exchange_fields(SceneObject& o, ObjectMeshPlacement& e) {
  std::swap(o.mesh, e.mesh);
  std::swap(o.transform, e.transform);
  std::swap(o.pivot, e.pivot);
}

// Applies the entries by swapping, which avoids copying meshes. On `exchanged` the entries hold
// the document's former values and so describe the reverse edit; on the other two results neither
// side has changed.
template <class Entry>
Exchange exchange_entries(Document& document, std::vector<Entry>& entries, bool skip_if_unchanged, Journal* journal) {
  auto& objects = document.model.objects;
  const auto positions = locate_objects<Entry>(objects, entries);
  if (!positions) return Exchange::not_applicable;
  // An object named twice takes the later entry, which an exchange cannot
  // express; the copying path handles it.
  std::vector<std::size_t> sorted = *positions;
  // Sorted in a copy, because the original positions have to stay in entry order. Positions 4, 1,
  // 4 sort to 1, 4, 4, where the equal neighbours show the repeat.
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return Exchange::not_applicable;
  if (skip_if_unchanged) {
    bool all_held = true;
    // Stops at the first entry that differs. An empty list counts as held, so it reports
    // `unchanged`.
    for (std::size_t i = 0; i < entries.size() && all_held; ++i)
      all_held = holds_entry(objects[(*positions)[i]], entries[i]);
    if (all_held) return Exchange::unchanged;
  }
  // Exchanging again takes it back, as long as the entries stay where they are.
  if (journal != nullptr) {
    // Recorded before the first swap, so a failure to record leaves the document alone. The
    // callback swaps the full list, which is right only if the loop below ran to its end; it can,
    // as it does nothing but swap.
    journal->record([list = &entries, at = *positions](Document& d) {
      for (std::size_t i = 0; i < list->size(); ++i) exchange_fields(d.model.objects[at[i]], (*list)[i]);
    });
  }
  for (std::size_t i = 0; i < entries.size(); ++i) exchange_fields(objects[(*positions)[i]], entries[i]);
  return Exchange::exchanged;
}

template <class Entry>
bool document_holds_entries(const Document& document, const std::vector<Entry>& entries) {
  const auto& objects = document.model.objects;
  const auto positions = locate_objects<Entry>(objects, entries);
  // An object that cannot be located counts as not holding its entry, so the answer is false
  // rather than an error.
  if (!positions) return false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!holds_entry(objects[(*positions)[i]], entries[i])) return false;
  }
  return true;
}

// Copies the number, order and object ids of the entries and leaves their other fields at the
// defaults, so no mesh data is duplicated. The result tells which objects an edit touches but is
// not meant to carry its values.
template <class Kind>
DocumentEdit outline_entries(const Kind& kind) {
  Kind outline;
  outline.entries.reserve(kind.entries.size());
  for (const auto& entry : kind.entries) {
    auto& copy = outline.entries.emplace_back();
    copy.object_id = entry.object_id;
  }
  return DocumentEdit(std::move(outline));
}

}  // namespace

// Names the kinds that `exchange_object_values`, `document_holds` and `outline_of` treat
// specially. A kind added to one of them has to be added to the others too.
bool is_exchange_kind(const DocumentEdit& edit) {
  return edit.is<edit::SetObjectMeshes>() || edit.is<edit::SetObjectUv>() || edit.is<edit::SetMeshesAndTransforms>();
}

// Changes the edit as well as the document, which is why the edit is not const. For other kinds it
// returns `not_applicable` with both untouched, leaving the caller to apply the edit by copying.
Exchange exchange_object_values(Document& document, DocumentEdit& edit, bool skip_if_unchanged, Journal* journal) {
  if (auto* meshes = edit.get_if<edit::SetObjectMeshes>()) {
    return exchange_entries(document, meshes->entries, skip_if_unchanged, journal);
  }
  if (auto* uv = edit.get_if<edit::SetObjectUv>()) {
    return exchange_entries(document, uv->entries, skip_if_unchanged, journal);
  }
  if (auto* placed = edit.get_if<edit::SetMeshesAndTransforms>()) {
    return exchange_entries(document, placed->entries, skip_if_unchanged, journal);
  }
  return Exchange::not_applicable;
}

bool document_holds(const Document& document, const DocumentEdit& edit) {
  if (const auto* meshes = edit.get_if<edit::SetObjectMeshes>())
    return document_holds_entries(document, meshes->entries);
  if (const auto* uv = edit.get_if<edit::SetObjectUv>()) return document_holds_entries(document, uv->entries);
  if (const auto* placed = edit.get_if<edit::SetMeshesAndTransforms>()) {
    return document_holds_entries(document, placed->entries);
  }
  // For other kinds nothing is compared, so false here does not mean that the document differs.
  return false;
}

DocumentEdit outline_of(const DocumentEdit& edit) {
  if (const auto* meshes = edit.get_if<edit::SetObjectMeshes>()) return outline_entries(*meshes);
  if (const auto* uv = edit.get_if<edit::SetObjectUv>()) return outline_entries(*uv);
  if (const auto* placed = edit.get_if<edit::SetMeshesAndTransforms>()) return outline_entries(*placed);
  // Other kinds come back as a full copy, values included.
  return edit;
}

Status apply_journaled(Document& document, const DocumentEdit& edit, Journal& journal) {
  // Leaves `made` null, so created objects are copied out of the edit, which stays intact.
  return std::visit(Applier{document, journal}, edit.value);
}

Status apply_journaled(Document& document, const DocumentEdit& edit, Journal& journal, MadeObjects* made) {
  return std::visit(Applier{document, journal, made}, edit.value);
}

}  // namespace rulka::edit_detail

namespace rulka {

std::expected<void, EditError> apply_edit(Document& document, const DocumentEdit& edit) {
  // Every kind but a batch checks all entries before it changes anything,
  // and a batch rolls its members back; running out of memory part way
  // through is taken back here.
  edit_detail::Journal journal;
  // A returned error passes straight through, as the document is already back in its earlier state
  // by then. Only an exception needs the roll back, and the journal is declared outside the block
  // so that the handler can reach it.
  try {
    return edit_detail::apply_journaled(document, edit, journal);
  } catch (...) {
    // Mark 0 is the start of the journal, so the whole edit is undone before the exception goes on
    // to the caller.
    journal.roll_back(document, 0);
    throw;
  }
}

// Takes the earlier meshes from the caller instead of looking them up in a document. `before`
// needs one element for each entry, in the same order, and its pointers must stay valid during the
// call.
DocumentEdit prepare_object_meshes(edit::SetObjectMeshes meshes, std::span<const MeshBefore> before) {
  return edit_detail::prepared_object_meshes(std::move(meshes), [&](std::size_t i) { return before[i]; });
}

std::expected<DocumentEdit, EditError> prepare_forward_edit(const Document& document, DocumentEdit edit) {
  if (auto* meshes = edit.get_if<edit::SetObjectMeshes>()) {
    return edit_detail::prepare_object_meshes(document, std::move(*meshes));
  }
  if (auto* deletion = edit.get_if<edit::DeleteObjects>()) {
    // One id twice would make the inverse re-create the object twice, which
    // can never apply.
    IdSet seen;
    seen.reserve(deletion->object_ids.size());
    // Keeps the first occurrence of each id and the order of the rest: a, b, a becomes a, b.
    std::erase_if(deletion->object_ids, [&](const Uuid& id) { return !seen.insert(id).second; });
    return edit;
  }
  if (auto* batch = edit.get_if<edit::Batch>()) {
    for (DocumentEdit& member : batch->edits) {
      // Prepares members recursively, so a nested batch is handled too. Each is read against the
      // document as passed in, since nothing is applied here, and the first error abandons the
      // batch.
      auto prepared = prepare_forward_edit(document, std::move(member));
      if (!prepared) return std::unexpected(prepared.error());
      member = std::move(*prepared);
    }
    return edit;
  }
  return edit;
}

}  // namespace rulka
