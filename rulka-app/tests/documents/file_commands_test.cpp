// The file commands as a state table over scripted dialogs: which command,
// whether the project has unsaved changes, and how the user answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "documents.hpp"
#include "rulka/base/atomic_write.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/modeling/subdivide_faces.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/testing/failing_allocator.hpp"
#include "title_hash.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;
using platform::MessageAnswer;
using platform::MessageRequest;
using platform::SaveFileRequest;

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("rulka-files-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    folder = fs::canonical(folder);
    script = platform::ScriptedDialogs{};
    installs = 0;
    exits = 0;
    // The recent list goes to a folder of this test.
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ProjectModel model = new_untitled_document();
    record = std::make_unique<OpenDocument>(new_open_document(model));
    document = std::make_unique<Document>(create_editor(std::move(model)));
    dialogs = script.dialogs();
    host = std::make_unique<FileCommandHost>(FileCommandHost{*record, *document, dialogs,
                                                             [this](OpenDocument r, ProjectModel m) {
                                                               *record = std::move(r);
                                                               *document = create_editor(std::move(m));
                                                               ++installs;
                                                             },
                                                             [this] { ++exits; }});
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(folder);
  }

  // A model change, as an edit makes it: new content, a higher revision.
  void edit_model(const std::string& title = "Edited") {
    document->model.title = title;
    ++document->revision;
  }
  void run(FileCommand command) { handle_file_command(*host, command); }
  void answer_file(const fs::path& path) { script.file_answers.push_back(std::optional<fs::path>(path)); }
  void cancel_file() { script.file_answers.push_back(std::optional<fs::path>()); }

  fs::path folder;
  platform::ScriptedDialogs script;
  platform::Dialogs dialogs;
  std::unique_ptr<OpenDocument> record;
  std::unique_ptr<Document> document;
  std::unique_ptr<FileCommandHost> host;
  int installs = 0;
  int exits = 0;
};

struct Row {
  const char* name;
  FileCommand command;
  bool changed;
  std::vector<MessageAnswer> answers;
  std::vector<std::optional<std::string>> files;  // file dialog answers: a name in the folder, or a cancel
  int installs;
  int exits;
  bool confirmation_open;
  int message_boxes;
  int file_dialogs;
  std::optional<std::string> saved;  // a file that must now hold a project
};

