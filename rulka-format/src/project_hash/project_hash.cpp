#include <cassert>
#include <optional>

#include "rulka/base/siphash.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/format/json/emitter.hpp"
#include "rulka/format/manifest/manifest.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/format/records/animation.hpp"
#include "rulka/format/records/layer.hpp"
#include "rulka/format/records/material.hpp"
#include "rulka/format/records/project_unit.hpp"
#include "rulka/format/records/record.hpp"
#include "rulka/format/records/reference_image.hpp"
#include "rulka/format/records/render_settings.hpp"
#include "rulka/format/records/scene_object.hpp"
#include "rulka/format/records/symmetry.hpp"

namespace rulka::format {
namespace {

// The project model in declaration order, through the same record writers
// the files use (stream mode keeps every value as the document holds it).
void emit_project_model(JsonEmitter& out, const ProjectModel& model) {
  out.begin_object();
  out.key("metadata");
  out.begin_object();
  emit_project_metadata_members(out, model.metadata);
  out.end_object();
  serialize_scene_layer_list_field(out, "layers", model.layers);
  out.key("animation");
  emit_animation_library(out, model.animation);
  serialize_optional_reference_image_field(out, "referenceImage", model.reference_image);
  out.key("renderSettings");
  emit_render_settings(out, model.render_settings);
  serialize_id_field(out, "document_id", model.id);
  serialize_text_field(out, "name", model.title);
  serialize_scene_object_list_field(out, "objects", model.objects);
  serialize_material_list_field(out, "materials", model.materials);
  out.key("projectUnit");
  emit_project_unit(out, model.project_unit);
  out.key("symmetry");
  emit_symmetry(out, model.symmetry);
  out.end_object();
}

}  // namespace

std::expected<void, ByteSinkError> write_project_hash_json(const ProjectModel& model, const ByteSink& sink) {
  std::optional<ByteSinkError> failure;
  JsonEmitter out([&](std::string_view chunk) {
    auto written = sink(chunk);
    if (written) return true;
    failure = std::move(written.error());
    return false;
  });
  emit_project_model(out, model);
  if (!out.finish() && failure) return std::unexpected(std::move(*failure));
  return {};
}

std::expected<void, ByteSinkError> write_project_hash_json(const Document& document, const ByteSink& sink) {
  return write_project_hash_json(document.model, sink);
}

std::uint64_t project_hash(const ProjectModel& model) {
  SipHasher13 hasher(0, 0);
  auto written = write_project_hash_json(model, [&](std::string_view bytes) -> std::expected<void, ByteSinkError> {
    // A hash taken on a helper thread stops here when cancelled (the text
    // comes in pieces of a few kilobytes).
    check_cancelled();
    hasher.write(bytes);
    return {};
  });
  // The hashing sink never fails, so neither can the write.
  assert(written && "project serialization to hash cannot fail");
  (void)written;
  return hasher.finish();
}

std::uint64_t project_hash(const Document& document) { return project_hash(document.model); }

}  // namespace rulka::format
