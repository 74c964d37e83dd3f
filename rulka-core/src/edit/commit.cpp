#include "rulka/core/edit/commit.hpp"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "edit/edit_internal.hpp"
#include "rulka/core/edit/apply.hpp"
#include "rulka/core/edit/resolve_edit.hpp"
#include "rulka/core/edit/selection_follow_up.hpp"
#include "rulka/core/edit/uv_stroke.hpp"

namespace rulka {
namespace {

bool same_targets(const DocumentEdit& a, const DocumentEdit& b);

// Whether two edits of one kind name the same objects (and vertices), in
// the same order.
template <class Kind>
bool targets_equal(const Kind& a, const Kind& b) {
  const auto pairwise = [](const auto& x, const auto& y, auto same) {
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), same);
  };
  if constexpr (std::is_same_v<Kind, edit::Batch>) {
    return pairwise(a.edits, b.edits, [](const DocumentEdit& x, const DocumentEdit& y) { return same_targets(x, y); });
  } else if constexpr (std::is_same_v<Kind, edit::DeleteObjects>) {
    return a.object_ids == b.object_ids;
  } else if constexpr (std::is_same_v<Kind, edit::CreateObjects> || std::is_same_v<Kind, edit::ImportSvg>) {
    return pairwise(a.objects, b.objects,
                    [](const ObjectInsertion& x, const ObjectInsertion& y) { return x.object.id == y.object.id; });
  } else if constexpr (std::is_same_v<Kind, edit::SetVertexPositions>) {
    return pairwise(a.entries, b.entries, [](const VertexPositionEntry& x, const VertexPositionEntry& y) {
      return x.object_id == y.object_id && x.vertex_id == y.vertex_id;
    });
  } else if constexpr (requires { a.entries; }) {
    return pairwise(a.entries, b.entries, [](const auto& x, const auto& y) { return x.object_id == y.object_id; });
  } else if constexpr (requires { a.object_id; }) {
    return a.object_id == b.object_id;
  } else {
    return true;  // project-wide values, replaced whole
  }
}

// A merged entry keeps the first commit's inverse, which restores only what
// that commit changed; a later commit of the sequence that changes anything
// else would leave that change behind on undo. Merge only when both name
// the same things (every step of a drag does).
bool same_targets(const DocumentEdit& a, const DocumentEdit& b) {
  if (a.kind() != b.kind()) return false;
  return std::visit(
      [&](const auto& x) {
        using Kind = std::decay_t<decltype(x)>;
        return targets_equal(x, std::get<Kind>(b.value));
      },
      a.value);
}

void record_entry(Document& document, DocumentEdit forward, DocumentEdit inverse, SelectionState before,
                  CoalescingKey key, bool forward_in_document) {
  // A gesture's step key means nothing once its gesture has ended.
  if (key.kind == CoalescingKey::Kind::gesture_step && !document.open_gesture) key = CoalescingKey::none();
  SelectionState after = clone_selection(document.selection);
  // The revision is not raised yet: a known state names the model as it was
  // before this commit.
  const std::uint64_t state_before = known_model_state(document).value_or(0);
  const std::uint64_t state_after = ++document.model_states_made;
  // Merging needs an entry to merge into; with none, the change gets its own
  // entry so that it can still be undone.
  if (coalescing_keys_merge(document.last_coalescing_key, key) && !document.undo_stack.empty() &&
      same_targets(document.undo_stack.back().forward, forward)) {
    HistoryEntry& top = document.undo_stack.mutable_back();
    top.forward = std::move(forward);
    top.selection_after = std::move(after);
    top.applied_side_in_document = forward_in_document;
    top.state_after = state_after;
  } else {
    document.undo_stack.push_back(HistoryEntry{std::move(forward), std::move(inverse), std::move(before),
                                               std::move(after), forward_in_document, state_before, state_after});
  }
  document.last_coalescing_key = key.is_none() ? CoalescingKey::none() : key;
  document.redo_stack.clear();
  ++document.revision;
  edit_detail::note_model_state(document, state_after);
}

