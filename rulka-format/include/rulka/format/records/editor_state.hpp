#pragma once
// Stored form of the editor state (camera, grid, selection, active tool),
// written to and read from a JSON value tree.
//
// The writer spells the selection's id members "objectIds", "activeObjectId",
// "vertexIds", ... ; the reader also accepts "objectIDs", "activeObjectID",
// ... (one member either way: both spellings together are a duplicate named
// by the first form). Id sets are written in ascending order, active ids as
// null when absent, enumerations by name. Every member except the
// selection's "mode" may be absent and takes the value of
// default_editor_state(). Values are returned as read (the caller sanitises
// the grid).
//
// The active tool is stored by its command's name; five UV commands write
// "Uv" for "UV" ("rotateUv90", "resetUv", "fitUvToFace", "copyUv",
// "pasteUv"), and only these spellings are read.
//
// The file writer stores a non-finite camera number or rotation snap as its
// default.
#include <cstddef>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "rulka/core/document/editor_state.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

// In value order.
std::span<const std::string_view> rulka_tool_names();  // 81 names, "move" ... "rotateZ90"

JsonValue serialize_editor_state_value(const EditorState& state);

std::expected<EditorState, JsonError> deserialize_editor_state_value(const JsonValue& value);
std::expected<SelectionState, JsonError> deserialize_selection_state_value(const JsonValue& value);

// The keys of the stored editor-state members (`members` by name: "camera",
// "grid", "selection", "activeTool") that their records do not know, noted
// as the text readers note a skipped key (add_read_note, SkippedKey): the
// reader passes them over, and the state a save writes holds only what was
// read.
void note_unknown_editor_state_keys(const JsonObject& members, std::vector<ReadNote>& notes, std::size_t& dropped);

}  // namespace rulka::format
