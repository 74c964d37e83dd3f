// The long commands in three steps: computed on another thread from the
// prepared copy they give the synchronous command's document, ids included;
// their computation reaches a check for a cancel and reports progress; and
// the size that decides "long" grows with what they read.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/command/bevel_command.hpp"
#include "rulka/core/command/csg_subtract.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/long_command.hpp"
#include "rulka/core/command/mesh_handlers.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/edit/commit.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::document_with_objects;
using test::edit_test_object;
using test::id_of;

const Uuid kTarget = id_of(1);
const Uuid kCutter = id_of(2);

// A 4-unit cube and a unit cube through its top face, both selected, the
// first active, at subdivision level 1.
Document pair_of_cubes() {
  SceneObject target = edit_test_object(kTarget, "Target", 4);
  SceneObject cutter = edit_test_object(kCutter, "Cutter", 1);
  cutter.transform.position = {1, 1, 3.5f};
  target.subdivision_level = 1;
  Document document = document_with_objects({std::move(target), std::move(cutter)});
  document.selection.object_ids = {kTarget, kCutter};
  document.selection.active_object_id = kTarget;
  return document;
}

// One command: the synchronous call, and its three steps with the middle
// one given as a closure that runs on whatever thread calls it.
struct Command {
  const char* name;
  std::function<void(Document&)> synchronous;
  // Prepares from the document, returns the compute step bound to its copy;
  // the compute step returns the commit step.
  std::function<std::function<std::function<void(Document&)>()>(const Document&)> split;
};

template <class Job, class Compute, class Commit>
std::function<std::function<void(Document&)>()> split_of(Job job, Compute compute, Commit commit) {
  auto held = std::make_shared<Job>(std::move(job));
  return [held, compute, commit] {
    auto result = std::make_shared<decltype(compute(*held))>(compute(*held));
    return std::function<void(Document&)>(
        [held, result, commit](Document& d) { commit(d, *held, std::move(*result)); });
  };
}

std::vector<Command> commands() {
  return {
      {"subtract", [](Document& d) { (void)csg_subtract(d); },
       [](const Document& d) {
         return split_of(
             std::get<CsgSubtractJob>(prepare_csg_subtract(d)),
             [](const CsgSubtractJob& j) { return compute_csg_subtract(j); },
             [](Document& doc, const CsgSubtractJob&, CsgSubtractComputed c) {
               (void)commit_csg_subtract(doc, std::move(c));
             });
       }},
      {"bevel", [](Document& d) { (void)commit_bevel(d, 0.1f, 3); },
       [](const Document& d) {
         return split_of(
             *prepare_bevel(d, 0.1f, 3), [](const BevelJob& j) { return compute_bevel(j); },
             [](Document& doc, const BevelJob& j, BevelComputed c) {
               (void)commit_bevel_result(doc, j, std::move(c));
             });
       }},
      {"array", [](Document& d) { (void)commit_array_copies(d, 3, ArrayOptions{}); },
       [](const Document& d) {
         return split_of(
             *prepare_array_copies(d, 3, ArrayOptions{}), [](const ArrayJob& j) { return compute_array_copies(j); },
             [](Document& doc, const ArrayJob&, ArrayComputed c) { (void)commit_array_result(doc, std::move(c)); });
       }},
      {"freeze sub-d", [](Document& d) { (void)freeze_subdivision(d); },
       [](const Document& d) {
         return split_of(
             *prepare_freeze_subdivision(d),
             [](const FreezeSubdivisionJob& j) { return compute_freeze_subdivision(j); },
             [](Document& doc, const FreezeSubdivisionJob& j, DocumentEdit e) {
               (void)commit_freeze_subdivision(doc, j, std::move(e));
             });
       }},
      {"subdivide", [](Document& d) { (void)subdivide_selection(d); },
       [](const Document& d) {
         return split_of(
             *prepare_subdivide_selection(d), [](const SubdivideJob& j) { return compute_subdivide_selection(j); },
             [](Document& doc, const SubdivideJob& j, MeshCommandEdit e) {
               (void)commit_subdivide_selection(doc, j, std::move(e));
             });
       }},
  };
}

