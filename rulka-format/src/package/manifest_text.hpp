#pragma once
// The text of "manifest.json" for a fresh package or a save over an earlier
// one, written straight from the model: no value tree of the manifest is
// made, and the members of each level come in key order as they are
// written, so the bytes are those of printing the tree that building and
// merging would make.
#include <map>
#include <span>
#include <string>

#include "package/manifest_outline.hpp"
#include "package/stored_objects.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/document/project_model.hpp"

namespace rulka::format {

struct ManifestSources {
  const ProjectModel* model = nullptr;
  std::span<const StoredObject> objects;
  // Upper-case id text (or a kept foreign key) -> blob path.
  std::map<std::string, std::string> mesh_paths;
  // The earlier manifest to merge into; none (or one whose root is no
  // object) gives a fresh manifest with the default editor state.
  const ManifestOutline* earlier = nullptr;
  // Replaces the editor-state members (as write_editor_state would).
  const EditorState* editor_state = nullptr;
  // When given, gets where the values of the editor-state members stand in
  // the text (for the manifest's checksum, which leaves them out).
  MemberSpans* editor_spans = nullptr;
  // The same for the scene's members (its "objects").
  MemberSpans* scene_spans = nullptr;
};

std::string write_package_manifest(const ManifestSources& sources);
// The same text handed to `sink` as it is written, never held whole (only
// records that may still be rearranged are). False when the sink failed.
bool write_package_manifest(const ManifestSources& sources, JsonTextSink sink);
// About the text's length, generous.
std::uint64_t package_manifest_size_estimate(const ManifestSources& sources);

// The editor-state members "activeTool", "camera", "grid" and "selection" as
// write_editor_state stores them (selection ids spelled "objectIDs", ...).
JsonObject stored_editor_state_members(const EditorState& state);

}  // namespace rulka::format
