// How an edit changes the document's size as its limits count it, read
// before the edit is applied: every object it makes, replaces or deletes,
// each counted once with the value it ends with (a batch's later member
// seeing what the earlier ones left).
#include <vector>

#include "edit/edit_internal.hpp"
#include "rulka/core/edit/document_size.hpp"

namespace rulka::edit_detail {
namespace {

struct Touched {
  const SceneObject* original = nullptr;  // the document's object, when it has one
  const Mesh* mesh = nullptr;             // what the object holds after the edit
  const UvWorkspace* workspace = nullptr;
  bool alive = true;
};

class Walker {
 public:
  explicit Walker(const Document& document) : index_(document.model.objects) {}

  // False when the edit replaces the whole scene content.
  bool walk(const Document& document, const DocumentEdit& edit) {
    if (const auto* batch = edit.get_if<edit::Batch>()) {
      for (const DocumentEdit& member : batch->edits) {
        if (!walk(document, member)) return false;
      }
      return true;
    }
    if (edit.is<edit::MergeProject>() || edit.is<edit::RestoreSceneContent>()) return false;
    if (const auto* meshes = edit.get_if<edit::SetObjectMeshes>()) {
      for (const ObjectMeshEntry& entry : meshes->entries) {
        if (Touched* t = touch(document, entry.object_id)) t->mesh = &entry.mesh;
      }
    } else if (const auto* uv = edit.get_if<edit::SetObjectUv>()) {
      for (const ObjectUvState& entry : uv->entries) {
        if (Touched* t = touch(document, entry.object_id)) {
          t->mesh = &entry.mesh;
          t->workspace = &entry.uv_workspace;
        }
      }
    } else if (const auto* placed = edit.get_if<edit::SetMeshesAndTransforms>()) {
      for (const ObjectMeshPlacement& entry : placed->entries) {
        if (Touched* t = touch(document, entry.object_id)) t->mesh = &entry.mesh;
      }
    } else if (const auto* created = edit.get_if<edit::CreateObjects>()) {
      create(created->objects);
    } else if (const auto* imported = edit.get_if<edit::ImportSvg>()) {
      create(imported->objects);
    } else if (const auto* deleted = edit.get_if<edit::DeleteObjects>()) {
      for (const Uuid& id : deleted->object_ids) {
        if (Touched* t = touch(document, id)) t->alive = false;
      }
    }
    return true;
  }

  SizeChange change() const {
    SizeChange change;
    for (const auto& [id, t] : touched_) {
      if (t.original != nullptr) change.removed += object_size(*t.original);
      if (t.alive) change.added += object_size(*t.mesh, *t.workspace);
    }
    return change;
  }

 private:
  // The object's record, made from the document on first sight; null for an
  // id that names nothing (the edit then fails when it applies).
  Touched* touch(const Document& document, const Uuid& id) {
    if (const auto found = touched_.find(id); found != touched_.end()) return &found->second;
    const auto at = index_.find(id);
    if (!at) return nullptr;
    const SceneObject& object = document.model.objects[*at];
    return &touched_.emplace(id, Touched{&object, &object.mesh, &object.uv_workspace, true}).first->second;
  }

  void create(const std::vector<ObjectInsertion>& insertions) {
    for (const ObjectInsertion& insertion : insertions) {
      const SceneObject& object = insertion.object;
      touched_.insert_or_assign(object.id, Touched{nullptr, &object.mesh, &object.uv_workspace, true});
    }
  }

  FirstIndexById<SceneObject> index_;
  IdMap<Touched> touched_;
};

}  // namespace

bool may_change_size(const DocumentEdit& edit) {
  if (const auto* batch = edit.get_if<edit::Batch>()) {
    for (const DocumentEdit& member : batch->edits) {
      if (may_change_size(member)) return true;
    }
    return false;
  }
  switch (edit.kind()) {
    case DocumentEditKind::set_object_meshes:
    case DocumentEditKind::set_object_uv:
    case DocumentEditKind::set_meshes_and_transforms:
    case DocumentEditKind::create_objects:
    case DocumentEditKind::import_svg:
    case DocumentEditKind::delete_objects:
    case DocumentEditKind::merge_project:
    case DocumentEditKind::restore_scene_content: return true;
    default: return false;
  }
}

std::optional<SizeChange> size_change(const Document& document, const DocumentEdit& edit) {
  Walker walker(document);
  if (!walker.walk(document, edit)) return std::nullopt;
  return walker.change();
}

DocumentSize measured_model_size(const Document& document) {
  if (document.measured_size && document.measured_revision == document.revision) {
    // The counts every object gives at once tell a model changed behind the
    // history's back.
    DocumentSize quick;
    for (const SceneObject& object : document.model.objects) {
      quick[DocumentMeasure::faces] += object.mesh.faces.size();
      quick[DocumentMeasure::vertices] += object.mesh.vertices.size();
      quick[DocumentMeasure::edges] += object.mesh.edges.size();
    }
    const DocumentSize& known = *document.measured_size;
    if (quick[DocumentMeasure::faces] == known[DocumentMeasure::faces] &&
        quick[DocumentMeasure::vertices] == known[DocumentMeasure::vertices] &&
        quick[DocumentMeasure::edges] == known[DocumentMeasure::edges]) {
      return known;
    }
  }
  return model_size(document.model);
}

}  // namespace rulka::edit_detail

namespace rulka {

DocumentSize document_size(const Document& document) { return edit_detail::measured_model_size(document); }

}  // namespace rulka