TEST(LongCommand, ComputedOnAnotherThreadGivesTheSynchronousDocument) {
  const Document start = pair_of_cubes();
  for (const Command& command : commands()) {
    SCOPED_TRACE(command.name);
    Document synchronous = start;
    Uuid next_synchronous;
    {
      const ScopedSeededIds seed(5);
      command.synchronous(synchronous);
      next_synchronous = new_uuid();
    }
    Document split = start;
    Uuid next_split;
    {
      const ScopedSeededIds seed(5);
      const auto compute = command.split(split);
      const IdSourceState handed = current_id_source();
      std::function<void(Document&)> commit;
      IdSourceState after;
      std::thread helper([&] {
        const ScopedIdSource ids(handed);
        commit = compute();
        after = current_id_source();
      });
      helper.join();
      continue_id_source(after);
      commit(split);
      next_split = new_uuid();
    }
    EXPECT_GT(undo_depth(synchronous), 0u);
    EXPECT_EQ(split.model, synchronous.model);
    EXPECT_EQ(split.selection, synchronous.selection);
    EXPECT_EQ(undo_depth(split), undo_depth(synchronous));
    EXPECT_EQ(split.active_tool, synchronous.active_tool);
    EXPECT_EQ(next_split, next_synchronous);
  }
}

// The computation brings the new meshes' UV maps along, on its thread, so
// that the commit, which holds the window, has none to rebuild; and the
// document is the one the commit's own preparation gives from the bare
// meshes.
TEST(LongCommand, TheComputationBringsTheUvMapsAlongAsTheCommitWould) {
  // The bare meshes of a computed edit, as a command without a helper
  // would hand them to the commit.
  const auto bare = [](std::vector<ObjectMeshEntry> entries) { return DocumentEdit(edit::SetObjectMeshes{entries}); };
  struct Case {
    const char* name;
    // The commit of the helper's result, and the commit of its bare meshes;
    // true when the result carried the maps.
    std::function<bool(Document& helper, Document& bare)> run;
  };
  const Case cases[] = {
      {"subdivide",
       [&](Document& helper, Document& plain) {
         const SubdivideJob job = *prepare_subdivide_selection(helper);
         MeshCommandEdit edit = compute_subdivide_selection(job);
         const bool carried = !edit.entries.empty() && edit.uv_workspaces.size() == edit.entries.size();
         (void)commit_command_edit(plain, bare(edit.entries));
         (void)commit_subdivide_selection(helper, job, std::move(edit));
         return carried;
       }},
      {"bevel",
       [&](Document& helper, Document& plain) {
         const BevelJob job = *prepare_bevel(helper, 0.1f, 2);
         BevelComputed computed = compute_bevel(job);
         const bool carried =
             !computed.edit.entries.empty() && computed.edit.uv_workspaces.size() == computed.edit.entries.size();
         (void)commit_command_edit(plain, bare(computed.edit.entries));
         (void)commit_bevel_result(helper, job, std::move(computed));
         return carried;
       }},
      {"freeze sub-d",
       [&](Document& helper, Document& plain) {
         const FreezeSubdivisionJob job = *prepare_freeze_subdivision(helper);
         DocumentEdit frozen = compute_freeze_subdivision(job);
         // The same batch with its first member, the meshes, bare.
         edit::Batch batch = *frozen.get_if<edit::Batch>();
         const auto* uv = batch.edits.front().get_if<edit::SetObjectUv>();
         if (uv == nullptr) return false;
         std::vector<ObjectMeshEntry> entries;
         for (const ObjectUvState& state : uv->entries) entries.push_back(ObjectMeshEntry{state.mesh, state.object_id});
         batch.edits.front() = bare(std::move(entries));
         (void)commit_command_edit(plain, std::move(batch));
         (void)commit_freeze_subdivision(helper, job, std::move(frozen));
         return true;
       }},
  };
  for (const Case& c : cases) {
    Document helper = pair_of_cubes();
    helper.selection.object_ids = {kTarget};
    Document plain = helper;
    const ProjectModel before = helper.model;
    ScopedSeededIds ids(31);
    EXPECT_TRUE(c.run(helper, plain)) << c.name << ": the computed meshes carry their UV maps";
    EXPECT_EQ(helper.model, plain.model) << c.name;
    EXPECT_EQ(undo_depth(helper), 1u) << c.name;
    ASSERT_TRUE(undo(helper));
    EXPECT_EQ(helper.model, before) << c.name << ", undone";
  }
}

