/*
 * Checks how a SelectionState is cleaned, converted between modes and queried against a
 * ProjectModel, and how visibility and hidden faces act on objects. The selection tests mostly
 * take ids from real meshes, place them in a state built by in_mode(), call one function and
 * compare the resulting id sets. Conversion and sanitising return a new state, while
 * clear_component_selection() edits the one it is given. Expected counts rest on cube geometry: 8
 * corners, 12 edges, 6 faces, with three edges and three faces meeting at a corner.
 */
#include <gtest/gtest.h>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using Mode = ComponentSelectionMode;

// Two objects: a cube and an open quad (whose face shares no corner with the
// cube).
struct Scene {
  ProjectModel model;
  // Both accessors index into model.objects by position and return references, so they hold only
  // while the cube stays at 0, the quad at 1 and the vector is not resized.
  const Mesh& cube() const { return model.objects[0].mesh; }
  const Mesh& quad() const { return model.objects[1].mesh; }
};

// The order {a, b} fixes the document order that later tests depend on: the cube is the default
// selection and comes first in edge results.
Scene make_scene() {
  Scene scene;
  SceneObject a = new_scene_object("A");
  a.mesh = test::cube_mesh();
  SceneObject b = new_scene_object("B");
  b.mesh = test::quad_mesh();
  scene.model.objects = {a, b};
  return scene;
}

IdSet ids_of_face_corners(const Face& face) { return IdSet(face.vertex_ids.begin(), face.vertex_ids.end()); }

// Leaves the active ids and component sets at their defaults, so a test that cares about an active
// element has to set it after this call.
SelectionState in_mode(Mode mode, IdSet objects) {
  SelectionState s;
  s.mode = mode;
  s.object_ids = std::move(objects);
  return s;
}

// An empty model gives the same state as new_selection(). Otherwise the first object is both
// selected and active, in object mode.
TEST(Selection, DefaultFor) {
  EXPECT_EQ(default_selection_for(ProjectModel{}), new_selection());
  const Scene scene = make_scene();
  const SelectionState s = default_selection_for(scene.model);
  EXPECT_EQ(s.object_ids, IdSet{scene.model.objects[0].id});
  EXPECT_EQ(s.active_object_id, scene.model.objects[0].id);
  EXPECT_EQ(s.mode, Mode::object);
}

TEST(Selection, SanitiseDropsMissingIds) {
  Scene scene = make_scene();
  // A copy of the id, not a reference, because the object it comes from is removed before the
  // state is sanitised.
  const Uuid gone = scene.model.objects[1].id;
  SelectionState s = in_mode(Mode::vertex, {scene.model.objects[0].id, gone});
  s.active_object_id = gone;
  s.vertex_ids = {scene.quad().vertices[0].id, scene.cube().vertices[0].id};
  s.active_vertex_id = scene.quad().vertices[0].id;
  s.face_ids = {scene.cube().faces[0].id};
  s.active_face_id = scene.cube().faces[1].id;  // exists, but not selected
  // The quad's ids have to be read before this step, since quad() indexes objects[1], which is
  // gone afterwards.
  scene.model.objects.pop_back();

  const SelectionState clean = sanitize_selection(s, scene.model);
  EXPECT_EQ(clean.mode, Mode::vertex);
  EXPECT_EQ(clean.object_ids, IdSet{scene.model.objects[0].id});
  // A lost active object leaves the active id empty; it does not move on to the object that is
  // still selected.
  EXPECT_FALSE(clean.active_object_id);
  EXPECT_EQ(clean.vertex_ids, IdSet{scene.cube().vertices[0].id});
  EXPECT_FALSE(clean.active_vertex_id);
  EXPECT_EQ(clean.face_ids, IdSet{scene.cube().faces[0].id});
  // Existing in the model is not enough for an active id: faces[1] is a real face but is missing
  // from face_ids, so it is dropped.
  EXPECT_FALSE(clean.active_face_id);
  EXPECT_EQ(s.object_ids.size(), 2u);  // input untouched
}

