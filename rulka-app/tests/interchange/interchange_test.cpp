/*
 * Checks that importing files from disk either works or leaves everything as it was, against real
 * files in a temporary folder and dialogs answered from a script. A test queues its answers, runs
 * an import, then reads back the requests the script recorded and the state of the document. The
 * base fixture makes and removes the folder; the one derived from it also points XDG_CONFIG_HOME
 * inside, so its set-up runs after the base's and its tear-down before. That variable belongs to
 * the whole process, so these tests cannot share a process with others running at the same time.
 */
#include "interchange.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "documents.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/render/environment/environment.hpp"
#include "rulka/ui/commit/document_access.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

class Imports : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a slash: one folder, not two, so
    // that TearDown removes all it made.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    // The process id keeps two runs of this program apart, the test name two tests of one run.
    // Process ids are reused, so a folder left by a run that died is cleared before the new one is
    // made.
    folder = fs::temp_directory_path() / ("rulka-imports-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  // A sparse file: no disk space, read as zeros.
  fs::path sized_file(const std::string& name, off_t size) {
    const fs::path path = folder / name;
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
  }
  fs::path folder;
};

// The limit is 32 MiB: 32 * 1024 * 1024 = 33,554,432 bytes still pass and one more is too_large. A
// missing file is an error of its own kind, while an empty one is read successfully as 0 bytes.
TEST_F(Imports, ReadsExactlyTheLimitAndRefusesOneMore) {
  auto at_limit = read_import_file(sized_file("limit.svg", 33'554'432));
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->size(), 33'554'432u);
  auto over = read_import_file(sized_file("over.svg", 33'554'433));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), ImportReadError::too_large);
  EXPECT_EQ(read_import_file(folder / "missing.png").error(), ImportReadError::unreadable);
  EXPECT_EQ(read_import_file(sized_file("empty.png", 0))->size(), 0u);
}

// A FIFO named like a picture, a drawing or a map, as an archive can carry
// one: every import refuses it at once instead of waiting for a writer.
TEST_F(Imports, AFifoIsRefusedByEveryImportWithoutWaiting) {
  const fs::path fifo = folder / "logo.svg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_import_file(fifo).error(), ImportReadError::not_a_regular_file);

  platform::ScriptedDialogs script;
  const platform::Dialogs dialogs = script.dialogs();
  script.file_answers.push_back(std::optional<fs::path>(fifo));
  EXPECT_FALSE(choose_svg_file(dialogs).has_value());
  EXPECT_EQ(script.count<platform::MessageRequest>(), 1);

  ui::UiState ui = ui::UiState::create(new_document());
  script.file_answers.push_back(std::optional<fs::path>(fifo));
  import_reference_image(ui, *english_localizer(), dialogs);
  // The count runs over the whole script, so 2 means one box from each of the two imports so far.
  EXPECT_EQ(script.count<platform::MessageRequest>(), 2);

  const fs::path map = folder / "sky.hdr";
  ASSERT_EQ(::mkfifo(map.c_str(), 0600), 0);
  EXPECT_FALSE(render::import_hdr_environment(map).has_value());
}

TEST_F(Imports, AReferencePictureThatDoesNotDecodeChangesNothing) {
  platform::ScriptedDialogs script;
  const platform::Dialogs dialogs = script.dialogs();
  ui::UiState ui = ui::UiState::create(new_document());
  const Document& document = ui.document();
  // A hundred zero bytes: a regular file well below the size limit, so it is the decoding that has
  // to refuse it.
  const fs::path bad = sized_file("bad.png", 100);
  script.file_answers.push_back(std::optional<fs::path>(bad));
  script.message_answers.push_back(platform::MessageAnswer::ok);
  import_reference_image(ui, *english_localizer(), dialogs);
  EXPECT_FALSE(document.model.reference_image.has_value());
  EXPECT_TRUE(document.undo_stack.empty());
  // ASSERT, because the std::get below throws if the last request is not a message.
  ASSERT_EQ(script.count<platform::MessageRequest>(), 1);
  const auto& box = std::get<platform::MessageRequest>(script.requests.back());
  EXPECT_EQ(box.title, "Reference Image");
  EXPECT_EQ(box.level, platform::MessageLevel::error);
  const auto& open = std::get<platform::OpenFileRequest>(script.requests.front());
  EXPECT_EQ(open.filter->extensions, (std::vector<std::string>{"png", "jpg", "jpeg", "tif", "tiff", "bmp", "gif"}));

  // Cancelling shows nothing.
  script.file_answers.push_back(std::optional<fs::path>());
  // An empty optional is a cancelled dialog. The count stays at the 1 left by the failed import
  // above.
  import_reference_image(ui, *english_localizer(), dialogs);
  EXPECT_EQ(script.count<platform::MessageRequest>(), 1);
}

TEST_F(Imports, WriteBytesFileReportsFailure) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  EXPECT_TRUE(write_bytes_file(folder / "a.png", bytes).has_value());
  // The parent folder does not exist, and the write must report that rather than create it.
  EXPECT_FALSE(write_bytes_file(folder / "missing" / "a.png", bytes).has_value());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app

