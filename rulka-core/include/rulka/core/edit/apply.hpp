#pragma once
// Carrying an edit out on a document, and turning an incoming edit into the
// forward edit the history stores.
#include <expected>
#include <span>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka {

// Applies `edit` to the document's project model (and, for SetMaterials and
// SetAnimation, its active material and staged transform overrides). Objects
// are found by id, the first match in document order. All or nothing: every
// entry is checked before anything changes, a failing batch puts back
// everything its earlier members changed, and running out of memory part way
// (std::bad_alloc) puts back everything too. The edit is only read; what it
// installs is copied. Neither the selection nor the revision is touched.
std::expected<void, EditError> apply_edit(Document& document, const DocumentEdit& edit);

// The forward edit the history stores for `edit`, read against the document
// as it is now (batch members too, whatever earlier members would do):
// - SetObjectMeshes becomes SetObjectUv, one entry per incoming entry, when
//   some object's UV workspace has to follow its new mesh;
// - DeleteObjects lists each id once, in first-appearance order;
// - a batch has each member prepared;
// - anything else is returned unchanged.
// Fails only for a SetObjectMeshes entry (at any depth) naming a missing
// object. The document is not changed.
std::expected<DocumentEdit, EditError> prepare_forward_edit(const Document& document, DocumentEdit edit);

// An object's mesh and UV maps before an edit.
struct MeshBefore {
  const Mesh* mesh = nullptr;
  const UvWorkspace* uv_workspace = nullptr;
};

// What prepare_forward_edit makes of `meshes` on a document whose object of
// entry i holds `before[i]` (one per entry), without such a document.
DocumentEdit prepare_object_meshes(edit::SetObjectMeshes meshes, std::span<const MeshBefore> before);

}  // namespace rulka
