/*
 * Flattens a list of materials into plain swatches of name, id and display colour, one per
 * material in the same order.
 */
#include "rulka/ui/widgets/record_copies.hpp"

namespace rulka::ui {

std::vector<MaterialSwatch> collect_material_swatches(std::span<const Material> materials) {
  std::vector<MaterialSwatch> swatches;
  swatches.reserve(materials.size());
  for (const Material& material : materials) {
    swatches.push_back(MaterialSwatch{material.name, material.id, material_display_color(material)});
  }
  return swatches;
}

}  // namespace rulka::ui