namespace rulka::app {
namespace RULKA_UNITY_ID {

// The HDR import over scripted dialogs, with the user folder in a temporary
// folder of its own.
class HdrImport : public Imports {
 protected:
  void SetUp() override {
    Imports::SetUp();
    // Copied into a string because the setenv below may invalidate the pointer getenv gave. It
    // stays empty if the variable was unset, so that TearDown can tell unset from set to an empty
    // text.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved = old;
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  }
  void TearDown() override {
    if (saved) {
      ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    Imports::TearDown();
  }
  // Writes by length, not up to a terminator, since the picture bytes hold zeros. A second call
  // with the same name overwrites the file.
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path path = folder / name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return path;
  }
  // A 2 x 1 flat Radiance picture.
  static std::string radiance() {
    // The length 8 is needed: two pixels of 4 bytes each, the third byte being zero. Without it
    // the string would end after two bytes.
    return std::string("#?RADIANCE\n\n-Y 1 +X 2\n") + std::string("\x80\x40\x00\x81\x80\x40\x00\x81", 8);
  }
  std::optional<std::string> saved;
  const ui::HdrImportRequest request{"Import HDR", "HDR image", "The environment could not be imported."};
};

TEST_F(HdrImport, AChosenRadianceFileBecomesTheEnvironmentAndJoinsTheList) {
  platform::ScriptedDialogs script;
  ui::UiState state = ui::UiState::create(new_document());
  script.file_answers.push_back(std::optional<fs::path>(file("Sunset.hdr", radiance())));
  EXPECT_TRUE(import_hdr_request(state, request, script.dialogs()));
  EXPECT_EQ(state.document().model.render_settings.environment_map, "user:Sunset.hdr");
  EXPECT_EQ(state.document().undo_stack.size(), 1u);
  EXPECT_EQ(state.session.environments, (std::vector<std::string>{"user:Sunset.hdr"}));
  EXPECT_EQ(script.count<platform::MessageRequest>(), 0);
  const auto& open = std::get<platform::OpenFileRequest>(script.requests.front());
  EXPECT_EQ(open.title, "Import HDR");
  EXPECT_EQ(open.filter, (platform::FileFilter{"HDR image", {"hdr"}}));
  // A second copy of the same file gets a free name.
  script.file_answers.push_back(std::optional<fs::path>(file("Sunset.hdr", radiance())));
  EXPECT_TRUE(import_hdr_request(state, request, script.dialogs()));
  // The new name comes first, as in byte order: after "Sunset" a space (0x20) sorts before a dot
  // (0x2E).
  EXPECT_EQ(state.session.environments, (std::vector<std::string>{"user:Sunset 2.hdr", "user:Sunset.hdr"}));
}

struct HdrFailure {
  const char* name;
  int kind;  // 0 not a picture, 1 missing file, 2 dialog cannot be shown, 3 cancelled, 4 larger than any picture
};

class HdrImportFailures : public HdrImport, public ::testing::WithParamInterface<HdrFailure> {};

TEST_P(HdrImportFailures, LeaveTheDocumentAndListAsTheyWere) {
  const HdrFailure& c = GetParam();
  platform::ScriptedDialogs script;
  ui::UiState state = ui::UiState::create(new_document());
  // No such file exists in the user folder, so an import that failed but still rebuilt the list
  // from disk would lose this entry and be noticed.
  state.session.environments = {"user:Kept.hdr"};
  const std::string environment = writable_document(state).model.render_settings.environment_map;
  switch (c.kind) {
    case 0: script.file_answers.push_back(std::optional<fs::path>(file("picture.hdr", "not an image\n"))); break;
    case 1: script.file_answers.push_back(std::optional<fs::path>(folder / "missing.hdr")); break;
    // An error in place of an answer, unlike the empty optional of a cancel. The box must still
    // show the request's own text, not this one.
    case 2: script.file_answers.push_back(std::unexpected(platform::DialogError{"zenity is missing"})); break;
    case 4: {
      // A good picture followed by nothing: more bytes than a picture at the
      // pixel cap can take (4 each, and a header), refused before reading.
      // Sparse, so it costs no disk.
      const fs::path big = file("huge.hdr", radiance());
      // The file still begins as a valid picture, so its size is what gets it refused.
      fs::resize_file(big, 4 * render::kEnvironmentPixelCap + 65536 + 1);
      script.file_answers.push_back(std::optional<fs::path>(big));
      break;
    }
    // Kind 3 lands here. A new kind needs a case of its own: falling through to this one it would
    // cancel, yet the checks below would expect an error box.
    default: script.file_answers.push_back(std::optional<fs::path>()); break;
  }
  EXPECT_FALSE(import_hdr_request(state, request, script.dialogs()));
  EXPECT_EQ(state.document().model.render_settings.environment_map, environment);
  EXPECT_TRUE(state.document().undo_stack.empty());
  EXPECT_EQ(state.session.environments, (std::vector<std::string>{"user:Kept.hdr"}));
  EXPECT_TRUE(render::list_user_environments().empty());
  // A cancel is the user's choice, not a failure, so it alone shows no box.
  if (c.kind == 3) {
    EXPECT_EQ(script.count<platform::MessageRequest>(), 0);
    return;
  }
  ASSERT_EQ(script.count<platform::MessageRequest>(), 1);
  const auto& box = std::get<platform::MessageRequest>(script.requests.back());
  EXPECT_EQ(box.level, platform::MessageLevel::error);
  EXPECT_EQ(box.title, request.title);
  EXPECT_EQ(box.text, request.error_text);
}

// The name of a case becomes the end of its test's name, after a slash, so it must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HdrImportFailures,
                         ::testing::Values(HdrFailure{"not_a_picture", 0}, HdrFailure{"missing_file", 1},
                                           HdrFailure{"no_dialog", 2}, HdrFailure{"cancelled", 3},
                                           HdrFailure{"larger_than_any_picture", 4}),
                         [](const ::testing::TestParamInfo<HdrFailure>& param_info) { return param_info.param.name; });

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
