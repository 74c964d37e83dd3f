#pragma once
// Whether a project has unsaved changes is told by a 64-bit hash of its
// model, compared with the hash taken when it was opened or saved.
//
// The hashed text is one compact JSON object with the members "metadata",
// "layers", "animation", "referenceImage", "renderSettings", "document_id",
// "name", "objects" (each with its whole mesh), "materials", "projectUnit"
// and "symmetry", in that order; every record lists its members in
// declaration order, 32-bit floats in their shortest form, NaN and
// infinities as null, sets in sorted order. The editor state, the history,
// the selection and anything only a package holds are not in it.
//
// The text is streamed: it is never held whole, only a few megabytes of it
// at a time, long values (a picture, an atlas) in pieces too.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/project_model.hpp"

namespace rulka::format {

struct ByteSinkError {
  std::string message;
  friend bool operator==(const ByteSinkError&, const ByteSinkError&) = default;
};

// Takes the next piece of text, in order; the first failure ends the write.
using ByteSink = std::function<std::expected<void, ByteSinkError>(std::string_view bytes)>;

// The text into `sink`, in pieces of any size; fails only with the sink's
// first error. Two calls on an unchanged model write the same bytes.
std::expected<void, ByteSinkError> write_project_hash_json(const ProjectModel& model, const ByteSink& sink);
std::expected<void, ByteSinkError> write_project_hash_json(const Document& document, const ByteSink& sink);

// SipHash-1-3 with zero keys over the text above. Taken on a thread bound
// to long work (rulka/base/work_progress.hpp), a cancel ends it within a
// few kilobytes of text by throwing WorkCancelled.
std::uint64_t project_hash(const ProjectModel& model);
std::uint64_t project_hash(const Document& document);

}  // namespace rulka::format
