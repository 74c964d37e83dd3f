/*
 * Copies scene objects out one call at a time through a caller-held cursor, prepares the members
 * of a batch edit, and erases objects by id.
 */
#include "rulka/core/edit/document_content.hpp"

#include <algorithm>

#include "rulka/core/edit/apply.hpp"

namespace rulka {

std::optional<std::expected<ObjectInsertion, EditError>> next_object_copy(ObjectIdCursor& cursor,
                                                                          std::span<const SceneObject> objects) {
  if (cursor.next >= cursor.ids.size()) return std::nullopt;
  // The cursor moves on before the lookup, so a call after a missing-id error continues with the
  // next id.
  const Uuid& id = cursor.ids[cursor.next++];
  const auto found = std::find_if(objects.begin(), objects.end(), [&](const SceneObject& o) { return o.id == id; });
  if (found == objects.end()) return std::unexpected(EditError{id});
  // The index is the object's place in `objects`: a match on the third gives 2.
  return ObjectInsertion{*found, static_cast<std::uint64_t>(found - objects.begin())};
}

// Copies come in list order, and an id that matches no object is passed over silently.
std::optional<SceneObject> next_object_copy_in_set(ObjectListCursor& cursor, const IdSet& ids) {
  while (cursor.next < cursor.objects.size()) {
    const SceneObject& object = cursor.objects[cursor.next++];
    if (ids.contains(object.id)) return object;
  }
  return std::nullopt;
}

std::expected<std::vector<DocumentEdit>, EditError> prepare_batch_members(std::vector<DocumentEdit> members,
                                                                          const Document& document) {
  for (DocumentEdit& member : members) {
    // Each member is prepared against the same unchanged document, so none sees an earlier
    // member's effect.
    auto prepared = prepare_forward_edit(document, std::move(member));
    if (!prepared) return std::unexpected(prepared.error());
    member = std::move(*prepared);
  }
  return members;
}

void remove_objects_in_set(std::vector<SceneObject>& objects, const IdSet& ids) {
  if (ids.empty()) return;
  std::erase_if(objects, [&](const SceneObject& o) { return ids.contains(o.id); });
}

}  // namespace rulka
