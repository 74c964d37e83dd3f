#include "interchange.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "documents.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

class Imports : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("rulka-imports-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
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

TEST_F(Imports, AReferencePictureThatDoesNotDecodeChangesNothing) {
  platform::ScriptedDialogs script;
  const platform::Dialogs dialogs = script.dialogs();
  Document document = create_editor(new_document());
  const fs::path bad = sized_file("bad.png", 100);
  script.file_answers.push_back(std::optional<fs::path>(bad));
  script.message_answers.push_back(platform::MessageAnswer::ok);
  import_reference_image(document, *english_localizer(), dialogs);
  EXPECT_FALSE(document.model.reference_image.has_value());
  EXPECT_TRUE(document.undo_stack.empty());
  ASSERT_EQ(script.count<platform::MessageRequest>(), 1);
  const auto& box = std::get<platform::MessageRequest>(script.requests.back());
  EXPECT_EQ(box.title, "Reference Image");
  EXPECT_EQ(box.level, platform::MessageLevel::error);
  const auto& open = std::get<platform::OpenFileRequest>(script.requests.front());
  EXPECT_EQ(open.filter->extensions, (std::vector<std::string>{"png", "jpg", "jpeg", "tif", "tiff", "bmp", "gif"}));

  // Cancelling shows nothing.
  script.file_answers.push_back(std::optional<fs::path>());
  import_reference_image(document, *english_localizer(), dialogs);
  EXPECT_EQ(script.count<platform::MessageRequest>(), 1);
}

TEST_F(Imports, WriteBytesFileReportsFailure) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  EXPECT_TRUE(write_bytes_file(folder / "a.png", bytes).has_value());
  EXPECT_FALSE(write_bytes_file(folder / "missing" / "a.png", bytes).has_value());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