// Only the open gesture's own steps stay inside it: a commit under another
// key, or none, ends it first, keeping everything done so far, so that a
// cancel never takes back a command the user ran meanwhile. The commit's edit
// is applied by now, so a step whose values live in the document can no
// longer be compared with them.
void settle_open_gesture(Document& document, const CoalescingKey& key) {
  if (document.open_gesture && key.kind != CoalescingKey::Kind::gesture_step) {
    edit_detail::close_open_gesture(document, false);
  }
}

// Applies the entry's `side` (its inverse for undo, its forward edit for
// redo). An entry whose other side lives in the document exchanges values
// with it instead, and the two sides then change places: the side applied
// last is always the one the document holds. An entry shared with a copy of
// the stacks (a tool's snapshot) is copied before it changes.
bool apply_side(Document& document, std::shared_ptr<HistoryEntry>& entry, DocumentEdit HistoryEntry::*side) {
  if (!entry->applied_side_in_document) return apply_edit(document, (*entry).*side).has_value();
  if (entry.use_count() > 1) entry = std::make_shared<HistoryEntry>(*entry);
  if (edit_detail::exchange_object_values(document, (*entry).*side, false) != edit_detail::Exchange::exchanged) {
    return false;
  }
  std::swap(entry->forward, entry->inverse);
  return true;
}

}  // namespace

CommitResult commit_edit(Document& document, DocumentEdit edit, CoalescingKey key) {
  finish_pending_uv_stroke(document);

  EditResolution resolution = resolve_edit(document, std::move(edit));
  if (const auto* missing = std::get_if<EditResolution::MissingObject>(&resolution.value)) {
    return std::unexpected(EditError{missing->object_id});
  }
  if (std::holds_alternative<EditResolution::Staged>(resolution.value)) return Committed{true};

  auto forward = prepare_forward_edit(document, std::move(std::get<EditResolution::Commit>(resolution.value).edit));
  if (!forward) return std::unexpected(forward.error());

  DocumentEdit inverse;
  bool forward_in_document = false;
  if (forward->is<edit::Batch>()) {
    // The simulation that builds a batch's inverse applies the members to the
    // document itself; keep that application unless the batch is a no-op.
    edit_detail::Journal journal;
    auto simulated = edit_detail::simulate_edit(document, *forward, journal);
    if (!simulated) {
      journal.roll_back(document, 0);
      return std::unexpected(simulated.error());
    }
    if (*forward == *simulated) {
      journal.roll_back(document, 0);
      return Committed{false};
    }
    inverse = std::move(*simulated);
  } else if (const auto* positions = forward->get_if<edit::SetVertexPositions>()) {
    // A drag step: resolve the vertices once for the inverse and the write.
    auto resolved = edit_detail::resolve_vertex_entries(document, positions->entries);
    if (!resolved) return std::unexpected(resolved.error());
    edit::SetVertexPositions captured = edit_detail::capture_vertex_positions(document, *positions, *resolved);
    if (positions->entries == captured.entries) return Committed{false};
    edit_detail::write_vertex_positions(document, *positions, *resolved, nullptr);
    inverse = std::move(captured);
  } else if (const auto* animation = forward->get_if<edit::SetAnimation>()) {
    // The timeline commits the whole library on every drag frame: compare in
    // place and hand the old library to the inverse instead of copying it.
    if (animation->library == document.model.animation) return Committed{false};
    inverse = DocumentEdit(edit::SetAnimation{std::move(document.model.animation)});
    const auto applied = edit_detail::apply_journaled(document, *forward, nullptr);
    if (!applied) {
      document.model.animation = std::move(inverse.get_if<edit::SetAnimation>()->library);
      return std::unexpected(applied.error());
    }
  } else if (const auto exchange = edit_detail::exchange_object_values(document, *forward, true);
             exchange != edit_detail::Exchange::not_applicable) {
    // New meshes: the document takes the edit's values and the edit the ones
    // they replace, which makes it the inverse; the history keeps the
    // forward edit's outline, its values being the document's.
    if (exchange == edit_detail::Exchange::unchanged) return Committed{false};
    inverse = std::move(*forward);
    *forward = edit_detail::outline_of(inverse);
    forward_in_document = true;
  } else {
    auto built = edit_detail::inverse_of_single(document, *forward);
    if (!built) return std::unexpected(built.error());
    if (*forward == *built) return Committed{false};
    const auto applied = edit_detail::apply_journaled(document, *forward, nullptr);
    if (!applied) return std::unexpected(applied.error());
    inverse = std::move(*built);
  }
  settle_open_gesture(document, key);
  // Applying never touches the selection, so this is the selection before.
  SelectionState before = clone_selection(document.selection);
  update_selection_after_edit(document, *forward);
  record_entry(document, std::move(*forward), std::move(inverse), std::move(before), key, forward_in_document);
  return Committed{true};
}

