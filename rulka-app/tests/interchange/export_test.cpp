// Model exports over scripted dialogs: what each dialog proposes, where the
// files land, and which box a failure shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include "documents.hpp"
#include "interchange.hpp"
#include "rulka/base/atomic_write.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/long_edit.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;
using platform::FolderRequest;
using platform::MessageRequest;
using platform::SaveFileRequest;

// Gives each test an empty folder, a document and dialogs that answer from a script. Tests queue
// the answers first, run the export, then read the recorded requests back.
class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    folder = fs::temp_directory_path() / ("rulka-exports-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The dialogs stay tied to the script: answers queued after this line are still used, and
    // requests are recorded there.
    dialogs = script.dialogs();
  }
  void TearDown() override { fs::remove_all(folder); }

  // An answer has three forms: a path as here, an empty optional for a cancelled dialog, or an
  // error for a dialog that could not be shown.
  void answer(const fs::path& path) { script.file_answers.push_back(std::optional<fs::path>(path)); }
  // File dialogs and message boxes share one list, so the search runs from the newest entry back
  // to the first message box. With no box shown it gives an empty text, which no expected message
  // equals.
  std::string last_box_text() const {
    for (auto it = script.requests.rbegin(); it != script.requests.rend(); ++it) {
      if (const auto* box = std::get_if<MessageRequest>(&*it)) return box->text;
    }
    return "";
  }

  fs::path folder;
  // Declared before the dialogs made from it, so it is destroyed after them.
  platform::ScriptedDialogs script;
  platform::Dialogs dialogs;
  Document document = create_editor(new_untitled_document());
};

// Success is silent for these formats: the export writes the file itself, returns no path and
// shows no box.
TEST_F(Exports, SingleFileDialogsProposeTheObjectNameAndWriteTheChosenPath) {
  struct Row {
    InterchangeRequest request;
    const char* title;
    const char* filter;
    const char* extension;
    const char* proposed;
    // The name "scene" has no extension and has to be used as it is, and "Chair.final.glb" has to
    // keep both its dots.
    const char* chosen;  // written exactly there
  };
  const std::vector<Row> rows = {
      {InterchangeRequest::obj_vertex_colors, "Export OBJ Vertex Colors", "OBJ Model", "obj", "Box_vertex_colors.obj",
       "parts.obj"},
      {InterchangeRequest::usdz, "Export USDZ Scene", "USDZ Scene", "usdz", "Box.usdz", "scene"},
      {InterchangeRequest::stl, "Export STL Geometry", "STL Model", "stl", "Box.stl", "print.stl"},
      {InterchangeRequest::glb, "Export GLB Scene", "GLB Scene", "glb", "Box.glb", "Chair.final.glb"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.proposed);
    answer(folder / row.chosen);
    EXPECT_EQ(export_model(document, row.request, dialogs), std::nullopt);
    // The last request is the save dialog only because no message box followed it. Had one been
    // shown, std::get would throw and fail the test here.
    const auto& request = std::get<SaveFileRequest>(script.requests.back());
    EXPECT_EQ(request.title, row.title);
    EXPECT_EQ(request.file_name, row.proposed);
    ASSERT_TRUE(request.filter.has_value());
    EXPECT_EQ(request.filter->name, row.filter);
    EXPECT_EQ(request.filter->extensions, std::vector<std::string>{row.extension});
    auto written = read_file(folder / row.chosen);
    // Stops the test before the missing contents are dereferenced on the next line.
    ASSERT_TRUE(written.has_value()) << "no file at the chosen path";
    EXPECT_FALSE(written->empty());
  }
  EXPECT_EQ(script.count<MessageRequest>(), 0);
  // The writer names the content after the name typed, not the proposal.
  auto stl = read_file(folder / "print.stl");
  // Searching from position 0 makes this a test of the beginning only. A text STL opens with
  // "solid" and a name, here taken from print.stl.
  EXPECT_EQ(stl->rfind("solid print", 0), 0u);
}

