#pragma once
// The Cut Through command: exactly one selected object and one selected face
// in face mode; the face is pushed through its object (cut_face_through) and
// the new mesh committed as its own undo step.
#include <cstdint>
#include <expected>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/csg/cut_face_through.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

struct CutThroughOutcome {
  enum class Kind : std::uint8_t { needs_one_face, missing_object, failed, committed };
  Kind kind = Kind::needs_one_face;
  CutThroughStatus status = CutThroughStatus::invalid_source;  // failed only
  std::uint64_t tunnel_faces = 0;                              // committed only
  friend constexpr bool operator==(const CutThroughOutcome&, const CutThroughOutcome&) = default;
};

// The interface's message: a Fluent id and, for "cut-through-created", the
// `count` argument.
struct CutThroughMessage {
  const char* message_id = "";
  bool has_count = false;
  std::uint64_t count = 0;
};
CutThroughMessage cut_through_message(const CutThroughOutcome& outcome);

// The command: exactly one selected object and one selected face in face
// mode; commits the new mesh as its own undo step and selects the tunnel
// faces. Nothing but the commit's own failure is an error.
[[nodiscard]] std::expected<CutThroughOutcome, CommandFailure> cut_through(Document& document);

}  // namespace rulka
