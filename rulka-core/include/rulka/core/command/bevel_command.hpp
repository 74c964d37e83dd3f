#pragma once
// The bevel command: whether the current selection can be bevelled, and the
// bevel itself, committed as one undo step that never merges into the last.
//
// The interface calls check_bevel_selection before commit_bevel and picks the
// status message from the readiness, the mode read before the call and the
// outcome (bevel_status_message).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rulka/core/bevel/object_bevel.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_limits.hpp"

namespace rulka {

// Why the selection cannot be bevelled. check_bevel_selection returns the
// byte value, kBevelSelectionReady (255) when nothing stands in the way.
enum class BevelSelectionIssue : std::uint8_t {
  NeedsObjects = 0,    // "bevel-needs-objects"
  NeedsEdges = 1,      // "bevel-needs-edges"
  SupportedEdges = 2,  // "bevel-supported-edges": branching edges that are neither a loop nor a corner
  PartialLoop = 3,     // "bevel-partial-loop": three or more sides of a face, not all of them
  StaleEdges = 4,      // "bevel-stale-edges": no selected object owns a selected edge
  NeedsFaces = 5,      // "bevel-needs-faces"
  SupportedModes = 6,  // "bevel-supported-modes"
};
inline constexpr std::uint8_t kBevelSelectionReady = 255;

// The Fluent message id of a readiness byte; empty for 255 or an unknown value.
const char* bevel_selection_issue_message_id(std::uint8_t readiness);

// 255, or the first BevelSelectionIssue of the selection (objects are examined
// in document order). Reads only.
std::uint8_t check_bevel_selection(const Document& document);

// Bevels the selected objects (object mode), the selected edges (edge mode)
// or the selected faces (face mode) of every selected object with `amount`
// (finite, > 0) and `segments`, commits every new mesh as one step and selects
// the result: the bevelled root objects in object mode, the result faces in
// face mode after an edge or face bevel (the tool then becomes move).
//
// Unchanged (false) when the selection is not ready, the amount is not usable
// or every builder refused; in edge and face mode the active tool is then set
// to bevel. A commit failure is passed through, and a builder that fails
// internally is reported as an internal_error failure; in both cases the
// meshes and the selection are as before.
//
// With `refusal`, an unchanged outcome puts there what the refused objects
// told (BevelComputed::refusal).
[[nodiscard]] EditOutcome commit_bevel(Document& document, float amount, std::uint8_t segments,
                                       BevelRefusal* refusal = nullptr);

// The same in three steps, so that a long bevel can run on a helper thread
// (long_command.hpp); commit_bevel is the three in a row.
//
// What the bevel reads: the selection and copies of the meshes it bevels.
struct BevelJob {
  struct Object {
    Uuid id;
    Mesh mesh;
    UvWorkspace uv_workspace;
  };
  SelectionState selection;
  IdSet targets;
  float amount = 0.0f;
  std::uint8_t segments = 0;
  std::vector<Object> objects;  // the targets, in document order
};
struct BevelComputed {
  MeshCommandEdit edit;
  bool failed = false;  // a builder failed internally
  // In object mode, what the refused objects told: the largest of the
  // smallest amounts named, the smallest of the largest, and whether any
  // had faces too small at every amount tried.
  BevelRefusal refusal;
};

// The faces of the objects the bevel would rebuild times the square of the
// segments (0 when the selection or amount stops it): the size of the bevel,
// whose corner patches grow with the segments both ways.
std::uint64_t bevel_face_segments_squared(const Document& document, float amount, std::uint8_t segments);
// The most that the bevel with `segments` can make of one target object
// with the document's selection, counted without building any of it.
DocumentSize bevel_result_bound(const Document& document, const SceneObject& object, std::uint8_t segments);
// Why the bevel's result would not fit the document's limits
// (edit_limits.hpp), told before it is computed.
std::optional<CommandFailure> bevel_refusal(const Document& document, float amount, std::uint8_t segments);
// None when the selection or the amount stops the bevel (commit_bevel then
// changes nothing but the tool), or when the result would not fit (the
// synchronous command tells why); reads only.
std::optional<BevelJob> prepare_bevel(const Document& document, float amount, std::uint8_t segments);
// Pure, on any thread; checks for a cancel and reports its progress. The
// new meshes bring their UV maps along, which the commit takes as they are.
BevelComputed compute_bevel(const BevelJob& job);
[[nodiscard]] EditOutcome commit_bevel_result(Document& document, const BevelJob& job, BevelComputed computed);

// The status after an apply, as a Fluent id with its `count` argument, or
// with its `amount` argument (the decimal of two significant digits that
// the amount was rounded to).
struct BevelStatusMessage {
  std::string message_id;
  bool has_count = false;
  std::uint32_t count = 0;  // saturated at 4294967295
  std::optional<double> amount;
};

// What the interface records before the apply, for the object-mode count:
// each object's id and the id of its first face.
struct BevelObjectSnapshot {
  Uuid object_id;
  std::optional<Uuid> first_face_id;
};
std::vector<BevelObjectSnapshot> snapshot_bevel_objects(const Document& document);

// The message after an apply: the readiness issue, "bevel-committed-faces"
// (count of selected faces afterwards) or "bevel-committed-objects" (count
// of recorded objects whose first face changed), when it changed nothing
// what the `refusal` tells: "bevel-amount-too-small" with its smallest
// amount, "bevel-amount-too-large" with its largest, "bevel-faces-too-small"
// (fewer segments needed); else the mode's "bevel-failed-*" message.
BevelStatusMessage bevel_status_message(const Document& document_after, std::uint8_t readiness,
                                        SelectionMode mode_before, const EditOutcome& outcome,
                                        const std::vector<BevelObjectSnapshot>& before,
                                        const BevelRefusal& refusal = {});

}  // namespace rulka