TEST(Selection, SanitiseKeepsEachKindToItsOwnElementsInTheSelectionsOrder) {
  const Scene scene = make_scene();
  SelectionState s = in_mode(Mode::face, {});
  // Ids of one kind in another's list are gone; the rest keep the order the
  // selection gives them, which "any member" reads.
  for (const Vertex& v : scene.cube().vertices) s.vertex_ids.insert(v.id);
  // The misplaced ids all exist in the model, just as another kind of element. A check against one
  // shared pool of ids would keep them, so the lookup has to be per kind.
  s.vertex_ids.insert(scene.cube().faces[0].id);
  for (const Face& f : scene.cube().faces) s.face_ids.insert(f.id);
  s.face_ids.insert(scene.cube().edges[0].id);
  s.edge_ids.insert(scene.quad().vertices[0].id);
  const SelectionState clean = sanitize_selection(s, scene.model);
  // Builds the expected list by re-inserting the kept ids into a fresh IdSet in the source's
  // iteration order, so the comparison covers order as well as membership.
  const auto in_order = [](const IdSet& from, const Uuid& gone) {
    IdSet kept;
    for (const Uuid& id : from)
      if (id != gone) kept.insert(id);
    return std::vector<Uuid>(kept.begin(), kept.end());
  };
  EXPECT_EQ(std::vector<Uuid>(clean.vertex_ids.begin(), clean.vertex_ids.end()),
            in_order(s.vertex_ids, scene.cube().faces[0].id));
  EXPECT_EQ(std::vector<Uuid>(clean.face_ids.begin(), clean.face_ids.end()),
            in_order(s.face_ids, scene.cube().edges[0].id));
  EXPECT_TRUE(clean.edge_ids.empty());
}

TEST(Selection, ConvertSameModeOnlySanitises) {
  const Scene scene = make_scene();
  SelectionState s = in_mode(Mode::edge, {});
  // One id from the cube and one that matches no edge in the scene; only the first may come
  // through.
  s.edge_ids = {scene.cube().edges[0].id, test::id_of(77)};
  const SelectionState out = convert_selection_to_mode(s, Mode::edge, scene.model);
  EXPECT_EQ(out.edge_ids, IdSet{scene.cube().edges[0].id});
  EXPECT_EQ(out.mode, Mode::edge);
}

TEST(Selection, ConvertWithNothingSelectedKeepsObjects) {
  const Scene scene = make_scene();
  // With no components selected there is nothing to convert, so the object selection is carried
  // over as it is and the three component sets stay empty.
  for (const Mode from : {Mode::object, Mode::vertex}) {
    for (const Mode to : {Mode::vertex, Mode::edge, Mode::face, Mode::paint, Mode::object}) {
      // Object to object is a same-mode conversion, which takes the path that only sanitises.
      if (from == to) continue;
      const SelectionState out = convert_selection_to_mode(in_mode(from, {scene.model.objects[0].id}), to, scene.model);
      EXPECT_EQ(out.mode, to);
      EXPECT_EQ(out.object_ids, IdSet{scene.model.objects[0].id});
      EXPECT_TRUE(out.vertex_ids.empty() && out.edge_ids.empty() && out.face_ids.empty());
    }
  }
}

TEST(Selection, VerticesToFacesAndEdges) {
  const Scene scene = make_scene();
  const Face& quad = scene.quad().faces[0];
  // No object is selected here, yet the quad's face and edges are found, so conversion searches
  // the model's meshes without regard to object_ids.
  SelectionState s = in_mode(Mode::vertex, {});
  s.vertex_ids = ids_of_face_corners(quad);

  const SelectionState faces = convert_selection_to_mode(s, Mode::face, scene.model);
  EXPECT_EQ(faces.face_ids, IdSet{quad.id});
  // The source state had no active vertex, but the result still gets an active face, here the only
  // one selected.
  EXPECT_EQ(faces.active_face_id, quad.id);
  EXPECT_TRUE(faces.vertex_ids.empty());
  EXPECT_FALSE(faces.active_vertex_id);

  const SelectionState edges = convert_selection_to_mode(s, Mode::edge, scene.model);
  IdSet quad_edges;
  for (const Edge& e : scene.quad().edges) quad_edges.insert(e.id);
  EXPECT_EQ(edges.edge_ids, quad_edges);
  // Stops the test before the optional is dereferenced. Which edge becomes active is left open; it
  // only has to be one of the selected edges.
  ASSERT_TRUE(edges.active_edge_id);
  EXPECT_TRUE(edges.edge_ids.contains(*edges.active_edge_id));
}

