#pragma once
// The GLB container around a glTF document and its binary buffer.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "rulka/format/export/export_file.hpp"

namespace rulka::format::detail {

// The 12-byte header, the JSON chunk (the text filled with spaces to a
// multiple of 4) and the BIN chunk (the bytes filled with zeros likewise);
// `too_large` when the file would reach 4 GiB.
std::expected<std::vector<std::uint8_t>, ExportError> assemble_glb(std::string json, std::span<const std::uint8_t> bin);

// The same for BIN bytes that stand in `buffer` from `origin` on, padded to
// 4: when the header and JSON fit in front of them, the file is made in the
// buffer itself, else as assemble_glb makes it.
std::expected<std::vector<std::uint8_t>, ExportError> assemble_glb_in_place(std::string json,
                                                                            std::vector<std::uint8_t> buffer,
                                                                            std::size_t origin);

}  // namespace rulka::format::detail
