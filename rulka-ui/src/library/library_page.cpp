/*
 * Draws the library sidebar: a metadata tab that edits and publishes the open project, and a
 * library tab that searches, pages through and acts on shared records. The sidebar entry point
 * first syncs the form with the document, then draws tabs, status and progress, and last the page
 * of the chosen tab. Nothing here does network work or changes the document: clicks push requests
 * into the shell or the panel queue, and later frames show what has come back in the window state.
 * The form remembers the project values it was last filled from, which is how typed text is told
 * from loaded text.
 */
#include "rulka/ui/library/library_page.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <variant>

#include "rulka/core/document/project_metadata.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/library/client.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/base/scene_queries.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {
// Declared ahead because the two tab functions call them, while the bodies stand further down,
// after the form helpers they use.
void show_library_card(LibraryWindowState& library, ShellRequests& shell, const Localizer& localizer,
                       const library::Record& record);
void show_library_card_actions(LibraryWindowState& library, ShellRequests& shell, const Localizer& localizer,
                               const library::Record& record);
void show_metadata_date_row(const char* label, const JsonValue& value);
void show_upload_buttons(LibraryWindowState& library, ShellRequests& shell, const PanelContext& panel);
}  // namespace
namespace {

namespace req = library::request;

// Seconds from 1970-01-01 to 2001-01-01, the epoch of stored times.
constexpr double kReferenceEpochOffset = 978307200.0;
constexpr ImU32 kCardFill = IM_COL32(27, 29, 33, 255);
constexpr float kThumbnailWidth = 96.0f;
constexpr float kThumbnailHeight = 72.0f;

// A fixed ASCII set, so the result does not hang on the C locale, and bytes of multi-byte UTF-8
// characters, all 0x80 or above, never match.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Counts code points by skipping continuation bytes (10xxxxxx): "é" is two bytes and counts as
// one. A combining mark counts as a character of its own.
std::size_t utf8_length(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Reaches the callback through ImGui's UserData pointer. It lives on the stack of limited_input,
// which is enough because ImGui runs the callback inside the input call.
struct LimitedText {
  std::string* text = nullptr;
  std::size_t limit = 0;
};

// Grows the string with ImGui's buffer, and takes back what an edit typed or
// pasted past the limit (the characters just before the cursor).
int limited_text_callback(ImGuiInputTextCallbackData* data) {
  auto* field = static_cast<LimitedText*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    field->text->resize(static_cast<std::size_t>(data->BufTextLen));
    // Resizing may move the string's storage, so ImGui must be given the new pointer before it
    // writes on.
    data->Buf = field->text->data();
  } else if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
    const std::string_view now(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    std::size_t excess = utf8_length(now);
    if (excess <= field->limit) return 0;
    excess -= field->limit;
    int start = data->CursorPos;
    // Steps back one whole character per round, over its continuation bytes, so no character is
    // cut in half. With a limit of 5, "abcdefg" and the cursor at 7, the excess is 2, start goes
    // from 7 to 5, and "fg" is deleted. The walk ends at the start of the text even if some excess
    // is left.
    while (excess > 0 && start > 0) {
      --start;
      while (start > 0 && (static_cast<unsigned char>(data->Buf[start]) & 0xC0) == 0x80) --start;
      --excess;
    }
    data->DeleteChars(start, data->CursorPos - start);
  }
  return 0;
}

enum class FieldKind : std::uint8_t { line, multiline };

// A text field on `text` of the full available width; true when edited.
bool limited_input(const char* id, const char* hint, std::string& text, std::size_t limit, FieldKind kind,
                   ImGuiInputTextFlags flags = 0, float rows = 1.0f) {
  // ImGui is told the buffer holds capacity() + 1 bytes, the string's own terminator included. At
  // least one spare byte is kept here; further growth goes through the resize callback.
  if (text.capacity() < text.size() + 1) text.reserve(text.size() + 1);
  LimitedText field{&text, limit};
  // Both events are needed: Resize lets the std::string grow with the text, Edit enforces the
  // limit. Flags passed by the caller are kept.
  flags |= ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit;
  ImGui::SetNextItemWidth(-1.0f);
  if (kind == FieldKind::multiline) {
    const float height = ImGui::GetTextLineHeight() * rows + ImGui::GetStyle().FramePadding.y * 2.0f;
    return ImGui::InputTextMultiline(id, text.data(), text.capacity() + 1, ImVec2(-1.0f, height), flags,
                                     limited_text_callback, &field);
  }
  if (hint != nullptr) {
    return ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1, flags, limited_text_callback, &field);
  }
  return ImGui::InputText(id, text.data(), text.capacity() + 1, flags, limited_text_callback, &field);
}

