/*
 * These tests pin down what build_inverse_edit returns for an edit before that edit is applied:
 * the edit that would put the model back. A test typically builds the four-object document from
 * abcd(), asks for the inverse through inverse_of, and compares it with an expected edit. Some
 * then run apply_edit forward and back, or commit_edit and undo, to check the resulting model. The
 * order matters, because an inverse is read from the document's present state and so has to be
 * built before the forward edit runs.
 */
#include <gtest/gtest.h>

#include "rulka/core/edit/apply.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/inverse.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using test::object_of;
using test::object_order;

const Uuid kA = id_of(1), kB = id_of(2), kC = id_of(3), kD = id_of(4), kX = id_of(10), kMissing = id_of(99);

// The stored order is A, B, C, D, while the tree is A with children B and D, and C under D. C is
// stored ahead of its own parent, so tests on this document cannot pass by assuming that parents
// come first.
Document abcd() {
  SceneObject b = test::edit_test_object(kB, "B");
  b.parent_id = kA;
  SceneObject d = test::edit_test_object(kD, "D");
  d.parent_id = kA;
  SceneObject c = test::edit_test_object(kC, "C");
  c.parent_id = kD;
  return test::document_with_objects({test::edit_test_object(kA, "A"), b, c, d});
}

Transform moved_to(float x) { return Transform{{x, 0, 0}, {}, {1, 1, 1}}; }

// A failed build is recorded by EXPECT_TRUE and an empty edit is returned in its place, so the
// caller's comparison still runs instead of reading a value that is not there.
DocumentEdit inverse_of(Document& document, const DocumentEdit& forward) {
  auto inverse = build_inverse_edit(document, forward);
  EXPECT_TRUE(inverse.has_value());
  return inverse.value_or(DocumentEdit{});
}

TEST(InverseEdit, TransformHoldsTheCurrentTransform) {
  Document document = abcd();
  const Transform current{{1, 2, 3}, {0.5f, 0, 0}, {2, 2, 2}};
  // Index 1 is B in abcd(). Position, rotation and scale are all set away from the values in
  // moved_to, so an inverse that copied the forward edit or kept only the position would not
  // match.
  document.model.objects[1].transform = current;
  EXPECT_EQ(inverse_of(document, edit::SetObjectTransform{kB, moved_to(7)}),
            DocumentEdit(edit::SetObjectTransform{kB, current}));
}

TEST(InverseEdit, AbsentComponentsComeBackAbsent) {
  Document document = abcd();
  // The forward edit gives A an empty component set, which is a different state from having none.
  // The inverse must therefore carry nullopt, or A would be left with an empty set after the round
  // trip.
  const DocumentEdit forward = edit::SetObjectComponents{SceneComponents{}, kA};
  const DocumentEdit inverse = inverse_of(document, forward);
  EXPECT_EQ(inverse, DocumentEdit(edit::SetObjectComponents{std::nullopt, kA}));
  ASSERT_TRUE(apply_edit(document, forward));
  ASSERT_TRUE(apply_edit(document, inverse));
  EXPECT_FALSE(object_of(document, kA).components.has_value());
}

TEST(InverseEdit, CreateIsUndoneByDeleteInEntryOrder) {
  Document document = abcd();
  const Uuid y = id_of(11);
  EXPECT_EQ(inverse_of(document, edit::CreateObjects{{{test::edit_test_object(kX, "X"), 3},
                                                      {test::edit_test_object(y, "Y"), 0}}}),
            DocumentEdit(edit::DeleteObjects{{kX, y}}));
}

TEST(InverseEdit, DeleteRestoresPositionsAndEveryLink) {
  Document document = abcd();
  const ProjectModel before = document.model;
  // D is named before B although B is stored first. The checks below expect the inverse to keep
  // the order of the request, with indices taken from the full list before the delete: D at 3, B
  // at 1.
  const DocumentEdit forward = edit::DeleteObjects{{kD, kB}};
  const DocumentEdit inverse = inverse_of(document, forward);

  const auto* batch = inverse.get_if<edit::Batch>();
  ASSERT_NE(batch, nullptr);
  ASSERT_EQ(batch->edits.size(), 2u);
  const auto* create = batch->edits[0].get_if<edit::CreateObjects>();
  ASSERT_NE(create, nullptr);
  ASSERT_EQ(create->objects.size(), 2u);
  EXPECT_EQ(create->objects[0].object.id, kD);
  EXPECT_EQ(create->objects[0].index, 3u);
  EXPECT_EQ(create->objects[1].object.id, kB);
  EXPECT_EQ(create->objects[1].index, 1u);
  // Recreating objects is not enough, because the delete also edits the survivors: A loses B and D
  // from its children and C loses its parent. The four entries match the four objects of abcd(),
  // and they come second so that B and D exist again when the links are set.
  const auto* links = batch->edits[1].get_if<edit::SetHierarchy>();
  ASSERT_NE(links, nullptr);
  EXPECT_EQ(links->entries.size(), 4u);

  ASSERT_TRUE(apply_edit(document, forward));
  // C lost its parent D in the delete's repair; the links put it back.
  EXPECT_FALSE(object_of(document, kC).parent_id.has_value());
  // Only A and C remain at this point, so D's index 3 lies past the end of the list until B is
  // back. The order check that follows makes sure both land in their old places.
  ASSERT_TRUE(apply_edit(document, inverse));
  EXPECT_EQ(object_order(document), (std::vector<Uuid>{kA, kB, kC, kD}));
  EXPECT_TRUE(document.model == before);
  EXPECT_EQ(object_of(document, kA).children_ids, (std::vector<Uuid>{kB, kD}));
  EXPECT_EQ(object_of(document, kC).parent_id, kD);
}

