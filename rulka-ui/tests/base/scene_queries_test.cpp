/*
 * Tests the read-only questions the interface asks about a scene: which objects are visible, which
 * are cameras, which clips belong to an object, and which objects or keyframes an action applies
 * to. Two small text parsers, for tag lists and URL tokens, are tested at the end. The scenes are
 * built by hand from numbered ids, so an expected result is a short list of numbers, and its order
 * is checked along with its content.
 */
#include "rulka/ui/base/scene_queries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/selection.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

Uuid id_of(std::uint8_t n) {
  Uuid id;
  // Equal numbers give equal ids, which lets a test refer to an object before it exists, repeat an
  // id, or name a parent that is nowhere in the scene.
  id.bytes[15] = n;
  id.bytes[1] = 7;
  return id;
}

SceneObject object(std::uint8_t n, std::optional<std::uint8_t> parent = std::nullopt, bool visible = true) {
  SceneObject o;
  o.id = id_of(n);
  o.name = "object " + std::to_string(n);
  // The parent is stored as an id and not looked up, so missing parents and cycles can be built.
  if (parent) o.parent_id = id_of(*parent);
  o.is_visible = visible;
  return o;
}

std::vector<Uuid> ids(const std::vector<const SceneObject*>& objects) {
  std::vector<Uuid> out;
  // Keeps the order and any repeated ids, so comparing the results also checks both.
  for (const SceneObject* o : objects) out.push_back(o->id);
  return out;
}

TEST(VisibleObjects, AgreeWithTheCoreRuleOnEveryShapeOfHierarchy) {
  // 1 visible root; 2 hidden root; 3 under 1; 4 under 2; 5 under 4 (hidden
  // grandparent); 6 hidden under 1; 7 under 6; 8 with a missing parent;
  // 9 and 10 a cycle, both visible; 11 and 12 a cycle with 12 hidden;
  // 13 a second object with id 1 but hidden (the first one wins as parent).
  ProjectModel model;
  // Object 3 stands ahead of its parent 1, so the answer cannot depend on parents being listed
  // first.
  model.objects = {object(3, 1),  object(1),      object(2, std::nullopt, false),
                   object(4, 2),  object(5, 4),   object(6, 1, false),
                   object(7, 6),  object(8, 99),  object(9, 10),
                   object(10, 9), object(11, 12), object(12, 11, false)};
  SceneObject duplicate = object(1, std::nullopt, false);
  model.objects.push_back(duplicate);
  std::vector<Uuid> expected;
  for (const SceneObject& o : model.objects) {
    if (is_object_visible(model, o)) expected.push_back(o.id);
  }
  // The expected list comes from asking the core rule about one object at a time; the collected
  // list must match it, order included.
  EXPECT_EQ(ids(collect_visible_objects(model.objects)), expected);
  // Written out as well, so that both rules cannot agree on a wrong answer. A missing parent hides
  // nothing, a cycle of visible objects stays visible, and id 1 appears once because its hidden
  // double is left out.
  EXPECT_EQ(expected, (std::vector<Uuid>{id_of(3), id_of(1), id_of(8), id_of(9), id_of(10)}));
}

TEST(SceneCameras, ListObjectsWithACameraComponentOnly) {
  std::vector<SceneObject> objects = {object(1), object(2), object(3), object(4)};
  objects[1].components = SceneComponents{};
  objects[1].components->camera = SceneCamera{};
  // The empty name must come back as it is, without a substitute text.
  objects[1].name.clear();
  objects[2].components = SceneComponents{};
  objects[2].components->light = SceneLight{};
  objects[3].components = SceneComponents{};  // an empty
  const std::vector<SceneCameraEntry> cameras = list_scene_cameras(objects);
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_EQ(cameras[0], (SceneCameraEntry{id_of(2), ""}));
}