TEST_F(FileCommands, StateTable) {
  const std::vector<Row> rows = {
      {"new, unchanged", {FileCommandKind::New}, false, {}, {}, 1, 0, false, 0, 0, {}},
      {"new, changed, cancel", {FileCommandKind::New}, true, {MessageAnswer::cancel}, {}, 0, 0, false, 1, 0, {}},
      {"new, changed, box closed", {FileCommandKind::New}, true, {MessageAnswer::closed}, {}, 0, 0, false, 1, 0, {}},
      {"new, changed, discard", {FileCommandKind::New}, true, {MessageAnswer::no}, {}, 1, 0, false, 1, 0, {}},
      {"new, changed, save, dialog cancelled",
       {FileCommandKind::New},
       true,
       {MessageAnswer::yes},
       {std::nullopt},
       0,
       0,
       false,
       1,
       1,
       {}},
      {"new, changed, save",
       {FileCommandKind::New},
       true,
       {MessageAnswer::yes},
       {"kept"},
       1,
       0,
       false,
       1,
       1,
       "kept.astevarulka"},
      {"close, unchanged", {FileCommandKind::Close}, false, {}, {}, 0, 1, false, 0, 0, {}},
      {"quit, changed", {FileCommandKind::Quit}, true, {}, {}, 0, 0, true, 0, 0, {}},
      {"save, untitled, cancelled", {FileCommandKind::Save}, true, {}, {std::nullopt}, 0, 0, false, 0, 1, {}},
      {"save, untitled, no extension",
       {FileCommandKind::Save},
       false,
       {},
       {"report"},
       0,
       0,
       false,
       0,
       1,
       "report.astevarulka"},
      {"save as, other extension kept",
       {FileCommandKind::SaveAs},
       false,
       {},
       {"model.txt"},
       0,
       0,
       false,
       0,
       1,
       "model.txt"},
      {"revert, untitled", {FileCommandKind::Revert}, true, {}, {}, 0, 0, false, 0, 0, {}},
      {"open, cancelled", {FileCommandKind::Open}, true, {}, {std::nullopt}, 0, 0, false, 0, 1, {}},
      {"open recent, damaged file",
       {FileCommandKind::OpenPath, "damaged.astevarulka"},
       false,
       {MessageAnswer::ok},
       {},
       0,
       0,
       false,
       1,
       0,
       {}},
      {"open recent, missing file",
       {FileCommandKind::OpenPath, "missing.astevarulka"},
       false,
       {MessageAnswer::ok},
       {},
       0,
       0,
       false,
       1,
       0,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(write_file_atomically(folder / "damaged.astevarulka", std::string_view("not a package")));
    if (row.changed) edit_model();
    for (MessageAnswer a : row.answers) script.message_answers.push_back(a);
    for (const auto& f : row.files) f ? answer_file(folder / *f) : cancel_file();
    FileCommand command = row.command;
    if (command.kind == FileCommandKind::OpenPath) command.path = folder / command.path;
    run(command);
    EXPECT_EQ(installs, row.installs);
    EXPECT_EQ(exits, row.exits);
    EXPECT_EQ(record->close_confirmation_open, row.confirmation_open);
    EXPECT_EQ(script.count<MessageRequest>(), row.message_boxes);
    EXPECT_EQ(script.count<SaveFileRequest>() + script.count<platform::OpenFileRequest>(), row.file_dialogs);
    EXPECT_EQ(script.unscripted, 0);
    if (row.saved) {
      auto bytes = read_file(folder / *row.saved);
      ASSERT_TRUE(bytes.has_value());
      EXPECT_TRUE(format::load_package(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size())));
    }
  }
}

TEST_F(FileCommands, TitlesFollowChangesAndSaves) {
  EXPECT_EQ(window_title(*record, *document), "Untitled — Asteva: Rulka");
  // The editor state counts: a camera move marks the project edited.
  record->editor_state.camera.yaw += 0.5f;
  record->title_revision.reset();
  EXPECT_EQ(window_title(*record, *document), "Untitled — Edited — Asteva: Rulka");
  record->editor_state = record->saved_editor_state;
  record->title_revision.reset();
  EXPECT_EQ(window_title(*record, *document), "Untitled — Asteva: Rulka");

  edit_model();
  EXPECT_EQ(window_title(*record, *document), "Edited — Edited — Asteva: Rulka");
  answer_file(folder / "report");
  run({FileCommandKind::Save});
  EXPECT_EQ(record->current_path, folder / "report.astevarulka");
  EXPECT_EQ(window_title(*record, *document), "report — Asteva: Rulka");
  // The save dialog proposed the title and no folder.
  const auto& request = std::get<SaveFileRequest>(script.requests.at(0));
  EXPECT_EQ(request.file_name, "Edited.astevarulka");
  EXPECT_EQ(request.folder, std::nullopt);
  EXPECT_EQ(request.filter->extensions, std::vector<std::string>{"astevarulka"});
}

TEST_F(FileCommands, SaveProposesASafeNameForAnyTitle) {
  // A downloaded project's title must not choose the folder, replay escapes
  // in later listings, or be longer than a file name may be.
  struct Row {
    std::string title;
    std::string proposed;
  };
  const std::vector<Row> rows = {
      {"/x/owned", "_x_owned.astevarulka"},
      {"..hidden", "hidden.astevarulka"},
      {"\x1B]0;t\x07\x1B[2J", "_]0;t__[2J.astevarulka"},
      {std::string(300, 'a'), std::string(200, 'a') + ".astevarulka"},
      {"...", "Untitled.astevarulka"},
  };
  for (const Row& row : rows) {
    script.requests.clear();
    edit_model(row.title);
    cancel_file();
    run({FileCommandKind::SaveAs});
    ASSERT_FALSE(script.requests.empty());
    EXPECT_EQ(std::get<SaveFileRequest>(script.requests.at(0)).file_name, row.proposed);
  }
}