TEST(InverseEdit, ImportSvgDeletesTheImportsAndRestoresMaterials) {
  Document document = abcd();
  const std::vector<Material> materials = document.model.materials;
  // Index 4 is the end of the four-object list, and the edit carries just one material. The
  // inverse is expected to hold the whole earlier material list, not a difference between the two.
  const edit::ImportSvg forward{{{test::edit_test_object(kX, "Shape"), 4}}, {materials[2]}};
  EXPECT_EQ(inverse_of(document, forward),
            DocumentEdit(edit::Batch{{edit::DeleteObjects{{kX}}, edit::SetMaterials{materials}}}));
}

// The second member's inverse sees X, created by the first member.
TEST(InverseEdit, BatchMembersSeeTheEarlierMembers) {
  Document document = abcd();
  const ProjectModel before = document.model;
  SceneObject x = test::edit_test_object(kX, "X");
  x.transform = moved_to(3);
  // The inverse lists its members in reverse: first X goes from 9 back to 3, then X is deleted.
  // The value 3 exists only in the object being created, so it can be found only by simulating the
  // first member before inverting the second.
  const DocumentEdit inverse =
      inverse_of(document, edit::Batch{{edit::CreateObjects{{{x, 0}}}, edit::SetObjectTransform{kX, moved_to(9)}}});
  EXPECT_EQ(inverse, DocumentEdit(edit::Batch{{edit::SetObjectTransform{kX, moved_to(3)}, edit::DeleteObjects{{kX}}}}));
  EXPECT_TRUE(document.model == before) << "the simulation must leave the document as it was";
}

TEST(InverseEdit, BatchNamingAnUnknownObjectFails) {
  Document document = abcd();
  // The override and the active material are compared separately from the model below, so a failed
  // build has to leave them alone too. The unknown object comes last, after two members that can
  // be inverted, which means the failure arrives partway through the batch.
  document.transform_overrides[kA] = moved_to(1);
  const Document before = document;
  const auto inverse = build_inverse_edit(
      document, edit::Batch{{edit::SetAnimation{}, edit::SetMaterials{}, edit::SetObjectTransform{kMissing, {}}}});
  ASSERT_FALSE(inverse.has_value());
  EXPECT_EQ(inverse.error().object_id, kMissing);
  EXPECT_TRUE(document.model == before.model);
  EXPECT_EQ(document.active_material_id, before.active_material_id);
  EXPECT_EQ(document.transform_overrides, before.transform_overrides);
}

TEST(InverseEdit, MaterialsComeBackButNotTheActiveMaterial) {
  Document document = abcd();
  const std::vector<Material> ab{document.model.materials[0], document.model.materials[1]};
  ASSERT_TRUE(apply_edit(document, edit::SetMaterials{ab}));
  document.active_material_id = ab[1].id;
  // The active material is ab[1] and the new list holds only ab[0], so the commit moves the active
  // id to ab[0]. Undo brings both materials back but leaves the active id at ab[0], which is still
  // in the list.
  ASSERT_TRUE(commit_edit(document, edit::SetMaterials{{ab[0]}}, CoalescingKey::none()));
  EXPECT_EQ(document.active_material_id, ab[0].id);
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(document.model.materials, ab);
  EXPECT_EQ(document.active_material_id, ab[0].id);
}

TEST(InverseEdit, RenderSettingsAreHeldAsStored) {
  Document document = abcd();
  document.model.render_settings.path_trace_samples = 5;  // as read, not sanitised
  RenderSettingsWire wanted = document.model.render_settings;
  wanted.exposure = 2;
  // The inverse records 5, the stored value, but applying it gives 6, because apply_edit sanitises
  // the settings. An undo of render settings can thus differ from what was read when the stored
  // value was out of form.
  const DocumentEdit inverse = inverse_of(document, edit::SetRenderSettings{wanted});
  EXPECT_EQ(inverse.get_if<edit::SetRenderSettings>()->settings.path_trace_samples, 5u);
  ASSERT_TRUE(apply_edit(document, inverse));
  EXPECT_EQ(document.model.render_settings.path_trace_samples, 6u);
}

TEST(InverseEdit, EditToTheCurrentValueEqualsItsInverse) {
  Document document = abcd();
  // Setting the unit that is already stored gives an inverse with the same content, so comparing
  // an edit with its inverse shows that it changes nothing.
  const DocumentEdit forward = edit::SetProjectUnit{document.model.project_unit};
  EXPECT_EQ(inverse_of(document, forward), forward);
}

TEST(InverseEdit, MissingObjectFailsWithItsId) {
  Document document = abcd();
  // Valid entries stand beside the bad ones, and one bad entry fails the whole edit. In the second
  // edit the object A exists and the id 12345 is what cannot be found, yet the error is expected
  // to name A, the object, and not that inner id.
  const std::vector<DocumentEdit> edits{
      edit::SetObjectMeshes{{{Mesh{}, kA}, {Mesh{}, kMissing}}},
      edit::SetVertexPositions{{{kA, id_of(12345), {}}}},
      edit::DeleteObjects{{kB, kMissing}},
  };
  const std::vector<Uuid> failing{kMissing, kA, kMissing};
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const auto inverse = build_inverse_edit(document, edits[i]);
    ASSERT_FALSE(inverse.has_value());
    EXPECT_EQ(inverse.error().object_id, failing[i]);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
