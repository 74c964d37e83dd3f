/*
 * Reads and writes the manifest's metadata object, in which the record's id and title sit beside
 * the project's own members. Reading takes two passes: read_record stores id and title directly
 * and sets the other members aside as raw values with their offsets, then these are converted, or
 * filled from a fresh default record where absent. A project member of the wrong kind therefore
 * fails only after the whole record has been read. Writing puts both groups back into one flat
 * object.
 */
#include <array>

#include "records/read_helpers.hpp"
#include "rulka/format/manifest/manifest.hpp"
#include "rulka/format/records/record_value.hpp"

namespace rulka::format {
namespace {

using R = FieldRule;

// "id" and "title" belong to the manifest record; the other members are the
// project metadata's own, stored in the same object.
enum Field : std::size_t { kId, kTitle, kAuthor, kSummary, kTags, kCreatedAt, kModifiedAt, kFieldCount };

// Entries stand in the order of Field, whose values index this table. The defaulted members come
// last, as the loop that notes missing ones runs from kAuthor to the end.
constexpr std::array<FieldSpec, kFieldCount> kMetadataFields{
    FieldSpec{"id"},
    FieldSpec{"title"},
    FieldSpec{"author", R::Defaulted},
    FieldSpec{"summary", R::Defaulted},
    FieldSpec{"tags", R::Defaulted},
    FieldSpec{"createdAt", R::Defaulted},
    FieldSpec{"modifiedAt", R::Defaulted},
};
constexpr RecordShape kManifestMetadata{"struct ManifestMetadata", "struct ManifestMetadata with 2 elements",
                                        kMetadataFields, /*object_only=*/true,
                                        /*keeps_unknown_keys=*/true};

// A project-metadata member as it stood in the text, read once the
// manifest's own members are known to be complete.
struct KeptMember {
  JsonValue value;
  std::size_t offset = 0;
};

// Stops at the first element that is not text, so no partial list is returned. The caller gives
// the error its position.
std::expected<std::vector<std::string>, JsonError> tags_from_value(const JsonValue& value) {
  auto elements = value_seq(value);
  if (!elements) return std::unexpected(elements.error());
  std::vector<std::string> tags;
  tags.reserve(elements->size());
  for (const JsonValue& element : *elements) {
    auto tag = value_text(element);
    if (!tag) return std::unexpected(tag.error());
    tags.push_back(std::move(*tag));
  }
  return tags;
}

}  // namespace

std::expected<ManifestMetadata, JsonError> deserialize_manifest_metadata(JsonReader& reader) {
  ManifestMetadata metadata;
  std::array<KeptMember, kFieldCount> kept;
  auto given =
      read_record(reader, kManifestMetadata, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
        switch (field) {
          case kId: return store(metadata.id, read_uuid(r));
          case kTitle: return store(metadata.title, read_text(r));
          default:
            // The offset has to be taken before read_value moves the reader past the value,
            // because later errors are reported there.
            r.peek();
            kept[field].offset = r.offset();
            return store(kept[field].value, r.read_value());
        }
      });
  if (!given) return std::unexpected(given.error());
  // Every member is written: one that is missing takes its default.
  for (std::size_t field = kAuthor; field < kFieldCount; ++field) {
    // A missing member does not fail the read; it leaves one note under its key.
    if (!field_given(*given, field)) {
      reader.note(ReadNote::Kind::RepairedValue, kManifestMetadata.type_text, kMetadataFields[field].key);
    }
  }

  // Keeps the message but points it at the member's start, so a bad third tag is reported where
  // the tags value begins.
  auto place = [&](Field field, const JsonError& error) { return reader.error_at(kept[field].offset, error.message); };
  std::optional<ProjectMetadata> defaults;
  auto fallback = [&]() -> const ProjectMetadata& {
    if (!defaults) defaults = new_project_metadata();  // one record (one clock reading) per read
    return *defaults;
  };
  ProjectMetadata& project = metadata.project;
  for (Field field : {kAuthor, kSummary}) {
    std::string& target = field == kAuthor ? project.author : project.summary;
    if (!field_given(*given, field)) {
      target = field == kAuthor ? fallback().author : fallback().summary;
      continue;
    }
    auto text = value_text(kept[field].value);
    if (!text) return std::unexpected(place(field, text.error()));
    target = std::move(*text);
  }
  if (field_given(*given, kTags)) {
    auto tags = tags_from_value(kept[kTags].value);
    if (!tags) return std::unexpected(place(kTags, tags.error()));
    project.tags = std::move(*tags);
  } else {
    project.tags = fallback().tags;
  }
  // Both times stay JSON values and are not checked here. If both are missing, they come from the
  // same default record.
  project.created_at = field_given(*given, kCreatedAt) ? std::move(kept[kCreatedAt].value) : fallback().created_at;
  project.modified_at = field_given(*given, kModifiedAt) ? std::move(kept[kModifiedAt].value) : fallback().modified_at;
  return metadata;
}

// Writes members only, so the caller must already have an object open and must close it.
void emit_project_metadata_members(JsonEmitter& out, const ProjectMetadata& metadata) {
  serialize_text_field(out, "author", metadata.author);
  serialize_text_field(out, "summary", metadata.summary);
  out.key("tags");
  out.begin_array();
  for (const std::string& tag : metadata.tags) out.string_value(tag);
  out.end_array();
  out.key("createdAt");
  out.json_value(metadata.created_at);
  out.key("modifiedAt");
  out.json_value(metadata.modified_at);
}

void emit_manifest_metadata(JsonEmitter& out, const ManifestMetadata& metadata) {
  out.begin_object();
  serialize_id_field(out, "id", metadata.id);
  serialize_text_field(out, "title", metadata.title);
  emit_project_metadata_members(out, metadata.project);
  out.end_object();
}

}  // namespace rulka::format
