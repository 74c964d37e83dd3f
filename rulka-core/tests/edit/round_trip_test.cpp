// Property: for every edit kind, on seeded random documents, applying the
// forward edit and then its inverse gives back an equal model, and the
// history's commit, undo and redo move between the two states.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "rulka/base/id_source.hpp"
#include "rulka/core/edit/apply.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/inverse.hpp"
#include "support/edit_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

constexpr int kSeeds = 40;

// The parameter is the edit kind as an int, since the suite is generated with Range. The cast in
// kind() relies on the enum values running from 0 up to the count without gaps.
class EditRoundTrip : public ::testing::TestWithParam<int> {
 protected:
  DocumentEditKind kind() const { return static_cast<DocumentEditKind>(GetParam()); }
};

TEST_P(EditRoundTrip, InverseRestoresTheModel) {
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The id seed mixes the document seed with the kind, so seed 2 with kind 3 gives 197. It is
    // set up before the document is built and stays in scope for the whole iteration, while the
    // rng below depends on the seed alone.
    ScopedSeededIds ids(static_cast<std::uint64_t>(seed * 97 + GetParam()));
    std::mt19937_64 rng(static_cast<std::uint64_t>(seed));
    Document document = test::random_document(rng);
    const DocumentEdit edit = test::random_edit(document, kind(), rng);
    const ProjectModel before = document.model;

    auto forward = prepare_forward_edit(document, edit);
    ASSERT_TRUE(forward.has_value());
    // The inverse is built from the prepared edit, not the raw one, and the same prepared edit is
    // applied both times below, so the two forward runs can be compared exactly.
    auto inverse = build_inverse_edit(document, *forward);
    ASSERT_TRUE(inverse.has_value());
    ASSERT_TRUE(document.model == before) << "building the inverse changed the model";

    ASSERT_TRUE(apply_edit(document, *forward).has_value());
    const ProjectModel after = document.model;
    ASSERT_TRUE(apply_edit(document, *inverse).has_value());
    EXPECT_TRUE(document.model == before) << "inverse did not restore the model";
    // Applying the forward edit again checks what redo needs: the same edit on the restored model
    // has to give the same result as the first time.
    ASSERT_TRUE(apply_edit(document, *forward).has_value());
    EXPECT_TRUE(document.model == after) << "forward after inverse differs";
  }
}

TEST_P(EditRoundTrip, UndoAndRedoMoveBetweenTheStates) {
  // Counts the seeds whose edit really altered the document. More than 20 of the 40 must do so,
  // otherwise the test could pass while hardly exercising undo.
  int changed = 0;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ScopedSeededIds ids(static_cast<std::uint64_t>(seed * 89 + GetParam()));
    // The offset makes the rng seeds 1001 to 1040, so this test draws from other sequences than
    // the one above.
    std::mt19937_64 rng(static_cast<std::uint64_t>(seed) + 1000);
    Document document = test::random_document(rng);
    const ProjectModel before = document.model;
    const SelectionState selection_before = document.selection;

    const CommitResult committed =
        commit_edit(document, test::random_edit(document, kind(), rng), CoalescingKey::none());
    ASSERT_TRUE(committed.has_value());
    // A commit that changes nothing must leave the undo stack empty, so there is nothing to undo
    // and the rest of the iteration is skipped.
    if (!committed->changed) {
      EXPECT_TRUE(document.model == before);
      EXPECT_TRUE(document.undo_stack.empty());
      continue;
    }
    ++changed;
    const ProjectModel after = document.model;
    const SelectionState selection_after = document.selection;
    ASSERT_EQ(document.undo_stack.size(), 1u);

    ASSERT_TRUE(undo(document));
    EXPECT_TRUE(document.model == before);
    // The selection is compared after sanitising it against the model as it stands after the undo,
    // because the saved selection may not be valid there in its raw form.
    EXPECT_EQ(document.selection, sanitize_selection(selection_before, document.model));
    ASSERT_TRUE(redo(document));
    EXPECT_TRUE(document.model == after);
    EXPECT_EQ(document.selection, sanitize_selection(selection_after, document.model));
    // Commit, undo and redo raise the revision by one each, so undo counts upwards too and does
    // not return to the earlier number.
    EXPECT_EQ(document.revision, 3u);
  }
  // The generated edits mostly change something, so the states differ.
  EXPECT_GT(changed, kSeeds / 2);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, EditRoundTrip, ::testing::Range(0, static_cast<int>(kDocumentEditKindCount)),
                         [](const ::testing::TestParamInfo<int>& param) {
                           // The kind's name becomes the test's suffix, so it has to be unique and
                           // made of characters GoogleTest accepts in names: letters, digits and
                           // underscores.
                           return std::string(document_edit_kind_name(static_cast<DocumentEditKind>(param.param)));
                         });

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
