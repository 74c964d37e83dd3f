// The whole package: load_package, then save_package over the same bytes,
// then load again. Whatever loads must save, and what it saves must load
// and save again to a package that loads as the same project. The other
// targets stop at the container, a record or a blob; this one reaches the
// manifest's records, the mesh table, the hierarchy and the repairs of load.
// The view the program opens with is read from the same bytes, as opening
// does, and written into the saved package it reads back the same.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "rulka/core/document/selection.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/project_hash/project_hash.hpp"

namespace {

// Far below the real limits, so that one input stays within the fuzzer's
// memory limit under the sanitizers.
rulka::format::PackageLimits fuzz_limits() {
  rulka::format::PackageLimits limits;
  limits.faces = 1 << 14;
  limits.vertices = 1 << 15;
  limits.edges = 1 << 15;
  limits.vertex_references = 1 << 17;
  limits.uv_entries = 1 << 15;
  limits.uv_corners = 1 << 17;
  limits.paint_cells = 1 << 16;
  limits.paint_padding = 1 << 14;
  limits.atlas_texels = 1 << 18;
  limits.unbacked_atlas_texels = 1 << 16;
  return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rulka::format;
  static const PackageLimits limits = fuzz_limits();
  const std::span<const std::uint8_t> bytes(data, size);
  // Read beside the load when a project opens, so on any bytes.
  auto quick_state = read_loaded_editor_state(bytes);
  auto first = load_package_with_warnings(bytes, limits);
  if (!first) {
    if (package_error_text(first.error()).empty()) std::abort();
    return 0;
  }
  // Once the load succeeded, the quick read is the checked one.
  auto checked_state = read_editor_state(bytes);
  if (checked_state.has_value() != quick_state.has_value()) std::abort();
  if (checked_state ? *checked_state != *quick_state
                    : package_error_text(checked_state.error()) != package_error_text(quick_state.error())) {
    std::abort();
  }
  for (const PackageWarning& warning : first->warnings) {
    if (package_warning_text(warning).empty()) std::abort();
  }
  auto saved = save_package(first->model, bytes);
  if (!saved) std::abort();
  if (auto state = read_loaded_editor_state(bytes)) {
    state->selection = rulka::sanitize_selection(state->selection, first->model);
    auto with_state = write_editor_state(*saved, *state);
    if (!with_state) std::abort();
    auto back = read_editor_state(*with_state);
    if (!back) std::abort();
    auto again = write_editor_state(*saved, *back);
    if (!again || *again != *with_state) std::abort();
  } else if (package_error_text(state.error()).empty()) {
    std::abort();
  }
  auto second = load_package_with_warnings(*saved, limits);
  if (!second) std::abort();
  auto resaved = save_package(second->model, *saved);
  if (!resaved) std::abort();
  auto third = load_package_with_warnings(*resaved, limits);
  if (!third) std::abort();
  if (project_hash(third->model) != project_hash(second->model)) std::abort();
  return 0;
}
