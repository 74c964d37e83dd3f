#include "rulka/core/edit/commit.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "edit/edit_internal.hpp"
#include "rulka/base/release_beside.hpp"
#include "rulka/core/edit/apply.hpp"
#include "rulka/core/edit/resolve_edit.hpp"
#include "rulka/core/edit/selection_follow_up.hpp"
#include "rulka/core/edit/uv_stroke.hpp"

namespace rulka {
namespace {

// Recording an entry moves these, which must not fail.
static_assert(std::is_nothrow_move_assignable_v<DocumentEdit> && std::is_nothrow_move_constructible_v<DocumentEdit>);
static_assert(std::is_nothrow_move_assignable_v<SelectionState> && std::is_nothrow_move_assignable_v<HistoryEntry>);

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

// Where a commit's entry goes, with the memory it needs taken before the
// commit changes anything that cannot be taken back.
struct EntrySlot {
  bool merge = false;
  std::shared_ptr<HistoryEntry> fresh;  // the entry to push, when not merging
  CoalescingKey key;
};

// Merges into the top entry when `key` merges with the stored key and both
// name the same things. A commit under any key but the open gesture's step
// key ends that gesture first (settle_open_gesture), which leaves no key to
// merge with.
EntrySlot reserve_entry(Document& document, const DocumentEdit& forward, CoalescingKey key) {
  const bool ends_gesture = document.open_gesture && key.kind != CoalescingKey::Kind::gesture_step;
  // A gesture's step key means nothing once its gesture has ended.
  if (key.kind == CoalescingKey::Kind::gesture_step && !document.open_gesture) key = CoalescingKey::none();
  EntrySlot slot;
  slot.key = key;
  // Merging needs an entry to merge into; with none, the change gets its own
  // entry so that it can still be undone.
  slot.merge = !ends_gesture && coalescing_keys_merge(document.last_coalescing_key, key) &&
               !document.undo_stack.empty() && same_targets(document.undo_stack.back().forward, forward);
  if (slot.merge) {
    (void)document.undo_stack.mutable_back();  // unshared now, keeping its value: no copy later
  } else {
    slot.fresh = std::make_shared<HistoryEntry>();
    document.undo_stack.reserve_one_more();
  }
  return slot;
}

// Records the entry in its slot; cannot fail.
void record_entry(Document& document, EntrySlot slot, DocumentEdit forward, DocumentEdit inverse, SelectionState before,
                  SelectionState after, bool forward_in_document) noexcept {
  // The revision is not raised yet: a known state names the model as it was
  // before this commit.
  const std::uint64_t state_before = known_model_state(document).value_or(0);
  const std::uint64_t state_after = ++document.model_states_made;
  if (slot.merge) {
    HistoryEntry& top = document.undo_stack.mutable_back();
    top.forward = std::move(forward);
    top.selection_after = std::move(after);
    top.applied_side_in_document = forward_in_document;
    top.state_after = state_after;
  } else {
    *slot.fresh = HistoryEntry{std::move(forward),  std::move(inverse), std::move(before), std::move(after),
                               forward_in_document, state_before,       state_after};
    document.undo_stack.push_back(std::move(slot.fresh));
  }
  document.last_coalescing_key = slot.key.is_none() ? CoalescingKey::none() : slot.key;
  // The steps dropped may hold whole meshes: they go beside the frame.
  if (!document.redo_stack.empty()) release_beside(std::exchange(document.redo_stack, HistoryStack{}));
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

// A batch whose mesh members can exchange their values with the document, as
// a lone mesh edit does, so that no big mesh is copied: some member is of an
// exchange kind, every other is undone by an edit of its own kind, none adds
// or removes objects (an exchange names its objects by position) or nests,
// and the kinds do not read the same backwards, so the inverse (the members'
// inverses, last first) can never equal the batch and it always changes
// something, as the simulation would find.
bool exchanges_in_place(const edit::Batch& batch) {
  bool exchanging = false;
  for (const DocumentEdit& member : batch.edits) {
    switch (member.kind()) {
      case DocumentEditKind::batch:
      case DocumentEditKind::create_objects:
      case DocumentEditKind::delete_objects:
      case DocumentEditKind::import_svg:
      case DocumentEditKind::merge_project:
      case DocumentEditKind::restore_scene_content: return false;
      default: exchanging = exchanging || edit_detail::is_exchange_kind(member);
    }
  }
  const std::size_t count = batch.edits.size();
  for (std::size_t k = 0; k < count / 2; ++k) {
    if (batch.edits[k].kind() != batch.edits[count - 1 - k].kind()) return exchanging;
  }
  return false;
}

// Applies such a batch, journaled: each mesh member exchanges its values
// with the document and so holds what it replaced; every other member is
// applied and its inverse built first. The inverse comes back with the mesh
// members' outlines in their places (swap_batch_sides puts the values
// there); nothing when some member cannot be applied so (the caller rolls
// the journal back and simulates instead, which tells why).
std::optional<DocumentEdit> exchange_batch(Document& document, edit::Batch& forward, edit_detail::Journal& journal) {
  const std::size_t count = forward.edits.size();
  edit::Batch inverse;
  inverse.edits.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    DocumentEdit& member = forward.edits[k];
    DocumentEdit& undoing = inverse.edits[count - 1 - k];
    if (edit_detail::is_exchange_kind(member)) {
      undoing = edit_detail::outline_of(member);
      const auto exchange = edit_detail::exchange_object_values(document, member, false, &journal);
      if (exchange != edit_detail::Exchange::exchanged) return std::nullopt;
      continue;
    }
    auto built = edit_detail::inverse_of_single(document, member);
    if (!built || !edit_detail::apply_journaled(document, member, journal)) return std::nullopt;
    undoing = std::move(*built);
  }
  return DocumentEdit(std::move(inverse));
}

// Swaps each mesh member of a batch with its counterpart on the other side
// (the other side lists the members last first): the values go where the
// outline was.
void swap_batch_sides(edit::Batch& a, edit::Batch& b) noexcept {
  const std::size_t count = a.edits.size();
  for (std::size_t k = 0; k < count && count == b.edits.size(); ++k) {
    if (edit_detail::is_exchange_kind(a.edits[k])) std::swap(a.edits[k], b.edits[count - 1 - k]);
  }
}

// Applies a side whose counterpart's values live in the document: its mesh
// members exchange theirs with the document, the others apply.
bool exchange_side(Document& document, DocumentEdit& side, edit_detail::Journal& journal) {
  auto* batch = side.get_if<edit::Batch>();
  if (batch == nullptr) {
    return edit_detail::exchange_object_values(document, side, false, &journal) == edit_detail::Exchange::exchanged;
  }
  for (DocumentEdit& member : batch->edits) {
    if (edit_detail::is_exchange_kind(member)) {
      if (!exchange_side(document, member, journal)) return false;
    } else if (!edit_detail::apply_journaled(document, member, journal)) {
      return false;
    }
  }
  return true;
}

// Applies the entry's `side` (its inverse for undo, its forward edit for
// redo), journaled. An entry whose other side lives in the document
// exchanges values with it instead; the two sides change places once nothing
// can fail any more (swap_exchanged_sides), so that the side applied last is
// always the one the document holds. An entry shared with a copy of the
// stacks (a tool's snapshot) is copied before it changes.
bool apply_side(Document& document, std::shared_ptr<HistoryEntry>& entry, DocumentEdit HistoryEntry::*side,
                edit_detail::Journal& journal) {
  if (!entry->applied_side_in_document) {
    return edit_detail::apply_journaled(document, (*entry).*side, journal).has_value();
  }
  if (entry.use_count() > 1) entry = std::make_shared<HistoryEntry>(*entry);
  return exchange_side(document, (*entry).*side, journal);
}

void swap_exchanged_sides(HistoryEntry& entry) noexcept {
  if (!entry.applied_side_in_document) return;
  auto* forward = entry.forward.get_if<edit::Batch>();
  auto* inverse = entry.inverse.get_if<edit::Batch>();
  if (forward != nullptr && inverse != nullptr) {
    swap_batch_sides(*forward, *inverse);
  } else {
    std::swap(entry.forward, entry.inverse);
  }
}

// Takes the top entry off `from`, applies its `side`, installs its sanitised
// `selection` and moves it onto `to`. False, with the entry back on `from`
// and the model as before, when the side does not apply; running out of
// memory changes nothing either.
bool move_top_entry(Document& document, HistoryStack& from, HistoryStack& to, DocumentEdit HistoryEntry::*side,
                    SelectionState HistoryEntry::*selection) {
  to.reserve_one_more();
  std::shared_ptr<HistoryEntry> entry = from.take_back();
  edit_detail::Journal journal;
  try {
    if (!apply_side(document, entry, side, journal)) {
      from.push_back(std::move(entry));
      return false;
    }
    SelectionState sanitized = sanitize_selection((*entry).*selection, document.model);
    journal.clear();
    swap_exchanged_sides(*entry);
    document.selection = std::move(sanitized);
    to.push_back(std::move(entry));
    return true;
  } catch (...) {
    journal.roll_back(document, 0);
    from.push_back(std::move(entry));
    throw;
  }
}

// What resolving an edit against the animation cursor changes besides the
// model, put back when a later step of the commit fails.
struct CursorState {
  IdMap<Transform> transform_overrides;
  std::optional<IdSet> pending_key_selection;
};

// Checks the prepared forward edit against the document limits, applies it
// and records it. Everything that can run out of memory comes before the
// first change that cannot be taken back: the application is journaled (a
// mesh exchange too), the selection before the follow-up is kept, and both
// are put back on failure; the entry's memory is taken before the history
// changes. `forward` must stay where it is until this returns: the journal
// names its entries. New objects come out of `made` where it holds them.
CommitResult commit_forward(Document& document, DocumentEdit& forward, CoalescingKey key, MadeObjects* made) {
  edit_detail::Journal journal;
  // What undo applies, built before the forward edit is applied; for a mesh
  // exchange the forward edit itself once it holds the replaced values, the
  // history keeping the forward edit's outline, its values being the
  // document's.
  DocumentEdit inverse;
  bool forward_in_document = false;
  DocumentEdit outline;
  edit::SetVertexPositions captured;
  edit_detail::ResolvedVertexEntries resolved;
  std::shared_ptr<AnimationLibrary> old_animation;
  std::optional<SelectionState> before;
  const std::optional<ToolInteraction> interaction_before = document.tool_interaction;
  const CommandId tool_before = document.active_tool;
  try {
    // The limits a load enforces bound every commit: an edit that would grow
    // the document past one is refused before it is applied. The size after
    // is recorded for the next commit when it is known.
    std::optional<DocumentSize> size_after;
    bool measure_once_applied = false;
    const bool size_known = document.measured_size && document.measured_revision == document.revision;
    if (!edit_detail::may_change_size(forward)) {
      if (size_known) size_after = document.measured_size;
    } else if (const auto change = edit_detail::size_change(document, forward)) {
      const bool grows = change->added.exceeds_somewhere(change->removed);
      if (grows || size_known) {
        const DocumentSize before_size = edit_detail::measured_model_size(document);
        const DocumentSize after_size = before_size - change->removed + change->added;
        if (grows) {
          if (const auto over = first_exceeded(after_size, document.limits)) return std::unexpected(EditError{*over});
        }
        size_after = after_size;
      }
    } else {
      measure_once_applied = true;
    }

    bool batch_exchanged = false;
    if (auto* batch = forward.get_if<edit::Batch>(); batch != nullptr && exchanges_in_place(*batch)) {
      if (auto exchanged = exchange_batch(document, *batch, journal)) {
        inverse = std::move(*exchanged);
        batch_exchanged = forward_in_document = true;
      } else {
        journal.roll_back(document, 0);
      }
    }
    if (batch_exchanged) {
      // Applied, the inverse built alongside.
    } else if (forward.is<edit::Batch>()) {
      // The simulation that builds a batch's inverse applies the members to
      // the document itself; keep that application unless the batch is a
      // no-op.
      auto simulated = edit_detail::simulate_edit(document, forward, journal, made);
      if (!simulated) {
        journal.roll_back(document, 0);
        return std::unexpected(simulated.error());
      }
      if (forward == *simulated) {
        journal.roll_back(document, 0);
        return Committed{false};
      }
      inverse = std::move(*simulated);
    } else if (const auto* positions = forward.get_if<edit::SetVertexPositions>()) {
      // A drag step: resolve the vertices once for the inverse and the write.
      auto found = edit_detail::resolve_vertex_entries(document, positions->entries);
      if (!found) return std::unexpected(found.error());
      resolved = std::move(*found);
      captured = edit_detail::capture_vertex_positions(document, *positions, resolved);
      if (positions->entries == captured.entries) return Committed{false};
      journal.record(
          [&captured, &resolved](Document& d) { edit_detail::write_vertex_positions(d, captured, resolved, nullptr); });
      edit_detail::write_vertex_positions(document, *positions, resolved, nullptr);
    } else if (const auto* animation = forward.get_if<edit::SetAnimation>()) {
      // The timeline commits the whole library on every drag frame: compare in
      // place and hand the old library to the inverse instead of copying it.
      if (animation->library == document.model.animation) return Committed{false};
      old_animation = std::make_shared<AnimationLibrary>();
      journal.record([old_animation](Document& d) { d.model.animation = std::move(*old_animation); });
      *old_animation = std::move(document.model.animation);
      const auto applied = edit_detail::apply_journaled(document, forward, journal);
      if (!applied) {
        journal.roll_back(document, 0);
        return std::unexpected(applied.error());
      }
    } else {
      // New meshes: the document takes the edit's values and the edit the
      // ones they replace, which makes it the inverse.
      if (edit_detail::is_exchange_kind(forward)) {
        DocumentEdit shape = edit_detail::outline_of(forward);
        const auto exchange = edit_detail::exchange_object_values(document, forward, true, &journal);
        if (exchange == edit_detail::Exchange::unchanged) return Committed{false};
        if (exchange == edit_detail::Exchange::exchanged) {
          outline = std::move(shape);
          forward_in_document = true;
        }
      }
      if (!forward_in_document) {
        auto built = edit_detail::inverse_of_single(document, forward);
        if (!built) return std::unexpected(built.error());
        if (forward == *built) return Committed{false};
        const auto applied = edit_detail::apply_journaled(document, forward, journal, made);
        if (!applied) {
          journal.roll_back(document, 0);
          return std::unexpected(applied.error());
        }
        inverse = std::move(*built);
      }
    }
    if (measure_once_applied) {
      const DocumentSize applied_size = model_size(document.model);
      if (const auto over = first_exceeded(applied_size, document.limits)) {
        journal.roll_back(document, 0);
        return std::unexpected(EditError{*over});
      }
      size_after = applied_size;
    }
    // Applying never touches the selection, so this is the selection before.
    before = clone_selection(document.selection);
    update_selection_after_edit(document, forward);
    SelectionState after = clone_selection(document.selection);
    EntrySlot slot = reserve_entry(document, forward, key);

    // Nothing below can fail.
    journal.clear();
    if (batch_exchanged) {
      swap_batch_sides(*forward.get_if<edit::Batch>(), *inverse.get_if<edit::Batch>());
    } else if (forward_in_document) {
      inverse = std::move(forward);
      forward = std::move(outline);
    } else if (old_animation) {
      inverse = DocumentEdit(edit::SetAnimation{std::move(*old_animation)});
    } else if (forward.is<edit::SetVertexPositions>()) {
      inverse = DocumentEdit(std::move(captured));
    }
    settle_open_gesture(document, key);
    record_entry(document, std::move(slot), std::move(forward), std::move(inverse), std::move(*before),
                 std::move(after), forward_in_document);
    document.measured_size = size_after;
    document.measured_revision = document.revision;
    return Committed{true};
  } catch (...) {
    if (before) {
      document.selection = std::move(*before);
      document.tool_interaction = interaction_before;
      document.active_tool = tool_before;
    }
    journal.roll_back(document, 0);
    throw;
  }
}

CommitResult commit_resolved(Document& document, DocumentEdit edit, CoalescingKey key, MadeObjects* made) {
  finish_pending_uv_stroke(document);

  // Only a set cursor stages or keys.
  std::optional<CursorState> cursor;
  if (document.animation_cursor) {
    cursor.emplace(CursorState{document.transform_overrides, document.pending_key_selection});
  }
  try {
    EditResolution resolution = resolve_edit(document, std::move(edit));
    if (const auto* missing = std::get_if<EditResolution::MissingObject>(&resolution.value)) {
      return std::unexpected(EditError{missing->object_id});
    }
    if (std::holds_alternative<EditResolution::Staged>(resolution.value)) return Committed{true};

    auto forward = prepare_forward_edit(document, std::move(std::get<EditResolution::Commit>(resolution.value).edit));
    if (!forward) return std::unexpected(forward.error());
    return commit_forward(document, *forward, key, made);
  } catch (...) {
    if (cursor) {
      document.transform_overrides = std::move(cursor->transform_overrides);
      document.pending_key_selection = std::move(cursor->pending_key_selection);
    }
    throw;
  }
}

}  // namespace

CommitResult commit_edit(Document& document, DocumentEdit edit, CoalescingKey key) {
  return commit_resolved(document, std::move(edit), key, nullptr);
}

CommitResult commit_edit(Document& document, DocumentEdit edit, CoalescingKey key, MadeObjects made) {
  return commit_resolved(document, std::move(edit), key, &made);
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
  return move_top_entry(document, document.undo_stack, document.redo_stack, &HistoryEntry::inverse,
                        &HistoryEntry::selection_before);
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
  if (!move_top_entry(document, document.redo_stack, document.undo_stack, &HistoryEntry::forward,
                      &HistoryEntry::selection_after)) {
    return false;
  }
  const HistoryEntry& redone = document.undo_stack.back();
  const std::uint64_t state = known == redone.state_before ? redone.state_after : 0;
  ++document.revision;
  edit_detail::note_model_state(document, state);
  return true;
}

void set_selection(Document& document, SelectionState selection, CommandId tool) {
  // The copy for the top entry first: running out of memory then leaves
  // both selections as they were.
  if (!document.undo_stack.empty()) {
    SelectionState copy = clone_selection(selection);
    document.undo_stack.mutable_back().selection_after = std::move(copy);
  }
  document.selection = std::move(selection);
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
