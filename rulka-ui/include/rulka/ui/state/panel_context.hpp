#pragma once
// What every panel reads and where it asks for changes: the document as the
// frame found it (const), the translations and the frame's requests. A panel
// takes this and the area records it reads and writes (ui_areas.hpp); only
// the frame's composers hold the whole UiState.
//
//   show_uv_panel(ui.uv, panel_context(ui));
#include "rulka/core/document/document.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/requests.hpp"

namespace rulka::ui {

struct PanelContext {
  const Document& document;
  const Localizer& localizer;
  RequestQueue& requests;
};

}  // namespace rulka::ui
