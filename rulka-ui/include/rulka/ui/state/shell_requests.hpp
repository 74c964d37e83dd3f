#pragma once
// The requests the interface makes of the application shell: file commands,
// imports and exports, the path-traced render, the online library. Drawing
// (and the shell itself, before the frame) pushes them to one queue; after
// the frame the shell takes the queue and carries them out in order.
//
//   if (ImGui::Button(save)) ui.shell.push(FileCommand{FileCommandKind::Save, {}});
//   ...
//   for (ShellRequest& request : ui.shell.take()) std::visit(carry_out, request);
//
// A queue holds one request of each kind: a newer one replaces the older,
// as a second click on another export entry replaces the first. Results
// come back through the interface's setters (set_recent_projects,
// set_svg_import_source, apply_library_page, ...).
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rulka/library/host.hpp"
#include "rulka/ui/state/file_command.hpp"

namespace rulka::ui {

// The import and export entries of the menus and the toolbar popup.
enum class InterchangeRequest : std::uint8_t {
  import_svg = 0,  // choose an SVG file; its options dialog follows
  obj_textured = 1,
  obj_vertex_colors = 2,
  usdz = 3,
  stl = 4,
  glb = 5,
  viewport_png = 6,
};

// An SVG file chosen for import with its options: waiting for the options
// dialog (`DocumentSession::svg_import_source`) and, once confirmed, the
// request the shell imports.
struct SvgImportSource {
  std::string file_name;
  std::string file_stem;
  std::vector<std::uint8_t> contents;
  std::uint64_t curve_quality = 12;
  float width = 4.0f;
  float depth = 0.25f;
  bool combine_paths = true;
};
using SvgImportRequest = SvgImportSource;

// The file dialog for a reference picture.
struct ReferenceImportRequest {
  friend bool operator==(const ReferenceImportRequest&, const ReferenceImportRequest&) = default;
};

// The file dialog for an HDR environment, with its translated title, filter
// name and error text.
struct HdrImportRequest {
  std::string title;
  std::string filter_name;
  std::string error_text;
  friend bool operator==(const HdrImportRequest&, const HdrImportRequest&) = default;
};

// What the path render window asks of the shell.
enum class PathRenderAction : std::uint8_t { start = 0, cancel = 1, save = 2 };

using ShellRequest = std::variant<FileCommand, InterchangeRequest, SvgImportRequest, ReferenceImportRequest,
                                  HdrImportRequest, PathRenderAction, library::LibraryRequest>;

// The requests to the shell, in the order they were made.
struct ShellRequests {
  std::vector<ShellRequest> items;

  // Queues `request`; a queued request of the same kind is dropped.
  void push(ShellRequest request) {
    std::erase_if(items, [&](const ShellRequest& queued) { return queued.index() == request.index(); });
    items.push_back(std::move(request));
  }

  // The queued request of kind `Request`, or null.
  template <class Request>
  const Request* find() const {
    for (const ShellRequest& queued : items) {
      if (const Request* found = std::get_if<Request>(&queued)) return found;
    }
    return nullptr;
  }
  template <class Request>
  bool holds() const {
    return find<Request>() != nullptr;
  }

  // Empties the queue, handing over what it held.
  std::vector<ShellRequest> take() { return std::exchange(items, {}); }
};

}  // namespace rulka::ui