// Object names are free text, so the proposal is checked to be one plain file name, with no
// folders or control characters in it.
TEST_F(Exports, AnObjectNameCannotChooseWhereTheExportGoes) {
  struct Row {
    std::string name;
    std::string proposed;
  };
  // Slashes and control characters turn into underscores, and leading dots are dropped: "../../up"
  // becomes "_.._up". A name of 300 characters is cut to 200 before the extension is added.
  const std::vector<Row> rows = {
      {"/x/owned", "_x_owned.glb"},
      {"../../up", "_.._up.glb"},
      {"\x1B]0;t\x07", "_]0;t_.glb"},
      {std::string(300, 'n'), std::string(200, 'n') + ".glb"},
  };
  for (const Row& row : rows) {
    document.model.objects.front().name = row.name;
    // The empty path cancels the dialog, so only the proposed name is checked and nothing is
    // written.
    script.file_answers.push_back(std::optional<fs::path>());
    (void)export_model(document, InterchangeRequest::glb, dialogs);
    EXPECT_EQ(std::get<SaveFileRequest>(script.requests.back()).file_name, row.proposed);
  }
}

TEST_F(Exports, NothingSelectedAndSeveralVisibleProposesTheFixedNames) {
  // Both the set and the active object are cleared, so that no selected object is left to lend its
  // name.
  document.selection.object_ids.clear();
  document.selection.active_object_id.reset();
  document.model.objects.push_back(document.model.objects.front());
  // The copy needs an id of its own, as two objects with one id could not be told apart.
  document.model.objects.back().id = Uuid{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  script.file_answers.push_back(std::optional<fs::path>());
  (void)export_model(document, InterchangeRequest::stl, dialogs);
  EXPECT_EQ(std::get<SaveFileRequest>(script.requests.back()).file_name, "AstevaRulkaSTL.stl");
  script.file_answers.push_back(std::optional<fs::path>());
  (void)export_model(document, InterchangeRequest::usdz, dialogs);
  EXPECT_EQ(std::get<SaveFileRequest>(script.requests.back()).file_name, "AstevaRulkaOBJ.usdz");
  EXPECT_EQ(script.count<MessageRequest>(), 0) << "a cancelled dialog shows nothing";
}

// Paint too fine for the texture's cap is exported coarser, and the status
// line says so; a plain model leaves the status line alone.
TEST_F(Exports, CoarserPaintIsReportedForTheStatusLine) {
  answer(folder / "plain.glb");
  EXPECT_EQ(run_export_request(document, InterchangeRequest::glb, nullptr, dialogs), std::nullopt);
  SceneObject& box = document.model.objects.front();
  // The 600 makes the paint on this one face finer than the texture's cap allows.
  box.mesh.faces.front().paint_grid = StoredGrid{1, 600, 1, {}};
  box.uv_workspace = {};
  for (const auto request : {InterchangeRequest::glb, InterchangeRequest::usdz, InterchangeRequest::obj_textured}) {
    // The textured OBJ asks for a folder, the other two for a file. Those two share one path, so
    // the second export also overwrites an existing file.
    answer(request == InterchangeRequest::obj_textured ? folder : folder / "painted");
    // The result is the key of a status message, not finished text, and the export itself still
    // counts as done.
    EXPECT_EQ(run_export_request(document, request, nullptr, dialogs), "export-paint-reduced")
        << static_cast<int>(request);
  }
  EXPECT_EQ(script.count<MessageRequest>(), 0);
}

// The bundle is written in the order texture, MTL, OBJ, so an OBJ in the folder means that the
// files it needs were written before it.
TEST_F(Exports, TexturedObjGoesIntoItsSubfolderTextureFirst) {
  answer(folder);
  (void)export_model(document, InterchangeRequest::obj_textured, dialogs);
  // The first request is read here, as the folder has to be asked for before anything else.
  EXPECT_EQ(std::get<FolderRequest>(script.requests.front()).title, "Export OBJ Texture Bundle");
  const fs::path bundle = folder / "AstevaRulkaOBJ";
  EXPECT_TRUE(fs::exists(bundle / "Box.obj"));
  EXPECT_TRUE(fs::exists(bundle / "Box.mtl"));
  EXPECT_TRUE(fs::exists(bundle / "Box_paint.png"));
  EXPECT_EQ(script.count<MessageRequest>(), 0);

  // The MTL cannot be written: the texture before it is there, the OBJ after
  // it is not, and the box says the write failed.
  fs::remove_all(bundle);
  // A folder that is not empty stands where the MTL should go, so writing it fails even for a user
  // whom file permissions would not stop.
  fs::create_directories(bundle / "Box.mtl" / "taken");
  answer(folder);
  (void)export_model(document, InterchangeRequest::obj_textured, dialogs);
  // Together these two checks fix the order: what came before the failure stays, and what comes
  // after it is not attempted.
  EXPECT_TRUE(fs::exists(bundle / "Box_paint.png"));
  EXPECT_FALSE(fs::exists(bundle / "Box.obj"));
  EXPECT_EQ(last_box_text(), "The exported file could not be written.");
}

TEST_F(Exports, AFailedWriteAndAMissingRenderShowTheirBoxes) {
  // The parent folder does not exist, and the export is expected to fail rather than create it.
  answer(folder / "missing" / "model.stl");
  (void)export_model(document, InterchangeRequest::stl, dialogs);
  EXPECT_EQ(last_box_text(), "The exported file could not be written.");

  answer(folder / "view.png");
  // Unlike the other formats, the viewport image is not written here. The chosen path comes back,
  // and a second call saves the picture once it has been rendered.
  const auto path = export_model(document, InterchangeRequest::viewport_png, dialogs);
  ASSERT_EQ(path, folder / "view.png");
  EXPECT_EQ(std::get<SaveFileRequest>(script.requests.back()).file_name, "AstevaRulkaViewport.png");
  // An empty image stands for a render that failed; it gets its own message and leaves no file.
  save_viewport_png(*path, std::nullopt, dialogs);
  EXPECT_EQ(last_box_text(), "The viewport image could not be rendered.");
  EXPECT_FALSE(fs::exists(*path));

  // The pixel data has to fit the size: 1600 by 1200 at 4 bytes each is 7,680,000 bytes.
  save_viewport_png(*path, RgbaImage{1600, 1200, std::vector<std::uint8_t>(1600u * 1200u * 4u, 200)}, dialogs);
  EXPECT_TRUE(fs::exists(*path));
}

TEST_F(Exports, AFileDialogThatCannotBeShownIsReported) {
  // An error is not a cancel: a cancelled dialog stays silent, while this one has its text passed
  // on to a box unchanged.
  script.file_answers.push_back(std::unexpected(platform::DialogError{"zenity was not found"}));
  (void)export_model(document, InterchangeRequest::glb, dialogs);
  EXPECT_EQ(last_box_text(), "zenity was not found");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app

namespace rulka::app {
namespace RULKA_UNITY_ID {

// Builds the request a file dialog would lead to, so no SVG file has to exist on disk; options not
// set here keep their defaults.
ui::SvgImportRequest svg_request(std::string text) {
  ui::SvgImportRequest request;
  request.file_name = "shape.svg";
  request.file_stem = "shape";
  request.contents.assign(text.begin(), text.end());
  return request;
}

TEST(SvgImport, ConfirmedShapesBecomeOneStepAndWarningsOneBox) {
  platform::ScriptedDialogs script;
  const platform::Dialogs dialogs = script.dialogs();
  ui::UiState ui = ui::UiState::create(new_untitled_document());
  // The new document already holds an object, so the test counts from here instead of from zero.
  const std::size_t objects = writable_document(ui).model.objects.size();
  import_svg(
      ui,
      svg_request(
          R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#f00"/>)"
          R"(<text>hi</text></svg>)"),
      dialogs);
  // The import runs as a long edit, so its result may be read only after this wait. The same holds
  // for each import below.
  ui::wait_for_long_edit(ui);
  // The rectangle becomes one object, while the text adds none and only causes the warning.
  EXPECT_EQ(ui.document().model.objects.size(), objects + 1);
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  // An assert, because the next line reads the last request and needs it to be this box.
  ASSERT_EQ(script.count<platform::MessageRequest>(), 1);
  const auto& box = std::get<platform::MessageRequest>(script.requests.back());
  EXPECT_EQ(box.level, platform::MessageLevel::warning);
  EXPECT_EQ(box.text,
            "SVG imported with warnings:\n\u2022 SVG text is not supported; convert text to outlines "
            "before importing.");

  // A document that does not parse changes nothing and says so.
  import_svg(ui, svg_request("<svg"), dialogs);
  ui::wait_for_long_edit(ui);
  // Still the one step from the first import; a failed import must not leave an empty step to
  // undo.
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  const auto& error = std::get<platform::MessageRequest>(script.requests.back());
  EXPECT_EQ(error.level, platform::MessageLevel::error);
  EXPECT_EQ(error.text, "The SVG document could not be parsed.");

  // When every shape is dropped, the box says why and how many.
  import_svg(ui, svg_request(R"(<svg><path d="M0 0 L3e38 0 L3e38 1 Z"/><path d="M0 0 L3e38 0 L3e38 1 Z"/></svg>)"),
             dialogs);
  ui::wait_for_long_edit(ui);
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  // The drawing is 3e38 wide, close to the largest float of about 3.4e38, so triangles only 1 high
  // have no area left beside it. Both are dropped, which gives the 2 in the message.
  const auto& dropped = std::get<platform::MessageRequest>(script.requests.back());
  EXPECT_EQ(dropped.level, platform::MessageLevel::error);
  EXPECT_EQ(dropped.text,
            "The SVG does not contain any supported filled geometry. Convert text and strokes to outlines first.\n"
            "\u2022 Filled SVG paths left out, wholly or in part, because they are too small beside the whole "
            "drawing: 2");
}

// Combined, as the dialog has it by default, shapes of one colour come in as
// their union: a bin whose handle and body start inside its lid bar keeps no
// two vertices on one spot.
TEST(SvgImport, CombinedShapesOfOneColourComeInAsTheirUnion) {
  platform::ScriptedDialogs script;
  const platform::Dialogs dialogs = script.dialogs();
  ui::UiState ui = ui::UiState::create(new_untitled_document());
  const std::size_t objects = ui.document().model.objects.size();
  // The lid bar spans y from 3 to 5, the handle ends at 4 and the body starts at 4, so both reach
  // into the bar and share edges and corners there.
  ui::SvgImportRequest request = svg_request(R"(<svg><path d="M1 3H15V5H1Z"/><path d="M4 4V1H12V4H10V2H6V4Z"/>)"
                                             R"(<path d="M4 4V14H12V4H14V16H2V4Z"/></svg>)");
  // The test relies on the default; if that changed, it should stop here rather than fail on the
  // vertices below.
  ASSERT_TRUE(request.combine_paths);
  import_svg(ui, request, dialogs);
  ui::wait_for_long_edit(ui);
  ASSERT_EQ(ui.document().model.objects.size(), objects + 1);
  std::vector<Vector3> points;
  for (const Vertex& v : ui.document().model.objects.back().mesh.vertices) points.push_back(v.position);
  // Sorting by x, then y, then z puts equal points next to each other. Corners that differ only in
  // depth stay distinct.
  std::ranges::sort(points, [](Vector3 a, Vector3 b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); });
  // With the points sorted, one pass over neighbours finds any duplicate; reaching the end means
  // there is none. The comparison is exact, without a tolerance.
  EXPECT_EQ(std::ranges::adjacent_find(points), points.end());
}

// The read runs beside the window as a long edit: the frame keeps coming,
// Cancel drops it with nothing changed, and a shape too complex to fill is
// refused by name.
TEST(SvgImport, RunsBesideTheWindowAndCancels) {
  platform::ScriptedDialogs script;
  const platform::Dialogs dialogs = script.dialogs();
  ui::UiState ui = ui::UiState::create(new_untitled_document());
  const std::uint64_t revision = ui.document().revision;
  const auto square = svg_request(R"(<svg><rect width="10" height="10"/></svg>)");
  import_svg(ui, square, dialogs);
  // The import returns while the edit is still open, which is what leaves the window free to draw.
  EXPECT_TRUE(ui::long_edit_running(ui));
  ui::cancel_long_edit(ui);
  // The wait is needed after a cancel too, so that the checks below read a settled state.
  ui::wait_for_long_edit(ui);
  EXPECT_EQ(ui.document().revision, revision);
  // A cancel is the user's own choice, so it is told in the status line and not in a box.
  EXPECT_EQ(script.count<platform::MessageRequest>(), 0);
  ASSERT_TRUE(ui.session.status_line);
  EXPECT_NE(ui.session.status_line->find("was cancelled. Nothing was changed."), std::string::npos);

  std::string zigzag = R"(<svg><path id="zigzag" d="M0 0)";
  // Points switch between x 0 and x 100: 100,999 then 0,2 then 100,997 and so on. One end climbs
  // while the other falls, so almost every segment crosses the others, about half a million
  // crossings in all.
  for (int i = 1; i < 1000; ++i)
    zigzag += i % 2 == 0 ? " L0 " + std::to_string(i) : " L100 " + std::to_string(1000 - i);
  import_svg(ui, svg_request(zigzag + R"( Z"/></svg>)"), dialogs);
  ui::wait_for_long_edit(ui);
  EXPECT_EQ(ui.document().revision, revision);
  // One box in total, as the cancelled import before it added none.
  ASSERT_EQ(script.count<platform::MessageRequest>(), 1);
  // The name comes from the path's id attribute, so the user can find the shape in the drawing.
  EXPECT_EQ(std::get<platform::MessageRequest>(script.requests.back()).text,
            "The SVG shape zigzag is too complex to fill.");
}

TEST(SvgImport, ShapesPastTheProjectsLimitsAreRefusedWithTheirSize) {
  platform::ScriptedDialogs script;
  const platform::Dialogs dialogs = script.dialogs();
  ui::UiState ui = ui::UiState::create(new_untitled_document());
  // Limits that the starter box (6 faces) and the drawing's two solids (6 each) pass.
  writable_document(ui).limits.faces = 16;
  const std::uint64_t revision = ui.document().revision;
  import_svg(
      ui,
      svg_request(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30 10">)"
                  R"(<rect width="10" height="10" fill="#f00"/><rect x="20" width="10" height="10" fill="#00f"/>)"
                  R"(</svg>)"),
      dialogs);
  ui::wait_for_long_edit(ui);
  // The drawing is taken whole or not at all: the first solid is not kept although it would fit.
  EXPECT_EQ(ui.document().revision, revision);
  ASSERT_EQ(script.count<platform::MessageRequest>(), 1);
  const auto& box = std::get<platform::MessageRequest>(script.requests.back());
  EXPECT_EQ(box.level, platform::MessageLevel::error);
  // The text gives the size the project would have reached, 6 + 12 = 18, and not just the faces of
  // the drawing.
  EXPECT_EQ(box.text,
            "This would make the project hold 18 faces, more than the 16 a project can hold, so nothing was "
            "changed.");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