// Drawn unformatted, so a percent sign in a title or a server message is shown as it is and not
// read as a format.
void label(const std::string& text) { ImGui::TextUnformatted(text.c_str()); }

bool button(const std::string& text, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(text.c_str());
  ImGui::EndDisabled();
  return clicked && enabled;
}

// The scale goes back to 1.0, not to the value found on entry, so a caller that has set its own
// window font scale would lose it.
void small_text(const std::string& text) {
  ImGui::SetWindowFontScale(0.85f);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  ImGui::SetWindowFontScale(1.0f);
}

// The form compares this joined text with the tags field to see whether the user edited it, so a
// change of separator also changes that comparison.
std::string join_tags(const std::vector<std::string>& tags) {
  std::string joined;
  for (const std::string& tag : tags) {
    if (!joined.empty()) joined += ", ";
    joined += tag;
  }
  return joined;
}

bool is_published(const library::Record& record) { return record.status == "published"; }

bool rect_visible(ImVec2 min, ImVec2 max) { return ImGui::IsRectVisible(min, max); }

// A JSON number may be held as unsigned, signed or floating; all three become double, so integers
// beyond 2^53 can lose their last digits. Every other kind of value gives nothing.
std::optional<double> json_number(const JsonValue& value) {
  if (const auto* u = std::get_if<std::uint64_t>(&value.value)) return static_cast<double>(*u);
  if (const auto* i = std::get_if<std::int64_t>(&value.value)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value.value)) return *d;
  return std::nullopt;
}

// Truncates toward zero, saturating; NaN gives 0.
std::int64_t saturating_seconds(double seconds) {
  if (std::isnan(seconds)) return 0;
  constexpr double kMax = 9223372036854775807.0;  // rounds to 2^63
  // The comparison includes equality because 2^63 itself does not fit an int64, and casting an
  // out-of-range double is undefined.
  if (seconds >= kMax) return std::numeric_limits<std::int64_t>::max();
  if (seconds <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(seconds);
}

// The proleptic Gregorian date of a day count from 1970-01-01 (Howard
// Hinnant's civil_from_days); nothing outside four-digit-or-more years that
// fit an int.
std::optional<std::string> utc_date(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  // Division truncates toward zero, so a time before 1970 inside a day needs one day less: -1
  // second gives day 0, then -1, which is 1969-12-31.
  if (seconds % 86400 < 0) --days;
  // Beyond about ±5.8 million years the year no longer fits an int.
  constexpr std::int64_t kDayLimit = 2'000'000'000LL;
  if (days > kDayLimit || days < -kDayLimit) return std::nullopt;
  // Moves day zero to 0000-03-01. With years starting in March the leap day comes last, so the
  // month lengths follow one formula. For 978307200 seconds, day 11323 becomes 730791: era 5, day
  // 306 of the era, year 2000, mp 10. That gives day 1, month 1, and the step for January and
  // February makes the year 2001.
  days += 719468;
  // An era is 400 years, or 146097 days. Negative days are shifted first so that the division
  // rounds down, which keeps doe within 0 to 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t year = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;
  char text[48];
  std::snprintf(text, sizeof(text), "%04lld-%02lld-%02lld", static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day));
  return std::string(text);
}

