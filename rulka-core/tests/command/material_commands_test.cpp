/*
 * Checks the commands that add, edit, choose, list and apply materials, working on small two-box
 * documents. Many cases watch two things together: the outcome a command returns and the length of
 * the undo stack, since a real change must add a step and a refused or empty one must not. The
 * faces to change usually come from the document's selection and the material from its active
 * material, so both are set up before the command runs.
 */
#include "rulka/core/command/material_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "command_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::document_with_objects;
using test::edit_test_object;
using test::first_face_ids;
using test::id_of;
using test::object_of;
using test::outcome_is;
using test::selection_of;

// The boxes have the fixed ids 1 and 2, which the selections below name directly. The fixture also
// supplies three materials and an active one, so a case that needs an empty list clears it itself.
Document two_box_document() {
  return document_with_objects({edit_test_object(id_of(1), "A"), edit_test_object(id_of(2), "B")});
}

TEST(AddPaintMaterial, NamesAndColoursStepAroundTheWheel) {
  ScopedSeededIds ids(3);
  Document document = two_box_document();
  document.model.materials.clear();
  document.active_material_id.reset();

  const auto first = add_paint_material(document);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(document.model.materials.size(), 1u);
  // This reference points into the materials vector, which the next add may reallocate, so the
  // second material is read through a fresh index.
  const Material& material = document.model.materials[0];
  EXPECT_EQ(material.id, *first);
  EXPECT_EQ(material.name, "Material 1");
  EXPECT_EQ(material.family, MaterialFamily::matte);
  EXPECT_EQ(material.roughness, 0.72f);
  EXPECT_EQ(document.active_material_id, *first);
  // Hue 37 degrees: red is the value, blue the offset 0.82 - 0.4428.
  EXPECT_FLOAT_EQ(material.color.r, 0.82f);
  // Hue 37 lies in the first 60-degree sector, where green climbs from the offset towards the
  // value: 0.3772 + 0.4428 * 37 / 60 is about 0.650.
  EXPECT_NEAR(material.color.g, 0.3772f + 0.4428f * (37.0f / 60.0f), 1e-6f);
  EXPECT_FLOAT_EQ(material.color.b, 0.37719998f);
  EXPECT_EQ(material.color.a, 1.0f);

  ASSERT_TRUE(add_paint_material(document).has_value());
  EXPECT_EQ(document.model.materials[1].name, "Material 2");
  // Making the new material active is part of the same step: two adds give two steps, not four.
  EXPECT_EQ(document.undo_stack.size(), 2u);

  // Sectors: 74 degrees (green leads), 10 degrees, 200 degrees (blue leads).
  EXPECT_FLOAT_EQ(new_material_color(2).g, 0.82f);
  // The number is multiplied by 37 degrees and wrapped at 360, so 10 gives 370 and lands on 10
  // degrees.
  EXPECT_NEAR(new_material_color(10).g, 0.3772f + 0.4428f * (10.0f / 60.0f), 1e-6f);
  EXPECT_FLOAT_EQ(new_material_color(10).r, 0.82f);
  const ColorRgba blue = new_material_color(200);  // 7400 mod 360 = 200
  EXPECT_FLOAT_EQ(blue.b, 0.82f);
  EXPECT_FLOAT_EQ(blue.r, 0.37719998f);
}

TEST(AddPaintMaterial, NamesAreNotMadeUnique) {
  Document document = two_box_document();  // three materials
  // The number in a new name is the material count plus one, so three materials give "Material 4"
  // although the first already has that name.
  document.model.materials[0].name = "Material 4";
  ASSERT_TRUE(add_paint_material(document).has_value());
  EXPECT_EQ(document.model.materials.back().name, "Material 4");
}

