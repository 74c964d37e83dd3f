/*
 * Checks the project model from its creation to its use in an editor: what a new document and a
 * new object contain, how the editor state is derived from a model, and how copies and equality
 * behave. Later tests cover painted grid lookup, limits of the reference image, the symmetry axis
 * set and unit sizes. Ids are generated anew for most things, so tests compare ids between objects
 * instead of against constants, except for the default layer, whose id is fixed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rulka/base/clock.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(NewDocument, Contents) {
  // Has to be in place before the document is made, because the creation and change times are read
  // from the clock.
  ScopedFixedClock clock(700000000.5);
  const ProjectModel model = new_document();
  EXPECT_EQ(model.title, "Untitled");
  ASSERT_EQ(model.layers.size(), 1u);
  EXPECT_EQ(to_string(model.layers[0].id), "00000000-0000-0000-0000-000000000101");
  EXPECT_EQ(model.layers[0].name, "Default");
  EXPECT_TRUE(model.layers[0].is_visible);
  EXPECT_EQ(model.materials.size(), 32u);
  EXPECT_EQ(model.animation, (AnimationLibrary{2, {}}));
  EXPECT_EQ(model.render_settings, default_render_settings());
  EXPECT_EQ(model.project_unit, ProjectUnit::centimeters);
  EXPECT_TRUE(model.symmetry.axes.empty());
  EXPECT_FALSE(model.reference_image);
  EXPECT_EQ(model.metadata.created_at, JsonValue(700000000.5));
  EXPECT_EQ(model.metadata.modified_at, JsonValue(700000000.5));
  EXPECT_TRUE(model.metadata.tags.empty());

  // Stops here if the box is absent, since the reference below needs it.
  ASSERT_EQ(model.objects.size(), 1u);
  const SceneObject& box = model.objects[0];
  EXPECT_EQ(box.name, "Box");
  // The starting box is placed one unit up, unlike a plain new object, which stands at the origin.
  EXPECT_EQ(box.transform.position, (Vector3{0, 1, 0}));
  EXPECT_EQ(box.transform.scale, (Vector3{1, 1, 1}));
  EXPECT_FALSE(box.layer_id);
  EXPECT_FALSE(box.components);
  EXPECT_EQ(box.mesh.faces.size(), 6u);
  ASSERT_EQ(box.uv_workspace.maps.size(), 1u);
  EXPECT_EQ(box.uv_workspace.maps[0].name, "UVMap");
  EXPECT_EQ(box.uv_workspace.active_map_id, box.uv_workspace.maps[0].id);
  // The map holds one coordinate entry for each of the six faces.
  EXPECT_EQ(box.uv_workspace.maps[0].face_coordinates.size(), 6u);

  // A second document gets new ids for itself, its box and its materials, but its layer is equal
  // to the first one's, id included.
  const ProjectModel other = new_document();
  EXPECT_NE(other.id, model.id);
  EXPECT_NE(other.objects[0].id, box.id);
  EXPECT_NE(other.materials[0].id, model.materials[0].id);
  EXPECT_EQ(other.layers, model.layers);
}

TEST(NewSceneObject, StandsAtTheOrigin) {
  const SceneObject object = new_scene_object("Cube");
  EXPECT_EQ(object.name, "Cube");
  EXPECT_EQ(object.transform, Transform{});
  EXPECT_EQ(object.pivot, Vector3{});
  EXPECT_TRUE(object.is_visible);
  EXPECT_EQ(object.subdivision_level, 0);
  EXPECT_FALSE(object.quick_palette_material_ids);
  EXPECT_FALSE(object.parent_id);
  ASSERT_EQ(object.uv_workspace.maps.size(), 1u);
  // The first UV map must repeat the coordinates stored on the faces. The lookup by at() throws if
  // a face has no entry.
  for (const Face& face : object.mesh.faces) {
    EXPECT_EQ(object.uv_workspace.maps[0].face_coordinates.at(face.id), face.uvs);
  }
  EXPECT_TRUE(test::is_closed_outward_mesh(object.mesh));
}

TEST(Layers, OrDefault) {
  EXPECT_EQ(layers_or_default({}), default_layers());
  const std::vector<SceneLayer> hidden{{test::id_of(5), "Hidden", false}};
  // Only an empty list is replaced. A list whose single layer is hidden is still a valid list and
  // comes back unchanged.
  EXPECT_EQ(layers_or_default(hidden), hidden);
  EXPECT_NE(new_empty_mesh().id, new_empty_mesh().id);
  EXPECT_TRUE(new_empty_mesh().vertices.empty());
}

TEST(CreateEditor, FreshValues) {
  ProjectModel model = new_document();
  // Both ids are read before the model is moved into the editor, as it must not be relied on
  // afterwards.
  const Uuid first_material = model.materials[0].id;
  const Uuid box = model.objects[0].id;
  const Document document = create_editor(std::move(model));
  EXPECT_EQ(document.active_material_id, first_material);
  EXPECT_EQ(document.selection.object_ids, IdSet{box});
  EXPECT_EQ(document.selection.active_object_id, box);
  EXPECT_EQ(document.revision, 0u);
  EXPECT_TRUE(document.last_coalescing_key.is_none());
  EXPECT_FALSE(document.animation_cursor);
  EXPECT_TRUE(document.transform_overrides.empty());
  EXPECT_FALSE(document.uv_clipboard);

  ProjectModel empty = new_document();
  // With no materials there is nothing to make active, so the id stays unset.
  empty.materials.clear();
  EXPECT_FALSE(create_editor(std::move(empty)).active_material_id);
}

TEST(Copies, DeepExceptImageBytes) {
  ProjectModel model = new_document();
  model.reference_image = new_reference_image_overlay("ref.png", {1, 2, 3});
  const ProjectModel copy = clone_document_model(model);
  EXPECT_EQ(copy, model);
  EXPECT_EQ(copy.reference_image->image_data.data, model.reference_image->image_data.data);  // shared

  ProjectModel changed = copy;
  // Changing a vertex in one copy must leave the copy it came from untouched, so meshes cannot be
  // shared the way image bytes are.
  changed.objects[0].mesh.vertices[0].position.x += 1;
  EXPECT_NE(changed, model);
  EXPECT_EQ(copy, model);

  // Same bytes in another buffer still compare equal.
  ProjectModel rebuilt = copy;
  rebuilt.reference_image->image_data = SharedBytes({1, 2, 3});
  EXPECT_EQ(rebuilt, model);
  // One differing byte is enough to make the models unequal, so the comparison really reads the
  // content.
  rebuilt.reference_image->image_data = SharedBytes({1, 2, 4});
  EXPECT_NE(rebuilt, model);

  const Document document = create_editor(model);
  Document document_copy = document;
  // Copying an editor document copies its model too: emptying the copy leaves the box in the
  // original.
  document_copy.model.objects.clear();
  EXPECT_EQ(document.model.objects.size(), 1u);
}

TEST(Equality, FloatsByValueSetsByContent) {
  Mesh a = test::quad_mesh();
  Mesh b = a;
  a.vertices[0].position.x = std::numeric_limits<float>::quiet_NaN();
  b.vertices[0].position.x = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NE(a, b);  // NaN equals nothing, not even itself
  a.vertices[0].position.x = 0.0f;
  // Zero and negative zero have different bits but equal values, so meshes cannot be compared byte
  // by byte.
  b.vertices[0].position.x = -0.0f;
  EXPECT_EQ(a, b);

  SceneObject x = new_scene_object("X");
  SceneObject y = x;
  // The sets get the same ids in opposite order and with different bucket counts, so their
  // iteration order may differ. Equality must not depend on it.
  for (int i = 0; i < 50; ++i) x.hidden_face_ids.insert(test::id_of(i));
  for (int i = 49; i >= 0; --i) y.hidden_face_ids.insert(test::id_of(i));
  y.hidden_face_ids.rehash(512);
  EXPECT_EQ(x, y);

  SceneObject z = x;
  z.quick_palette_material_ids = std::vector<Uuid>{};
  EXPECT_NE(z, x);  // empty palette differs from none
}

TEST(PaintGridCellAt, Addressing) {
  // Three columns by two rows, stored row by row. The cell at index i holds the id 100 + i, so a
  // returned id tells which index was read.
  StoredGrid grid;
  grid.subdivisions = 3;
  grid.columns = 3;
  grid.rows = 2;
  for (int i = 0; i < 6; ++i) grid.cells.push_back(test::id_of(100 + i));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float u, v;
    // Expected index into the cell list, or empty where no cell may be returned.
    std::optional<std::uint64_t> cell;
  };
  // The index is row * columns + column. For (0.5, 0.7) the column is floor(1.5) = 1 and the row
  // floor(1.4) = 1, giving 1 * 3 + 1 = 4. Finite coordinates outside the grid are clamped, so -5
  // reads column 0 and (1, 1) reads the last cell, 5. NaN and infinity give no cell.
  const std::vector<Case> cases{{0, 0, 0},    {1, 1, 5},    {-5, 0, 0},       {0.5f, 0.7f, 4}, {nan, 0, {}},
                                {0, nan, {}}, {inf, 0, {}}, {0.99f, 0.2f, 2}, {0.34f, 0.5f, 4}};
  for (const auto& c : cases) {
    const auto result = paint_grid_cell_at(grid, c.u, c.v);
    if (c.cell) {
      EXPECT_EQ(result, test::id_of(100 + *c.cell)) << c.u << "," << c.v;
    } else {
      EXPECT_FALSE(result) << c.u << "," << c.v;
    }
  }
  // Short cell list: row 1, column 2 is index 5, beyond 4 entries.
  StoredGrid short_grid = grid;
  short_grid.cells.resize(4);
  EXPECT_FALSE(paint_grid_cell_at(short_grid, 0.9f, 0.9f));
  // Row 1, column 0 is index 3, the last entry the shortened list still has.
  EXPECT_EQ(paint_grid_cell_at(short_grid, 0.0f, 0.9f), test::id_of(103));
  // Unpainted cell, zero dimensions and counts whose index overflows.
  short_grid.cells[0].reset();
  EXPECT_FALSE(paint_grid_cell_at(short_grid, 0, 0));
  StoredGrid empty = grid;
  empty.columns = 0;
  EXPECT_FALSE(paint_grid_cell_at(empty, 0, 0));
  empty = grid;
  empty.rows = 0;
  EXPECT_FALSE(paint_grid_cell_at(empty, 0, 0));
  StoredGrid huge = grid;
  // With both counts at the 64-bit maximum, row * columns does not fit in 64 bits. A wrapped index
  // could land on a real cell, so the lookup has to give nothing.
  huge.columns = std::numeric_limits<std::uint64_t>::max();
  huge.rows = std::numeric_limits<std::uint64_t>::max();
  EXPECT_FALSE(paint_grid_cell_at(huge, 0.9f, 0.9f));
  // Index 0 needs no large product, so the first cell stays reachable even with these counts.
  EXPECT_EQ(paint_grid_cell_at(huge, 0.0f, 0.0f), test::id_of(100));
}

TEST(ReferenceImage, NewAndClamp) {
  const ReferenceImageOverlay overlay = new_reference_image_overlay("picture", {9, 9});
  EXPECT_TRUE(overlay.is_visible);
  EXPECT_FALSE(overlay.is_locked);
  EXPECT_EQ(overlay.opacity, 0.55f);
  EXPECT_EQ(overlay.center_x, 0.5f);
  EXPECT_EQ(overlay.center_y, 0.5f);
  EXPECT_EQ(overlay.width_fraction, 0.42f);
  EXPECT_EQ(overlay.image_data.bytes(), (std::vector<std::uint8_t>{9, 9}));

  ReferenceImageOverlay stored = overlay;
  stored.opacity = 0;
  stored.width_fraction = 3;
  stored.center_x = -1;
  stored.center_y = 2;
  // Opacity has a lower limit of 0.05, and the width fraction stops at 1.2. The centre may lie a
  // quarter outside the unit range on either side, from -0.25 to 1.25.
  const auto clamped = clamp_reference_image_overlay(stored);
  EXPECT_EQ(clamped.opacity, 0.05f);
  EXPECT_EQ(clamped.width_fraction, 1.2f);
  EXPECT_EQ(clamped.center_x, -0.25f);
  EXPECT_EQ(clamped.center_y, 1.25f);
  stored.opacity = std::numeric_limits<float>::quiet_NaN();
  // Clamping does not replace NaN here, unlike the render settings and grid sanitisers.
  EXPECT_TRUE(std::isnan(clamp_reference_image_overlay(stored).opacity));
}

TEST(SymmetryAxes, SetBehaviour) {
  SymmetryAxisSet axes;
  // The result tells whether the set changed, so inserting the same axis again gives false.
  EXPECT_TRUE(axes.insert(SymmetryAxis::z));
  EXPECT_FALSE(axes.insert(SymmetryAxis::z));
  EXPECT_TRUE(axes.insert(SymmetryAxis::x));
  // Members come out in axis order, not in the order of insertion: z went in first but x is listed
  // first.
  EXPECT_EQ(axes.members(), (std::vector<SymmetryAxis>{SymmetryAxis::x, SymmetryAxis::z}));
  EXPECT_EQ(axes.size(), 2u);
  EXPECT_EQ(axes, (SymmetryAxisSet{SymmetryAxis::z, SymmetryAxis::x}));
  EXPECT_TRUE(axes.erase(SymmetryAxis::x));
  EXPECT_FALSE(axes.erase(SymmetryAxis::y));
}

TEST(ProjectUnit, MetersPerUnit) {
  EXPECT_EQ(project_unit_meters(ProjectUnit::millimeters), 0.001f);
  EXPECT_EQ(project_unit_meters(ProjectUnit::centimeters), 0.01f);
  EXPECT_EQ(project_unit_meters(ProjectUnit::meters), 1.0f);
  EXPECT_EQ(project_unit_meters(ProjectUnit::inches), 0.0254f);
  // A value outside the enum falls back to 1, the same factor as meters.
  EXPECT_EQ(project_unit_meters(static_cast<ProjectUnit>(9)), 1.0f);  // a damaged byte
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