TEST(Selection, FaceToVerticesAndBack) {
  const Scene scene = make_scene();
  const Face& top = scene.cube().faces[4];
  SelectionState s = in_mode(Mode::face, {});
  s.face_ids = {top.id};
  const SelectionState vertices = convert_selection_to_mode(s, Mode::vertex, scene.model);
  EXPECT_EQ(vertices.vertex_ids, ids_of_face_corners(top));
  // Going back demands that a face have all its corners selected. A side face shares just two
  // corners with the top, so only the top returns.
  const SelectionState back = convert_selection_to_mode(vertices, Mode::face, scene.model);
  EXPECT_EQ(back.face_ids, IdSet{top.id});
  // Faces to edges: both ends among the face's corners.
  EXPECT_EQ(convert_selection_to_mode(s, Mode::edge, scene.model).edge_ids.size(), 4u);
}

TEST(Selection, EdgeToFacesTouchesEitherEnd) {
  const Scene scene = make_scene();
  SelectionState s = in_mode(Mode::edge, {});
  s.edge_ids = {scene.cube().edges[0].id};
  // Edges to faces is looser than vertices to faces: one touched corner is enough. Each end meets
  // three faces and two of them are shared, so 3 + 3 - 2 = 4.
  const SelectionState faces = convert_selection_to_mode(s, Mode::face, scene.model);
  // A cube edge's two ends touch four faces.
  EXPECT_EQ(faces.face_ids.size(), 4u);
  const SelectionState vertices = convert_selection_to_mode(s, Mode::vertex, scene.model);
  EXPECT_EQ(vertices.vertex_ids.size(), 2u);
}

TEST(Selection, ThroughCameraModeEdgesAreLostButVerticesAndFacesSurvive) {
  const Scene scene = make_scene();
  SelectionState edges = in_mode(Mode::edge, {});
  edges.edge_ids = {scene.cube().edges[0].id};
  // Camera mode keeps the edge ids in the state, but the step from camera to edge mode does not
  // bring them back. The vertex and face round trips below do keep their ids.
  const SelectionState parked = convert_selection_to_mode(edges, Mode::camera, scene.model);
  EXPECT_EQ(parked.edge_ids, edges.edge_ids);  // carried unchanged
  EXPECT_TRUE(convert_selection_to_mode(parked, Mode::edge, scene.model).edge_ids.empty());

  SelectionState faces = in_mode(Mode::face, {});
  faces.face_ids = {scene.cube().faces[2].id};
  const SelectionState scene_mode = convert_selection_to_mode(faces, Mode::scene, scene.model);
  EXPECT_EQ(convert_selection_to_mode(scene_mode, Mode::face, scene.model).face_ids, faces.face_ids);

  SelectionState vertices = in_mode(Mode::vertex, {});
  vertices.vertex_ids = {scene.cube().vertices[3].id};
  const SelectionState cam = convert_selection_to_mode(vertices, Mode::camera, scene.model);
  EXPECT_EQ(convert_selection_to_mode(cam, Mode::vertex, scene.model).vertex_ids, vertices.vertex_ids);
}

