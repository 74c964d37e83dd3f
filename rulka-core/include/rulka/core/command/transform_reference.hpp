#pragma once
// The object a transform frame's active-element centre refers to.
#include "rulka/core/document/document.hpp"

namespace rulka {

// The active object when it is selected and visible with all its ancestors;
// otherwise the first selected object, in document order, that is visible
// with its ancestors; null when no selected object is visible.
const SceneObject* find_transform_reference_object(const Document& document);

}  // namespace rulka
