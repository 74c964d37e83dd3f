#include "rulka/core/command/hidden_face_pruning.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "command_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/duplicate_separate.hpp"
#include "rulka/core/command/mesh_handlers.hpp"
#include "rulka/core/command/symmetrize_command.hpp"
#include "rulka/core/command/visibility_commands.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::document_with_objects;
using test::edit_test_object;
using test::face_ids_of;
using test::id_of;
using test::selection_of;

// Cube faces by index: 0 z=0, 1 z=1, 2 x=-0.25, 3 x=0.75, 4 y=1, 5 y=0.
struct PruneCase {
  std::string name;
  std::vector<std::size_t> hidden;    // faces hidden before the command
  std::vector<std::size_t> selected;  // selected faces (face mode); empty: object mode
  std::function<EditOutcome(Document&)> run;
  std::vector<std::size_t> still_hidden;  // of `hidden`, the faces that remain
};

TEST(HiddenFacePruning, CommandsThatRemoveFacesDropTheirHiddenIds) {
  const std::vector<PruneCase> cases{
      // The moved faces leave the source; only face 3 stays hidden there.
      {"separate", {0, 3}, {0, 1}, separate_faces, {3}},
      // Object mode splits every face, hidden ones included: none survive.
      {"subdivide all", {0, 3}, {}, subdivide_selection, {}},
      // Face mode splits face 1 only; face 3 keeps its id and stays hidden.
      {"subdivide selected", {1, 3}, {1}, subdivide_selection, {3}},
      // Keeping +X removes the face at x = -0.25; face 3 and the clipped
      // faces keep their ids.
      {"symmetrize", {2, 3, 4}, {}, [](Document& d) { return symmetrize_objects(d, 0, true, false); }, {3, 4}},
  };
  for (const PruneCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSeededIds ids(11);
    SceneObject box = edit_test_object(id_of(1), "Box");
    for (Vertex& vertex : box.mesh.vertices) vertex.position.x -= 0.25f;
    const auto face = [&](std::size_t i) { return box.mesh.faces[i].id; };
    for (std::size_t i : c.hidden) box.hidden_face_ids.insert(face(i));
    IdSet expected;
    for (std::size_t i : c.still_hidden) expected.insert(face(i));
    const IdSet before = box.hidden_face_ids;
    Document document = document_with_objects({box});
    if (c.selected.empty()) {
      document.selection = selection_of(SelectionMode::object, {id_of(1)});
    } else {
      IdSet faces;
      for (std::size_t i : c.selected) faces.insert(face(i));
      document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, faces);
    }

    ASSERT_EQ(c.run(document), changed_outcome());
    const SceneObject& after = document.model.objects[0];
    EXPECT_EQ(after.hidden_face_ids, expected);
    for (const Uuid& id : after.hidden_face_ids) EXPECT_TRUE(face_ids_of(after).contains(id));
    EXPECT_EQ(document.undo_stack.size(), 1u);

    // One step: undo brings the old set back with the old mesh, redo drops it again.
    ASSERT_TRUE(undo(document));
    EXPECT_EQ(document.model.objects[0].hidden_face_ids, before);
    EXPECT_EQ(document.model.objects[0].mesh, box.mesh);
    ASSERT_TRUE(redo(document));
    EXPECT_EQ(document.model.objects[0].hidden_face_ids, expected);
  }
}

TEST(HiddenFacePruning, NothingLeftHiddenMeansNothingToReveal) {
  SceneObject box = edit_test_object(id_of(1), "Box");
  box.hidden_face_ids = {box.mesh.faces[0].id};
  Document document = document_with_objects({box});
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  ASSERT_EQ(subdivide_selection(document), changed_outcome());
  EXPECT_TRUE(document.model.objects[0].hidden_face_ids.empty());
  EXPECT_FALSE(has_hidden_content(document));
}

TEST(HiddenFacePruning, CollectsOnlyObjectsWhoseNewMeshLacksAHiddenFace) {
  SceneObject a = edit_test_object(id_of(1), "A");
  SceneObject b = edit_test_object(id_of(2), "B");
  SceneObject c = edit_test_object(id_of(3), "C");
  a.hidden_face_ids = {a.mesh.faces[0].id, a.mesh.faces[1].id};
  b.hidden_face_ids = {b.mesh.faces[0].id};
  const Document document = document_with_objects({a, b, c});

  Mesh a_less = a.mesh;
  a_less.faces.erase(a_less.faces.begin());
  Mesh c_empty = c.mesh;
  c_empty.faces.clear();
  // B's first entry drops its hidden face, the later one keeps it: the later counts.
  Mesh b_less = b.mesh;
  b_less.faces.erase(b_less.faces.begin());
  const std::vector<ObjectMeshEntry> meshes{
      {c_empty, id_of(3)}, {b_less, id_of(2)}, {a_less, id_of(1)}, {b.mesh, id_of(2)}};
  const std::vector<HiddenFacesEntry> entries = collect_stale_hidden_face_prunes(document.model, meshes);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].object_id, id_of(1));
  EXPECT_EQ(entries[0].hidden_face_ids, IdSet{a.mesh.faces[1].id});
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