// The fields write straight into the window state while the user types. The project takes them
// only through commit_project_metadata, called by the update button here or by an upload.
void show_metadata_tab(LibraryWindowState& library, ShellRequests& shell, const PanelContext& panel) {
  const Localizer& l = panel.localizer;
  label(tr(l, "library-project-title"));
  limited_input("##library_title", nullptr, library.publish_title, kLibraryLineLimit, FieldKind::line);
  label(tr(l, "library-author"));
  limited_input("##library_author", nullptr, library.publish_author, kLibraryLineLimit, FieldKind::line);
  label(tr(l, "library-tags"));
  limited_input("##library_tags", nullptr, library.publish_tags, kLibraryLineLimit, FieldKind::line);
  label(tr(l, "library-summary"));
  limited_input("##library_summary", nullptr, library.publish_summary, kLibrarySummaryLimit, FieldKind::multiline, 0,
                7.0f);
  show_metadata_date_row(tr(l, "library-created").c_str(), panel.document.model.metadata.created_at);
  show_metadata_date_row(tr(l, "library-modified").c_str(), panel.document.model.metadata.modified_at);
  if (ImGui::Button(tr(l, "library-update-metadata").c_str())) commit_project_metadata(library, panel);
  ImGui::Separator();

  if (library.library_user) {
    label(tr(l, "library-signed-in"));
    if (button(tr(l, "library-sign-out"), !library.library_busy)) shell.push(library::LibraryRequest(req::SignOut{}));
  } else {
    label(tr(l, "library-sign-in-note"));
    if (const std::optional<library::Config> config = library::load_library_config()) {
      for (const std::string& provider : config->providers) {
        // The provider name picks a caption; a configured provider without a caption here gets no
        // button.
        const char* id = provider == "google"   ? "library-sign-in-google"
                         : provider == "github" ? "library-sign-in-github"
                                                : nullptr;
        if (id == nullptr) continue;
        ImGui::PushID(id);
        if (button(tr(l, id), !library.library_busy && library.library_configured))
          shell.push(library::LibraryRequest(req::SignIn{provider}));
        ImGui::PopID();
      }
    }
  }
  label(tr(l, "library-license"));
  limited_input("##library_license", nullptr, library.publish_license, kLibraryLicenseLimit, FieldKind::line);
  const std::string consent = tr(l, "library-public-consent");
  // The consent text is drawn apart from its checkbox, so that it can wrap at the window's edge.
  ImGui::PushTextWrapPos(0.0f);
  add_checkbox(("##library_consent"), &library.publish_consent);
  ImGui::SameLine();
  ImGui::TextUnformatted(consent.c_str());
  ImGui::PopTextWrapPos();
  show_upload_buttons(library, shell, panel);
}

void show_library_tab(LibraryWindowState& library, ShellRequests& shell, const Localizer& l) {
  const std::string hint = tr(l, "library-search");
  limited_input("##library_search", hint.c_str(), library.library_query, kLibraryLineLimit, FieldKind::line);
  // Enter ends editing of a one-line field: it lost focus this frame. Keys
  // are read through the key map: ImGuiKey_Enter itself is the J key's code.
  const bool entered =
      ImGui::IsItemDeactivated() && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false));
  const bool refresh = button(tr(l, "library-refresh"), !library.library_busy && library.library_configured);
  if (refresh || entered) request_library_refresh(library, shell);
  if (library.library_records.empty() && !library.library_busy) label(tr(l, "library-empty"));

  // Actions inside a card may change the list while it is drawn.
  const std::vector<library::Record> records = library.library_records;
  for (const library::Record& record : records) {
    // Widget ids come from the record's id bytes, since titles and button captions repeat between
    // cards.
    const auto* id_bytes = reinterpret_cast<const char*>(record.id.bytes.data());
    ImGui::PushID(id_bytes, id_bytes + record.id.bytes.size());
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // A card's height is known only after its contents are laid out, yet its background must lie
    // behind them. The contents therefore go to channel 1 first, the fill to channel 0 afterwards,
    // and the merge draws channel 0 first.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos(ImVec2(start.x + 8.0f, start.y + 8.0f));
    ImGui::BeginGroup();
    // The wrap position is relative to the window while start is in screen coordinates, hence the
    // subtraction.
    ImGui::PushTextWrapPos(start.x + width - 8.0f - ImGui::GetWindowPos().x);
    show_library_card(library, shell, l, record);
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    const ImVec2 end(start.x + width, ImGui::GetItemRectMax().y + 8.0f);
    draw->ChannelsSetCurrent(0);
    draw->AddRectFilled(start, end, kCardFill, 8.0f);
    draw->ChannelsMerge();
    // Goes back to the corner and claims the whole padded rectangle as one item, so the next card
    // starts below the fill and not just below the text.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, end.y - start.y));
    // Lazy thumbnail: the first visible published card without one.
    if (is_published(record) && rect_visible(start, end) && !library.library_busy &&
        !shell.holds<library::LibraryRequest>() && !library.library_thumbnails.contains(record.id) &&
        !library.library_failed_thumbnails.contains(record.id)) {
      // At most one library request waits at a time, so thumbnails arrive one after another as
      // cards come into view. Records whose thumbnail failed are passed over; otherwise they would
      // be asked for again on each frame and hold up the rest.
      shell.push(library::LibraryRequest(req::Thumbnail{library::clone_library_record(record)}));
    }
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    ImGui::PopID();
  }
  // The end strip: seen while more may follow, it asks for the next page.
  const ImVec2 strip = ImGui::GetCursorScreenPos();
  const float strip_width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::Dummy(ImVec2(strip_width, 1.0f));
  // The text in the search box must still be the query the list was loaded with, or the next page
  // would belong to another search. After a failure the strip stays quiet instead of asking again
  // on every frame.
  if (library.library_has_more && library.library_query == library.library_loaded_query && !library.library_busy &&
      !library.library_failed && !shell.holds<library::LibraryRequest>() &&
      rect_visible(strip, ImVec2(strip.x + strip_width, strip.y + 1.0f))) {
    // Pages count from 0: opening the tab asks for page 0, and the strip for the one after the
    // last page loaded.
    shell.push(library::LibraryRequest(req::List{library.library_query, library.library_page + 1}));
  }
}

