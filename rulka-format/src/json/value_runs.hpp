#pragma once
// Long lists of the hash text (a big mesh's vertices, edges, faces and UV
// entries) written in blocks by helper threads while the calling thread hands
// the finished blocks to the emitter, in order, and so to the hasher.
#include <cstddef>
#include <functional>
#include <string>

#include "rulka/format/json/json_emitter.hpp"

namespace rulka::format {

// Every run a renderer is asked for begins at a multiple of this, so a list
// without random access can keep where each such run starts.
inline constexpr std::size_t kValueRunStep = 32;

// Appends the compact text of values [begin, end), comma-separated, to
// `text`. Called from several threads at once, on disjoint ranges.
using ValueRunRenderer = std::function<void(std::size_t begin, std::size_t end, std::string& text)>;

// Writes values [0, count) as the next elements of the open array: the same
// text as one raw_value per value.
void emit_value_run(JsonEmitter& out, std::size_t count, const ValueRunRenderer& render);

}  // namespace rulka::format