// A long Array makes the document's copies of its new objects on the
// helper: the commit moves those in, while the history keeps the edit's own
// for redo. The document, the undo and the redo are those of a commit that
// copies.
TEST(LongCommand, ArrayCommitMovesInTheObjectsMadeBeforehand) {
  const Document start = pair_of_cubes();
  Document moved = start;
  Document copied = start;
  ArrayComputed computed;
  {
    const ScopedSeededIds ids(17);
    computed = compute_array_copies(*prepare_array_copies(start, 3, ArrayOptions{}));
  }
  ArrayComputed plain = computed;
  make_array_objects(computed);
  ASSERT_EQ(computed.made.size(), 5u);  // two copies of each cube, and their group
  IdMap<const Face*> faces_made;
  for (const auto& [id, object] : computed.made) faces_made.emplace(id, object.mesh.faces.data());

  ASSERT_TRUE(outcome_changed(commit_array_result(moved, std::move(computed))));
  ASSERT_TRUE(outcome_changed(commit_array_result(copied, std::move(plain))));
  EXPECT_EQ(moved.model, copied.model);
  EXPECT_EQ(moved.selection, copied.selection);
  for (const SceneObject& object : moved.model.objects) {
    const auto made = faces_made.find(object.id);
    if (made != faces_made.end() && !object.mesh.faces.empty()) {
      EXPECT_EQ(object.mesh.faces.data(), made->second) << object.name << " was copied, not moved in";
    }
  }
  const ProjectModel after = moved.model;
  ASSERT_TRUE(undo(moved));
  ASSERT_TRUE(undo(copied));
  EXPECT_EQ(moved.model, start.model);
  EXPECT_EQ(moved.selection, copied.selection);
  ASSERT_TRUE(redo(moved));
  ASSERT_TRUE(redo(copied));
  EXPECT_EQ(moved.model, after);
  EXPECT_EQ(moved.model, copied.model);
  EXPECT_EQ(moved.selection, copied.selection);
}

// A Bevel of objects selects the objects: the computation hands the commit
// no ids of new faces to drop, while a Bevel of faces keeps them to select.
TEST(LongCommand, ObjectBevelHandsTheCommitNoFaceIds) {
  Document objects = pair_of_cubes();
  const BevelComputed of_objects = compute_bevel(*prepare_bevel(objects, 0.1f, 2));
  ASSERT_FALSE(of_objects.edit.entries.empty());
  EXPECT_TRUE(of_objects.edit.result_elements.empty());

  Document faces = pair_of_cubes();
  faces.selection.mode = SelectionMode::face;
  faces.selection.object_ids = {kTarget};
  faces.selection.face_ids = {faces.model.objects.front().mesh.faces.front().id};
  const std::optional<BevelJob> job = prepare_bevel(faces, 0.1f, 2);
  ASSERT_TRUE(job);
  BevelComputed of_faces = compute_bevel(*job);
  ASSERT_FALSE(of_faces.edit.entries.empty());
  EXPECT_FALSE(of_faces.edit.result_elements.empty());
  ASSERT_TRUE(outcome_changed(commit_bevel_result(faces, *job, std::move(of_faces))));
  EXPECT_FALSE(faces.selection.face_ids.empty());
}