TEST(Selection, FaceAndPaintConvertIntoEachOther) {
  const Scene scene = make_scene();
  SelectionState s = in_mode(Mode::face, {});
  for (const Face& f : scene.cube().faces) s.face_ids.insert(f.id);
  s.active_face_id = scene.cube().faces[0].id;
  // Face and paint mode both work on face_ids, so the set passes through whole. Object mode has no
  // use for faces and clears both the set and the active face.
  const SelectionState paint = convert_selection_to_mode(s, Mode::paint, scene.model);
  EXPECT_EQ(paint.face_ids, s.face_ids);
  ASSERT_TRUE(paint.active_face_id);
  EXPECT_TRUE(paint.face_ids.contains(*paint.active_face_id));
  const SelectionState object = convert_selection_to_mode(s, Mode::object, scene.model);
  EXPECT_TRUE(object.face_ids.empty());
  EXPECT_FALSE(object.active_face_id);
}

TEST(Selection, PrimaryObject) {
  SelectionState s;
  EXPECT_FALSE(selection_primary_object_id(s));
  s.object_ids = {test::id_of(1)};
  s.active_object_id = test::id_of(2);
  // The active id counts only if it is also selected. With {1} selected and 2 active the answer
  // falls back to 1; once 2 joins the set, the active one wins.
  EXPECT_EQ(selection_primary_object_id(s), test::id_of(1));
  s.object_ids.insert(test::id_of(2));
  EXPECT_EQ(selection_primary_object_id(s), test::id_of(2));
}

TEST(Selection, ClearComponentsKeepsObjects) {
  SelectionState s = in_mode(Mode::face, {test::id_of(1)});
  s.active_object_id = test::id_of(1);
  s.face_ids = {test::id_of(2)};
  s.active_face_id = test::id_of(2);
  s.vertex_ids = {test::id_of(3)};
  // Mode, object set and active object must survive; the component sets and their active ids go
  // back to defaults, also for kinds that do not belong to the current mode.
  clear_component_selection(s);
  EXPECT_EQ(s, ([] {
              SelectionState e = in_mode(Mode::face, {test::id_of(1)});
              e.active_object_id = test::id_of(1);
              return e;
            })());
}

TEST(Visibility, AncestorsAndCycles) {
  ProjectModel model;
  SceneObject grandparent = new_scene_object("G"), parent = new_scene_object("P"), child = new_scene_object("C");
  parent.parent_id = grandparent.id;
  child.parent_id = parent.id;
  // The vector takes copies, so parent ids must be set before this line and later changes have to
  // go through model.objects.
  model.objects = {grandparent, parent, child};
  EXPECT_TRUE(is_object_visible(model, model.objects[2]));
  model.objects[0].is_visible = false;
  // The child's own flag is still set; it is hidden because the walk up through its parent reaches
  // a hidden grandparent.
  EXPECT_FALSE(is_object_visible(model, model.objects[2]));
  EXPECT_FALSE(is_object_visible(model, model.objects[0]));

  // A loop back onto itself ends the walk.
  model.objects[0].is_visible = true;
  // Closes the loop child, parent, grandparent, child. Without a stop on repeated objects the walk
  // would not end; as nothing on the loop is hidden, the answer is true.
  model.objects[0].parent_id = child.id;
  EXPECT_TRUE(is_object_visible(model, model.objects[2]));
  // A parent that names nothing ends the walk with true.
  model.objects[0].parent_id = test::id_of(404);
  EXPECT_TRUE(is_object_visible(model, model.objects[2]));
}

TEST(Visibility, EvaluatedMeshWithAllFacesHidden) {
  SceneObject object = new_scene_object("Box");
  for (const Face& f : object.mesh.faces) object.hidden_face_ids.insert(f.id);
  const Mesh before = object.mesh;
  // Hiding faces works on a copy: vertices stay, faces and edges go, the copy has its own id and
  // the object's mesh is unchanged.
  const Mesh evaluated = evaluated_object_mesh(object);
  EXPECT_TRUE(evaluated.faces.empty());
  EXPECT_TRUE(evaluated.edges.empty());
  EXPECT_EQ(evaluated.vertices, before.vertices);
  EXPECT_NE(evaluated.id, before.id);
  EXPECT_EQ(object.mesh, before);

  object.hidden_face_ids = {object.mesh.faces[0].id};
  const Mesh partial = evaluated_object_mesh(object);
  EXPECT_EQ(partial.faces.size(), 5u);
  // The edge list has to agree with the five faces left. No edge disappears here, since an edge of
  // the hidden face still borders a neighbouring face.
  EXPECT_TRUE(test::edges_match_faces(partial));
  object.hidden_face_ids.clear();
  // With nothing hidden, the result compares equal to the source mesh.
  EXPECT_EQ(evaluated_object_mesh(object), object.mesh);
}

