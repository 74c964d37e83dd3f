/*
 * Checks which commands are offered for a given document and selection. Each test builds a
 * document from fixture objects, shapes a selection by mode and picked ids, and then either asks
 * is_command_available about single rows or takes the whole listing. Most expectations are exact
 * sets of numeric command ids, so a command that wrongly appears fails as surely as one that goes
 * missing. The last two tests tie the two routes together: the listing must hold the same commands
 * as the row-by-row answers, and in a fixed order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../support/edit_fixtures.hpp"
#include "../support/mesh_fixtures.hpp"
#include "rulka/core/command/availability.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::document_with_objects;
using test::edit_test_object;
using test::id_of;

// Probes all 256 values a one-byte id can take and skips those without a row, so a newly added
// command shows up here without any change to the helper. The counter is an int because a one-byte
// counter would wrap to 0 and never reach 256.
std::set<int> available_ids(const Document& document, const SelectionState& selection) {
  std::set<int> ids;
  for (int id = 0; id < 256; ++id) {
    const CommandDescriptor* row = find_command(static_cast<std::uint8_t>(id));
    if (row != nullptr && is_command_available(*row, document, selection)) ids.insert(id);
  }
  return ids;
}

// Keeps the order of the listing, which the set from available_ids loses; the ordering test
// depends on that.
std::vector<std::string> listing(const Document& document, const SelectionState& selection) {
  std::vector<std::string> names;
  for (const CommandDescriptor* row : list_available_commands(document, selection)) {
    names.emplace_back(get_command_identifier(row->id));
  }
  return names;
}

// Both ends of a range are included: {{0, 1}, {5, 5}} gives 0, 1 and 5.
std::set<int> ids_in(std::initializer_list<std::pair<int, int>> ranges) {
  std::set<int> ids;
  for (auto [first, last] : ranges) {
    for (int id = first; id <= last; ++id) ids.insert(id);
  }
  return ids;
}

// One cube with every vertex, edge and face selected and an active face.
SelectionState select_everything(const SceneObject& object, SelectionMode mode) {
  // Vertices, edges and faces are all filled in whatever the mode, so between two calls on the
  // same object the mode alone makes the difference. The mesh needs at least one face, as front()
  // is read for the active face.
  SelectionState selection = new_selection();
  selection.mode = mode;
  selection.object_ids.insert(object.id);
  selection.active_object_id = object.id;
  for (const Vertex& vertex : object.mesh.vertices) selection.vertex_ids.insert(vertex.id);
  for (const Edge& edge : object.mesh.edges) selection.edge_ids.insert(edge.id);
  for (const Face& face : object.mesh.faces) selection.face_ids.insert(face.id);
  selection.active_face_id = object.mesh.faces.front().id;
  return selection;
}

// Pins the full table of ids per mode. Adding a command, or changing the rule of one, means
// updating the row of each mode in which its availability changes.
TEST(CommandAvailability, EveryIdPerModeOnAFullySelectedCube) {
  const Document document = document_with_objects({edit_test_object(id_of(1), "Cube")});
  const SceneObject& cube = document.model.objects.front();
  struct Case {
    SelectionMode mode;
    std::set<int> expected;
  };
  const std::vector<Case> cases = {
      // clang-format off
      {SelectionMode::object,
       ids_in({{0, 1}, {5, 5}, {13, 13}, {15, 16}, {40, 44}, {46, 57}, {68, 68}, {70, 80}})},
      {SelectionMode::vertex,
       ids_in({{0, 1}, {5, 7}, {16, 16}, {20, 20}, {23, 23}, {27, 28}, {31, 31}, {34, 34}, {41, 41}, {50, 55}, {61, 67},
               {70, 74}})},
      {SelectionMode::edge, ids_in({{0, 1}, {5, 5}, {7, 7}, {9, 9}, {16, 16}, {19, 21}, {23, 23}, {25, 28},
                                    {31, 31}, {34, 37}, {43, 43}, {50, 55}, {61, 68}, {70, 74}, {77, 77}})},
      {SelectionMode::face,
       ids_in({{0, 1}, {4, 12}, {14, 16}, {20, 20}, {22, 24}, {27, 29}, {31, 31}, {35, 36}, {38, 40}, {42, 42},
               {45, 45}, {50, 57}, {61, 68}, {70, 77}})},
      // clang-format on
      {SelectionMode::paint, ids_in({{16, 16}, {57, 57}, {61, 67}, {70, 74}, {76, 76}})},
      {SelectionMode::camera, ids_in({{70, 74}})},
      {SelectionMode::scene, ids_in({{16, 16}, {70, 74}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(available_ids(document, select_everything(cube, c.mode)), c.expected)
        << "mode " << static_cast<int>(c.mode);
  }
}

TEST(CommandAvailability, EmptyDocumentOffersOnlyCommandsWithoutSelection) {
  const Document document = document_with_objects({});
  for (int mode = 0; mode <= 6; ++mode) {
    SelectionState selection = new_selection();
    selection.mode = static_cast<SelectionMode>(mode);
    // Ids 70 to 74 also appear in every row of the table above, camera mode included, and here
    // they remain with no object at all. Ids 13, 25 and 26 need no selection either, but depend on
    // the mode.
    std::set<int> expected = ids_in({{70, 74}});
    if (mode == 0) expected.insert(13);
    if (mode == 2) expected.insert({25, 26});
    EXPECT_EQ(available_ids(document, selection), expected) << mode;
  }
}

TEST(CommandAvailability, SceneNodeWithoutGeometryBlocksMeshCommands) {
  SceneObject camera = edit_test_object(id_of(2), "Camera");
  // An empty mesh together with a components value makes this object a scene node without
  // geometry.
  camera.mesh = Mesh{};
  camera.components = SceneComponents{};
  const Document document = document_with_objects({edit_test_object(id_of(1), "Cube"), camera});
  SelectionState selection = new_selection();
  selection.object_ids = {id_of(1), id_of(2)};
  const std::set<int> available = available_ids(document, selection);
  // Against the object row of the table above, 5, 15, 16, 40 to 44, 46 to 57 and 68 are gone. The
  // cube is still selected, but one node without geometry among the selected objects is enough to
  // block them.
  EXPECT_EQ(available, (std::set<int>{0, 1, 13, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80}));
}

TEST(CommandAvailability, HiddenObjectFailsTheModeRuleButNotFreeze) {
  SceneObject hidden = edit_test_object(id_of(1), "Hidden");
  hidden.is_visible = false;
  // Gives id 17 something to act on: it is in no row of the table above, yet is expected here even
  // though the object is hidden.
  hidden.subdivision_level = 2;
  const Document document = document_with_objects({hidden});
  SelectionState selection = new_selection();
  selection.object_ids = {id_of(1)};
  const std::set<int> available = available_ids(document, selection);
  // Both 77 and 46 are offered for the visible cube in object mode, so their absence comes from
  // hiding it.
  EXPECT_FALSE(available.contains(77));
  EXPECT_FALSE(available.contains(46));
  EXPECT_TRUE(available.contains(17));
}

TEST(CommandAvailability, ComponentRules) {
  const Document document = document_with_objects({edit_test_object(id_of(1), "Cube")});
  const SceneObject& cube = document.model.objects.front();
  const CommandDescriptor& merge = *find_command(CommandId::merge);
  const CommandDescriptor& move = *find_command(CommandId::move);
  const CommandDescriptor& ruler = *find_command(CommandId::ruler);
  const CommandDescriptor& connect = *find_command(CommandId::connect);

  SelectionState selection = new_selection();
  selection.mode = SelectionMode::vertex;
  selection.object_ids = {cube.id};
  EXPECT_TRUE(is_command_available(move, document, selection));  // no vertex needed
  selection.vertex_ids = {cube.mesh.vertices[0].id};
  // One vertex is too few to merge; adding a second on the next line is what turns the answer
  // around.
  EXPECT_FALSE(is_command_available(merge, document, selection));
  selection.vertex_ids.insert(cube.mesh.vertices[1].id);
  EXPECT_TRUE(is_command_available(merge, document, selection));
  EXPECT_TRUE(is_command_available(ruler, document, selection));
  EXPECT_TRUE(is_command_available(connect, document, selection));
  selection.vertex_ids.erase(cube.mesh.vertices[1].id);
  // The set still holds two ids, but just one of them belongs to the cube. That separates the two
  // rules: ruler looks the ids up in the selected meshes and finds one, while connect sees a count
  // of two.
  selection.vertex_ids.insert(id_of(999));  // not in any selected mesh
  EXPECT_FALSE(is_command_available(ruler, document, selection));
  EXPECT_TRUE(is_command_available(connect, document, selection));  // counts the set only
}

TEST(CommandAvailability, SolidifyInFaceModeWithoutFacesNeedsAnOpenMesh) {
  SceneObject open = edit_test_object(id_of(1), "Open");
  // A single quad has border edges, so this mesh is open. Both objects stay in the document
  // throughout, and no face is picked, so the answer turns on which object is selected.
  open.mesh = test::quad_mesh();
  const Document document = document_with_objects({open, edit_test_object(id_of(2), "Closed")});
  const CommandDescriptor& solidify = *find_command(CommandId::solidify);
  SelectionState selection = new_selection();
  selection.mode = SelectionMode::face;
  selection.object_ids = {id_of(2)};
  EXPECT_FALSE(is_command_available(solidify, document, selection));
  selection.object_ids = {id_of(1)};
  EXPECT_TRUE(is_command_available(solidify, document, selection));
}

TEST(CommandAvailability, AppearanceScopes) {
  SceneObject painted = edit_test_object(id_of(1), "Painted");
  // Face 3 is the one face given paint, and no material is assigned in this test.
  painted.mesh.faces[3].paint_grid = StoredGrid{1, 1, 1, {id_of(50)}};
  const Document document = document_with_objects({painted});
  const CommandDescriptor& clear_paint = *find_command(CommandId::clear_paint);
  const CommandDescriptor& clear_material = *find_command(CommandId::clear_material);
  SelectionState selection = new_selection();
  selection.object_ids = {id_of(1)};
  selection.mode = SelectionMode::paint;
  // With no faces picked, paint mode takes in the whole object and so finds the paint on face 3.
  EXPECT_TRUE(is_command_available(clear_paint, document, selection));
  EXPECT_FALSE(is_command_available(clear_material, document, selection));
  selection.mode = SelectionMode::face;
  // The same empty pick in face mode covers no faces, so the paint on the object does not count.
  // Picking face 3 makes the command available, and picking the unpainted face 0 takes it away
  // again.
  EXPECT_FALSE(is_command_available(clear_paint, document, selection));
  selection.face_ids = {painted.mesh.faces[3].id};
  EXPECT_TRUE(is_command_available(clear_paint, document, selection));
  selection.face_ids = {painted.mesh.faces[0].id};
  EXPECT_FALSE(is_command_available(clear_paint, document, selection));
}

// The listing works shared facts out once per call; it must offer exactly
// the rows that asking one by one offers.
TEST(CommandAvailability, ListingAgreesWithEachRowOnAppearanceAndNodes) {
  struct Case {
    const char* name;
    // The face numbers in these two names are indices into the cube's faces, as are the entries of
    // selected_faces. A pick of {0} therefore misses both marked faces, {4} hits the paint, and
    // {2, 5} hits the material plus one plain face.
    bool material_on_face_2;
    bool paint_on_face_4;
    SelectionMode mode;
    std::vector<int> selected_faces;
    bool with_camera_selected;
  };
  const std::vector<Case> cases = {
      {"plain, object mode", false, false, SelectionMode::object, {}, false},
      {"material, object mode", true, false, SelectionMode::object, {}, false},
      {"paint, object mode", false, true, SelectionMode::object, {}, false},
      {"both, paint mode, nothing picked", true, true, SelectionMode::paint, {}, false},
      {"both, face mode, other face picked", true, true, SelectionMode::face, {0}, false},
      {"both, face mode, painted face picked", true, true, SelectionMode::face, {4}, false},
      {"material, paint mode, its face picked", true, false, SelectionMode::paint, {2, 5}, false},
      {"both, camera selected too", true, true, SelectionMode::object, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneObject cube = edit_test_object(id_of(1), "Cube");
    if (c.material_on_face_2) cube.mesh.faces[2].material_id = id_of(40);
    if (c.paint_on_face_4) cube.mesh.faces[4].paint_grid = StoredGrid{1, 1, 1, {id_of(50)}};
    SceneObject camera = edit_test_object(id_of(2), "Camera");
    camera.mesh = Mesh{};
    camera.components = SceneComponents{};
    // The camera is in the document for every case, but selected in the last one alone. The cube
    // must carry its material and paint before this line, since the document is built from it
    // here.
    const Document document = document_with_objects({cube, camera});
    SelectionState selection = new_selection();
    selection.mode = c.mode;
    selection.object_ids = {id_of(1)};
    if (c.with_camera_selected) selection.object_ids.insert(id_of(2));
    for (int index : c.selected_faces) selection.face_ids.insert(cube.mesh.faces[index].id);

    // Compared as a set, so order plays no part here; the next test covers it.
    std::set<int> listed;
    for (const CommandDescriptor* row : list_available_commands(document, selection)) {
      listed.insert(static_cast<int>(row->id));
    }
    EXPECT_EQ(listed, available_ids(document, selection));
  }
}

TEST(CommandAvailability, ListingOrders) {
  const Document document = document_with_objects({edit_test_object(id_of(1), "Cube")});
  const SceneObject& cube = document.model.objects.front();
  SelectionState camera = new_selection();
  camera.mode = SelectionMode::camera;
  EXPECT_EQ(listing(document, camera),
            (std::vector<std::string>{"createBox", "createCylinder", "createSphere", "createCapsule", "createTorus"}));

  SelectionState faces = select_everything(cube, SelectionMode::face);
  // Faces stay selected, but none is active any more, unlike in the face row of the table above.
  faces.active_face_id.reset();
  const std::vector<std::string> names = listing(document, faces);
  // Checks the first 14 names and, below, the last one; a change of order between them goes
  // unnoticed here. The listing must have at least 14 entries for this range to be valid.
  const std::vector<std::string> head(names.begin(), names.begin() + 14);
  EXPECT_EQ(head, (std::vector<std::string>{"move", "offset", "flatten", "circlify", "pushPull", "extrude", "inset",
                                            "arc", "cut", "loopCut", "bevel", "solidify", "array", "cutThrough"}));
  // Duplicate is missing from the face-mode order, so it comes last.
  EXPECT_EQ(names.back(), "duplicate");

  const std::vector<std::string> objects = listing(document, select_everything(cube, SelectionMode::object));
  // The last six names, which needs a listing at least that long. In object mode the mirrors come
  // before the quarter turns, each group in the order X, Y, Z.
  const std::vector<std::string> tail(objects.end() - 6, objects.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"mirrorX", "mirrorY", "mirrorZ", "rotateX90", "rotateY90", "rotateZ90"}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