TEST(ApplyMaterialPreset, CommitsOnlyRealChangesOfKnownMaterials) {
  Document document = two_box_document();
  Material edited = document.model.materials[1];
  EXPECT_TRUE(outcome_is(apply_material_preset(document, edited), false));
  Material unknown = edited;
  // The roughness is changed as well, so this record is refused for its id and not for being equal
  // to a stored one.
  unknown.id = id_of(404);
  unknown.roughness = 0.1f;
  EXPECT_TRUE(outcome_is(apply_material_preset(document, unknown), false));
  EXPECT_TRUE(document.undo_stack.empty());

  edited.metallic = 0.25f;
  EXPECT_TRUE(outcome_is(apply_material_preset(document, edited), true));
  EXPECT_EQ(document.model.materials[1], edited);
  EXPECT_EQ(document.undo_stack.size(), 1u);
}

TEST(ApplyMaterialPreset, NonFiniteFieldsAreRefusedSoNothingCommitsEveryFrame) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN is unequal even to itself, so a plain test for a difference would see a new edit on every
  // frame and add a step each time. Infinity does equal itself but is refused too. Each pass
  // spoils one field of a fresh document.
  for (int field = 0; field < 4; ++field) {
    Document document = two_box_document();
    Material edited = document.model.materials[0];
    switch (field) {
      case 0: edited.roughness = nan; break;
      case 1: edited.color.g = nan; break;
      case 2: edited.emission_strength = inf; break;
      default: edited.subsurface = -nan; break;
    }
    // The panel resends the same record every frame.
    for (int frame = 0; frame < 3; ++frame) {
      EXPECT_TRUE(outcome_is(apply_material_preset(document, edited), false)) << field;
    }
    EXPECT_TRUE(document.undo_stack.empty());
    EXPECT_EQ(document.revision, 0u);
  }
}

TEST(SetActiveMaterial, OnlyExistingAndDifferentIds) {
  Document document = two_box_document();
  const Uuid second = document.model.materials[1].id;
  EXPECT_TRUE(set_active_material(document, second));
  EXPECT_FALSE(set_active_material(document, second));
  // An unknown id leaves the earlier choice standing, and choosing a material is not an undo step.
  EXPECT_FALSE(set_active_material(document, id_of(404)));
  EXPECT_EQ(document.active_material_id, second);
  EXPECT_TRUE(document.undo_stack.empty());
}

TEST(PaletteMaterials, LockedListKeepsExistingIdsElseAllMaterials) {
  Document document = two_box_document();
  // With the fixture's three materials this makes 43, more than the palette's 32. Index 31 is then
  // the entry with i = 28, whose id is 128.
  for (int i = 0; i < 40; ++i) document.model.materials.push_back(Material{id_of(100 + i), "M", {}, {}});
  const Uuid first = document.model.materials[0].id;
  const Uuid third = document.model.materials[2].id;
  SceneObject& box = document.model.objects[0];
  // A missing id stands between two real ones, and their order differs from the document's, so the
  // locked result shows both the filtering and that the list's own order is kept.
  box.quick_palette_material_ids = std::vector<Uuid>{third, id_of(404), first};
  document.selection = selection_of(SelectionMode::object, {id_of(1)});

  std::vector<Uuid> palette = collect_palette_materials(document);
  ASSERT_EQ(palette.size(), 32u);  // not locked: the first 32 materials
  EXPECT_EQ(palette[0], first);
  EXPECT_EQ(palette[31], id_of(128));

  document.model.objects[0].is_quick_palette_locked = true;
  EXPECT_EQ(collect_palette_materials(document), (std::vector<Uuid>{third, first}));
  document.selection = selection_of(SelectionMode::object, {});
  EXPECT_EQ(collect_palette_materials(document).size(), 32u);
}