TEST(SelectionQueries, Table) {
  const Mesh cube = test::cube_mesh();
  const Face& bottom = cube.faces[0];
  const IdSet corners = ids_of_face_corners(bottom);

  // The set is shared by the queries below and cleared between them, so that a count comes from
  // one query only.
  IdSet out;
  edges_covered_by_vertices(cube.edges, corners, out);
  EXPECT_EQ(out.size(), 4u);
  out.clear();
  // Touching needs one end in the set, covering needs both: the 4 bottom edges plus the 4 uprights
  // that start at their corners give 8.
  edges_touching_vertices(cube.edges, corners, out);
  EXPECT_EQ(out.size(), 8u);
  out.clear();
  faces_covered_by_vertices(cube.faces, corners, out);
  EXPECT_EQ(out, IdSet{bottom.id});
  out.clear();
  faces_selected_or_touching_vertices(cube.faces, {cube.faces[1].id}, {bottom.vertex_ids[0]}, out);
  EXPECT_EQ(out.size(), 4u);  // three faces at the corner plus the opposite one
  out.clear();
  faces_not_in_set(cube.faces, {bottom.id}, out);
  EXPECT_EQ(out.size(), 5u);
  out.clear();
  // An id that names no face of the mesh is left out of the result instead of being copied over
  // from the input set.
  faces_in_set(cube.faces, {bottom.id, test::id_of(1)}, out);
  EXPECT_EQ(out, IdSet{bottom.id});
  out.clear();
  collect_selected_vertex_ids(cube.vertices, {cube.vertices[0].id, test::id_of(1)}, out);
  EXPECT_EQ(out, IdSet{cube.vertices[0].id});

  // A lone selected vertex is interior only when every neighbour is selected.
  IdSet all;
  for (const Vertex& v : cube.vertices) all.insert(v.id);
  out.clear();
  interior_selected_vertices(cube.vertices, all, cube.edges, out);
  EXPECT_EQ(out.size(), 8u);
  out.clear();
  // Each bottom corner has an upright edge to an unselected top corner, so none of the four counts
  // as interior.
  interior_selected_vertices(cube.vertices, corners, cube.edges, out);
  EXPECT_TRUE(out.empty());
}

TEST(SelectionQueries, ObjectsAndEdgesOfSelectedObjects) {
  const Scene scene = make_scene();
  IdSet owners;
  objects_owning_selected_components(scene.model.objects, Mode::face, {}, {}, {scene.quad().faces[0].id}, owners);
  EXPECT_EQ(owners, IdSet{scene.model.objects[1].id});
  owners.clear();
  // Same face id as above, but object mode has no component kind to look at, so no owner is
  // reported.
  objects_owning_selected_components(scene.model.objects, Mode::object, {}, {}, {scene.quad().faces[0].id}, owners);
  EXPECT_TRUE(owners.empty());

  SelectionState s = in_mode(Mode::edge, {});
  s.edge_ids = {scene.cube().edges[3].id, scene.quad().edges[1].id};
  // The edge ids are valid, but no object is selected, and edges are gathered only from selected
  // objects.
  EXPECT_TRUE(selected_edges_of_selected_objects(scene.model, s).empty());
  // The objects are listed in reverse of the document on purpose, to show that the model decides
  // the order of the result.
  s.object_ids = {scene.model.objects[1].id, scene.model.objects[0].id};
  const auto edges = selected_edges_of_selected_objects(scene.model, s);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[0]->id, scene.cube().edges[3].id);  // document order
  EXPECT_EQ(edges[1]->id, scene.quad().edges[1].id);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