// The text without white space at both ends.
std::string trim_library_text(std::string_view text) {
  // Text made only of white space ends with begin equal to end and gives an empty string.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}
}  // namespace

// Text is shown unchanged. A number is taken as seconds from 2001-01-01 UTC, so 0 shows as
// 2001-01-01. Other kinds of value, and dates too far off for utc_date, give an empty string.
std::string format_metadata_date(const JsonValue& value) {
  if (const auto* text = std::get_if<std::string>(&value.value)) return *text;
  const std::optional<double> number = json_number(value);
  if (!number) return {};
  return utc_date(saturating_seconds(*number + kReferenceEpochOffset)).value_or(std::string());
}

namespace {

// Takes the project's values into the form: every field, or (`edited_kept`)
// only the fields the user has not edited since they were last filled.
void fill_library_form(LibraryWindowState& library, const Document& document, bool edited_kept) {
  const ProjectModel& model = document.model;
  // The project values, the form fields and publish_loaded share one order: title, author,
  // summary, tags. A new field has to take the same place in all three.
  std::array<std::string, 4> project{model.title, model.metadata.author, model.metadata.summary,
                                     join_tags(model.metadata.tags)};
  const std::array<std::string*, 4> fields{&library.publish_title, &library.publish_author, &library.publish_summary,
                                           &library.publish_tags};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // A field that still equals what was last loaded counts as unedited. If the title was loaded
    // as "A" and an undo makes it "B", a field showing "A" becomes "B", while one showing "A2"
    // stays.
    if (!edited_kept || *fields[i] == library.publish_loaded[i]) *fields[i] = project[i];
  }
  // Records the new project values even for fields that were kept, so the next comparison is
  // against the project as it is now.
  library.publish_loaded = std::move(project);
  library.library_form_revision = document.revision;
}

}  // namespace

// Takes every field from the project and drops text typed but not yet committed.
void reload_library_form(LibraryWindowState& library, const Document& document) {
  fill_library_form(library, document, false);
}

void commit_project_metadata(LibraryWindowState& library, const PanelContext& panel) {
  // Starts from a copy of the present metadata, so values the form does not show are carried
  // through the edit.
  ProjectMetadata metadata = panel.document.model.metadata;
  metadata.author = trim_library_text(library.publish_author);
  metadata.summary = trim_library_text(library.publish_summary);
  metadata.tags = parse_tag_list(library.publish_tags);
  metadata.modified_at = reference_time_now();
  const std::optional<double> created = json_number(metadata.created_at);
  const std::optional<double> modified = json_number(metadata.modified_at);
  // Keeps creation from lying after modification: created 900 with modified 800 becomes 800. The
  // check needs both as numbers, so a creation date stored as text is left alone.
  if (created && modified && *created > *modified) metadata.created_at = metadata.modified_at;
  std::string title = trim_library_text(library.publish_title);
  // A blank title field keeps the project's present title.
  if (title.empty()) title = panel.document.model.title;
  panel.requests.push(request::Edit{DocumentEdit(edit::SetProjectMetadata{std::move(title), std::move(metadata)})});
  // With no revision set, the sidebar's next fill takes every field, so the trimmed and parsed
  // values replace what was typed.
  library.library_form_revision.reset();
}