TEST(AppearanceCommands, ApplyMaterialNeedsAnActiveMaterialAndARealChange) {
  Document document = two_box_document();
  // Both boxes are selected but the two face ids belong to box 1, so box 2 must come through
  // unchanged.
  document.selection =
      selection_of(SelectionMode::face, {id_of(1), id_of(2)}, {}, {}, first_face_ids(document.model.objects[0], 2));
  const std::optional<Uuid> active = document.active_material_id;
  const Mesh untouched = document.model.objects[1].mesh;
  document.active_material_id.reset();
  EXPECT_TRUE(outcome_is(apply_material(document), false));

  document.active_material_id = active;
  EXPECT_TRUE(outcome_is(apply_material(document), true));
  const Mesh& mesh = object_of(document, id_of(1)).mesh;
  EXPECT_EQ(mesh.faces[0].material_id, active);
  EXPECT_EQ(mesh.faces[1].material_id, active);
  EXPECT_EQ(mesh.faces[2].material_id, std::nullopt);
  EXPECT_EQ(object_of(document, id_of(2)).mesh, untouched);
  EXPECT_TRUE(outcome_is(apply_material(document), false));
  EXPECT_EQ(document.undo_stack.size(), 1u);

  EXPECT_TRUE(outcome_is(clear_material(document), true));
  EXPECT_EQ(object_of(document, id_of(1)).mesh.faces[0].material_id, std::nullopt);
}

TEST(AppearanceCommands, ClearPaintRemovesGridsAndAtlasPaint) {
  Document document = two_box_document();
  for (SceneObject& object : document.model.objects) {
    for (Face& face : object.mesh.faces) {
      // Each face gets a paint grid and a face material, to show that clear_paint drops the first
      // and keeps the second.
      face.paint_grid = StoredGrid{1, 1, 1, {document.model.materials[0].id}};
      face.material_id = document.model.materials[1].id;
    }
  }
  // Object 1 has a fully painted atlas; object 2 has an atlas but no map.
  MaterialAtlas atlas{{document.model.materials[0].id}, std::vector<std::uint16_t>(64 * 64, 0), 64, 64};
  document.model.objects[0].uv_workspace.material_atlas = atlas;
  document.model.objects[1].uv_workspace.maps.clear();
  document.model.objects[1].uv_workspace.active_map_id.reset();
  document.model.objects[1].uv_workspace.material_atlas = atlas;
  // Paint mode with no face selected acts on every face.
  document.selection = selection_of(SelectionMode::paint, {id_of(1), id_of(2)});

  EXPECT_TRUE(outcome_is(clear_paint(document), true));
  for (const SceneObject& object : document.model.objects) {
    for (const Face& face : object.mesh.faces) {
      EXPECT_FALSE(face.paint_grid.has_value());
      EXPECT_TRUE(face.material_id.has_value());
    }
  }
  const MaterialAtlas& cleared = *object_of(document, id_of(1)).uv_workspace.material_atlas;
  // Clearing keeps the atlas and marks texels as having no material; a single marked texel
  // satisfies this check.
  EXPECT_TRUE(std::ranges::any_of(cleared.texels, [](std::uint16_t t) { return t == kNoAtlasMaterial; }));
  EXPECT_EQ(*object_of(document, id_of(2)).uv_workspace.material_atlas, atlas);

  EXPECT_TRUE(outcome_is(clear_appearance(document), true));
  EXPECT_FALSE(object_of(document, id_of(2)).mesh.faces[0].material_id.has_value());
  EXPECT_EQ(document.undo_stack.size(), 2u);
}

TEST(AppearanceCommands, VanishedTargetFailsWithoutCommitting) {
  Document document = two_box_document();
  // The first target is valid and the second names an object that is not there. The edit is all or
  // nothing: the error gives the missing id and box 1's change is not committed either.
  const std::vector<FaceTarget> targets{{id_of(1), first_face_ids(document.model.objects[0], 1)},
                                        {id_of(9), {id_of(90)}}};
  const EditOutcome outcome =
      apply_appearance_edit(document, targets, {MaterialChangeKind::set, document.model.materials[2].id}, false);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().object_id, id_of(9));
  EXPECT_TRUE(document.undo_stack.empty());
  // Edge mode gives clear_appearance nothing to act on even with a box selected, which counts as
  // no change and not as an error.
  document.selection = selection_of(SelectionMode::edge, {id_of(1)});
  EXPECT_TRUE(outcome_is(clear_appearance(document), false));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
