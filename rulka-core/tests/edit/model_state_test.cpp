// The history's names for the model's contents (known_model_state): equal
// names mean the same model; a change the history did not make leaves the
// contents unknown, never wrongly known.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/core/command/gizmo_drag.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/gesture.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::document_with_objects;
using test::edit_test_object;
using test::id_of;

const Uuid kBox = id_of(1);

Document one_box() { return document_with_objects({edit_test_object(kBox, "Box")}); }

DocumentEdit rename(const char* name) { return DocumentEdit{edit::RenameObject{name, kBox}}; }
// The gesture test below uses move_to(0) as a return to the start, so the default transform with x
// at 0 has to equal the one the box is created with.
DocumentEdit move_to(float x) {
  Transform transform;
  transform.position = {x, 0, 0};
  return DocumentEdit{edit::SetObjectTransform{kBox, transform}};
}

// The names are compared only for equality, never for a particular value. The path is opened, A,
// B, then undo twice and redo once, and each return must give the name noted on the way out.
TEST(ModelState, NamesTheSameModelAgainAfterUndoAndRedo) {
  Document document = one_box();
  const std::optional<std::uint64_t> opened = known_model_state(document);
  ASSERT_TRUE(opened.has_value());
  ASSERT_TRUE(commit_standalone_edit(document, rename("A")).has_value());
  const std::optional<std::uint64_t> renamed = known_model_state(document);
  ASSERT_TRUE(renamed.has_value());
  EXPECT_NE(renamed, opened);
  ASSERT_TRUE(commit_standalone_edit(document, rename("B")).has_value());
  const std::optional<std::uint64_t> twice = known_model_state(document);
  EXPECT_NE(twice, renamed);
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(known_model_state(document), renamed);
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(known_model_state(document), opened);
  ASSERT_TRUE(redo(document));
  EXPECT_EQ(known_model_state(document), renamed);
  // A new edit after an undo is new contents, though it takes the same place.
  ASSERT_TRUE(commit_standalone_edit(document, rename("C")).has_value());
  // B and C both sit two commits deep, so a name derived from the undo depth alone would confuse
  // them. C replaces the redo entry for B and must get a name of its own.
  EXPECT_NE(known_model_state(document), twice);
  EXPECT_NE(known_model_state(document), renamed);
}

TEST(ModelState, AMergedStepIsNewContentsAndUndoesToTheFirstStepsStart) {
  Document document = one_box();
  const std::optional<std::uint64_t> opened = known_model_state(document);
  const GestureSerial gesture = begin_gesture(document);
  ASSERT_TRUE(commit_edit(document, move_to(1), gesture_step_key(document, gesture)).has_value());
  const std::optional<std::uint64_t> first = known_model_state(document);
  // The second commit carries the key of the same gesture, so it merges into the first and the
  // depth stays 1. The contents still moved from x = 1 to x = 2, hence a new name, and one undo
  // goes past x = 1 straight to the opened state.
  ASSERT_TRUE(commit_edit(document, move_to(2), gesture_step_key(document, gesture)).has_value());
  EXPECT_EQ(undo_depth(document), 1u);
  EXPECT_NE(known_model_state(document), first);
  end_gesture(document, gesture);
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(known_model_state(document), opened);
}

TEST(ModelState, AGestureEndingWhereItBeganIsTheModelItFound) {
  Document document = one_box();
  const std::optional<std::uint64_t> opened = known_model_state(document);
  const GestureSerial gesture = begin_gesture(document);
  ASSERT_TRUE(commit_edit(document, move_to(1), gesture_step_key(document, gesture)).has_value());
  // The merged step now runs from x = 0 to x = 0. It is expected to drop out of the undo stack,
  // and the model gets back the name it had when opened instead of a fresh one.
  ASSERT_TRUE(commit_edit(document, move_to(0), gesture_step_key(document, gesture)).has_value());
  end_gesture(document, gesture);
  EXPECT_EQ(undo_depth(document), 0u);
  EXPECT_EQ(known_model_state(document), opened);
}

TEST(ModelState, ChangesOutsideTheHistoryLeaveTheContentsUnknown) {
  struct Case {
    const char* name;
    // A plain function pointer is enough here because the lambdas capture nothing; a case that
    // needs captured state would not convert to this type.
    void (*change)(Document&);
  };
  const std::vector<Case> cases = {
      {"symmetry switch", [](Document& d) { (void)set_symmetry_axis(d, 0, true); }},
      {"a revision raised by hand", [](Document& d) { ++d.revision; }},
      {"a cancelled gesture",
       [](Document& d) {
         // Even a cancelled gesture is expected to leave the contents unknown, not to bring back
         // the name from before it began.
         const GestureSerial gesture = begin_gesture(d);
         (void)commit_edit(d, move_to(3), gesture_step_key(d, gesture));
         (void)cancel_gesture(d, gesture);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = one_box();
    // This commit gives the history a known, named state and an entry to undo before the outside
    // change is made.
    ASSERT_TRUE(commit_standalone_edit(document, rename("A")).has_value());
    const std::optional<std::uint64_t> before = known_model_state(document);
    c.change(document);
    EXPECT_EQ(known_model_state(document), std::nullopt);
    // Undoing from unknown contents cannot name what it comes back to
    // (the symmetry switch, for one, stays).
    if (undo_depth(document) > 0) {
      // The undo itself succeeds; only the name is withheld. The name stored for the earlier state
      // was given before the outside change, which undo may not have reversed, so reusing it could
      // label a different model as the same.
      ASSERT_TRUE(undo(document));
      EXPECT_EQ(known_model_state(document), std::nullopt);
    }
    // The next commit names its contents again.
    ASSERT_TRUE(commit_standalone_edit(document, rename("Z")).has_value());
    // A commit ends the unknown state by giving a fresh name, and it must not reuse the one noted
    // before the outside change.
    EXPECT_TRUE(known_model_state(document).has_value());
    EXPECT_NE(known_model_state(document), before);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