namespace {
void show_metadata_date_row(const char* text, const JsonValue& value) {
  ImGui::TextUnformatted(text);
  ImGui::SameLine();
  const std::string date = format_metadata_date(value);
  ImGui::TextUnformatted(date.c_str());
}

void show_upload_buttons(LibraryWindowState& library, ShellRequests& shell, const PanelContext& panel) {
  // Uploading needs a configured service, a signed-in user, no running work, the consent box
  // ticked and a license that is more than white space.
  const bool enabled = library.library_configured && library.library_user && !library.library_busy &&
                       library.publish_consent && !trim_library_text(library.publish_license).empty();
  ImGui::BeginDisabled(!enabled);
  const bool update = ImGui::Button(tr(panel.localizer, "library-update-upload").c_str());
  const bool as_new = ImGui::Button(tr(panel.localizer, "library-upload-as-new").c_str());
  ImGui::EndDisabled();
  if (!enabled || (!update && !as_new)) return;
  // An upload commits the form as well. The publish request itself carries only the trimmed
  // license and whether to make a new record.
  commit_project_metadata(library, panel);
  shell.push(library::LibraryRequest(req::Publish{trim_library_text(library.publish_license), as_new}));
  // Consent covers one upload; the box must be ticked again for the next.
  library.publish_consent = false;
}

// Parts of the body.
void show_library_card(LibraryWindowState& library, ShellRequests& shell, const Localizer& localizer,
                       const library::Record& record) {
  const auto thumbnail = library.library_thumbnails.find(record.id);
  if (thumbnail != library.library_thumbnails.end() && thumbnail->second.texture) {
    const auto texture = static_cast<std::intptr_t>(thumbnail->second.texture.id());
    ImGui::Image(reinterpret_cast<ImTextureID>(texture), ImVec2(kThumbnailWidth, kThumbnailHeight));
  } else {
    // Holds the picture's place at the same size, so the card does not jump when its thumbnail
    // arrives.
    ImGui::Dummy(ImVec2(kThumbnailWidth, kThumbnailHeight));
  }
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
  label(record.title);
  ImGui::PopStyleColor();
  label(record.author);
  label(record.summary);
  small_text(join_tags(record.tags));
  small_text(record.license);
  if (!is_published(record)) label(tr(localizer, "library-incomplete"));
  show_library_card_actions(library, shell, localizer, record);
  // One id is kept for the whole list, so asking to delete another record moves the question to
  // that card.
  if (library.delete_confirm == record.id) {
    label(tr(localizer, "library-delete-confirm"));
    // The action row above has a button with the same delete caption; without this scope the two
    // would share an ImGui id.
    ImGui::PushID("confirm");
    if (ImGui::Button(tr(localizer, "library-delete").c_str())) {
      shell.push(library::LibraryRequest(req::Delete{library::clone_library_record(record)}));
      library.delete_confirm.reset();
    }
    ImGui::SameLine();
    if (ImGui::Button(tr(localizer, "library-cancel").c_str())) library.delete_confirm.reset();
    ImGui::PopID();
  }
}

void show_library_card_actions(LibraryWindowState& library, ShellRequests& shell, const Localizer& localizer,
                               const library::Record& record) {
  const bool loadable = !library.library_busy && is_published(record);
  if (button(tr(localizer, "library-load"), loadable)) {
    // The last value tells the two downloads apart: false to load the record, true to merge it.
    shell.push(library::LibraryRequest(req::Download{library::clone_library_record(record), false}));
  }
  ImGui::SameLine();
  if (button(tr(localizer, "library-merge"), loadable)) {
    shell.push(library::LibraryRequest(req::Download{library::clone_library_record(record), true}));
  }
  if (library.library_user && *library.library_user == record.owner_id) {
    ImGui::SameLine();
    // Only marks the record, and only for its owner. The card then shows the confirmation, and the
    // delete request is pushed from there.
    if (button(tr(localizer, "library-delete"), !library.library_busy)) library.delete_confirm = record.id;
  }
}
}  // namespace