TEST_F(FileCommands, AWarningNamingAFileEntryPrintsItsControlBytesVisibly) {
  // An entry name with a title sequence and a screen clear, from a file.
  const LoadWarnings warnings{.count = 1, .first_lines = {"entry \x1B]0;owned\x07\x1B[2J was skipped"}};
  ::testing::internal::CaptureStderr();
  show_load_warnings(*record, warnings, dialogs);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.find('\x1B'), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\x07'), std::string::npos) << printed;
  EXPECT_NE(printed.find("entry \\x1B]0;owned\\x07\\x1B[2J was skipped"), std::string::npos) << printed;
}

TEST_F(FileCommands, TheHashIsTakenOncePerRevision) {
  EXPECT_TRUE(is_unchanged(*record, *document));
  // A change that does not raise the revision is not seen: the hash of this
  // revision is known. Every real edit raises it.
  document->model.title = "Changed without a revision";
  record->title_revision.reset();
  EXPECT_EQ(window_title(*record, *document), "Changed without a revision — Asteva: Rulka");
  ++document->revision;
  record->title_revision.reset();
  EXPECT_EQ(window_title(*record, *document), "Changed without a revision — Edited — Asteva: Rulka");
}

TEST_F(FileCommands, TheTitleHashesAModelOnlyOnceItRestsAndOffTheFrame) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  ProjectHashJob hashing;
  note_installed_document(*record, *document);
  EXPECT_EQ(schedule_title_hash(*record, *document, hashing, t0), std::nullopt);  // this revision is known
  // A drag: a new revision every frame never waits its full rest.
  for (int frame = 0; frame < 5; ++frame) {
    edit_model("Dragged");
    EXPECT_EQ(schedule_title_hash(*record, *document, hashing, t0 + frame * 16ms), kTitleHashRest);
    EXPECT_FALSE(hashing.holds(document->revision));
  }
  EXPECT_EQ(record->hashed_revision, std::optional<std::uint64_t>(document->revision - 5));
  const auto last = t0 + 4 * 16ms;
  EXPECT_EQ(schedule_title_hash(*record, *document, hashing, last + 100ms), kTitleHashRest - 100ms);
  // Rested: the hash starts on its helper thread and the title keeps its word.
  EXPECT_EQ(schedule_title_hash(*record, *document, hashing, last + kTitleHashRest), kTitleHashPoll);
  ASSERT_TRUE(hashing.holds(document->revision));
  ASSERT_TRUE(hashing.wait(document->revision).has_value());
  // (wait took the value: the next look starts over with the rested model.)
  EXPECT_EQ(schedule_title_hash(*record, *document, hashing, last + kTitleHashRest), kTitleHashPoll);
  settle_title_hash(*record, *document, hashing);
  EXPECT_EQ(record->hashed_revision, std::optional<std::uint64_t>(document->revision));
  EXPECT_EQ(schedule_title_hash(*record, *document, hashing, last + kTitleHashRest), std::nullopt);
  EXPECT_EQ(window_title(*record, *document), "Dragged — Edited — Asteva: Rulka");
  // Hashed now: a view change alone never waits.
  record->title_revision.reset();
  EXPECT_EQ(schedule_title_hash(*record, *document, hashing, last + kTitleHashRest), std::nullopt);
  // A save knows the hash of what it wrote.
  edit_model("Saved");
  answer_file(folder / "rested");
  run({FileCommandKind::Save});
  EXPECT_EQ(schedule_title_hash(*record, *document, hashing, last + kTitleHashRest), std::nullopt);
  EXPECT_EQ(window_title(*record, *document), "rested — Asteva: Rulka");
}

