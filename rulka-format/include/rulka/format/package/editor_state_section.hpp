#pragma once
// The editor state (camera, grid, selection, active tool) inside a package:
// the members "camera", "grid", "selection" and "activeTool" of the
// manifest's "model"."state", beside the project's own members. Both
// functions are pure; the input bytes are never changed.
#include <cstdint>
#include <expected>
#include <span>

#include "rulka/core/document/editor_state.hpp"
#include "rulka/format/container/container.hpp"
#include "rulka/format/package/package_error.hpp"

namespace rulka::format {

// The stored state with its grid sanitised; a "state" without editor members
// reads as the default state, a manifest without "model"."state" fails
// (InvalidManifest).
std::expected<EditorState, PackageError> read_editor_state(std::span<const std::uint8_t> bytes);
// As read_editor_state for bytes load_package_with_warnings reads without
// error: the manifest is then known to be well-formed, so the project's
// members around the editor state are passed over without a second check.
// Other bytes give some state or error, read within their bounds: the two
// may run side by side, the answer counting only once the load succeeded.
std::expected<EditorState, PackageError> read_loaded_editor_state(std::span<const std::uint8_t> bytes);

// New package bytes whose manifest holds `state` (selection ids spelled
// "objectIDs", "activeObjectID", ...), printed compact with sorted keys. Every
// other entry keeps its bytes. A missing or null "model" or "state" is
// created; a manifest root, "model" or "state" holding any other kind of
// value fails with InvalidManifest.
std::expected<Bytes, PackageError> write_editor_state(std::span<const std::uint8_t> bytes, const EditorState& state);

}  // namespace rulka::format