void show_library_page(LibraryWindowState& library, ShellRequests& shell, const PanelContext& panel) {
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
  ImGui::PushTextWrapPos(0.0f);
  if (library.library_tab == LibraryTab::metadata) {
    show_metadata_tab(library, shell, panel);
  } else {
    show_library_tab(library, shell, panel.localizer);
  }
  ImGui::PopTextWrapPos();
}

void show_library_sidebar(LibraryWindowState& library, ShellRequests& shell, const PanelContext& panel) {
  const Localizer& l = panel.localizer;
  // After a change to the project (an undo, say) typed text stays; a form
  // never filled, or just committed, takes every value.
  if (library.library_form_revision != panel.document.revision && !ImGui::IsAnyItemActive()) {
    // A form with a revision was filled before, so the user's edits are kept; one without takes
    // everything. Waiting until no item is active keeps a field from changing under the user's
    // typing.
    fill_library_form(library, panel.document, library.library_form_revision.has_value());
  }
  ImGui::PushID("library_page");
  label(tr(l, "library-title"));
  // The size is given because a Selectable without one takes the full remaining width, leaving no
  // room for the second tab beside it.
  if (ImGui::Selectable(tr(l, "library-metadata").c_str(), library.library_tab == LibraryTab::metadata, 0,
                        ImGui::CalcTextSize(tr(l, "library-metadata").c_str()))) {
    library.library_tab = LibraryTab::metadata;
  }
  ImGui::SameLine();
  if (ImGui::Selectable(tr(l, "library-library").c_str(), library.library_tab == LibraryTab::library, 0,
                        ImGui::CalcTextSize(tr(l, "library-library").c_str()))) {
    library.library_tab = LibraryTab::library;
    // Switching to an empty list asks for the first page; a list already loaded is shown again
    // without a request.
    if (library.library_records.empty() && !library.library_busy)
      shell.push(library::LibraryRequest(req::List{library.library_query, 0}));
  }
  ImGui::Separator();
  ImGui::PushTextWrapPos(0.0f);
  if (!library.library_configured) label(tr(l, "library-not-configured"));
  if (library.library_status) {
    label(library.library_status_seconds
              ? tr_with_number(l, *library.library_status, "seconds", *library.library_status_seconds)
              : tr(l, *library.library_status));
    if (!library.library_status_words.empty())
      label(tr_with_string(l, "library-server-said", "message", library.library_status_words));
    // Clearing the status alone is enough, since the seconds and the server's words are shown only
    // together with it.
    if (ImGui::Button(tr(l, "library-dismiss-status").c_str())) library.library_status.reset();
  }
  if (library.library_busy) {
    // A small turning arc while the worker runs.
    const float radius = ImGui::GetTextLineHeight() * 0.4f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(radius * 2.0f, radius * 2.0f));
    // Six radians a second is roughly one turn per second. The remainder is taken in double before
    // narrowing, so the motion stays smooth however long the program has run. The arc spans 4.5 of
    // about 6.28 radians, and the gap makes the turning visible.
    const float turn = static_cast<float>(std::fmod(ImGui::GetTime() * 6.0, 6.283185307179586));
    ImGui::GetWindowDrawList()->PathArcTo(ImVec2(at.x + radius, at.y + radius), radius, turn, turn + 4.5f, 12);
    ImGui::GetWindowDrawList()->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
    ImGui::SameLine();
    if (ImGui::Button(tr(l, "library-cancel").c_str())) shell.push(library::LibraryRequest(req::Cancel{}));
    // Asks for another repaint while work runs, so the arc keeps moving without any user input.
    request_repaint(*ImGui::GetCurrentContext(), 0.05);
  }
  ImGui::PopTextWrapPos();
  // Only the page scrolls; the tabs, the status and the cancel button stay in place above it.
  ImGui::BeginChild("public_library_scroll");
  show_library_page(library, shell, panel);
  ImGui::EndChild();
  ImGui::PopID();
}

}  // namespace rulka::ui
