// A package whose objects share an id (written by hand or by another tool):
// both objects open, and an edit to one of them survives the next save.
// Meshes are stored per object id, so before the repair the second object's
// mesh overwrote the first's and one of them was lost.
#include <gtest/gtest.h>

#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/format/package/package_io.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

TEST(RepeatedObjectIds, EachObjectKeepsItsOwnMeshAcrossSaves) {
  ScopedSeededIds ids(21);
  ProjectModel model = new_document();
  model.objects[0].id = test_id(7);
  model.objects[0].name = "Base";
  SceneObject copy = model.objects[0];
  copy.name = "Copy";
  model.objects.push_back(copy);
  auto stored = save_package(model);
  ASSERT_TRUE(stored.has_value());

  auto opened = load_package_with_warnings(*stored);
  ASSERT_TRUE(opened.has_value()) << package_error_text(opened.error());
  ProjectModel& project = opened->model;
  ASSERT_EQ(project.objects.size(), 2u);
  EXPECT_EQ(project.objects[0].id, test_id(7)) << "the first keeps the id links name";
  EXPECT_NE(project.objects[1].id, test_id(7));
  EXPECT_EQ(project.objects[1].mesh, project.objects[0].mesh) << "both show the mesh the file holds";
  ASSERT_EQ(opened->warnings.size(), 1u);
  EXPECT_EQ(opened->warnings[0].kind, PackageWarning::Kind::RepeatedObjectIdsReplaced);
  EXPECT_EQ(opened->warnings[0].count, 1u);
  EXPECT_EQ(package_warning_text(opened->warnings[0]),
            "several objects of the package had the same id; 1 object was given a new id");

  // The person edits the copy and saves over the file.
  const Mesh base = project.objects[0].mesh;
  project.objects[1].mesh = build_box_mesh(3.0f);
  auto resaved = save_package(project, *stored);
  ASSERT_TRUE(resaved.has_value());
  auto reopened = load_package_with_warnings(*resaved);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_TRUE(reopened->warnings.empty());
  EXPECT_EQ(reopened->model.objects[0].mesh, base);
  EXPECT_EQ(reopened->model.objects[1].mesh, project.objects[1].mesh);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
