// The subdivision preview checks for a cancel and reports progress step by
// step, and a bound run gives the unbound run's mesh.
#include <gtest/gtest.h>

#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "support/long_work_checks.hpp"
#include "support/mesh_fingerprint.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(EvaluationLongWork, SubdivisionHonoursTheBoundProgress) {
  for (const std::uint8_t level : {1, 3}) {
    test::expect_honours_work_progress(level == 1 ? "level 1" : "level 3", [level] {
      return test::mesh_fingerprint(evaluate_mesh(test::quad_torus_mesh(40, 40), level, {}));
    });
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
