/*
 * Turns a package warning into one English sentence. The warning's kind picks the sentence, and
 * its object name, key, field and count fill the gaps. Names and keys are quoted and shortened
 * first; a field holding a record type's text is looked up in one of two fixed tables, one giving
 * plural nouns and the other places in the manifest. What the field and an empty string mean
 * depends on the kind, so the code that pushes a warning and the case that words it must agree.
 * Nothing here changes the warning or keeps state between calls.
 */
#include <string>
#include <string_view>
#include <utility>

#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/format/package/package_io.hpp"

namespace rulka::format {

namespace {

// A name or key in quotes, cut short: a damaged file's can be of any length,
// and the line goes into a message box.
std::string quoted_excerpt(std::string_view text) {
  constexpr std::size_t kLongest = 80;  // bytes, backed off to a whole UTF-8 sequence
  if (text.size() <= kLongest) return "\"" + std::string(text) + "\"";
  // The text is longer than 80 bytes here, so text[cut] is in range from the start. The loop steps
  // back while the first byte to be dropped is a UTF-8 continuation byte (10xxxxxx). With a
  // three-byte character at bytes 79 to 81, text[80] is a continuation byte and text[79] is not,
  // so cut ends at 79 and the whole character is left out.
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // The ellipsis stands inside the closing quote and comes on top of the 80 bytes, as the quotes
  // do.
  return "\"" + std::string(text.substr(0, cut)) + "\u2026\"";
}

// What a record type is called in a message, in the plural.
std::string_view record_words(std::string_view type_text) {
  // The left-hand texts are compared whole, "struct " included, so they must match letter for
  // letter what the warning's field carries, such as the "struct AnimationLibrary" that
  // repair_loaded_model passes.
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"struct Mesh", "meshes"},
      {"struct Vertex", "vertices"},
      {"struct Vector3", "positions"},
      {"struct Edge", "edges"},
      {"struct Face", "faces"},
      {"struct Vector2", "UV coordinates"},
      {"struct StoredGrid", "paint grids"},
      {"struct SceneObject", "objects"},
      {"struct Transform", "transforms"},
      {"struct EulerRotation", "rotations"},
      {"struct ColorRgba", "colours"},
      {"struct Material", "materials"},
      {"struct SceneLayer", "layers"},
      {"struct ReferenceImageOverlay", "reference images"},
      {"struct RenderSettingsWire", "render settings"},
      {"struct UvWorkspace", "UV workspaces"},
      {"struct UvMap", "UV maps"},
      {"struct UvEdgeKey", "UV seams"},
      {"struct Stored", "paint atlases"},
      {"struct SceneComponents", "scene components"},
      {"struct SceneCamera", "cameras"},
      {"struct SceneLight", "lights"},
      {"struct AimConstraint", "aim constraints"},
      {"struct SceneExtension", "scene extensions"},
      {"struct ScenePropertyKey", "property keys"},
      {"struct SymmetryState", "symmetry settings"},
      {"struct AnimationLibrary", "animations"},
      {"struct TransformAnimationClip", "animation clips"},
      {"struct ObjectTransformTrack", "animation tracks"},
      {"struct VectorKeyframe", "keyframes"},
      {"struct AnimationChannelBehavior", "channel behaviours"},
      {"struct ManifestState", "project settings"},
      {"struct ManifestScene", "scene lists"},
      {"struct ManifestMetadata", "project descriptions"},
      {"struct CameraState", "view cameras"},
      {"struct GridState", "grid settings"},
      {"struct SelectionState", "selections"},
  };
  for (const auto& [type, words] : kWords) {
    if (type == type_text) return words;
  }
  // A type without a row, or an empty text, still gives a readable sentence, only a vaguer one.
  return "records";
}

// Gives "once" for 1 and "3 times" for 3; a count of 0 would read "0 times".
std::string times(std::size_t count) { return count == 1 ? "once" : std::to_string(count) + " times"; }