CommitResult commit_standalone_edit(Document& document, DocumentEdit edit) {
  close_undo_step(document);
  return commit_edit(document, std::move(edit), CoalescingKey::none());
}

void close_undo_step(Document& document) {
  edit_detail::close_open_gesture(document, true);
  document.last_coalescing_key = CoalescingKey::none();
}

void close_animation_step(Document& document) {
  if (animation_step_open(document)) document.last_coalescing_key = CoalescingKey::none();
}

namespace edit_detail {

bool take_back_top_entry(Document& document) {
  std::shared_ptr<HistoryEntry> entry = document.undo_stack.take_back();
  if (!apply_side(document, entry, &HistoryEntry::inverse)) {
    document.undo_stack.push_back(std::move(entry));
    return false;
  }
  document.selection = sanitize_selection(entry->selection_before, document.model);
  document.redo_stack.push_back(std::move(entry));
  return true;
}

}  // namespace edit_detail

bool undo(Document& document) {
  if (!document.transform_overrides.empty()) document.transform_overrides.clear();
  finish_pending_uv_stroke(document);
  close_undo_step(document);
  if (document.undo_stack.empty()) return false;
  // An undo is the user's own step: a later cancel must not bring back what
  // it took away.
  document.tool_interaction.reset();
  const std::optional<std::uint64_t> known = known_model_state(document);
  if (!edit_detail::take_back_top_entry(document)) return false;
  const HistoryEntry& undone = document.redo_stack.back();
  ++document.revision;
  // Back to the contents before the entry, when it left the ones it recorded.
  edit_detail::note_model_state(document, known == undone.state_after ? undone.state_before : 0);
  return true;
}

bool redo(Document& document) {
  if (!document.transform_overrides.empty()) document.transform_overrides.clear();
  close_undo_step(document);
  if (document.redo_stack.empty()) return false;
  document.tool_interaction.reset();  // as for undo
  const std::optional<std::uint64_t> known = known_model_state(document);
  std::shared_ptr<HistoryEntry> entry = document.redo_stack.take_back();
  if (!apply_side(document, entry, &HistoryEntry::forward)) {
    document.redo_stack.push_back(std::move(entry));
    return false;
  }
  document.selection = sanitize_selection(entry->selection_after, document.model);
  const std::uint64_t state = known == entry->state_before ? entry->state_after : 0;
  document.undo_stack.push_back(std::move(entry));
  ++document.revision;
  edit_detail::note_model_state(document, state);
  return true;
}

void set_selection(Document& document, SelectionState selection, CommandId tool) {
  document.selection = std::move(selection);
  if (!document.undo_stack.empty())
    document.undo_stack.mutable_back().selection_after = clone_selection(document.selection);
  document.active_tool = tool;
}

std::optional<std::uint64_t> known_model_state(const Document& document) {
  if (document.model_state == 0 || document.model_state_revision != document.revision) return std::nullopt;
  return document.model_state;
}

namespace edit_detail {

void note_model_state(Document& document, std::uint64_t state) {
  document.model_state = state;
  document.model_state_revision = document.revision;
}

}  // namespace edit_detail

std::size_t undo_depth(const Document& document) { return document.undo_stack.size(); }
std::size_t redo_depth(const Document& document) { return document.redo_stack.size(); }

bool animation_step_open(const Document& document) {
  return document.last_coalescing_key.kind == CoalescingKey::Kind::animation;
}

}  // namespace rulka
