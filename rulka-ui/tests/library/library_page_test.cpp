/*
 * Tests the library panel: the publishing form, the card list, thumbnails and importing into a
 * project. GUI tests build a UiState, hand it to Page, which draws the panel in a headless ImGui
 * window, then simulate a pointer or keys and read back the same UiState. What the panel asks for
 * is read from the queue in ui.shell, where a request stays until the test clears it, so a
 * leftover one would hide the next. Edits to the document are judged by its undo stack and
 * revision. Tests without a Page call commit_requests themselves before they check the document.
 */
#include "rulka/ui/library/library_page.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <string>

#include "rulka/core/edit/commit.hpp"
#include "rulka/format/export/export_file.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/library_import.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/library/library_thumbnail.hpp"
#include "rulka/ui/queued_requests.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

namespace req = library::request;
using library::LibraryRequest;

// Ids that differ only in their last byte, so equal arguments give equal ids and a test can
// rebuild an expected id or record anywhere. Bytes 6 and 8 carry the version 4 and variant bits of
// a random UUID.
Uuid id_of(std::uint8_t n) {
  Uuid id;
  id.bytes[0] = 0x51;
  id.bytes[6] = 0x40;
  id.bytes[8] = 0x80;
  id.bytes[15] = n;
  return id;
}

// The card number also goes into the title, so record(2, 100) is "Card 2" owned by id_of(100).
// Equal arguments give equal records, which lets tests compare whole requests that carry one.
library::Record record(std::uint8_t n, std::uint8_t owner, std::string status = "published") {
  library::Record r;
  r.status = std::move(status);
  r.id = id_of(n);
  r.owner_id = id_of(owner);
  r.title = "Card " + std::to_string(n);
  r.author = "Ann";
  return r;
}

// The creation and modification times start out equal and the project has no objects. The panel is
// open and configured, but no user is set, so a test that needs a signed-in user sets library_user
// itself.
UiState fresh_state() {
  ProjectModel model;
  model.id = id_of(200);
  model.title = "Lamp";
  model.metadata.created_at = JsonValue(100.0);
  model.metadata.modified_at = JsonValue(100.0);
  UiState ui = UiState::create(std::move(model));
  ui.library.library_open = true;
  ui.library.library_configured = true;
  return ui;
}

// A sidebar-sized window holding the page body, with the interface theme.
struct Page {
  // Keeps a reference to the state, so the state must outlive the page. The commit hook set here
  // is why a test can click a button and then look at the undo stack without calling
  // commit_requests.
  explicit Page(UiState& state) : ui(state) {
    apply_ui_theme(*gui.context(), gui.fonts());
    commit_after_each_frame(gui, ui);
  }
  // The returned function captures this, so it must not be used after the Page is gone. It reads
  // whole_sidebar and log each time it runs, so changing either takes effect at the next frame.
  // The window is 2000 high, which leaves room for the cards without scrolling.
  std::function<void()> body() {
    return [this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(300, 2000));
      ImGui::Begin("library-test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      if (log) ImGui::LogToBuffer();
      if (whole_sidebar) {
        show_library_sidebar(ui.library, ui.shell, panel_context(ui));
      } else {
        show_library_page(ui.library, ui.shell, panel_context(ui));
      }
      if (log) {
        // The text is copied before LogFinish, because ImGui empties the log buffer there.
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
      }
      ImGui::End();
    };
  }
  void frame() { gui.frame(body()); }
  // All text drawn by one frame.
  std::string frame_text() {
    log = true;
    frame();
    log = false;
    return text;
  }
  // Where the pointer hovers the item `label` (pushed under `scope`, the
  // card's record id, when given): found by moving down, then right.
  std::optional<ImVec2> find(const std::string& label, const Uuid* scope = nullptr, const char* inner = nullptr) {
    // ImGui names an item by hashing its label with the ids pushed around it, so the wanted id is
    // computed under the same window and scopes as the real item. Beginning the same window again
    // in the frame appends to it and gives the same starting id.
    ImGuiID wanted = 0;
    auto probe = [&] { body()(); };
    auto compute = [&] {
      ImGui::Begin("library-test");
      if (scope != nullptr) {
        const auto* bytes = reinterpret_cast<const char*>(scope->bytes.data());
        // Passing both ends hashes all the id's bytes. A plain C string would stop at the first
        // zero byte, and the test ids, equal up to their last byte, would collide.
        ImGui::PushID(bytes, bytes + scope->bytes.size());
      }
      if (inner != nullptr) ImGui::PushID(inner);
      wanted = ImGui::GetID(label.c_str());
      if (inner != nullptr) ImGui::PopID();
      if (scope != nullptr) ImGui::PopID();
      ImGui::End();
    };
    gui.frame([&] {
      probe();
      compute();
    });
    // Each point costs a whole frame, since ImGui only works out the hovered item while drawing.
    // The grid has seven columns, 12 to 252, and rows 5 apart, so a target has to cover one of
    // these points to be found. On success the pointer is left on the item.
    for (float y = 2.0f; y < 1100.0f; y += 5.0f) {
      for (float x = 12.0f; x < 290.0f; x += 40.0f) {
        gui.input.mouse_pos = ImVec2(x, y);
        gui.frame(probe);
        if (GImGui->HoveredId == wanted) return ImVec2(x, y);
      }
    }
    return std::nullopt;
  }
  void click(const std::string& label, const Uuid* scope = nullptr, const char* inner = nullptr) {
    const std::optional<ImVec2> at = find(label, scope, inner);
    // A failed ASSERT returns from click only. The calling test carries on, and its later checks
    // may then fail as well.
    ASSERT_TRUE(at) << label;
    gui.click(*at, body());
    // ImGui takes this position as no mouse at all, so the frames that follow hover nothing.
    gui.input.mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
  }

