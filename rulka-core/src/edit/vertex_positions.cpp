// Vertex position edits are the steps of a gizmo drag in component mode, so
// their lookups are resolved once and shared by the inverse and the write.
#include <memory>
#include <optional>

#include "edit/edit_internal.hpp"

namespace rulka::edit_detail {

// Turns the ids of each entry into an object index and a vertex index, both in entry order. The
// indices hold only while the object and vertex lists keep their order and size, so the capture
// and the write must follow before either changes.
std::expected<ResolvedVertexEntries, EditError> resolve_vertex_entries(const Document& document,
                                                                       std::span<const VertexPositionEntry> entries) {
  const auto& objects = document.model.objects;
  auto object_positions = locate_objects<VertexPositionEntry>(objects, entries);
  if (!object_positions) return std::unexpected(object_positions.error());
  ResolvedVertexEntries resolved;
  resolved.objects = std::move(*object_positions);
  resolved.vertices.reserve(entries.size());
  // One vertex index per object, built on the object's first entry.
  std::vector<std::optional<FirstIndexById<Vertex>>> vertex_indices(objects.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t o = resolved.objects[i];
    auto& index = vertex_indices[o];
    if (!index) index.emplace(std::span<const Vertex>(objects[o].mesh.vertices), entries.size());
    const auto v = index->find(entries[i].vertex_id);
    // The error names the object even though it was found; it is the vertex that is missing from
    // its mesh.
    if (!v) return std::unexpected(EditError{entries[i].object_id});
    resolved.vertices.push_back(*v);
  }
  return resolved;
}

// Must run before the write, as it reads the positions still in the document. `resolved` must come
// from these same entries, since both are walked by one index.
edit::SetVertexPositions capture_vertex_positions(const Document& document, const edit::SetVertexPositions& forward,
                                                  const ResolvedVertexEntries& resolved) {
  edit::SetVertexPositions inverse;
  inverse.entries.reserve(forward.entries.size());
  for (std::size_t i = 0; i < forward.entries.size(); ++i) {
    const VertexPositionEntry& entry = forward.entries[i];
    const Vector3 current = document.model.objects[resolved.objects[i]].mesh.vertices[resolved.vertices[i]].position;
    inverse.entries.push_back(VertexPositionEntry{entry.object_id, entry.vertex_id, current});
  }
  return inverse;
}

void write_vertex_positions(Document& document, const edit::SetVertexPositions& edit,
                            const ResolvedVertexEntries& resolved, Journal* journal) {
  auto& objects = document.model.objects;
  // Without a journal nothing is saved, and this loop takes no memory, so it cannot stop half way.
  if (journal == nullptr) {
    for (std::size_t i = 0; i < edit.entries.size(); ++i) {
      objects[resolved.objects[i]].mesh.vertices[resolved.vertices[i]].position = edit.entries[i].position;
    }
    return;
  }
  struct Saved {
    std::size_t object;
    std::size_t vertex;
    Vector3 position;
  };
  // Held by pointer, so a copy of the step copies the pointer and not the list.
  auto saved = std::make_shared<std::vector<Saved>>();
  saved->reserve(edit.entries.size());
  for (std::size_t i = 0; i < edit.entries.size(); ++i) {
    // All old positions are read before the first write. A vertex listed twice is therefore saved
    // twice with the same original value, and rolling back ends on that value.
    const Vector3 position = objects[resolved.objects[i]].mesh.vertices[resolved.vertices[i]].position;
    saved->push_back(Saved{resolved.objects[i], resolved.vertices[i], position});
  }
  // The step finds its vertices by index, which is right only because the journal takes back later
  // changes to the lists first.
  journal->record([saved](Document& d) {
    for (auto it = saved->rbegin(); it != saved->rend(); ++it) {
      d.model.objects[it->object].mesh.vertices[it->vertex].position = it->position;
    }
  });
  for (std::size_t i = 0; i < edit.entries.size(); ++i) {
    objects[resolved.objects[i]].mesh.vertices[resolved.vertices[i]].position = edit.entries[i].position;
  }
}

}  // namespace rulka::edit_detail
