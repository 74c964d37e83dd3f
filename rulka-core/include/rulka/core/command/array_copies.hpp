#pragma once
// The Array tool: evenly spaced copies of the selected objects, or of each
// selected object's selected faces, stepped along an offset or turned about
// a world axis. All copies of one run become children of one new empty
// group object and sit on one new layer, both named from "Array".
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {

struct ArrayOptions {
  // -1 offset mode; otherwise radial mode about the world origin (0), the
  // centre of the selection (1) or the point in `vector` (2).
  std::int32_t centre_kind = -1;
  Vector3 vector{2, 0, 0};   // the step between instances, or the radial centre
  float angle = 1.5707964f;  // radians between instances (radial mode)
  std::uint8_t axis = 2;     // radial axis: 0 X, 1 Y, 2 Z
  friend bool operator==(const ArrayOptions&, const ArrayOptions&) = default;
};

inline constexpr std::int32_t kArrayOffsetMode = -1;
inline constexpr std::uint32_t kMaxArrayInstances = 128;

// Makes min(count, 128) - 1 copies of every selected object (object mode)
// or of its selected faces (face and paint mode), step k placed k steps
// along the offset or turned by k angles. Copies are selected, the first
// active; the group is not. One undo step removes copies, group and layer.
//
// The copies hang under the group, which sits at the world origin: a source
// with a parent is first carried into world space, so its copies keep their
// place instead of losing the parent's transform.
//
// Success without a change for fewer than two instances, another mode,
// non-finite options, no selected object, no selected face (face modes) or
// no face to copy. Copies that would make the document pass one of its
// limits are refused before any is made.
[[nodiscard]] EditOutcome commit_array_copies(Document& document, std::uint32_t count, const ArrayOptions& options);

// The same in three steps, so that a long array can run on a helper thread
// (long_command.hpp); commit_array_copies is the three in a row.
//
// What the array reads: copies of the sources with their places in the
// group's space, the layers and the names taken.
struct ArrayJob {
  std::uint32_t instances = 0;
  ArrayOptions options;
  bool faces_only = false;
  IdSet face_ids;
  std::vector<SceneObject> sources;
  std::vector<Transform> bases;
  std::string layer_name;
  std::vector<SceneLayer> layers;
  std::unordered_set<std::string> taken_names;
  std::uint64_t first_index = 0;  // where the copies go in the object list
};
// The edit and the selection after it; no edit when nothing was copied.
// `made`, when filled, holds the document's own copies of the new objects,
// so that the commit moves them in instead of copying the edit's.
struct ArrayComputed {
  std::optional<DocumentEdit> edit;
  SelectionState selection_after;
  MadeObjects made;
};

// The faces the copies hold together at most (0 when the count or mode
// makes none): the size of the array.
std::uint64_t array_copied_faces(const Document& document, std::uint32_t count);
// Why the copies would not fit the document's limits (edit_limits.hpp),
// told before any is made.
std::optional<CommandFailure> array_copies_refusal(const Document& document, std::uint32_t count);
// None when the count, mode, options or selection make no copies, or when the
// copies would not fit (the synchronous command tells why); reads only.
std::optional<ArrayJob> prepare_array_copies(const Document& document, std::uint32_t count,
                                             const ArrayOptions& options);
// Pure but for the fresh ids it draws, on any thread; checks for a cancel
// and reports its progress.
ArrayComputed compute_array_copies(const ArrayJob& job);
// Fills `computed.made` from its edit: the copying a commit would do, done
// where the computation runs (a long edit's helper thread).
void make_array_objects(ArrayComputed& computed);
[[nodiscard]] EditOutcome commit_array_result(Document& document, ArrayComputed computed);

}  // namespace rulka