// Where in the manifest a level that a save keeps as it stands lies.
std::string_view manifest_level_place(std::string_view type_text) {
  // Some types stand in kWords too: there the text names what the record is, here where it lies. A
  // level missing from this list gets the general wording below.
  static constexpr std::pair<std::string_view, std::string_view> kPlaces[] = {
      {"struct Manifest", "at its top level"},
      {"struct ManifestModel", "in \"model\""},
      {"struct ManifestState", "in \"model\".\"state\""},
      {"struct ManifestMetadata", "in \"model\".\"state\".\"metadata\""},
      {"struct ManifestScene", "in \"model\".\"state\".\"scene\""},
      {"struct AnimationLibrary", "in \"model\".\"state\".\"scene\".\"animation\""},
  };
  for (const auto& [type, place] : kPlaces) {
    if (type == type_text) return place;
  }
  return "in one of its levels";
}

}  // namespace

std::string package_warning_text(const PackageWarning& warning) {
  // Both excerpts are made for every kind, used or not. An empty name or key becomes a pair of
  // quotes and not an empty string, so the cases below that ask whether one was given must test
  // the warning's own members, not these two.
  const std::string object = quoted_excerpt(warning.object_name);
  const std::string key = quoted_excerpt(warning.key);
  // Each case returns, and there is no default label, which lets a compiler warn when a new kind
  // has no case.
  switch (warning.kind) {
    case PackageWarning::Kind::MeshFoundByPath:
      return "the mesh table of the package is damaged; the mesh of object " + object + " was found by its file name";
    case PackageWarning::Kind::MeshUnderOtherKey:
      return "the mesh of object " + object + " is stored under another spelling of its id (" + key +
             ") and was not opened; saving without editing the object restores it";
    case PackageWarning::Kind::MeshNotFound:
      return "the mesh of object " + object + " was not found in the package; the object is empty";
    case PackageWarning::Kind::UnmatchedMesh:
      return "the package holds a mesh that belongs to no object (" + key + "); it is kept when the project is saved";
    case PackageWarning::Kind::RepeatedObjectIdsReplaced:
      return "several objects of the package had the same id; " + std::to_string(warning.count) +
             (warning.count == 1 ? " object was" : " objects were") + " given a new id";
    case PackageWarning::Kind::MeshKeyRepaired:
      // The field is the name the key was read as, not a record type, and goes in at full length.
      return "the mesh of object " + object + " held the damaged key " + key + ", read as \"" + warning.field + "\"";
    case PackageWarning::Kind::MeshListMissing:
      // The field names the absent list. Edges have their own sentence because they can be derived
      // from the faces; any other list stays absent.
      if (warning.field == "edges") {
        return "the mesh of object " + object + " has no edge list; its edges were made again from its faces";
      }
      return "the mesh of object " + object + " has no \"" + warning.field + "\" list and opens without " +
             warning.field + "; saving keeps it so";
    case PackageWarning::Kind::SubdivisionLevelsLowered:
      // The figure comes from the constant that fit_subdivision_previews enforces, so the message
      // follows a change to the budget.
      return "the subdivision previews would hold more than " + std::to_string(kSubdivisionPreviewFaceBudget) +
             " faces; " + std::to_string(warning.count) + (warning.count == 1 ? " object was" : " objects were") +
             " given a lower preview level";
    case PackageWarning::Kind::HierarchyRepaired:
      return "the object hierarchy was inconsistent and has been repaired (" + std::to_string(warning.count) +
             (warning.count == 1 ? " object)" : " objects)");
    case PackageWarning::Kind::MeshKeySkipped:
      // Here the field is a record type's text: "struct Face" with a count of 3 reads "in its
      // faces (3 times)".
      return "the mesh of object " + object + " held the unknown key " + key + " in its " +
             std::string(record_words(warning.field)) + " (" + times(warning.count) +
             "); what it holds was left out and is not saved";
    case PackageWarning::Kind::MeshValuesRepaired:
      // Two repairs share this kind. Only the field "crease" means edge creases; any other field
      // is worded as paint grids.
      if (warning.field == "crease") {
        return "the mesh of object " + object + " held " + std::to_string(warning.count) +
               " edge creases out of range; they were clamped";
      }
      return "the mesh of object " + object + " held " + std::to_string(warning.count) +
             " incomplete paint grids; they were completed";
    case PackageWarning::Kind::UnusableFaces:
      return "the mesh of object " + object + " has " + std::to_string(warning.count) +
             (warning.count == 1 ? " face that names" : " faces that name") +
             " missing vertices or has fewer than three corners; kept, but not shown or exported";
    case PackageWarning::Kind::UnusableEdges:
      return "the mesh of object " + object + " has " + std::to_string(warning.count) +
             (warning.count == 1 ? " edge that does" : " edges that do") + " not join two of its vertices";
    case PackageWarning::Kind::UnreferencedMeshValues:
      return "the mesh of object " + object + " is damaged: " + std::to_string(warning.count) +
             " stored values are not part of it, so parts of it may be missing";
    case PackageWarning::Kind::ManifestKeySkipped:
      return "the project's " + std::string(record_words(warning.field)) + " held the unknown key " + key + " (" +
             times(warning.count) + "); what it holds was left out and is not saved";
    case PackageWarning::Kind::ManifestValuesRepaired:
      // The order of the tests matters. With both key and field empty the warning sums up further
      // repairs; tested after the next condition, it would be reported as incomplete values of
      // "records".
      if (warning.key.empty() && warning.field.empty()) {
        return "the project's records held " + std::to_string(warning.count) +
               " more keys or values of other kinds that were passed over or repaired";
      }
      if (warning.key.empty()) {
        return "the project's " + std::string(record_words(warning.field)) + " held incomplete values (" +
               times(warning.count) + "); they were completed";
      }
      // For a clamped reference image, repair_loaded_model passes the key "referenceImage", its
      // type text and a count of 1, giving: the project's reference images held "referenceImage"
      // missing or out of range (once).
      return "the project's " + std::string(record_words(warning.field)) + " held " + key +
             " missing or out of range (" + times(warning.count) + "); it was replaced or clamped";
    case PackageWarning::Kind::UvMapsRepaired:
      // The count is at least 1 even if only the active map changed, since changed_uv_entries
      // raises 0 to 1.
      return "the UV maps of object " + object + " did not match its faces; " + std::to_string(warning.count) +
             (warning.count == 1 ? " entry was" : " entries were") + " made again";
    case PackageWarning::Kind::ChecksumMismatch:
      // An empty object name marks the checksum as the project description's, and the key then
      // names what was checked.
      if (warning.object_name.empty()) {
        return "the project's description (" + key +
               ") is not as it was saved (its checksum differs): the file is "
               "damaged, and values of the project may be wrong";
      }
      return "the mesh of object " + object + " is not as it was saved (its checksum differs): the file is damaged";
    case PackageWarning::Kind::ChecksumsUnreadable:
      return "the checksums of the package are damaged, so its meshes could not be checked";
    case PackageWarning::Kind::ChecksumsMisnamed:
      return "the checksums of the package are stored under a damaged name (" + key +
             "): the file is damaged; they were read from there";
    case PackageWarning::Kind::ChecksumUnmatched:
      return "the checksums of the package hold a sum for a mesh the package does not have (" + key +
             "): the file is damaged";
    case PackageWarning::Kind::ChecksumMissing:
      return "the mesh of object " + object +
             " has no checksum where the package's other meshes have one: the file is damaged";
    case PackageWarning::Kind::EntryDropped:
      return "the package held an entry under a damaged or unsafe name (" + key +
             "): the file is damaged; the entry was left out and is not saved";
    case PackageWarning::Kind::ManifestKeyKept:
      // The field picks the place: "struct ManifestModel" gives the words in "model" after the
      // quoted key.
      return "the project's manifest holds the unknown key " + key + " " +
             std::string(manifest_level_place(warning.field)) +
             ", which this version does not read: what it holds is not shown, and saving keeps it";
  }
  // Reached only by a kind that no case above handles; without it the function would end without
  // returning a string.
  return "the package was damaged";
}

}  // namespace rulka::format
