/*
 * Exercises the helpers that copy objects out of a document, remove objects from a list and
 * prepare the members of a batch before it is applied. The tests build on one small document whose
 * objects have ids 1, 2 and 3. The copy helpers are cursors pulled in a loop: one follows a list
 * of ids and can fail, the other follows the document and takes what a set names.
 */
#include "rulka/core/edit/document_content.hpp"

#include <gtest/gtest.h>

#include "rulka/base/id_source.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

Document three_objects() {
  return test::document_with_objects({test::edit_test_object(id_of(1), "A"), test::edit_test_object(id_of(2), "B"),
                                      test::edit_test_object(id_of(3), "C")});
}

// Every copy up to the end or the first missing id.
std::expected<std::vector<ObjectInsertion>, EditError> all_copies(const std::vector<Uuid>& ids,
                                                                  const Document& document) {
  ObjectIdCursor cursor{ids};
  std::vector<ObjectInsertion> out;
  // An empty step ends the walk, while a present one may still hold an error. That is why the step
  // is tested once by the loop and again inside it.
  while (auto step = next_object_copy(cursor, document.model.objects)) {
    if (!*step) return std::unexpected(step->error());
    out.push_back(std::move(**step));
  }
  return out;
}

TEST(DocumentContent, CopiesComeInListedOrderWithTheirPositions) {
  const Document document = three_objects();
  const auto copies = all_copies({id_of(2), id_of(1), id_of(2)}, document);
  ASSERT_TRUE(copies);
  // The ids 2, 1, 2 give the indices 1, 0, 1. The index is the place in the document, not in the
  // list, and a repeated id is copied again.
  ASSERT_EQ(copies->size(), 3u);
  EXPECT_EQ((*copies)[0].object, document.model.objects[1]);
  EXPECT_EQ((*copies)[0].index, 1u);
  EXPECT_EQ((*copies)[1].index, 0u);
  EXPECT_EQ((*copies)[2], (*copies)[0]);
}

TEST(DocumentContent, AMissingIdEndsTheWalkWithThatId) {
  const Document document = three_objects();
  // Id 3 is copied, then id 9 stops the walk. The copy already made is dropped with the vector and
  // id 1 is not reached.
  const auto copies = all_copies({id_of(3), id_of(9), id_of(1)}, document);
  ASSERT_FALSE(copies);
  EXPECT_EQ(copies.error().object_id, id_of(9));
}

TEST(DocumentContent, FirstObjectOfARepeatedIdWins) {
  Document document = three_objects();
  // The twin keeps id 1 but lands at index 3, behind the object named A.
  SceneObject twin = document.model.objects[0];
  twin.name = "twin";
  document.model.objects.push_back(twin);
  const auto copies = all_copies({id_of(1)}, document);
  ASSERT_TRUE(copies);
  EXPECT_EQ((*copies)[0].object.name, "A");
}

TEST(DocumentContent, CopiesInASetFollowTheDocumentOrder) {
  const Document document = three_objects();
  ObjectListCursor cursor{document.model.objects};
  // An id without an object, here 77, is skipped silently, unlike in the walk over a list.
  const IdSet ids{id_of(3), id_of(1), id_of(77)};
  std::vector<std::string> names;
  while (auto copy = next_object_copy_in_set(cursor, ids)) names.push_back(copy->name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
  ObjectListCursor empty_cursor{document.model.objects};
  EXPECT_FALSE(next_object_copy_in_set(empty_cursor, {}));
}

TEST(DocumentContent, RemovingObjectsKeepsTheOthersInOrder) {
  Document document = three_objects();
  std::vector<SceneObject> objects = document.model.objects;
  // Removing an unknown id is no error and leaves the list equal to the document's.
  remove_objects_in_set(objects, {id_of(42)});
  EXPECT_EQ(objects, document.model.objects);
  remove_objects_in_set(objects, {id_of(2), id_of(42)});
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].id, id_of(1));
  EXPECT_EQ(objects[1].id, id_of(3));
}

TEST(DocumentContent, BatchMembersArePreparedUntilOneIsRefused) {
  const Document document = three_objects();
  std::vector<DocumentEdit> members;
  // Preparing drops the second mention of id 1, so {1, 1, 2} becomes {1, 2}. The rename needs no
  // change and comes through as it is.
  members.emplace_back(edit::DeleteObjects{{id_of(1), id_of(1), id_of(2)}});
  members.emplace_back(edit::RenameObject{"new", id_of(3)});
  const auto prepared = prepare_batch_members(members, document);
  ASSERT_TRUE(prepared);
  ASSERT_EQ(prepared->size(), 2u);
  EXPECT_EQ((*prepared)[0], DocumentEdit(edit::DeleteObjects{{id_of(1), id_of(2)}}));
  EXPECT_EQ((*prepared)[1], members[1]);

  // One member naming an unknown object refuses the whole batch, although the first two were
  // prepared without trouble a moment ago.
  members.emplace_back(edit::SetObjectMeshes{{ObjectMeshEntry{test::cube_mesh(), id_of(99)}}});
  const auto refused = prepare_batch_members(members, document);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().object_id, id_of(99));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