TEST(LongCommand, TheComputationChecksForACancelAndReportsProgress) {
  const Document start = pair_of_cubes();
  for (const Command& command : commands()) {
    SCOPED_TRACE(command.name);
    const auto compute = command.split(start);
    WorkProgress cancelled;
    cancelled.request_cancel();
    {
      const WorkScope scope(&cancelled);
      EXPECT_THROW((void)compute(), WorkCancelled);
    }
    WorkProgress running;
    {
      const WorkScope scope(&running);
      (void)compute();
    }
    EXPECT_GT(running.fraction(), 0.0f);
    EXPECT_LE(running.fraction(), 1.0f);
  }
}

TEST(LongCommand, TheWorkGrowsWithTheInput) {
  Document small = pair_of_cubes();
  Document large = document_with_objects({edit_test_object(kTarget, "Target", 4)});
  // Ten cubes' worth of faces in one object.
  SceneObject& object = large.model.objects.front();
  const Mesh cube = object.mesh;
  for (int i = 0; i < 9; ++i) {
    for (const Face& face : cube.faces) object.mesh.faces.push_back(face);
  }
  large.selection.object_ids = {kTarget};
  small.selection.object_ids = {kTarget};
  EXPECT_LT(subdivide_work(small), subdivide_work(large));
  EXPECT_LT(bevel_work(small, 0.1f, 1), bevel_work(small, 0.1f, 4));
  EXPECT_LT(array_work(small, 2), array_work(small, 50));
  EXPECT_EQ(array_work(small, 1), 0u);        // one instance copies nothing
  EXPECT_EQ(bevel_work(small, 0.0f, 4), 0u);  // an amount that bevels nothing
  EXPECT_EQ(csg_subtract_work(small), 0u);    // one object is no pair
  small.selection.object_ids = {kTarget, kCutter};
  EXPECT_GT(csg_subtract_work(small), 0u);
  EXPECT_GT(freeze_subdivision_work(small), 0u);
  // Two small cubes are far below the line.
  EXPECT_LT(csg_subtract_work(small), kLongEditWork / 100);
}

// The edits testers met holding the window for seconds, estimated just
// under the line, are long; a hundredth of their size is not.
TEST(LongCommand, EditsThatHeldTheWindowAreLong) {
  // One object of `faces` faces (copies of a cube's), selected.
  const auto object_of = [](std::size_t faces, std::uint8_t level) {
    Document document = document_with_objects({edit_test_object(kTarget, "Target", 4)});
    SceneObject& object = document.model.objects.front();
    const Mesh cube = object.mesh;
    object.mesh.faces.clear();
    while (object.mesh.faces.size() < faces) object.mesh.faces.push_back(cube.faces[object.mesh.faces.size() % 6]);
    object.subdivision_level = level;
    document.selection.object_ids = {kTarget};
    return document;
  };
  struct Case {
    const char* name;
    std::function<std::uint64_t(const Document&)> work;
    std::size_t faces;
    std::uint8_t level;
  };
  const Case cases[] = {
      {"Subdivide of a 99,681-face torus", [](const Document& d) { return subdivide_work(d); }, 99'681, 0},
      {"Freeze Sub-D of a 16k-face grid at level 3", [](const Document& d) { return freeze_subdivision_work(d); },
       16'384, 3},
      {"Array of 10,000 faces to 100 copies", [](const Document& d) { return array_work(d, 100); }, 10'000, 0},
      {"Bevel of 100,000 faces in two segments", [](const Document& d) { return bevel_work(d, 0.01f, 2); }, 100'000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_GE(c.work(object_of(c.faces, c.level)), kLongEditWork) << c.name;
    EXPECT_LT(c.work(object_of(c.faces / 100, c.level)), kLongEditWork) << c.name << ", a hundredth";
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
