// Running out of memory in Subtract is no refusal: std::bad_alloc reaches the
// caller from the ring method, from CGAL's corefinement and from the exact
// cut's own steps, and the document is left as it was. One allocation fails
// at a time (the rest succeed), so a failure swallowed anywhere shows as a
// result that differs from the run without failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/csg_subtract.hpp"
#include "rulka/core/csg/exact_subtract.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/testing/failing_allocator.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace rulka {
namespace RULKA_UNITY_ID {

using testing::AllocationFailures;
using testing::AllocationRule;

// CGAL keeps a property array or container block it was adding when the
// allocation after it fails: a few bytes lost once memory has run out,
// which the leak check is not to count against the runs that fail.
struct IgnoringCgalLeaks {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler disabled;
#endif
};

// Spread over the operation's allocations, the first and last included.
std::vector<std::uint64_t> failing_points(std::uint64_t allocations, std::uint64_t count) {
  std::vector<std::uint64_t> points;
  for (std::uint64_t k = 0; k < count; ++k) points.push_back(allocations * k / count);
  points.push_back(allocations - 1);
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

Mesh moved(Mesh mesh, Vector3 by) {
  for (Vertex& v : mesh.vertices) v.position = v.position + by;
  return mesh;
}

TEST(SubtractOutOfMemory, EachAllocationFailingAloneIsToldAsOutOfMemory) {
  // A cube through another's top (the ring method's) and a pocket flush
  // with it (touching faces: the exact cut's, through CGAL).
  const Mesh target = test::cube_mesh(4);
  const Mesh through = moved(test::cube_mesh(1), {1, 1, 3.5f});
  const Mesh pocket = moved(test::cube_mesh(1), {1, 1, 3});
  using Subtract = SubtractionResult (*)(const Mesh&, const Mesh&);
  struct Case {
    std::string name;
    Subtract subtract;
    const Mesh* cutter;
  };
  const std::vector<Case> cases = {
      {"ring method", subtract_by_rings, &through},        {"either method, through", subtract_mesh, &through},
      {"either method, pocket", subtract_mesh, &pocket},   {"exact cut", exact_subtract_mesh, &through},
      {"exact cut, pocket", exact_subtract_mesh, &pocket},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubtractionResult reference;
    std::uint64_t allocations = 0;
    {
      ScopedSeededIds ids(5);
      const AllocationFailures counting(AllocationRule{});
      reference = c.subtract(target, *c.cutter);
      allocations = counting.allocations();
    }
    ASSERT_TRUE(reference.changed);
    ASSERT_GT(allocations, 0u);
    std::uint64_t out_of_memory = 0;
    for (const std::uint64_t n : failing_points(allocations, 300)) {
      ScopedSeededIds ids(5);
      bool threw = false;
      SubtractionResult result;
      {
        [[maybe_unused]] const IgnoringCgalLeaks ignoring;
        const AllocationFailures failures(AllocationRule{.succeed_first = n, .then_fail_all = false});
        try {
          result = c.subtract(target, *c.cutter);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
      }
      if (threw) {
        ++out_of_memory;
        continue;
      }
      // A failure that was coped with (a sort without its scratch buffer)
      // must change nothing.
      ASSERT_TRUE(result.changed) << "allocation " << n << " of " << allocations << " failed as a refusal";
      EXPECT_EQ(result.mesh.faces.size(), reference.mesh.faces.size()) << n;
      EXPECT_EQ(result.added, reference.added) << n;
    }
    EXPECT_GT(out_of_memory, 0u);
  }
}

TEST(SubtractOutOfMemory, TheCommandLeavesTheDocumentAsItWas) {
  const Uuid target_id = test::id_of(1), cutter_id = test::id_of(2);
  SceneObject target = test::edit_test_object(target_id, "Target", 4);
  SceneObject cutter = test::edit_test_object(cutter_id, "Cutter", 1);
  cutter.transform.position = {1, 1, 3};  // flush with the top: the exact cut
  Document document = test::document_with_objects({std::move(target), std::move(cutter)});
  document.selection.object_ids = {target_id, cutter_id};
  document.selection.active_object_id = target_id;
  std::uint64_t allocations = 0;
  Document reference = document;
  {
    ScopedSeededIds ids(5);
    const AllocationFailures counting(AllocationRule{});
    const auto status = csg_subtract(reference);
    allocations = counting.allocations();
    ASSERT_TRUE(status.has_value());
    ASSERT_EQ(status->kind, CsgSubtractStatusKind::committed);
  }
  for (const std::uint64_t n : failing_points(allocations, 200)) {
    Document attempt = document;
    ScopedSeededIds ids(5);
    bool threw = false;
    {
      // Memory stays out once it has run out, as the commit expects.
      [[maybe_unused]] const IgnoringCgalLeaks ignoring;
      const AllocationFailures failures(AllocationRule{.succeed_first = n});
      try {
        const auto status = csg_subtract(attempt);
        ASSERT_TRUE(status.has_value()) << n;
        EXPECT_EQ(status->kind, CsgSubtractStatusKind::committed) << "allocation " << n << " failed as a refusal";
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (!threw) continue;
    // Selecting the result comes after the commit: a failure there leaves
    // the whole subtraction done, never a part of it.
    const bool committed = attempt.revision != document.revision;
    EXPECT_TRUE(attempt.model == (committed ? reference.model : document.model)) << n;
    EXPECT_EQ(attempt.revision, committed ? reference.revision : document.revision) << n;
    EXPECT_EQ(attempt.undo_stack.size(), committed ? 1u : 0u) << n;
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
