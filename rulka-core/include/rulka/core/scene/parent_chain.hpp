#pragma once
// The parent chain of a scene object: the one walk every placement through
// the hierarchy uses, so all of them agree.
//
// The chain is [object, parent, grandparent, ...]. A parent id already on
// the chain (a cycle) ends it there: that is not an error, and every object
// is placed once. A parent id that names no object makes the whole chain
// fail with that id. Objects are found by id, the first match in the list
// (or the index) winning.
#include <expected>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka {

using ParentChain = std::vector<const SceneObject*>;

// The id the chain could not find: the object itself or an ancestor.
struct MissingObject {
  Uuid id;
  friend constexpr bool operator==(const MissingObject&, const MissingObject&) = default;
};

// The chain of the first object with `object_id`.
std::expected<ParentChain, MissingObject> resolve_parent_chain(std::span<const SceneObject> objects,
                                                               const Uuid& object_id);
// The chain of `object` itself (which need not be in the list), its
// ancestors found in `objects`.
std::expected<ParentChain, MissingObject> resolve_parent_chain_of(std::span<const SceneObject> objects,
                                                                  const SceneObject& object);
// The same through an index.
std::expected<ParentChain, MissingObject> resolve_parent_chain_of(const ObjectIndex& index, const SceneObject& object);

}  // namespace rulka
