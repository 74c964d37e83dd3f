#pragma once
// The library page of the right sidebar: the project's public metadata
// form, sign-in and publishing (Metadata tab), and the search with its
// record cards (Library tab). The page never talks to the network: every
// action that needs the back end leaves one request in `library_request`,
// and the application frame applies the worker's replies to the same state.
//
//   show_library_sidebar(ui.library, ui.shell, panel_context(ui));
//   // heading, tabs, status, busy row, scroll area around show_library_page
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rulka/core/document/json_value.hpp"
#include "rulka/library/records.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// Character limits of the page's text fields.
inline constexpr std::size_t kLibraryLineLimit = 200;  // title, author, tags, search
inline constexpr std::size_t kLibrarySummaryLimit = 4000;
inline constexpr std::size_t kLibraryLicenseLimit = 1000;

// The sidebar's frame of the page (shown while `library_open`): reloads the
// form from the document when it changed and nothing is being typed, then
// the heading, the Metadata/Library tabs, the not-configured note, the
// status with Dismiss, the busy row with Cancel, and the scroll area
// "public_library_scroll" holding `show_library_page`.
void show_library_sidebar(LibraryWindowState& library, ShellRequests& shell, const PanelContext& panel);

// The page body for the current tab. Leaves at most one new request.
void show_library_page(LibraryWindowState& library, ShellRequests& shell, const PanelContext& panel);

// The form's texts into the document's title and metadata, as one undo step
// (modifiedAt changes, so every call makes one). Clears the form revision so
// the form reloads in its normalised form.
void commit_project_metadata(LibraryWindowState& library, const PanelContext& panel);

// A createdAt/modifiedAt value as shown: a number of seconds since
// 2001-01-01 UTC as "%Y-%m-%d", a text unchanged, anything else empty.
std::string format_metadata_date(const JsonValue& value);

// The form's texts from the document (title, author, summary, tags joined
// with ", ") and the revision they were read at.
void reload_library_form(LibraryWindowState& library, const Document& document);

}  // namespace rulka::ui
