// The document's limits bound every edit as they bound a load: an edit whose
// result would pass one is refused before any of it is made (no large
// allocation), naming the size and the limit, and the document stays as it
// was; what an estimate lets through, the commit refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/command/bevel_command.hpp"
#include "rulka/core/command/csg_subtract.hpp"
#include "rulka/core/command/duplicate_separate.hpp"
#include "rulka/core/command/edit_limits.hpp"
#include "rulka/core/command/lathe_object.hpp"
#include "rulka/core/command/library_merge.hpp"
#include "rulka/core/command/mesh_handlers.hpp"
#include "rulka/core/command/object_commands.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/command/symmetrize_command.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/document_size.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/testing/failing_allocator.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using testing::AllocationFailures;
using testing::AllocationRule;
using M = DocumentMeasure;

void set_limit(DocumentLimits& limits, M measure, std::uint64_t value) {
  switch (measure) {
    case M::faces: limits.faces = value; break;
    case M::vertices: limits.vertices = value; break;
    case M::edges: limits.edges = value; break;
    case M::vertex_references: limits.vertex_references = value; break;
    case M::uv_entries: limits.uv_entries = value; break;
    case M::uv_corners: limits.uv_corners = value; break;
    case M::paint_cells: limits.paint_cells = value; break;
    case M::atlas_texels: limits.atlas_texels = value; break;
    case M::manifest_bytes: limits.manifest_bytes = value; break;
  }
}

// The limits a thousandth and a bit of the real ones, so that small
// documents reach them.
DocumentLimits small_limits() {
  DocumentLimits small;
  for (std::size_t i = 0; i < kDocumentMeasureCount; ++i) {
    const auto measure = static_cast<M>(i);
    set_limit(small, measure, kDocumentLimits.of(measure) / 1024);
  }
  return small;
}

SceneObject grid_object(std::size_t side, std::size_t maps = 1) {
  SceneObject object = new_scene_object("Grid");
  object.mesh = test::pin_grid_mesh(side, false, false);
  object.uv_workspace = new_uv_workspace(object.mesh);
  while (object.uv_workspace.maps.size() < maps) {
    UvMap map = object.uv_workspace.maps.front();
    map.id = new_uuid();
    object.uv_workspace.maps.push_back(std::move(map));
  }
  return object;
}

// A document of `objects`, every one selected in object mode, the first
// active, with the small limits.
Document document_of(std::vector<SceneObject> objects, bool small = true) {
  ProjectModel model = new_document();
  model.objects = std::move(objects);
  Document document = create_editor(std::move(model));
  if (small) document.limits = small_limits();
  for (const SceneObject& object : document.model.objects) document.selection.object_ids.insert(object.id);
  document.selection.active_object_id = document.model.objects.front().id;
  return document;
}

struct Case {
  const char* name;
  std::function<Document()> make;
  std::function<EditOutcome(Document&)> edit;
  M measure;
  std::uint64_t size;  // 0: an estimate, not checked
};

