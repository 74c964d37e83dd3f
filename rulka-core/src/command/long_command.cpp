#include "rulka/core/command/long_command.hpp"

#include <limits>

#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/command/bevel_command.hpp"
#include "rulka/core/command/csg_subtract.hpp"
#include "rulka/core/command/mesh_handlers.hpp"
#include "rulka/core/command/subdivision_commands.hpp"

namespace rulka {
namespace {

// `faces` times the reference nanoseconds one of them costs, in
// microseconds; saturates.
std::uint64_t microseconds(std::uint64_t faces, std::uint64_t nanoseconds_per_face) {
  if (faces > std::numeric_limits<std::uint64_t>::max() / nanoseconds_per_face) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return faces * nanoseconds_per_face / 1000;
}

// Costs per unit of work, erring well on the slow side: what the edit took
// here (its computation and its commit, BM_LongEditCommit in bench/command,
// on a shared 15-core AMD EPYC server under load), times four for slower
// and busier machines. An edit goes off the frame from a third of a second
// of that, so one that takes a tenth of a second here already does, and
// none holds a slower machine's window for long. A bevel's corners grow with
// the square of its segments.
constexpr std::uint64_t kSubtractNanoseconds = 28'000;   // 7 us here per face of target and cutter
constexpr std::uint64_t kBevelNanoseconds = 16'000;      // 3.8 us here per face and segment squared
constexpr std::uint64_t kArrayNanoseconds = 8'000;       // 1.9 us here per face copied
constexpr std::uint64_t kFreezeNanoseconds = 2'500;      // 0.6 us here per face made
constexpr std::uint64_t kSubdivideNanoseconds = 11'000;  // 2.6 us here per face of the selected objects

}  // namespace

std::uint64_t csg_subtract_work(const Document& document) {
  return microseconds(csg_subtract_faces(document), kSubtractNanoseconds);
}

std::uint64_t bevel_work(const Document& document, float amount, std::uint8_t segments) {
  return microseconds(bevel_face_segments_squared(document, amount, segments), kBevelNanoseconds);
}

std::uint64_t array_work(const Document& document, std::uint32_t count) {
  return microseconds(array_copied_faces(document, count), kArrayNanoseconds);
}

std::uint64_t freeze_subdivision_work(const Document& document) {
  return microseconds(freeze_subdivision_faces(document), kFreezeNanoseconds);
}

std::uint64_t subdivide_work(const Document& document) {
  return microseconds(subdivide_selection_faces(document), kSubdivideNanoseconds);
}

}  // namespace rulka
