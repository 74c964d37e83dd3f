/*
 * Checks how a downloaded project is merged into an open document. The merge takes the document
 * and the project and returns the combined content with a new selection; the document itself is
 * not changed. Lengths are converted to the document's unit, elements get new ids with references
 * following them, names are made unique, and broken references are repaired. Most tests build a
 * source project, merge it and look only at the objects placed after the document's own. The last
 * one calls the cycle repair directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/scene/library_import.hpp"
#include "scene/imports/library_fixtures.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

Document metre_document() {
  Document document = test::document_with_objects({test::edit_test_object(id_of(1), "Table")});
  document.model.project_unit = ProjectUnit::meters;
  return document;
}

// The merged objects follow the document's own, so skipping as many as the document holds leaves
// the new ones. The span points into merge, which must outlive it, and the document must still
// have its old object count.
std::span<const SceneObject> merged(const Document& document, const edit::MergeProject& merge) {
  return std::span<const SceneObject>(merge.content.objects).subspan(document.model.objects.size());
}

const SceneObject& named(std::span<const SceneObject> objects, const std::string& name) {
  for (const SceneObject& object : objects) {
    if (object.name == name) return object;
  }
  // This records a failure but does not stop the test. The first object is returned just to have
  // something to refer to, so the span must not be empty.
  ADD_FAILURE() << "no object " << name;
  return objects.front();
}

TEST(MergeLibraryProject, MillimetreProjectIntoMetreDocumentDividesLengthsBy1000) {
  ScopedSeededIds ids(11);
  ProjectModel source = test::downloaded_project(ProjectUnit::millimeters);
  SceneObject& chair = source.objects[0];
  SceneCamera camera;
  camera.orthographic_size = 4000;
  camera.near_clip = 10;
  camera.far_clip = 50000;
  SceneLight light;
  light.range = 5000;
  light.width = 200;
  light.height = 300;
  chair.components = SceneComponents{};
  chair.components->camera = camera;
  chair.components->light = light;
  // The key holds its own copies of the camera and the light. Their lengths have to be converted
  // as well, or the animation would jump to values 1000 times too large.
  chair.components->property_keys.push_back(
      ScenePropertyKey{id_of(test::kClipId), 0, KeyInterpolation::linear, camera, light});
  TransformAnimationClip clip;
  clip.id = id_of(test::kClipId);
  ObjectTransformTrack track;
  track.target_object_id = chair.id;
  track.position_keys.push_back(VectorKeyframe{id_of(240), 0, {1000, -2000, 0}});
  track.rotation_keys.push_back(VectorKeyframe{id_of(241), 0, {1.5f, 0, 0}});
  track.scale_keys.push_back(VectorKeyframe{id_of(242), 0, {2, 2, 2}});
  clip.tracks.push_back(track);
  source.animation.clips.push_back(clip);

  const Document document = metre_document();
  const edit::MergeProject merge = merge_library_project(document, source, std::nullopt, {});
  const auto objects = merged(document, merge);
  const SceneObject& merged_chair = named(objects, "Chair");
  EXPECT_FLOAT_EQ(merged_chair.transform.position.x, 1.0f);
  EXPECT_FLOAT_EQ(merged_chair.transform.position.z, 3.0f);
  EXPECT_FLOAT_EQ(merged_chair.pivot.x, 0.5f);
  // A scale is a ratio without a unit, so it must not be divided.
  EXPECT_EQ(merged_chair.transform.scale, source.objects[0].transform.scale);
  const SceneComponents& components = *merged_chair.components;
  // The same checks run on the component's camera and on the one inside the property key.
  for (const SceneCamera& c : {*components.camera, *components.property_keys.at(0).camera}) {
    EXPECT_FLOAT_EQ(c.orthographic_size, 4.0f);
    EXPECT_FLOAT_EQ(c.near_clip, 0.01f);
    EXPECT_FLOAT_EQ(c.far_clip, 50.0f);
    // An angle does not depend on the unit of length.
    EXPECT_FLOAT_EQ(c.field_of_view, camera.field_of_view);
  }
  for (const SceneLight& l : {*components.light, *components.property_keys.at(0).light}) {
    EXPECT_FLOAT_EQ(l.range, 5.0f);
    EXPECT_FLOAT_EQ(l.width, 0.2f);
    EXPECT_FLOAT_EQ(l.height, 0.3f);
  }
  float largest = 0;
  // The leg's mesh reaches 1000 along x in the source, so the largest coordinate shows that
  // vertices are converted too, not just transforms.
  for (const Vertex& vertex : named(objects, "Leg").mesh.vertices) largest = std::max(largest, vertex.position.x);
  EXPECT_FLOAT_EQ(largest, 1.0f);

  ASSERT_EQ(merge.content.animation.clips.size(), 1u);
  const ObjectTransformTrack& merged_track = merge.content.animation.clips[0].tracks.at(0);
  // The track named the chair by its old id and has to follow it to the new one.
  EXPECT_EQ(merged_track.target_object_id, merged_chair.id);
  EXPECT_FLOAT_EQ(merged_track.position_keys[0].value.x, 1.0f);
  EXPECT_FLOAT_EQ(merged_track.position_keys[0].value.y, -2.0f);
  // Of the three kinds of keys only positions are lengths; rotations and scales are copied as they
  // are.
  EXPECT_EQ(merged_track.rotation_keys[0].value, track.rotation_keys[0].value);
  EXPECT_EQ(merged_track.scale_keys[0].value, track.scale_keys[0].value);
  EXPECT_NE(merged_track.position_keys[0].id, track.position_keys[0].id);
  // The clip gets a new id as well, and the property key must name that one.
  EXPECT_EQ(components.property_keys[0].clip_id, merge.content.animation.clips[0].id);
}

TEST(MergeLibraryProject, UnitScaleTable) {
  struct Case {
    ProjectUnit from, to;
    float position;  // of 1000 source units
  };
  // Of 1000 units: 1000 mm are 1 m, 1000 m are 100000 cm and 1000 inches are 25400 mm. Equal units
  // leave the value alone.
  const Case cases[] = {{ProjectUnit::millimeters, ProjectUnit::meters, 1.0f},
                        {ProjectUnit::meters, ProjectUnit::centimeters, 100000.0f},
                        {ProjectUnit::inches, ProjectUnit::millimeters, 25400.0f},
                        {ProjectUnit::centimeters, ProjectUnit::centimeters, 1000.0f}};
  for (const Case& c : cases) {
    ScopedSeededIds ids(12);
    Document document = metre_document();
    document.model.project_unit = c.to;
    const edit::MergeProject merge =
        merge_library_project(document, test::downloaded_project(c.from), std::nullopt, {});
    // The tolerance is relative, as a fixed one would be too strict for 100000 or too loose for 1.
    EXPECT_NEAR(named(merged(document, merge), "Chair").transform.position.x, c.position, c.position * 1e-6f);
  }
}

TEST(MergeLibraryProject, NamesAreUniqueAndEqualMaterialsReused) {
  ScopedSeededIds ids(13);
  Document document = metre_document();
  Material cafe;
  cafe.id = id_of(60);
  // Differs from the name "Café" below in case and accent only, yet the two must count as the same
  // name.
  cafe.name = "cafe";
  document.model.materials.push_back(cafe);
  ProjectModel source = test::downloaded_project(ProjectUnit::meters);
  Material accented = cafe;
  accented.id = id_of(61);
  accented.name = "Café";
  accented.roughness = 0.1f;  // not equal, so copied
  Material unnamed = accented;
  unnamed.id = id_of(62);
  // A name of spaces counts as no name and is replaced by "Material".
  unnamed.name = " ";
  source.materials.push_back(accented);
  source.materials.push_back(unnamed);
  source.objects[1].name = "";

  const edit::MergeProject first = merge_library_project(document, source, std::nullopt, {});
  const std::size_t base = document.model.materials.size();
  // Three materials are added, in source order: "Wood", the accented one and the unnamed one.
  ASSERT_EQ(first.content.materials.size(), base + 3);
  EXPECT_EQ(first.content.materials[base].name, "Wood");
  EXPECT_EQ(first.content.materials[base + 1].name, "Café 2");
  EXPECT_EQ(first.content.materials[base + 2].name, "Material");
  // The object with an empty name becomes "Object", and its parent link still leads to the merged
  // chair.
  EXPECT_EQ(named(merged(document, first), "Object").parent_id, named(merged(document, first), "Chair").id);

  // Merging the same project again copies the objects but reuses every
  // material, which now exists in all but the id.
  document.model.objects = first.content.objects;
  // The result of the first merge becomes the document's content, so the next merge meets its own
  // earlier output.
  document.model.materials = first.content.materials;
  ProjectModel plain = test::downloaded_project(ProjectUnit::meters);
  plain.objects[1].name = "";
  const edit::MergeProject second = merge_library_project(document, plain, std::nullopt, {});
  // "Wood" is the only material of this project and already exists with equal values, so nothing
  // is added.
  EXPECT_EQ(second.content.materials.size(), first.content.materials.size());
  const auto again = merged(document, second);
  ASSERT_EQ(again.size(), 2u);
  // Unlike materials, objects are copied again, so their names need a counter.
  EXPECT_EQ(again[0].name, "Chair 2");
  EXPECT_EQ(again[1].name, "Object 2");
  // The faces must name the material already in the document, not the id from the source.
  for (const Face& face : again[0].mesh.faces) EXPECT_EQ(face.material_id, first.content.materials[base].id);
}

TEST(MergeLibraryProject, LayersAndSelection) {
  ScopedSeededIds ids(14);
  Document document = metre_document();
  // Differs from the source's "Props" in case only, which is enough to make the merged layer
  // "Props 2".
  document.model.layers.push_back(SceneLayer{id_of(70), "props", true});
  const ProjectModel source = test::downloaded_project(ProjectUnit::meters);
  const edit::MergeProject merge = merge_library_project(document, source, id_of(test::kLegId), {});

  // The default layer, "props" and the copied layer. The source's default layer is not copied; its
  // objects go to the document's own.
  ASSERT_EQ(merge.content.layers.size(), 3u);
  const SceneLayer& props = merge.content.layers[2];
  EXPECT_EQ(props.name, "Props 2");
  EXPECT_FALSE(props.is_visible);
  EXPECT_NE(props.id, id_of(test::kPropsLayerId));
  const auto objects = merged(document, merge);
  EXPECT_EQ(named(objects, "Chair").layer_id, props.id);
  EXPECT_EQ(named(objects, "Leg").layer_id, kDefaultLayerId);

  EXPECT_EQ(merge.selection.mode, ComponentSelectionMode::object);
  // The selection holds just the two merged objects, not the table.
  EXPECT_EQ(merge.selection.object_ids, (IdSet{objects[0].id, objects[1].id}));
  EXPECT_EQ(merge.selection.active_object_id, named(objects, "Leg").id);
  // No source object has this id, so the first merged object becomes the active one.
  const edit::MergeProject no_active = merge_library_project(document, source, id_of(999), {});
  EXPECT_EQ(no_active.selection.active_object_id, merged(document, no_active)[0].id);
}

// Every id of the merged objects is new, unique, and every reference inside
// an object names an element of that object.
TEST(MergeLibraryProject, RenewsEveryIdAndKeepsReferencesInside) {
  ScopedSeededIds ids(15);
  ProjectModel source = test::downloaded_project(ProjectUnit::meters);
  SceneObject& chair = source.objects[0];
  // The second id names no face of this mesh and should be dropped, leaving one.
  chair.hidden_face_ids = {chair.mesh.faces[0].id, id_of(900)};
  UvMap& map = chair.uv_workspace.maps.at(0);
  map.seam_edges.insert(UvEdgeKey{chair.mesh.vertices[0].id, chair.mesh.vertices[1].id});
  // push_back may move the objects in memory, so chair and map must not be used from here on.
  source.objects.push_back(source.objects[1]);  // a repeated object id
  // The copy becomes a root. It still shares its object, mesh, vertex and face ids with the leg,
  // and the merge has to separate them.
  source.objects.back().parent_id.reset();
  const Document document = metre_document();
  const edit::MergeProject merge = merge_library_project(document, source, std::nullopt, {});
  const auto objects = merged(document, merge);
  ASSERT_EQ(objects.size(), 3u);

  // Starts with the table's id, so a merged object may not repeat that one either.
  IdSet seen{document.model.objects[0].id};
  IdSet source_ids;
  for (const SceneObject& object : source.objects) {
    source_ids.insert(object.id);
    source_ids.insert(object.mesh.id);
    for (const Vertex& vertex : object.mesh.vertices) source_ids.insert(vertex.id);
    for (const Face& face : object.mesh.faces) source_ids.insert(face.id);
    for (const UvMap& m : object.uv_workspace.maps) source_ids.insert(m.id);
  }
  for (const SceneObject& object : objects) {
    EXPECT_TRUE(seen.insert(object.id).second) << "object ids repeat";
    EXPECT_FALSE(source_ids.contains(object.id));
    EXPECT_FALSE(source_ids.contains(object.mesh.id));
    IdSet vertices, faces;
    for (const Vertex& vertex : object.mesh.vertices) {
      EXPECT_FALSE(source_ids.contains(vertex.id));
      vertices.insert(vertex.id);
    }
    for (const Face& face : object.mesh.faces) {
      EXPECT_FALSE(source_ids.contains(face.id));
      faces.insert(face.id);
      // The set holds only this object's vertices, so a corner leading into another object would
      // fail.
      for (const Uuid& corner : face.vertex_ids) EXPECT_TRUE(vertices.contains(corner));
    }
    for (const Edge& edge : object.mesh.edges) {
      for (const Uuid& end : edge.vertex_ids) EXPECT_TRUE(vertices.contains(end));
    }
    for (const Uuid& hidden : object.hidden_face_ids) EXPECT_TRUE(faces.contains(hidden));
    ASSERT_FALSE(object.uv_workspace.maps.empty());
    // The active map's id has to be renewed together with the map it names.
    EXPECT_EQ(object.uv_workspace.active_map_id, object.uv_workspace.maps[0].id);
    for (const UvMap& m : object.uv_workspace.maps) {
      EXPECT_FALSE(source_ids.contains(m.id));
      // The equal count, with the check below that each key is a known face, means that every face
      // has exactly one entry.
      EXPECT_EQ(m.face_coordinates.size(), faces.size());
      for (const auto& entry : m.face_coordinates) EXPECT_TRUE(faces.contains(entry.first));
      for (const UvEdgeKey& key : m.seam_edges) {
        EXPECT_TRUE(vertices.contains(key.first_vertex_id) && vertices.contains(key.second_vertex_id));
      }
    }
  }
  // The valid hidden face was kept and the unknown one dropped.
  EXPECT_EQ(objects[0].hidden_face_ids.size(), 1u);
  EXPECT_EQ(objects[0].uv_workspace.maps[0].seam_edges.size(), 1u);
}

TEST(MergeLibraryProject, RepairsBrokenReferencesOfTheDownload) {
  ScopedSeededIds ids(16);
  ProjectModel source = test::downloaded_project(ProjectUnit::meters);
  SceneObject a = test::edit_test_object(id_of(301), "A");
  SceneObject b = test::edit_test_object(id_of(302), "B");
  SceneObject c = test::edit_test_object(id_of(303), "C");
  SceneObject d = test::edit_test_object(id_of(304), "D");
  // The three objects form a ring, so no walk up the parents from any of them would end.
  a.parent_id = b.id;  // A -> B -> C -> A: a cycle
  b.parent_id = c.id;
  c.parent_id = a.id;
  d.parent_id = id_of(999);             // missing parent
  // These children do not name D as their parent. The lists have to be rebuilt from the parent
  // links, not copied.
  d.children_ids = {a.id, id_of(998)};  // stale children
  d.layer_id = id_of(997);              // missing layer
  d.subdivision_level = 9;
  d.quick_palette_material_ids = std::vector<Uuid>{id_of(996), id_of(test::kWoodId)};
  d.mesh.faces[0].material_id = id_of(996);  // missing material
  // The unknown material should leave an empty cell, while the second cell follows "Wood" to its
  // new id.
  d.mesh.faces[1].paint_grid = StoredGrid{2, 2, 1, {id_of(996), id_of(test::kWoodId)}};
  d.components = SceneComponents{};
  d.components->aim = AimConstraint{id_of(999)};
  d.components->property_keys.push_back(test::bare_property_key(id_of(995), 0));  // missing clip
  d.uv_workspace.active_map_id = id_of(994);
  // The atlas lists an unknown material before "Wood", and has three texels where 2 x 2 needs
  // four. Both have to be put right at once.
  d.uv_workspace.material_atlas = MaterialAtlas{{id_of(996), id_of(test::kWoodId)}, {0, 1, 1}, 2, 2};
  source.objects.insert(source.objects.end(), {a, b, c, d});
  TransformAnimationClip orphan;
  orphan.id = id_of(310);
  // The track's target does not exist and no property key names this clip, so nothing would be
  // left to animate.
  orphan.tracks.push_back(test::empty_track(id_of(311), id_of(999)));
  source.animation.clips.push_back(orphan);

  const Document document = metre_document();
  const edit::MergeProject merge = merge_library_project(document, source, std::nullopt, {});
  const auto objects = merged(document, merge);

  // Every parent chain ends, and the children lists follow the parents.
  IdMap<const SceneObject*> by_id;
  // The pointers lead into merge.content.objects, which is not changed while the table is in use.
  for (const SceneObject& object : merge.content.objects) by_id.emplace(object.id, &object);
  for (const SceneObject& object : merge.content.objects) {
    IdSet chain;
    // Walks from the object up to its root. Meeting an id twice means a cycle. The step runs after
    // the body, so the assertion that the parent exists guards the lookup with at().
    for (const SceneObject* at = &object; at->parent_id; at = by_id.at(*at->parent_id)) {
      ASSERT_TRUE(chain.insert(at->id).second) << "parent cycle through " << at->name;
      ASSERT_TRUE(by_id.contains(*at->parent_id));
    }
    for (const Uuid& child : object.children_ids) EXPECT_EQ(by_id.at(child)->parent_id, object.id);
  }
  // The walk from A, the first of the cycle, makes C (reached last) a root.
  EXPECT_EQ(named(objects, "A").parent_id, named(objects, "B").id);
  // The walk goes A, B, C and then finds A again, so only C's link is cut and the other two
  // survive.
  EXPECT_EQ(named(objects, "B").parent_id, named(objects, "C").id);
  EXPECT_FALSE(named(objects, "C").parent_id);

  const SceneObject& repaired = named(objects, "D");
  // "Wood" is the source's only material and is added at the end of the list.
  const Uuid wood = merge.content.materials.back().id;
  EXPECT_FALSE(repaired.parent_id);
  EXPECT_EQ(repaired.layer_id, kDefaultLayerId);
  // A level of 9 is brought down to 3.
  EXPECT_EQ(repaired.subdivision_level, 3);
  // The unknown entry is removed from the palette instead of leaving a gap.
  EXPECT_EQ(repaired.quick_palette_material_ids, std::vector<Uuid>{wood});
  EXPECT_FALSE(repaired.mesh.faces[0].material_id);
  EXPECT_EQ(repaired.mesh.faces[1].paint_grid->cells, (std::vector<std::optional<Uuid>>{std::nullopt, wood}));
  EXPECT_FALSE(repaired.components->aim);
  EXPECT_TRUE(repaired.components->property_keys.empty());
  // The stored active map matches no map, so the first one is used.
  EXPECT_EQ(repaired.uv_workspace.active_map_id, repaired.uv_workspace.maps.at(0).id);
  const MaterialAtlas& atlas = *repaired.uv_workspace.material_atlas;
  EXPECT_EQ(atlas.material_ids, std::vector<Uuid>{wood});
  // Texel 0 pointed to the unknown material and becomes empty. The two values 1 become 0, because
  // "Wood" moves to the front of the list. The fourth texel was absent and is filled as empty.
  EXPECT_EQ(atlas.texels, (std::vector<std::uint16_t>{kNoAtlasMaterial, 0, 0, kNoAtlasMaterial}));
  // The clip animates nothing that was merged.
  EXPECT_TRUE(merge.content.animation.clips.empty());
}

TEST(MergeLibraryProject, KeepsAClipThatOnlyPropertyKeysUse) {
  ScopedSeededIds ids(17);
  ProjectModel source = test::downloaded_project(ProjectUnit::meters);
  TransformAnimationClip clip;
  clip.id = id_of(test::kClipId);
  // The track's target is unknown, so the track is dropped. What keeps the clip is the leg's
  // property key below.
  clip.tracks.push_back(test::empty_track(id_of(311), id_of(999)));
  source.animation.clips.push_back(clip);
  source.objects[1].components = SceneComponents{};
  source.objects[1].components->property_keys.push_back(test::bare_property_key(clip.id, 4));
  const Document document = metre_document();
  const edit::MergeProject merge = merge_library_project(document, source, std::nullopt, {});
  ASSERT_EQ(merge.content.animation.clips.size(), 1u);
  // The clip survives without tracks: a use by one property key is enough.
  EXPECT_TRUE(merge.content.animation.clips[0].tracks.empty());
  EXPECT_EQ(named(merged(document, merge), "Leg").components->property_keys.at(0).clip_id,
            merge.content.animation.clips[0].id);
}

TEST(MergeLibraryProject, DefaultLayerOnlyWhenTheDocumentHasOne) {
  ScopedSeededIds ids(18);
  Document document = metre_document();
  // Replaces the layers, so the document has none with the default layer's id.
  document.model.layers = {SceneLayer{id_of(80), "Mine", true}};
  const edit::MergeProject merge =
      merge_library_project(document, test::downloaded_project(ProjectUnit::meters), std::nullopt, {});
  // The leg was on the default layer. With no such layer here it ends up on none, and is not put
  // on "Mine".
  EXPECT_FALSE(named(merged(document, merge), "Leg").layer_id);
}

TEST(BreakParentCycles, LeavesChainsAndRootsAlone) {
  std::vector<SceneObject> objects(4);
  for (std::size_t i = 0; i < objects.size(); ++i) objects[i].id = id_of(i + 1);
  // The chain is 1 to 2 to 3, and the third object is a root because its parent stays unset.
  objects[0].parent_id = id_of(2);
  objects[1].parent_id = id_of(3);
  objects[3].parent_id = id_of(4);  // itself
  // Works on the list in place and may clear parent links.
  break_parent_cycles(objects);
  EXPECT_EQ(objects[0].parent_id, id_of(2));
  EXPECT_EQ(objects[1].parent_id, id_of(3));
  EXPECT_FALSE(objects[2].parent_id);
  // An object that is its own parent is a cycle of length one, so its link is cut and it becomes a
  // root.
  EXPECT_FALSE(objects[3].parent_id);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
