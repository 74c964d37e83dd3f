#pragma once
// Whole-record copies and equality tests over document and library records.
// The equality of the records is their defaulted operator==: floats by IEEE
// equality (a NaN is unequal even to itself, +0 equals -0, no tolerance),
// ids, bytes and texts exactly, optionals equal when both absent or both
// equal, id sets as sets (any order), id lists and key lists in order, maps
// as maps. Decisions that nothing changed (no undo step, a no-op edit) rest
// on these rules.
#include <span>
#include <string>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/material.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/scene_components.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/library/records.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

// One swatch of the material library grid.
struct MaterialSwatch {
  std::string name;
  Uuid material_id;
  Rgba8 color;  // material_display_color
  friend bool operator==(const MaterialSwatch&, const MaterialSwatch&) = default;
};

std::vector<MaterialSwatch> collect_material_swatches(std::span<const Material> materials);

inline std::vector<SceneObject> clone_scene_objects(std::span<const SceneObject> objects) {
  return {objects.begin(), objects.end()};
}
inline std::vector<Material> clone_materials(std::span<const Material> materials) {
  return {materials.begin(), materials.end()};
}
inline std::vector<library::Record> clone_library_records(std::span<const library::Record> records) {
  return {records.begin(), records.end()};
}

template <class T>
bool lists_equal(std::span<const T> a, std::span<const T> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}
inline bool scene_objects_equal(std::span<const SceneObject> a, std::span<const SceneObject> b) {
  return lists_equal(a, b);
}
inline bool faces_equal(std::span<const Face> a, std::span<const Face> b) { return lists_equal(a, b); }
inline bool materials_equal(std::span<const Material> a, std::span<const Material> b) { return lists_equal(a, b); }
inline bool property_keys_equal(std::span<const ScenePropertyKey> a, std::span<const ScenePropertyKey> b) {
  return lists_equal(a, b);
}

}  // namespace rulka::ui