std::vector<Case> cases() {
  // What the imports bring, made before the imports run.
  const auto downloaded = std::make_shared<ProjectModel>(new_document());
  downloaded->objects = {grid_object(64)};
  const auto shapes = std::make_shared<std::vector<SvgSolid>>(std::vector<SvgSolid>{
      {"a", test::pin_grid_mesh(50, false, false), 0, {}}, {"b", test::pin_grid_mesh(40, false, false), 1, {}}});
  const auto face_mode = [](Document& d) {
    d.selection.mode = SelectionMode::face;
    for (const Face& face : d.model.objects.front().mesh.faces) d.selection.face_ids.insert(face.id);
  };
  return {
      // 36 faces, 127 copies: 128 x 36.
      {"array", [] { return document_of({grid_object(6)}); },
       [](Document& d) { return commit_array_copies(d, 128, ArrayOptions{}); }, M::faces, 128 * 36},
      // The 7 copies of a 16-face grid copied again 127 times.
      {"array of an array",
       [] {
         Document d = document_of({grid_object(4)});
         EXPECT_TRUE(outcome_changed(commit_array_copies(d, 8, ArrayOptions{})));
         return d;
       },
       [](Document& d) { return commit_array_copies(d, 128, ArrayOptions{}); }, M::faces, 8 * 16 + 127 * 7 * 16},
      // The 64-map grid's Array 2 lands on the UV entry limit, 128 x 64,
      // with far more coordinate text than a manifest may hold.
      {"array at the uv entry limit", [] { return document_of({grid_object(8, 64)}); },
       [](Document& d) { return commit_array_copies(d, 2, ArrayOptions{}); }, M::manifest_bytes, 0},
      {"subdivide", [] { return document_of({grid_object(33)}); }, subdivide_selection, M::faces, 4 * 33 * 33},
      {"subdivide faces",
       [face_mode] {
         Document d = document_of({grid_object(33)});
         face_mode(d);
         return d;
       },
       subdivide_selection, M::faces, 4 * 33 * 33},
      {"bevel segments", [] { return document_of({grid_object(10)}); },
       [](Document& d) { return commit_bevel(d, 0.1f, 8); }, M::faces, 0},
      // Both sides and a wall around the 184 border edges.
      {"solidify", [] { return document_of({grid_object(46)}); }, [](Document& d) { return commit_solidify(d, 0.1f); },
       M::faces, 2 * 46 * 46 + 4 * 46},
      // 17 rings of 256 segments and two caps.
      {"lathe", [] { return document_of({grid_object(1)}); },
       [](Document& d) {
         std::vector<Vector2> profile;
         for (int i = 0; i < 17; ++i) profile.push_back({1.0f + 0.1f * static_cast<float>(i % 2), 0.1f * i});
         return create_lathe_array_object(d, profile, 256, 0, true, true);
       },
       M::faces, 1 + 16 * 256 + 2},
      {"freeze sub-d",
       [] {
         Document d = document_of({grid_object(9)});
         d.model.objects.front().subdivision_level = 3;
         return d;
       },
       freeze_subdivision, M::faces, 64 * 81},
      // The target's eight maps each take an entry for all 1696 faces.
      {"join",
       [] {
         std::vector<SceneObject> objects;
         objects.push_back(grid_object(20, 8));
         objects.push_back(grid_object(36));
         return document_of(std::move(objects));
       },
       join_objects, M::uv_entries, 8 * (20 * 20 + 36 * 36)},
      // A mirrored copy, or a half and its image: twice the faces at most.
      {"mirror", [] { return document_of({grid_object(46)}); }, [](Document& d) { return mirror_objects(d, 0, false); },
       M::faces, 2 * 46 * 46},
      {"symmetrize", [] { return document_of({grid_object(46)}); },
       [](Document& d) { return symmetrize_objects(d, 1, true, true); }, M::faces, 2 * 46 * 46},
      // The target's eight maps over the target's and the cutter's faces.
      {"subtract",
       [] {
         std::vector<SceneObject> objects;
         objects.push_back(grid_object(20, 8));
         objects.push_back(grid_object(36));
         return document_of(std::move(objects));
       },
       [](Document& d) -> EditOutcome {
         const auto status = csg_subtract(d);
         if (!status) return failed_outcome(status.error());
         return unchanged_outcome();
       },
       M::uv_entries, 8 * (20 * 20 + 36 * 36)},
      {"duplicate", [] { return document_of({grid_object(46)}); }, duplicate_selection, M::faces, 2 * 46 * 46},
      {"library import", [] { return document_of({grid_object(10)}); },
       [downloaded](Document& d) {
         return outcome_of_commit(commit_library_merge(d, *downloaded, std::nullopt, LibraryFallbackNames{}));
       },
       M::faces, 10 * 10 + 64 * 64},
      {"svg import", [] { return document_of({grid_object(10)}); },
       [shapes](Document& d) -> EditOutcome {
         if (auto refused = svg_import_refusal(d, *shapes)) return failed_outcome(*refused);
         return unchanged_outcome();
       },
       M::faces, 10 * 10 + 50 * 50 + 40 * 40},
  };
}

// No list of this size is made before the refusal: the result's own lists,
// or even a copy of what it is made from, are larger.
constexpr std::size_t kLargeAllocation = 16 * 1024;

