// An edit that commits under an address-space limit leaves room for saving
// its result: with memory short it either runs out and changes nothing, or
// commits with the most a save needs beyond the document (256 MiB) still
// free, and the project saves. It used to commit whatever fitted, and a
// result could then be left without the memory its save needed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "rulka/base/held_address_space.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/long_edit.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

[[maybe_unused]] double address_space_megabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  }
  return 0;
}

// In a process of its own: a torus of 160 x 160 quads is subdivided (in the
// commit step or on a helper) with `room_mb` of address space beyond what
// the process holds, and the result, if it committed, saved. Ends with 0
// when the edit was refused, or committed leaving a save's room and saved.
[[maybe_unused]] void subdivide_then_save(double room_mb, std::uint64_t long_from, const fs::path& target) {
  ScopedSeededIds ids(8);
  ProjectModel model = new_document();
  SceneObject torus = new_scene_object("Torus");
  torus.mesh = build_torus_mesh(160, 0.3f);
  torus.uv_workspace = new_uv_workspace(torus.mesh);
  model.objects = {std::move(torus)};
  UiState ui = UiState::create(std::move(model));
  Document& document = writable_document(ui);
  document.selection.object_ids.insert(document.model.objects.front().id);
  document.selection.active_object_id = document.model.objects.front().id;
  ui.session.long_edit_work = long_from;
  const rlimit limit{static_cast<rlim_t>((address_space_megabytes() + room_mb) * 1024.0 * 1024.0), RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  ui.session.requests.push(request::RunCommand{CommandId::subdivide});
  commit_requests(ui);
  wait_for_long_edit(ui);
  commit_requests(ui);
  if (undo_depth(ui.document()) == 0) {
    std::fprintf(stderr, "refused\n");
    std::_Exit(0);
  }
  bool room = false;
  {
    const HeldAddressSpace save_room(std::size_t{256} << 20);
    room = save_room.held();
  }
  const bool saved =
      format::save_package_file(target, ui.document().model, std::nullopt, default_editor_state()).has_value();
  std::fprintf(stderr, "%s\n", !room ? "committed without room" : saved ? "saved" : "not saved");
  std::_Exit(room && saved ? 0 : 1);
}

TEST(SaveRoom, WhatCommitsWithLittleMemoryStillSaves) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory takes more address space than any limit would leave";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* inherited = std::getenv("RULKA_SAVE_ROOM_TARGET");
  const fs::path target = inherited != nullptr
                              ? fs::path(inherited)
                              : fs::temp_directory_path() / ("rulka-save-room-" + std::to_string(::getpid()));
  ::setenv("RULKA_SAVE_ROOM_TARGET", target.c_str(), 1);
  for (const std::uint64_t long_from : {std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max()}) {
    // The edit alone needs about 75 MB: from room for it and less than the
    // save's to room for both.
    for (double room = 270.0; room <= 400.0; room += 30.0) {
      SCOPED_TRACE(std::to_string(room) + (long_from == 0 ? " MB, off the frame" : " MB, in the commit step"));
      EXPECT_EXIT(subdivide_then_save(room, long_from, target), ::testing::ExitedWithCode(0), "refused|saved");
    }
  }
  fs::remove(target);
#endif
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