TEST(ClipsOfObject, TracksOrPropertyKeysCountInClipOrder) {
  std::vector<SceneObject> objects = {object(1), object(2)};
  TransformAnimationClip a;
  a.id = id_of(50);
  ObjectTransformTrack track;
  track.target_object_id = id_of(1);
  a.tracks.push_back(track);
  TransformAnimationClip b;
  b.id = id_of(51);
  TransformAnimationClip c;
  c.id = id_of(52);
  objects[0].components = SceneComponents{};
  // Ties clip 52 to object 1 without any track. Clip 50 counts through its track, and clip 51 has
  // neither, so it must be missing from the result.
  objects[0].components->property_keys.push_back(ScenePropertyKey{id_of(52), 0, KeyInterpolation::linear, {}, {}});
  const std::vector<TransformAnimationClip> clips = {a, b, c};
  EXPECT_EQ(collect_selected_object_ids(clips, id_of(1), objects), (std::vector<Uuid>{id_of(50), id_of(52)}));
  EXPECT_TRUE(collect_selected_object_ids(clips, id_of(2), objects).empty());
  EXPECT_TRUE(collect_selected_object_ids(clips, std::nullopt, objects).empty());
}

TEST(ClipTargets, SelectedOrPrimaryWithThePoseOnScreen) {
  std::vector<SceneObject> objects = {object(1), object(2), object(3)};
  objects[2].transform.position = {5, 5, 5};
  SelectionState selection = new_selection();
  EXPECT_TRUE(collect_clip_targets(objects, {}, selection, {}).empty());

  // Object 3 is in through the selection and object 1 through the id set passed below; object 2 is
  // in neither and must be left out.
  selection.object_ids = {id_of(3)};
  selection.active_object_id = id_of(3);
  IdMap<Transform> poses;
  // Only object 1 has a pose on screen, which must win over its stored transform. Object 3 has
  // none and falls back to its stored position of 5, 5, 5.
  poses[id_of(1)].position = {1, 2, 3};
  const std::vector<ClipTarget> targets = collect_clip_targets(objects, IdSet{id_of(1)}, selection, poses);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].object_id, id_of(1));
  EXPECT_EQ(targets[0].transform.position, (Vector3{1, 2, 3}));
  EXPECT_EQ(targets[1].object_id, id_of(3));
  EXPECT_EQ(targets[1].transform.position, (Vector3{5, 5, 5}));
}

TEST(PoseTargets, TracksThenChannelsThenStoredOrder) {
  const auto key = [](std::uint8_t n, int frame) {
    return VectorKeyframe{id_of(n), frame, {}, KeyInterpolation::linear};
  };
  ObjectTransformTrack first;
  first.position_keys = {key(1, 0), key(2, 5)};
  first.scale_keys = {key(3, 0)};
  ObjectTransformTrack second;
  second.rotation_keys = {key(4, 2)};
  const std::vector<PoseTarget> targets =
      collect_pose_targets(std::vector{first, second}, IdSet{id_of(3), id_of(2), id_of(4)});
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0], (PoseTarget{TransformChannel::position, key(2, 5)}));
  EXPECT_EQ(targets[1], (PoseTarget{TransformChannel::scale, key(3, 0)}));
  EXPECT_EQ(targets[2], (PoseTarget{TransformChannel::rotation, key(4, 2)}));
}

TEST(TagList, SplitsTrimsAndDropsEmptyPieces) {
  const struct {
    const char* text;
    std::vector<std::string> tags;
  } cases[] = {
      {"", {}},
      {" chair , wood,,  oak tree ,", {"chair", "wood", "oak tree"}},
      {",,,", {}},
      {"\tsolo\n", {"solo"}},
      {"a,b", {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_tag_list(c.text), c.tags) << c.text;
}

TEST(UrlToken, StopsJustAfterTheFirstOtherCharacter) {
  const std::string_view text = "code_1-x more";
  auto cursor = text.begin();
  EXPECT_TRUE(scan_url_token(cursor, text.end()));
  // The token is the eight characters of code_1-x. The cursor also steps over the space that ended
  // it, hence 9 and not 8.
  EXPECT_EQ(cursor - text.begin(), 9);
  const std::string_view letters = "abc";
  cursor = letters.begin();
  // False means the text ran out before another character was found, with the cursor left at the
  // end.
  EXPECT_FALSE(scan_url_token(cursor, letters.end()));
  EXPECT_EQ(cursor, letters.end());
  const std::string_view empty;
  cursor = empty.begin();
  EXPECT_FALSE(scan_url_token(cursor, empty.end()));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
