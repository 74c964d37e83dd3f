#pragma once
// Every file the program writes goes through here: bytes land in a
// temporary file in the target's folder, are flushed to storage, and then
// replace the target in one rename. A failed or interrupted write leaves the
// old target untouched and no temporary file behind.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace rulka {

// ".rulka-save-<pid>-<counter>.tmp"; the counter is process-wide and atomic.
std::string next_atomic_temp_name();

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::span<const std::uint8_t> bytes);
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view text);

// The whole file, or the error.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

}  // namespace rulka