TEST_F(FileCommands, ASaveTakesTheHashOfWhatItWrote) {
  // The title hashed this revision already; the save keeps that hash, and
  // an edit undone by hand is seen as unchanged against it.
  edit_model("First");
  EXPECT_EQ(window_title(*record, *document), "First — Edited — Asteva: Rulka");
  answer_file(folder / "kept");
  run({FileCommandKind::Save});
  EXPECT_EQ(window_title(*record, *document), "kept — Asteva: Rulka");
  edit_model("Second");
  EXPECT_FALSE(is_unchanged(*record, *document));
  edit_model("First");
  EXPECT_TRUE(is_unchanged(*record, *document));
  // A save at a revision nobody hashed yet hashes it then.
  edit_model("Third");
  run({FileCommandKind::Save});
  edit_model("First");
  EXPECT_FALSE(is_unchanged(*record, *document));
  edit_model("Third");
  EXPECT_TRUE(is_unchanged(*record, *document));
}

// A big result committed as an edit commits it, saved with Save As and
// then with Save over what the first kept, while no block as large as its
// manifest can be had (a save kept the manifest whole for the next, in
// room reserved at its estimate).
TEST_F(FileCommands, ABigCommittedResultSavesWithNoBlockNearItsSize) {
  // Enough faces that the blob's id table holds only the ids that repeat.
  const std::optional<Mesh> big = subdivide_all_faces(subdivide_all_faces(build_torus_mesh(192, 0.3f)).value());
  ASSERT_TRUE(big);
  ASSERT_GT(big->faces.size(), 280'000u);
  ASSERT_TRUE(commit_standalone_edit(*document, edit::SetObjectMeshes{{{*big, document->model.objects[0].id}}}));
  const fs::path target = folder / "big.astevarulka";
  answer_file(target);
  // Below the manifest's size, which is more than 100 bytes a face.
  const std::size_t limit = 100 * big->faces.size();
  for (const FileCommandKind kind : {FileCommandKind::SaveAs, FileCommandKind::Save}) {
    const rulka::testing::AllocationFailures failures({.fail_from_bytes = limit},
                                                      rulka::testing::AllocationFailures::Threads::every_one);
    run({kind});
    EXPECT_FALSE(failures.failed()) << "largest block " << failures.largest() << " bytes";
    EXPECT_TRUE(is_unchanged(*record, *document));
  }
  EXPECT_EQ(script.count<MessageRequest>(), 0);
  const auto entries = format::parse_container(*read_file_bytes(target));
  ASSERT_TRUE(entries);
  EXPECT_GT(entries->at(std::string(format::kManifestEntry)).size(), limit);
}

// Out of memory while a quit hashes the model: the program asks about the
// unsaved changes instead of ending (it aborted, losing them).
TEST_F(FileCommands, AQuitWithNoMemoryForTheHashAsksBeforeEnding) {
  edit_model("Unsaved");
  for (const FileCommandKind kind : {FileCommandKind::Quit, FileCommandKind::Close}) {
    record->close_confirmation_open = false;
    {
      const rulka::testing::AllocationFailures failures({.fail_from_bytes = 1024},
                                                        rulka::testing::AllocationFailures::Threads::every_one);
      run({kind});
      EXPECT_TRUE(failures.failed());
    }
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(record->close_confirmation_open);
  }
  // With memory again the hash is taken as usual.
  EXPECT_FALSE(is_unchanged(*record, *document));
  edit_model("Untitled");
  EXPECT_TRUE(is_unchanged(*record, *document));
}

// Memory running out at any step of a save: once the file is written the
// save succeeds, and the project counts as saved (the title unmarked),
// though the hash of what it wrote could not be taken then.
TEST_F(FileCommands, ASaveThatWroteItsFileCountsAsSavedWhereverMemoryRunsOut) {
  const fs::path target = folder / "short.astevarulka";
  for (std::uint64_t n = 0;; ++n) {
    edit_model("Short of memory " + std::to_string(n));
    fs::remove(target);
    script.file_answers.clear();
    answer_file(target);
    bool saved = false;
    bool threw = false;
    bool failed = false;
    {
      const rulka::testing::AllocationFailures failures({.succeed_first = n},
                                                        rulka::testing::AllocationFailures::Threads::every_one);
      try {
        saved = save_project(*record, *document, false, dialogs);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      failed = failures.failed();
    }
    if (fs::exists(target)) {
      ASSERT_TRUE(saved) << "allocation " << n;
      ASSERT_FALSE(threw) << "allocation " << n;
      ASSERT_EQ(record->current_path, target) << "allocation " << n;
      ASSERT_TRUE(is_unchanged(*record, *document)) << "allocation " << n;
      EXPECT_EQ(window_title(*record, *document), "short — Asteva: Rulka") << "allocation " << n;
    }
    if (!failed) break;
  }
  // The saved hash left for later is taken once memory is back, and tells a
  // later change.
  ProjectHashJob hashing;
  settle_saved_hash(*record, *document, hashing);
  EXPECT_FALSE(record->saved_hash_pending);
  EXPECT_TRUE(is_unchanged(*record, *document));
  edit_model("Changed after");
  EXPECT_FALSE(is_unchanged(*record, *document));
}

TEST_F(FileCommands, ReplaceQuestionOnlyForTheAddedExtension) {
  ASSERT_TRUE(write_file_atomically(folder / "old.astevarulka", std::string_view("old")));
  answer_file(folder / "old");
  script.message_answers.push_back(MessageAnswer::cancel);
  run({FileCommandKind::SaveAs});
  EXPECT_EQ(*read_file(folder / "old.astevarulka"), "old");
  ASSERT_EQ(script.count<MessageRequest>(), 1);
  const auto& box = std::get<MessageRequest>(script.requests.at(1));
  EXPECT_EQ(box.title, "Replace Existing Project?");
  EXPECT_EQ(box.labels, (std::vector<std::string>{"Replace", "Cancel"}));

  answer_file(folder / "old");
  script.message_answers.push_back(MessageAnswer::ok);
  run({FileCommandKind::SaveAs});
  EXPECT_NE(*read_file(folder / "old.astevarulka"), "old");
  EXPECT_EQ(record->current_path, folder / "old.astevarulka");
}

TEST_F(FileCommands, ReopeningASaveAsThroughASymlinkInstallsTheSavedContent) {
  fs::create_directories(folder / "real");
  fs::create_directory_symlink(folder / "real", folder / "link");
  answer_file(folder / "link" / "p.astevarulka");
  run({FileCommandKind::SaveAs});
  // The canonical path is kept, as opening the file gives it.
  EXPECT_EQ(record->current_path, folder / "real" / "p.astevarulka");

  edit_model("Newer");
  script.message_answers.push_back(MessageAnswer::yes);  // Save, then open
  run({FileCommandKind::OpenPath, folder / "real" / "p.astevarulka"});
  ASSERT_EQ(installs, 1);
  EXPECT_EQ(document->model.title, "Newer");
  EXPECT_TRUE(is_unchanged(*record, *document));
  EXPECT_EQ(script.unscripted, 0);
}

TEST_F(FileCommands, RevertReadsFirstAndAsksItsOwnQuestion) {
  answer_file(folder / "r.astevarulka");
  run({FileCommandKind::Save});
  edit_model("Changed");
  script.message_answers.push_back(MessageAnswer::cancel);
  run({FileCommandKind::Revert});
  EXPECT_EQ(installs, 0);
  script.message_answers.push_back(MessageAnswer::ok);
  run({FileCommandKind::Revert});
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(document->model.title, "Untitled");
  const auto& box = std::get<MessageRequest>(script.requests.back());
  EXPECT_EQ(box.title, "Revert to Saved?");

  // An unreadable file: the error box before any question.
  fs::remove(folder / "r.astevarulka");
  script.message_answers.push_back(MessageAnswer::ok);
  run({FileCommandKind::Revert});
  EXPECT_EQ(std::get<MessageRequest>(script.requests.back()).text,
            "The project could not be opened. Your current project has not been changed.\n\n"
            "The file r.astevarulka does not exist.");
  EXPECT_EQ(installs, 1);
}

// The error box says why a project did not open, in the words start-up
// prints: never the error's internal form.
TEST_F(FileCommands, TheOpenErrorBoxSaysWhy) {
  auto package = format::build_package(new_untitled_document());
  ASSERT_TRUE(package.has_value());
  ASSERT_TRUE(write_file_atomically(folder / "noise.astevarulka", std::string_view("\x13\x37 random bytes")));
  ASSERT_TRUE(write_file_atomically(folder / "cut.astevarulka",
                                    std::string_view(reinterpret_cast<const char*>(package->data()), 20)));
  fs::create_directories(folder / "folder.astevarulka");
  const struct {
    const char* file;
    std::string reason;
  } cases[] = {
      {"missing.astevarulka", "The file missing.astevarulka does not exist."},
      {"noise.astevarulka", "The file noise.astevarulka is not an Asteva Rulka project."},
      {"cut.astevarulka", "The project cut.astevarulka is damaged and cannot be opened: "},
      {"folder.astevarulka", "The file folder.astevarulka could not be read: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    script = platform::ScriptedDialogs{};
    dialogs = script.dialogs();
    script.message_answers.push_back(MessageAnswer::ok);
    run({FileCommandKind::OpenPath, folder / c.file});
    EXPECT_EQ(installs, 0);
    ASSERT_EQ(script.count<MessageRequest>(), 1);
    const auto& box = std::get<MessageRequest>(script.requests.back());
    EXPECT_EQ(box.level, platform::MessageLevel::error);
    const std::string lead = "The project could not be opened. Your current project has not been changed.\n\n";
    ASSERT_TRUE(box.text.starts_with(lead + c.reason)) << box.text;
    auto loaded = load_project(folder / c.file);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(box.text, lead + project_open_failure_text(*english_localizer(), folder / c.file, loaded.error()));
    EXPECT_EQ(box.text.find("Container("), std::string::npos);
    EXPECT_EQ(box.text.find("Io {"), std::string::npos);
  }
}

TEST_F(FileCommands, RepairedDamageIsShownBeforeAnythingIsEdited) {
  // Two objects that are each other's parent: loading repairs the cycle and
  // says so.
  ProjectModel model = new_untitled_document();
  SceneObject a = model.objects.front();
  a.name = "A";
  a.id = new_uuid();
  SceneObject b = a;
  b.name = "B";
  b.id = new_uuid();
  a.parent_id = b.id;
  a.children_ids = {b.id};
  b.parent_id = a.id;
  b.children_ids = {a.id};
  model.objects.push_back(a);
  model.objects.push_back(b);
  auto bytes = format::build_package(model);
  ASSERT_TRUE(bytes.has_value());
  const fs::path path = folder / "cycle.astevarulka";
  ASSERT_TRUE(write_file_atomically(path, *bytes).has_value());

  script.message_answers.push_back(MessageAnswer::ok);
  run({FileCommandKind::OpenPath, path});
  ASSERT_EQ(installs, 1);
  ASSERT_EQ(script.count<MessageRequest>(), 1);
  const auto& box = std::get<MessageRequest>(script.requests.back());
  EXPECT_EQ(box.level, platform::MessageLevel::warning);
  EXPECT_NE(box.text.find("hierarchy"), std::string::npos) << box.text;
  EXPECT_EQ(script.unscripted, 0);
}

TEST_F(FileCommands, ClearRecentWritesAnEmptyList) {
  answer_file(folder / "a.astevarulka");
  run({FileCommandKind::Save});
  ASSERT_EQ(record->recent_projects, std::vector<fs::path>{folder / "a.astevarulka"});
  run({FileCommandKind::ClearRecent});
  EXPECT_TRUE(record->recent_projects.empty());
  EXPECT_EQ(*read_file(*record->recent_projects_file), "[]");
}

// Many warnings once made a text too long for the warning box to start at
// all; the box now holds the count and the first lines, each short.
TEST_F(FileCommands, ManyWarningsShowACountAndTheFirstLines) {
  ProjectModel model = new_untitled_document();
  const SceneObject box = model.objects.front();
  model.objects.clear();
  constexpr std::size_t kObjects = 40;
  for (std::size_t i = 0; i < kObjects; ++i) {
    SceneObject object = box;
    object.id = new_uuid();
    object.name = std::string(20'000, 'n') + std::to_string(i);
    object.mesh = Mesh{};
    model.objects.push_back(std::move(object));
  }
  // A mesh table naming nothing: every object opens empty, with a word.
  format::PackageEntries entries = format::parse_container(format::build_package(model).value()).value();
  std::string manifest(entries.at("manifest.json").begin(), entries.at("manifest.json").end());
  const std::size_t table = manifest.find("\"meshPathsByObjectID\":{") + 23;
  manifest.erase(table, manifest.find('}', table) - table);
  entries["manifest.json"] = format::Bytes(manifest.begin(), manifest.end());
  // As an older program saved it: no checksums to tell the manifest changed.
  entries.erase(std::string(format::kChecksumsEntry));
  const fs::path path = folder / "many.astevarulka";
  ASSERT_TRUE(write_file_atomically(path, format::write_container(entries).value()).has_value());

  script.message_answers.push_back(MessageAnswer::ok);
  run({FileCommandKind::OpenPath, path});
  ASSERT_EQ(installs, 1);
  ASSERT_EQ(script.count<MessageRequest>(), 1);
  const std::string& text = std::get<MessageRequest>(script.requests.back()).text;
  EXPECT_TRUE(text.starts_with("Warnings while opening the project: 40\n")) << text.substr(0, 200);
  EXPECT_TRUE(text.ends_with("\n\u2026and 32 more."))
      << text.substr(text.size() - std::min<std::size_t>(text.size(), 200));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
  EXPECT_LT(text.size(), 2000u);
  EXPECT_EQ(document->model.objects.size(), kObjects) << "names stay whole in the document";
  EXPECT_EQ(document->model.objects[3].name.size(), 20'001u);
}

TEST(ProjectFiles, AFileThatIsNoPackageIsRefusedOnItsFirstBytes) {
  // Sparse: 3 GiB that cost nothing until read, which they must not be.
  const fs::path path = fs::temp_directory_path() / ("rulka-zeros-" + std::to_string(::getpid()) + ".astevarulka");
  { std::ofstream(path).put('\0'); }
  fs::resize_file(path, std::uint64_t{3} << 30);
  auto loaded = load_project(path);
  fs::remove(path);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(project_error_text(loaded.error()), "invalid Asteva Rulka container magic");
}

// The open judges the project and its drawing against the memory the
// machine has left, as it reads it: the system's available memory, the
// control group's room (v2 at any level of the group, v1) and the address
// space; a project that would not fit is refused with a message, one that
// fits opens.
TEST(ProjectFiles, AnOpenIsJudgedAgainstTheMemoryTheMachineHasLeft) {
  const fs::path folder = fs::temp_directory_path() / ("rulka-memory-room-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  ProjectModel model = new_untitled_document();
  model.objects[0].mesh = build_sphere_mesh(48, false).value();  // about 2 MB to draw
  const fs::path project = folder / "sphere.astevarulka";
  ASSERT_TRUE(write_file_atomically(project, format::build_package(model).value()).has_value());
  const auto put = [&](const fs::path& relative, std::string_view text) {
    fs::create_directories((folder / relative).parent_path());
    std::ofstream(folder / relative) << text;
  };
  // A megabyte beyond what the driver is kept.
  const std::uint64_t tight = kDriverHeadroom + (std::uint64_t{1} << 20);
  const std::string tight_kb = std::to_string(tight / 1024);
  const std::string plenty_kb = std::to_string(std::uint64_t{16} << 20);
  struct Case {
    const char* name;
    std::string meminfo;
    std::string cgroup;
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::uint64_t> address_space;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"plenty",
       "MemTotal: 1 kB\nMemAvailable: " + plenty_kb + " kB\n",
       "0::/a/b\n",
       {{"a/memory.max", "max\n"},
        {"a/memory.current", "4096\n"},
        {"a/b/memory.max", "max\n"},
        {"a/b/memory.current", "4096\n"}},
       std::nullopt,
       true},
      {"available memory", "MemAvailable: " + tight_kb + " kB\n", "0::/\n", {}, std::nullopt, false},
      {"v2 group above",
       "MemAvailable: " + plenty_kb + " kB\n",
       "0::/a/b\n",
       {{"a/memory.max", std::to_string(tight + 4096)},
        {"a/memory.current", "4096"},
        {"a/b/memory.max", "max"},
        {"a/b/memory.current", "4096"}},
       std::nullopt,
       false},
      {"v1 memory controller",
       "MemAvailable: " + plenty_kb + " kB\n",
       "5:cpu,memory:/g\n2:pids:/g\n",
       {{"memory/g/memory.limit_in_bytes", std::to_string(tight)}, {"memory/g/memory.usage_in_bytes", "0"}},
       std::nullopt,
       false},
      {"v1 without a limit",
       "MemAvailable: " + plenty_kb + " kB\n",
       "5:memory:/g\n",
       {{"memory/g/memory.limit_in_bytes", "9223372036854771712"}, {"memory/g/memory.usage_in_bytes", "0"}},
       std::nullopt,
       true},
      {"address space", "MemAvailable: " + plenty_kb + " kB\n", "0::/\n", {}, tight, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = folder / c.name;
    put(fs::path(c.name) / "meminfo", c.meminfo);
    put(fs::path(c.name) / "cgroup", c.cgroup);
    put(fs::path(c.name) / "status", "VmSize: 0 kB\n");
    for (const auto& [file, text] : c.files) put(fs::path(c.name) / "fs" / file, text);
    MemorySources sources{root / "meminfo", root / "cgroup", root / "fs", root / "status", c.address_space};
    if (!c.address_space) sources.address_space_limit = std::uint64_t{1} << 60;
    auto loaded = load_project(project, sources);
    ASSERT_EQ(loaded.has_value(), c.opens);
    if (!c.opens) {
      EXPECT_TRUE(is_memory_refusal(loaded.error()));
      EXPECT_EQ(project_error_text(loaded.error()), "Rulka package is too large to open: there is not enough memory");
    }
  }
  fs::remove_all(folder);
}

TEST(ProjectFiles, LoadErrorsNameTheirCause) {
  const fs::path missing = fs::temp_directory_path() / "rulka-no-such-project.astevarulka";
  auto loaded = load_project(missing);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(project_error_text(loaded.error()), "No such file or directory");
  EXPECT_NE(project_error_debug(loaded.error()).find("rulka-no-such-project"), std::string::npos);
}

TEST(ProjectFiles, LossyTextReplacesInvalidSequences) {
  EXPECT_EQ(lossy_text(fs::path("plain")), "plain");
  EXPECT_EQ(lossy_text(fs::path(std::string("a\xFF"
                                            "b\xC3"))),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(lossy_text(fs::path("dü")), "dü");
  // A sequence cut short is one replacement, not one per byte.
  EXPECT_EQ(lossy_text(fs::path(std::string("x\xE2\x82"
                                            "y"))),
            "x\xEF\xBF\xBD"
            "y");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
