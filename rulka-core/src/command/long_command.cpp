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

// Reference costs per face, measured with the benchmarks named beside each
// (bench/) and rounded up. A bevel's corners grow with the square of its
// segments: 10k faces take 40 ms at one segment, 120 ms at three, and 100k
// faces 28 s at eight.
constexpr std::uint64_t kSubtractNanoseconds = 8'000;   // BM_CrossingTori, per face of target and cutter
constexpr std::uint64_t kBevelNanoseconds = 4'000;      // BM_ObjectBevelTorus, per face and segment squared
constexpr std::uint64_t kArrayNanoseconds = 3'000;      // BM_PreviewArray, per face copied
constexpr std::uint64_t kFreezeNanoseconds = 200;       // BM_EvaluateMesh, per face made
constexpr std::uint64_t kSubdivideNanoseconds = 3'000;  // BM_SubdivideAll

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
