#pragma once
// The scene section of the right sidebar: heading, node inspector (for
// objects that are neither camera nor light) and the outliner in its own
// scroll area. Inert while the timeline plays.
#include <optional>

#include "rulka/base/uuid.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// What the section reads and writes: the session (its requests, the
// render-settings working copy and the status line Join clears), the
// outliner's view state, the library page a selection closes, and the
// timeline, whose playback makes the section inert.
struct SceneSectionAreas {
  DocumentSession& session;
  ViewState& view;
  LibraryWindowState& library;
  ShellRequests& shell;
  const TimelineState& timeline;
  const Localizer& localizer;
};

// The object the outliner selected by a click this frame.
std::optional<Uuid> show_scene_section(const SceneSectionAreas& areas);

}  // namespace rulka::ui
