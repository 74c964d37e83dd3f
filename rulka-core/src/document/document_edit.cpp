/*
 * Turns a refused edit and an edit's kind into English text. A refusal carries either an exceeded
 * document limit or the id of an object that was not found, and the message follows whichever it
 * holds.
 */
#include "rulka/core/document/document_edit.hpp"

#include <array>

namespace rulka {

std::string edit_error_text(const EditError& error) {
  // The limit is tested first; the object id is reported only when no limit is present.
  if (const auto& over = error.beyond_limit) {
    return "the document would hold " + std::to_string(over->size) + " " +
           std::string(document_measure_name(over->measure)) + ", more than " + std::to_string(over->limit);
  }
  return "object " + to_string(error.object_id) + " does not exist";
}

// The enumerator's value is the index into the table, so the names must stand in the enumerators'
// order.
std::string_view document_edit_kind_name(DocumentEditKind kind) {
  // clang-format off
  static constexpr std::array<std::string_view, kDocumentEditKindCount> kNames{
      "SetObjectComponents",   "SetProjectIdentity",  "SetProjectMetadata",     "MergeProject",
      "RestoreSceneContent",   "SetSceneLayers",      "SetObjectLayers",        "SetHierarchy",
      "ImportSvg",             "SetAnimation",        "SetProjectUnit",         "SetReferenceImage",
      "SetRenderSettings",     "SetObjectUv",         "SetMaterials",           "SetObjectTransform",
      "SetObjectTransforms",   "SetVertexPositions",  "SetObjectMeshes",        "SetMeshesAndTransforms",
      "SetSubdivisionLevels",  "SetObjectVisibilities", "SetHiddenFaces",       "CreateObjects",
      "DeleteObjects",         "Batch",               "RenameObject",           "SetObjectVisibility"};
  // clang-format on
  const auto index = static_cast<std::size_t>(kind);
  // A value past the table's end gets a fallback instead of an out-of-range read.
  return index < kNames.size() ? kNames[index] : std::string_view("unknown");
}

}  // namespace rulka
