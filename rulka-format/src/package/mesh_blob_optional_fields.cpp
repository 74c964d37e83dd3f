/*
 * Converts the paint-grid cells of a mesh's property-list tree in place between stored strings and
 * one-entry "Some"/"None" dictionaries, leaving anything of another shape as it was.
 */
#include "rulka/format/package/mesh_blob.hpp"

namespace rulka::format {

void rewrite_optional_fields(PlistValue& root, OptionalFieldDirection direction) {
  auto* mesh = std::get_if<PlistDictionary>(&root.value);
  if (mesh == nullptr) return;
  auto* faces_value = mesh->find("faces");
  auto* faces = faces_value ? std::get_if<PlistArray>(&faces_value->value) : nullptr;
  if (faces == nullptr) return;
  for (PlistValue& face_value : *faces) {
    auto* face = std::get_if<PlistDictionary>(&face_value.value);
    auto* grid_value = face ? face->find("paintGrid") : nullptr;
    auto* grid = grid_value ? std::get_if<PlistDictionary>(&grid_value->value) : nullptr;
    auto* cells_value = grid ? grid->find("cells") : nullptr;
    auto* cells = cells_value ? std::get_if<PlistArray>(&cells_value->value) : nullptr;
    // A face without a paint grid ends up here too, so one odd face doesn't stop the rest.
    if (cells == nullptr) continue;
    for (PlistValue& cell : *cells) {
      if (direction == OptionalFieldDirection::Writing) {
        auto* wrapped = std::get_if<PlistDictionary>(&cell.value);
        if (wrapped == nullptr) continue;
        if (const PlistValue* some = wrapped->find("Some")) {
          // `some` points inside `cell`, so the value is copied out before the assignment destroys
          // the dictionary holding it.
          PlistValue copy = *some;
          cell = std::move(copy);
        } else if (wrapped->find("None") != nullptr) {
          cell = PlistValue("$null");
        }
      } else {
        auto* text = std::get_if<std::string>(&cell.value);
        // Cells already wrapped are dictionaries and are passed over, so a second run doesn't nest
        // them.
        if (text == nullptr) continue;
        PlistDictionary wrapped;
        // "$null" becomes {"None": ""}; the mesh reader accepts "None" only with a string value.
        if (*text == "$null")
          wrapped.append("None", std::string());
        else
          wrapped.append("Some", std::move(*text));
        cell = PlistValue(std::move(wrapped));
      }
    }
  }
}

}  // namespace rulka::format
