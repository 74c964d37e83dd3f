#pragma once
// Shared internals of the edit module.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "edit/journal.hpp"
#include "mesh/id_index.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/document_limits.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka::edit_detail {

using Status = std::expected<void, EditError>;

// apply_edit with the overwritten values moved into `journal`, so that the
// caller can take the application back, also after running out of memory
// part way through (the caller rolls back then). A failing batch rolls back
// its own members before it returns.
Status apply_journaled(Document& document, const DocumentEdit& edit, Journal& journal);
// The same, the new objects moved out of `made` where it holds their ids.
Status apply_journaled(Document& document, const DocumentEdit& edit, Journal& journal, MadeObjects* made);

// How an exchange of an edit's values with the document went.
enum class Exchange : std::uint8_t {
  not_applicable,  // not a mesh kind, or an object named twice or missing
  unchanged,       // every object already holds the entry's values; nothing moved
  exchanged,       // the objects hold the edit's values, the edit what they held
};

// Whether the edit is of a kind exchange_object_values may exchange.
bool is_exchange_kind(const DocumentEdit& edit);

// For SetObjectMeshes, SetObjectUv and SetMeshesAndTransforms whose entries
// name distinct objects of the document: swaps each entry's mesh (and
// workspace, or transform and pivot) with its object's, so that the edit is
// applied and then holds its own inverse, without a copy. With
// `skip_if_unchanged`, nothing moves when every object holds its entry's
// values already. Anything else is not applicable and left as it is. With a
// journal, the exchange is recorded there to be taken back; the step names
// the edit's entries, so the edit must stay where it is until the journal
// is rolled back or cleared.
Exchange exchange_object_values(Document& document, DocumentEdit& edit, bool skip_if_unchanged, Journal* journal);

// The edit's kind and object ids with empty values: what the history keeps of
// a side whose values live in the document.
DocumentEdit outline_of(const DocumentEdit& edit);

// Whether every object a mesh kind's entries name holds its entry's values
// already; false for every other kind.
bool document_holds(const Document& document, const DocumentEdit& edit);

// Applies the top undo entry's inverse, restores its selection from before
// (sanitised) and moves it onto the redo stack; false, with the entry left
// where it was, when the inverse does not apply. The revision is not raised.
bool take_back_top_entry(Document& document);

// The model now holds the contents named `state` (0: not known), as of the
// current revision.
void note_model_state(Document& document, std::uint64_t state);

// Ends the open gesture, if any, and its tool interaction: a step of its own
// on top that undoing would not change goes, and with no step of its own
// left the redo stack it found comes back. `check_document_values`: also
// a step whose values live in the document, which can be told only before
// another edit is applied over them. Clears the stored key either way.
void close_open_gesture(Document& document, bool check_document_values);

// The inverse of a kind other than Batch, read from the document.
std::expected<DocumentEdit, EditError> inverse_of_single(const Document& document, const DocumentEdit& forward);

// Builds the inverse of `forward` and applies it to the document, journaled,
// member by member for batches (each member's inverse sees what the earlier
// members did). On failure the caller rolls the journal back.
std::expected<DocumentEdit, EditError> simulate_edit(Document& document, const DocumentEdit& forward, Journal& journal,
                                                     MadeObjects* made = nullptr);

// What an edit adds to the document's size and takes out of it
// (document_limits.hpp): each object it makes, replaces or deletes, counted
// with its value before and after.
struct SizeChange {
  DocumentSize added;
  DocumentSize removed;
};

// Whether the edit can change the document's size at all: only meshes, UV
// workspaces and the objects themselves count.
bool may_change_size(const DocumentEdit& edit);

// The change, read from the document before the edit is applied; none for an
// edit that replaces the whole scene content, which is measured once applied.
std::optional<SizeChange> size_change(const Document& document, const DocumentEdit& edit);

// The model's size: the one the history last recorded for this revision when
// the object counts still agree with it, else measured object by object.
DocumentSize measured_model_size(const Document& document);

// Where each vertex entry's object and vertex sit, resolved once so that the
// inverse and the application of a drag step share the lookups.
struct ResolvedVertexEntries {
  std::vector<std::size_t> objects;
  std::vector<std::size_t> vertices;
};

// Fails with the entry's object id when the object or the vertex is missing.
std::expected<ResolvedVertexEntries, EditError> resolve_vertex_entries(const Document& document,
                                                                       std::span<const VertexPositionEntry> entries);

// The current position of every entry's vertex, in entry order.
edit::SetVertexPositions capture_vertex_positions(const Document& document, const edit::SetVertexPositions& forward,
                                                  const ResolvedVertexEntries& resolved);

// Writes the positions (journaled when a journal is given). Cannot fail
// without a journal.
void write_vertex_positions(Document& document, const edit::SetVertexPositions& edit,
                            const ResolvedVertexEntries& resolved, Journal* journal);

// The position of each entry's object (first match by id), or the first
// entry's object id that names none.
template <class Entry>
std::expected<std::vector<std::size_t>, EditError> locate_objects(std::span<const SceneObject> objects,
                                                                  std::span<const Entry> entries) {
  const FirstIndexById<SceneObject> index(objects, entries.size());
  std::vector<std::size_t> positions;
  positions.reserve(entries.size());
  // Entries of one object usually come in a run (a drag lists every vertex).
  std::optional<IdWords> previous;
  for (const Entry& entry : entries) {
    const IdWords words = id_words(entry.object_id);
    if (previous && *previous == words) {
      positions.push_back(positions.back());
      continue;
    }
    const auto position = index.find(entry.object_id);
    if (!position) return std::unexpected(EditError{entry.object_id});
    positions.push_back(*position);
    previous = words;
  }
  return positions;
}

}  // namespace rulka::edit_detail