TEST(EditLimits, EachEditIsRefusedBeforeItIsComputed) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Document document = c.make();
    ASSERT_FALSE(first_exceeded(model_size(document.model), document.limits)) << "the document starts within them";
    const ProjectModel model = document.model;
    const std::uint64_t revision = document.revision;
    const std::size_t undo = undo_depth(document);
    std::optional<EditOutcome> outcome;
    std::size_t largest = 0;
    {
      const AllocationFailures failures(AllocationRule{.fail_from_bytes = kLargeAllocation});
      try {
        outcome = c.edit(document);
      } catch (const std::bad_alloc&) {
      }
      largest = failures.largest();
    }
    if (!outcome) {
      ADD_FAILURE() << "an allocation of " << largest << " bytes came before the refusal";
      continue;
    }
    if (outcome->has_value()) {
      ADD_FAILURE() << "not refused";
      continue;
    }
    const CommandFailure& failure = outcome->error();
    EXPECT_EQ(failure.kind, CommandFailureKind::beyond_limit);
    EXPECT_EQ(failure.limit.measure, c.measure);
    EXPECT_EQ(failure.limit.limit, document.limits.of(c.measure));
    EXPECT_GT(failure.limit.size, failure.limit.limit);
    if (c.size != 0) {
      EXPECT_EQ(failure.limit.size, c.size);
    }
    EXPECT_TRUE(document.model == model);
    EXPECT_EQ(document.revision, revision);
    EXPECT_EQ(undo_depth(document), undo);
  }
}

// The Array of the report, at the real limits: 128 instances of a
// 33,124-face object would hold 4,239,872 faces.
TEST(EditLimits, AnArrayPastTheRealFaceLimit) {
  Document document = document_of({grid_object(182)}, false);
  const ProjectModel model = document.model;
  EditOutcome outcome = unchanged_outcome();
  {
    const AllocationFailures failures(AllocationRule{.fail_from_bytes = kLargeAllocation});
    outcome = commit_array_copies(document, 128, ArrayOptions{});
  }
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().limit, (DocumentLimitExceeded{M::faces, 4'239'872, 4'194'304}));
  EXPECT_EQ(command_failure_text(outcome.error()), "the document would hold 4239872 faces, more than 4194304");
  EXPECT_TRUE(document.model == model);
  EXPECT_EQ(undo_depth(document), 0u);
}

// Edits no command checks beforehand: the commit measures what they make and
// refuses before applying anything; an edit that takes out as much as it
// adds commits, at the limit too.
TEST(EditLimits, TheCommitRefusesWhatWouldPassThem) {
  const auto create = [](SceneObject object, std::uint64_t index) {
    return DocumentEdit(edit::CreateObjects{{ObjectInsertion{std::move(object), index}}});
  };
  struct CommitCase {
    const char* name;
    std::function<DocumentEdit(const Document&)> edit;
    std::optional<M> refused;
  };
  const std::vector<CommitCase> commits{
      {"create", [&](const Document& d) { return create(grid_object(62), d.model.objects.size()); }, M::faces},
      {"create to the limit", [&](const Document& d) { return create(grid_object(60), d.model.objects.size()); },
       std::nullopt},
      {"new mesh",
       [](const Document& d) {
         return DocumentEdit(edit::SetObjectMeshes{{{test::pin_grid_mesh(64, false, false), d.model.objects[1].id}}});
       },
       M::faces},
      {"more maps",
       [](const Document& d) {
         SceneObject more = grid_object(16, 33);
         return DocumentEdit(edit::SetObjectUv{{{more.mesh, more.uv_workspace, d.model.objects[0].id}}});
       },
       M::uv_entries},
      {"swapped for as much",
       [&](const Document& d) {
         edit::Batch batch;
         batch.edits.emplace_back(edit::DeleteObjects{{d.model.objects[1].id}});
         batch.edits.push_back(create(grid_object(60), 0));
         return DocumentEdit(std::move(batch));
       },
       std::nullopt},
      {"whole content",
       [](const Document& d) {
         SceneContent content = clone_scene_content(d.model);
         content.objects.push_back(grid_object(62));
         return DocumentEdit(edit::RestoreSceneContent{std::move(content)});
       },
       M::faces},
  };
  for (const CommitCase& c : commits) {
    SCOPED_TRACE(c.name);
    // 16 x 16 + 10 x 10 faces of the 4096.
    std::vector<SceneObject> objects;
    objects.push_back(grid_object(16));
    objects.push_back(grid_object(10));
    Document document = document_of(std::move(objects));
    const ProjectModel model = document.model;
    const CommitResult result = commit_standalone_edit(document, c.edit(document));
    if (c.refused) {
      ASSERT_FALSE(result.has_value());
      ASSERT_TRUE(result.error().beyond_limit.has_value());
      EXPECT_EQ(result.error().beyond_limit->measure, *c.refused);
      EXPECT_TRUE(document.model == model);
      EXPECT_EQ(document.revision, 0u);
      EXPECT_EQ(undo_depth(document), 0u);
    } else {
      ASSERT_TRUE(result.has_value());
      EXPECT_TRUE(result->changed);
      EXPECT_FALSE(first_exceeded(model_size(document.model), document.limits));
    }
  }
}

