/*
 * Points the object ids held by a set of components at their mapped ids. Targets absent from the
 * map are kept or dropped, as the caller chooses.
 */
#include "rulka/core/scene/component_references.hpp"

namespace rulka {

void remap_component_references(SceneComponents& components, const IdMap<Uuid>& id_map, bool keep_unmapped) {
  if (components.aim) {
    const auto mapped = id_map.find(components.aim->target_id);
    if (mapped != id_map.end()) {
      components.aim->target_id = mapped->second;
    } else if (!keep_unmapped) {
      // Without its target the whole aim goes, not just the id.
      components.aim.reset();
    }
  }
  for (auto& [name, extension] : components.extensions) {
    auto& references = extension.node_references;
    for (auto it = references.begin(); it != references.end();) {
      const auto mapped = id_map.find(it->second);
      if (mapped != id_map.end()) {
        it->second = mapped->second;
        ++it;
      } else if (keep_unmapped) {
        ++it;
      } else {
        // The erase returns the entry after the removed one, so this branch must not advance
        // again.
        it = references.erase(it);
      }
    }
  }
}

}  // namespace rulka