  UiState& ui;
  HeadlessGui gui{ImVec2(320, 2000)};
  bool whole_sidebar = false;
  bool log = false;
  std::string text;
};

// Numbers count seconds from the start of 2001 in UTC and are rounded down to a day: 86400 is one
// day later, 86399.9 is still the first day, and -1 falls on the last day of 2000. Text is shown
// as it stands. Numbers too large for a date, and values that are neither number nor text, give an
// empty string, while NaN gives 1970-01-01.
TEST(LibraryDates, MetadataValuesShowAsUtcDates) {
  struct Case {
    const char* name;
    JsonValue value;
    std::string shown;
  };
  const Case cases[] = {
      {"zero", JsonValue(0.0), "2001-01-01"},
      {"minus one", JsonValue(std::int64_t{-1}), "2000-12-31"},
      {"unsigned", JsonValue(std::uint64_t{86400}), "2001-01-02"},
      {"fraction", JsonValue(86399.9), "2001-01-01"},
      {"text", JsonValue("last spring"), "last spring"},
      {"nan", JsonValue(std::nan("")), "1970-01-01"},
      {"far future", JsonValue(1e300), ""},
      {"far past", JsonValue(-1e300), ""},
      {"largest unsigned", JsonValue(std::numeric_limits<std::uint64_t>::max()), ""},
      {"null", JsonValue(), ""},
      {"bool", JsonValue(true), ""},
      {"array", JsonValue(JsonArray{JsonValue(1.0)}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(format_metadata_date(c.value), c.shown) << c.name;
}

// Tags are split at commas and trimmed, and blank pieces are dropped, but repeats and order stay:
// " a , , b,  ,a " becomes a, b, a. A blank title leaves "Lamp" in place. A creation time later
// than now is brought down to the new modification time, hence the two being equal.
TEST(LibraryMetadata, CommitTrimsSplitsTagsKeepsABlankTitleAndPullsBackAFutureCreation) {
  UiState ui = fresh_state();
  writable_document(ui).model.metadata.created_at = JsonValue(1e12);  // far after now
  ui.library.publish_title = "   ";
  ui.library.publish_author = "  Ann Lee \t";
  ui.library.publish_tags = " a , , b,  ,a ";
  ui.library.publish_summary = " text ";
  // Marks the form as loaded from revision 0. The commit has to clear this mark, which the check
  // further down looks for, and reloading then writes the cleaned tags back, joined with a comma
  // and a space.
  ui.library.library_form_revision = 0;
  commit_project_metadata(ui.library, panel_context(ui));
  commit_requests(ui);
  const ProjectMetadata& metadata = writable_document(ui).model.metadata;
  EXPECT_EQ(ui.document().model.title, "Lamp");
  EXPECT_EQ(metadata.author, "Ann Lee");
  EXPECT_EQ(metadata.summary, "text");
  EXPECT_EQ(metadata.tags, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(metadata.created_at, metadata.modified_at);
  EXPECT_FALSE(ui.library.library_form_revision);
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  reload_library_form(ui.library, ui.document());
  EXPECT_EQ(ui.library.publish_tags, "a, b, a");

  // A creation time kept as text is never clamped; every press is a step.
  writable_document(ui).model.metadata.created_at = JsonValue("yesterday");
  ui.library.publish_title = " Desk ";
  commit_project_metadata(ui.library, panel_context(ui));
  commit_requests(ui);
  EXPECT_EQ(ui.document().model.metadata.created_at, JsonValue("yesterday"));
  EXPECT_EQ(ui.document().model.title, "Desk");
  EXPECT_EQ(ui.document().undo_stack.size(), 2u);
}

TEST(LibraryPageGui, UploadButtonsNeedSignInConsentAndALicence) {
  UiState ui = fresh_state();
  ui.library.library_user = id_of(100);
  ui.library.publish_license = "  ";
  ui.library.publish_consent = true;
  Page page(ui);
  const std::string upload = tr(ui.localizer, "library-update-upload");
  // The blank licence must not hide the button: click first has to find it under the pointer, and
  // only then does the empty queue mean that the press was refused. The empty undo stack shows
  // that a refused press does not commit the metadata either.
  page.click(upload);
  EXPECT_FALSE(queued<library::LibraryRequest>(ui.shell));  // blank licence
  EXPECT_EQ(ui.document().undo_stack.size(), 0u);

  ui.library.publish_license = "  CC-BY 4.0 ";
  ui.library.publish_consent = false;
  page.click(upload);
  EXPECT_FALSE(queued<library::LibraryRequest>(ui.shell));  // no consent

  ui.library.publish_consent = true;
  page.click(tr(ui.localizer, "library-upload-as-new"));
  // The request carries the trimmed licence, while the field keeps the spaces as typed. Consent is
  // used up by the upload, so the next one needs it ticked again.
  EXPECT_EQ(queued<library::LibraryRequest>(ui.shell), LibraryRequest(req::Publish{"CC-BY 4.0", true}));
  EXPECT_FALSE(ui.library.publish_consent);
  EXPECT_EQ(ui.library.publish_license, "  CC-BY 4.0 ");
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);  // the metadata went in first
}

TEST(LibraryPageGui, DrawingTheFormNeverChangesTheDocument) {
  UiState ui = fresh_state();
  // NaN is not equal to itself, so drawing code that compared the old and new value and wrote back
  // on a difference would change the document on every frame.
  writable_document(ui).model.metadata.created_at = JsonValue(std::nan(""));
  ui.library.publish_title = "%s%n";
  Page page(ui);
  // Several frames in each tab, because a stray write may depend on what the frame before left
  // behind. The revision and the undo stack are checked once, after both tabs.
  for (int i = 0; i < 3; ++i) page.frame();
  ui.library.library_tab = LibraryTab::library;
  ui.library.library_records = {record(1, 100)};
  for (int i = 0; i < 3; ++i) page.frame();
  EXPECT_EQ(ui.document().revision, 0u);
  EXPECT_TRUE(ui.document().undo_stack.empty());
}

// A change to the project (here an undo) refills only the fields the user
// has not edited; a typed title survives it.
TEST(LibraryPageGui, AProjectChangeKeepsTypedTextAndRefillsTheRest) {
  // The first sidebar frame fills the form from the project, which the check for "Lamp" relies on.
  // The author is then committed, so the undo further down has a field to take back while the
  // title is only typed.
  UiState ui = fresh_state();
  Page page(ui);
  page.whole_sidebar = true;
  page.frame();
  ASSERT_EQ(ui.library.publish_title, "Lamp");
  ui.library.publish_author = "Ann";
  commit_project_metadata(ui.library, panel_context(ui));  // author "Ann", one undo step
  commit_requests(ui);
  page.frame();
  ASSERT_EQ(ui.library.publish_author, "Ann");

  ui.library.publish_title = "Desk lamp";  // typed, not committed
  ASSERT_TRUE(undo(writable_document(ui)));
  page.frame();
  EXPECT_EQ(ui.library.publish_title, "Desk lamp");
  EXPECT_EQ(ui.library.publish_author, "");  // untouched: follows the project
  // Committing takes the typed title; the next change refills it again.
  commit_project_metadata(ui.library, panel_context(ui));
  commit_requests(ui);
  page.frame();
  EXPECT_EQ(ui.document().model.title, "Desk lamp");
  EXPECT_EQ(ui.library.publish_title, "Desk lamp");
  // Once committed, "Desk lamp" no longer counts as typed text, so this undo brings "Lamp" back
  // into the field. Before the commit the same kind of change had left it alone.
  ASSERT_TRUE(undo(writable_document(ui)));
  page.frame();
  EXPECT_EQ(ui.library.publish_title, "Lamp");
}

TEST(LibraryPageGui, RemoteTextsAreShownLiterally) {
  UiState ui = fresh_state();
  ui.library.library_tab = LibraryTab::library;
  library::Record hostile = record(1, 100);
  hostile.title = "%s%n";
  hostile.author = "%d%d%d";
  // ImGui hides whatever follows ## in a widget label, so the second tag would vanish if the tags
  // were drawn as one. The check expects the tags joined in order, "%x, ##id".
  hostile.tags = {"%x", "##id"};
  ui.library.library_records = {hostile};
  Page page(ui);
  const std::string text = page.frame_text();
  EXPECT_NE(text.find("%s%n"), std::string::npos);
  EXPECT_NE(text.find("%d%d%d"), std::string::npos);
  EXPECT_NE(text.find("%x, ##id"), std::string::npos);
}

TEST(LibraryPageGui, OnlyTheOwnerGetsDeleteAndOneConfirmationIsOpenAtATime) {
  UiState ui = fresh_state();
  ui.library.library_tab = LibraryTab::library;
  ui.library.library_records = {record(1, 100), record(2, 100), record(3, 101, "reserved")};
  // With thumbnails present for both published cards the page has none to ask for. A thumbnail
  // request would otherwise sit in the queue and break the checks that it is empty.
  ui.library.library_thumbnails.emplace(id_of(1), GuiImage{});
  ui.library.library_thumbnails.emplace(id_of(2), GuiImage{});
  Page page(ui);
  const std::string remove = tr(ui.localizer, "library-delete");
  const std::string incomplete = tr(ui.localizer, "library-incomplete");
  std::string text = page.frame_text();
  EXPECT_NE(text.find(incomplete), std::string::npos);
  EXPECT_FALSE(page.find(remove, &ui.library.library_records[2].id));  // signed out

  ui.library.library_user = id_of(101);  // owns only the incomplete card
  EXPECT_FALSE(page.find(remove, &ui.library.library_records[0].id));
  ASSERT_TRUE(page.find(remove, &ui.library.library_records[2].id));

  ui.library.library_user = id_of(100);
  const Uuid a = id_of(1);
  const Uuid b = id_of(2);
  page.click(remove, &a);
  EXPECT_EQ(ui.library.delete_confirm, a);
  EXPECT_FALSE(queued<library::LibraryRequest>(ui.shell));
  page.click(remove, &b);
  EXPECT_EQ(ui.library.delete_confirm, b);
  text = page.frame_text();
  const std::string question = tr(ui.localizer, "library-delete-confirm");
  // The first and the last place of the question are the same, so it is not drawn twice. That it
  // belongs to the second card is shown by delete_confirm.
  EXPECT_EQ(text.find(question), text.rfind(question));

  // The buttons of the confirmation sit in an inner "confirm" scope below the card's id. That
  // tells its delete button from the card's own, which has the same label: the first press only
  // opens the question, the second queues the request.
  page.click(tr(ui.localizer, "library-cancel"), &b, "confirm");
  EXPECT_FALSE(ui.library.delete_confirm);
  EXPECT_FALSE(queued<library::LibraryRequest>(ui.shell));

  page.click(remove, &b);
  page.click(remove, &b, "confirm");
  EXPECT_EQ(queued<library::LibraryRequest>(ui.shell), LibraryRequest(req::Delete{record(2, 100)}));
  EXPECT_FALSE(ui.library.delete_confirm);
}

TEST(LibraryPageGui, ThumbnailsAreAskedOneAtATimeThenTheNextPage) {
  UiState ui = fresh_state();
  ui.library.library_tab = LibraryTab::library;
  ui.library.library_query = "lamp";
  // Records the list as page 0 of "lamp", so the next page to fetch is 1. The flag for more pages
  // is set after this call, since three records would not count as a full page.
  apply_library_page(ui.library, "lamp", 0, {record(1, 100), record(2, 100, "reserved"), record(3, 100)});
  ui.library.library_has_more = true;  // as if the page had been full
  Page page(ui);
  page.frame();
  EXPECT_EQ(queued<library::LibraryRequest>(ui.shell), LibraryRequest(req::Thumbnail{record(1, 100)}));
  page.frame();  // the slot is still full: nothing replaces it
  EXPECT_EQ(queued<library::LibraryRequest>(ui.shell), LibraryRequest(req::Thumbnail{record(1, 100)}));
  // Empties the slot as if the request had been taken. Card 1 is then marked as failed and passed
  // over, as is the reserved card 2, so card 3 comes next.
  ui.shell.items.clear();
  ui.library.library_failed_thumbnails.insert(id_of(1));
  page.frame();
  EXPECT_EQ(queued<library::LibraryRequest>(ui.shell),
            LibraryRequest(req::Thumbnail{record(3, 100)}));  // never the incomplete one
  ui.shell.items.clear();
  ui.library.library_thumbnails.emplace(id_of(3), GuiImage{});
  ui.library.library_failed = true;  // after a failure, no automatic page
  page.frame();
  EXPECT_FALSE(queued<library::LibraryRequest>(ui.shell));
  ui.library.library_failed = false;
  ui.library.library_query = "lamps";  // edited: no page of the old query
  page.frame();
  EXPECT_FALSE(queued<library::LibraryRequest>(ui.shell));
  ui.library.library_query = "lamp";
  page.frame();
  // A further page is asked for only when no thumbnail is wanted, the last request did not fail
  // and the field still holds the listed query. The steps above break the last two in turn.
  EXPECT_EQ(queued<library::LibraryRequest>(ui.shell), LibraryRequest(req::List{"lamp", 1}));
}

// Starts from page 3 with more to come, so the checks at the end show that a new search resets
// both. Typing alone queues nothing, and the request appears only after Enter, although the
// library is busy.
TEST(LibraryPageGui, EnterInTheSearchFieldQueuesAFirstPageEvenWhileBusy) {
  UiState ui = fresh_state();
  ui.library.library_tab = LibraryTab::library;
  ui.library.library_busy = true;
  ui.library.library_page = 3;
  ui.library.library_has_more = true;
  Page page(ui);
  page.click("##library_search");
  page.gui.input.text = U"vase";
  page.frame();
  EXPECT_FALSE(queued<library::LibraryRequest>(ui.shell));
  // As SDL maps it: Enter is scan code 40, and 13 (ImGuiKey_Enter) is J.
  constexpr int kReturnScanCode = 40;
  page.gui.context()->IO.KeyMap[ImGuiKey_Enter] = kReturnScanCode;
  page.gui.input.keys_down[kReturnScanCode] = true;
  page.frame();
  page.gui.input.keys_down[kReturnScanCode] = false;
  page.frame();
  EXPECT_EQ(queued<library::LibraryRequest>(ui.shell), LibraryRequest(req::List{"vase", 0}));
  EXPECT_EQ(ui.library.library_page, 0u);
  EXPECT_FALSE(ui.library.library_has_more);
}

TEST(LibraryPageGui, OpeningTheLibraryTabSearchesOnceWhenNothingIsListed) {
  UiState ui = fresh_state();
  ui.library.library_query = "desk";
  Page page(ui);
  page.whole_sidebar = true;
  page.frame();
  EXPECT_EQ(ui.library.publish_title, "Lamp");  // the form was loaded from the document
  const std::string tab = tr(ui.localizer, "library-library");
  const std::optional<ImVec2> at = [&]() -> std::optional<ImVec2> {
    // The tab's id lies under "library_page" in the same window, so it is computed there. The
    // sweep is finer than that of Page::find, 8 across and 4 down, and stays within the top 80
    // pixels.
    ImGuiID wanted = 0;
    page.gui.frame([&] {
      page.body()();
      ImGui::Begin("library-test");
      ImGui::PushID("library_page");
      wanted = ImGui::GetID(tab.c_str());
      ImGui::PopID();
      ImGui::End();
    });
    for (float x = 10.0f; x < 200.0f; x += 8.0f) {
      for (float y = 2.0f; y < 80.0f; y += 4.0f) {
        page.gui.input.mouse_pos = ImVec2(x, y);
        page.frame();
        if (GImGui->HoveredId == wanted) return ImVec2(x, y);
      }
    }
    return std::nullopt;
  }();
  ASSERT_TRUE(at);
  page.gui.click(*at, page.body());
  EXPECT_EQ(ui.library.library_tab, LibraryTab::library);
  EXPECT_EQ(queued<library::LibraryRequest>(ui.shell), LibraryRequest(req::List{"desk", 0}));
  ui.shell.items.clear();
  // With a card listed, a second click on the tab must not search again. Its thumbnail is supplied
  // too, since a request for it would fill the queue.
  ui.library.library_records = {record(1, 100)};
  ui.library.library_thumbnails.emplace(id_of(1), GuiImage{});
  page.gui.click(*at, page.body());
  EXPECT_FALSE(queued<library::LibraryRequest>(ui.shell));
}

// An empty list while busy may only mean that the answer is not in yet, so the note is left out
// until then.
TEST(LibraryPageGui, EmptyNoteOnlyWhenNotBusy) {
  UiState ui = fresh_state();
  ui.library.library_tab = LibraryTab::library;
  Page page(ui);
  const std::string empty = tr(ui.localizer, "library-empty");
  EXPECT_NE(page.frame_text().find(empty), std::string::npos);
  ui.library.library_busy = true;
  EXPECT_EQ(page.frame_text().find(empty), std::string::npos);
}

// Fills the pixels with a pattern in which byte i is i * 7 modulo 256, so a test can work out any
// decoded byte. The width is widened first, so the size is not computed in 32 bits.
std::vector<std::uint8_t> png(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7);
  return format::encode_png_rgba(rgba, width, height).value();
}

// The limit is 1024 for each side, not for the area: 1025 x 1 is refused though it has fewer
// pixels than 1024 x 2. Damaged, cut off, foreign and empty input gives no image.
TEST(LibraryThumbnail, DecodesWithinTheLimitsOnly) {
  const std::vector<std::uint8_t> good = png(320, 240);
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  std::vector<std::uint8_t> wrong_crc = good;
  // Flipping all the bits is sure to change the byte, whatever it was.
  wrong_crc[good.size() / 2] ^= 0xFF;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool decodes;
  };
  const Case cases[] = {
      {"thumbnail", good, true},
      {"widest", png(1024, 2), true},
      {"too wide", png(1025, 1), false},
      {"too tall", png(1, 1025), false},
      {"truncated", truncated, false},
      {"damaged", wrong_crc, false},
      {"not an image", {'G', 'I', 'F', '8'}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    const std::optional<ThumbnailImage> image = decode_library_thumbnail(c.bytes);
    EXPECT_EQ(image.has_value(), c.decodes) << c.name;
  }
  const std::optional<ThumbnailImage> image = decode_library_thumbnail(good);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 320u);
  EXPECT_EQ(image->height, 240u);
  ASSERT_EQ(image->rgba.size(), 320u * 240u * 4u);
  // Byte 5 is the green of the second pixel, 5 * 7 = 35. Its alpha is 49, so colours multiplied by
  // alpha would give about 7 here instead.
  EXPECT_EQ(image->rgba[5], 35u);
}

// The project starts without objects, so the two found afterwards both come from the import.
// Objects without a name get "Object", and the second gets a number to keep the names apart.
TEST(LibraryImport, MergingAddsOneUndoStepAndAnEmptyProjectNone) {
  UiState ui = fresh_state();
  ProjectModel empty;
  (void)apply_library_import(ui, empty, std::nullopt);
  EXPECT_TRUE(ui.document().undo_stack.empty());

  ProjectModel source;
  SceneObject unnamed;
  unnamed.id = id_of(9);
  unnamed.mesh.vertices.push_back({});
  source.objects = {unnamed, unnamed};
  source.objects[1].id = id_of(10);
  ASSERT_TRUE(apply_library_import(ui, source, id_of(10)));
  ASSERT_EQ(ui.document().undo_stack.size(), 1u);
  ASSERT_EQ(ui.document().model.objects.size(), 2u);
  EXPECT_EQ(ui.document().model.objects[0].name, "Object");
  EXPECT_EQ(ui.document().model.objects[1].name, "Object 2");
  // Compared with the id the object has in the document rather than with id_of(10), so the check
  // holds whether or not the import gives out new ids.
  EXPECT_EQ(ui.document().selection.active_object_id, ui.document().model.objects[1].id);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
