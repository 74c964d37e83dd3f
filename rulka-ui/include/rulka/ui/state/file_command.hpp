#pragma once
// The interface's file request, carried out by the application shell after
// the frame (`handle_file_command`).
#include <cstdint>
#include <filesystem>

namespace rulka::ui {

enum class FileCommandKind : std::uint8_t {
  New = 0,
  Open = 1,      // with the file dialog
  OpenPath = 2,  // the path of a recent project
  ClearRecent = 3,
  Save = 4,
  SaveAs = 5,
  Revert = 6,
  Close = 7,
  Quit = 8,
};

struct FileCommand {
  FileCommandKind kind = FileCommandKind::New;
  std::filesystem::path path{};  // OpenPath only
  friend bool operator==(const FileCommand&, const FileCommand&) = default;
};

}  // namespace rulka::ui