// Every measure, the last one too, holds a document exactly at its limit
// and refuses one a single unit past it, alone among the measures: an
// object with two maps, a paint grid and an atlas created beside another.
TEST(EditLimits, EachMeasureHoldsAtItsLimitAndRefusesOnePast) {
  SceneObject painted = grid_object(6, 2);
  painted.mesh.faces.front().paint_grid = StoredGrid{1, 3, 2, std::vector<std::optional<Uuid>>(6)};
  painted.uv_workspace.material_atlas = MaterialAtlas{{new_uuid()}, std::vector<std::uint16_t>(12, 0), 4, 3};
  const auto create = [&](const Document& d) {
    return DocumentEdit(edit::CreateObjects{{ObjectInsertion{painted, d.model.objects.size()}}});
  };
  DocumentSize at_limit;
  {
    Document unlimited = document_of({grid_object(5)}, false);
    ASSERT_TRUE(commit_standalone_edit(unlimited, create(unlimited)));
    at_limit = model_size(unlimited.model);
  }
  DocumentLimits exact;
  for (std::size_t i = 0; i < kDocumentMeasureCount; ++i) {
    ASSERT_GT(at_limit.counts[i], 1u) << document_measure_name(static_cast<M>(i));
    set_limit(exact, static_cast<M>(i), at_limit.counts[i]);
  }
  {
    Document document = document_of({grid_object(5)});
    document.limits = exact;
    const CommitResult result = commit_standalone_edit(document, create(document));
    ASSERT_TRUE(result.has_value()) << "at every limit";
    EXPECT_EQ(model_size(document.model), at_limit);
  }
  for (std::size_t i = 0; i < kDocumentMeasureCount; ++i) {
    const auto measure = static_cast<M>(i);
    SCOPED_TRACE(document_measure_name(measure));
    Document document = document_of({grid_object(5)});
    document.limits = exact;
    set_limit(document.limits, measure, at_limit.counts[i] - 1);
    const ProjectModel model = document.model;
    const CommitResult result = commit_standalone_edit(document, create(document));
    ASSERT_FALSE(result.has_value());
    ASSERT_TRUE(result.error().beyond_limit.has_value());
    EXPECT_EQ(*result.error().beyond_limit,
              (DocumentLimitExceeded{measure, at_limit.counts[i], at_limit.counts[i] - 1}));
    EXPECT_TRUE(document.model == model);
  }
}

// The size the history records for the next commit is the model's, through
// growing and shrinking commits, undo and redo, and changes made beside the
// history.
TEST(EditLimits, TheRecordedSizeFollowsTheModel) {
  Document document = document_of({grid_object(8)});
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(document_size(document), model_size(document.model));
  };
  ASSERT_TRUE(outcome_changed(duplicate_selection(document)));
  check("duplicate");
  ASSERT_TRUE(outcome_changed(subdivide_selection(document)));
  check("subdivide");
  ASSERT_TRUE(commit_standalone_edit(document, edit::DeleteObjects{{document.model.objects[0].id}}));
  check("delete");
  ASSERT_TRUE(undo(document));
  check("undo");
  ASSERT_TRUE(redo(document));
  check("redo");
  ASSERT_TRUE(commit_standalone_edit(document, edit::RenameObject{"Renamed", document.model.objects[0].id}));
  check("rename");
  document.model.objects[0].mesh.faces.pop_back();  // beside the history
  check("beside");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
