#pragma once
// Object references inside scene components, rewritten when objects get new
// ids (library import, Duplicate, array copies).
#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/scene_components.hpp"

namespace rulka {

// Rewrites the aim target and every extension node reference through
// `id_map` (old object id -> new). An id the map lacks stays when
// `keep_unmapped`; otherwise the aim constraint is removed, or the reference
// entry dropped. Extensions themselves always stay, and nothing else changes.
void remap_component_references(SceneComponents& components, const IdMap<Uuid>& id_map, bool keep_unmapped);

}  // namespace rulka
