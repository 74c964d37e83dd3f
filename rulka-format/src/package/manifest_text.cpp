/*
 * Writes the manifest text top down from a project model, optionally over an earlier manifest. The
 * writer's constructor settles whether it merges and which editor-state members it replaces;
 * root() then hands a list of fresh members to write_manifest_level, and their callbacks descend
 * through model and state to metadata, scene and animation as the text reaches them. When merging,
 * a key left out of a list keeps its earlier value, so leaving one out is how a level preserves
 * data. The string, sink and estimate entry points share this writer, and
 * stored_editor_state_members prepares the editor members in their stored spelling.
 */
#include "package/manifest_text.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "export/large_buffer.hpp"
#include "rulka/format/manifest/manifest.hpp"
#include "rulka/format/records/animation.hpp"
#include "rulka/format/records/editor_state.hpp"
#include "rulka/format/records/layer.hpp"
#include "rulka/format/records/material.hpp"
#include "rulka/format/records/project_unit.hpp"
#include "rulka/format/records/reference_image.hpp"
#include "rulka/format/records/render_settings.hpp"
#include "rulka/format/records/scene_object.hpp"
#include "rulka/format/records/symmetry.hpp"

namespace rulka::format {
namespace {

// The id members as the stored form spells them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSelectionSpellings{{
    {"objectIds", "objectIDs"},
    {"activeObjectId", "activeObjectID"},
    {"vertexIds", "vertexIDs"},
    {"activeVertexId", "activeVertexID"},
    {"edgeIds", "edgeIDs"},
    {"activeEdgeId", "activeEdgeID"},
    {"faceIds", "faceIDs"},
    {"activeFaceId", "activeFaceID"},
}};

constexpr std::array<std::string_view, 4> kEditorMembersInOrder{"camera", "grid", "selection", "activeTool"};

// A version that is not a non-negative JSON integer counts as 1.
std::uint64_t version_of(const std::optional<JsonValue>& value) {
  if (value) {
    if (const auto* n = std::get_if<std::uint64_t>(&value->value)) return *n;
  }
  return 1;
}

// Borrows the sources and the model, so both must outlive it. A copy of a writer that is not
// merging would still refer to the first writer's empty_.
class ManifestWriter {
 public:
  explicit ManifestWriter(const ManifestSources& sources)
      : s_(sources),
        model_(*sources.model),
        merging_(sources.earlier != nullptr && sources.earlier->level(ManifestLevel::Root).is_object),
        earlier_(merging_ ? *sources.earlier : empty_) {
    // With an editor state given, its members replace the earlier ones; without one, a fresh
    // manifest gets the defaults. Merging without one leaves editor_members_ empty, so the earlier
    // camera, grid, selection and tool are copied through.
    if (s_.editor_state != nullptr) {
      editor_members_ = stored_editor_state_members(*s_.editor_state);
    } else if (!merging_) {
      // The default emitter writes members without braces, so they are wrapped in an object here
      // to be read back as one.
      editor_members_ = std::get<JsonObject>(build_json_value([](JsonEmitter& out) {
                                               out.begin_object();
                                               emit_default_editor_state_members(out);
                                               out.end_object();
                                             }).value);
    }
  }

  std::string run() {
    std::string text;
    detail::reserve_large(text, size_estimate());
    JsonEmitter out(text);
    root(out);
    return text;
  }

  bool run_into(JsonTextSink sink) {
    JsonEmitter out(std::move(sink), TextForm::Stored);
    root(out);
    return out.finish();
  }

  // Generous for what grows with the model, so the text is rarely copied to
  // grow: a face's coordinate entry of a map with its widened floats, a
  // reference picture's and an atlas's base64.
  std::uint64_t size_estimate() const {
    // The earlier text counts in full because nearly all of it may be kept.
    std::uint64_t bytes = 64 * 1024 + (earlier_.text.size());
    for (const StoredObject& stored : s_.objects) {
      std::uint64_t corners = 0;
      for (const Face& face : stored.mesh->faces) corners += face.vertex_ids.size();
      const UvWorkspace& workspace = *stored.workspace;
      // 48 bytes hold a 36-character UUID with its quotes and separator, with some to spare.
      bytes += 4096 + 48 * (stored.object->hidden_face_ids.size() + stored.object->children_ids.size());
      // For a cube of six quads (24 corners) one map counts 256 + 48 * 6 + 64 * 24 = 2080 bytes.
      bytes += workspace.maps.size() * (256 + 48 * stored.mesh->faces.size() + 64 * corners);
      for (const UvMap& map : workspace.maps) bytes += 112 * map.seam_edges.size();
      if (workspace.material_atlas)
        bytes += 3 * workspace.material_atlas->texels.size() + 64 * workspace.material_atlas->material_ids.size();
    }
    // Base64 turns 3 bytes into 4 characters, so 3000 image bytes count as 4000; the added 1024
    // also covers padding and the rounding down of the division.
    if (model_.reference_image) bytes += model_.reference_image->image_data.size() * 4 / 3 + 1024;
    bytes += 512 * (model_.materials.size() + model_.layers.size());
    return bytes;
  }

 private:
  using Members = std::vector<FreshMember>;

  void root(JsonEmitter& out) {
    std::uint64_t version = manifest_version_for(model_.objects);
    // Saving never lowers the version: an earlier 7 with a model that needs 5 stays 7, while an
    // unreadable earlier version counts as 1 and gives way to 5.
    if (merging_) version = std::max(version_of(earlier_.version), version);
    Members members{
        {"version", [version](JsonEmitter& o) { o.u64_value(version); }},
        {"model", [this](JsonEmitter& o) { write_manifest_level(o, earlier_, ManifestLevel::Model, model_members()); }},
        {"meshPathsByObjectID",
         [this](JsonEmitter& o) {
           o.begin_object();
           for (const auto& [key, path] : s_.mesh_paths) serialize_text_field(o, key, path);
           o.end_object();
         }},
    };
    // When merging, these two stay as the earlier root had them, even if it lacked them.
    if (!merging_) {
      members.push_back({"format", [](JsonEmitter& o) { o.string_value(kPackageFormat); }});
      members.push_back({"thumbnailPath", [](JsonEmitter& o) { o.string_value(kThumbnailPath); }});
    }
    write_manifest_level(out, earlier_, ManifestLevel::Root, std::move(members));
  }

  // Only "state" is fresh, so other members of the earlier model object survive. The editor spans
  // go to this level because the editor members stand directly in the state.
  Members model_members() {
    return {{"state", [this](JsonEmitter& o) {
               write_manifest_level(o, earlier_, ManifestLevel::State, state_members(), s_.editor_spans);
             }}};
  }

  Members state_members() {
    Members members{
        {"referenceImage",
         [this](JsonEmitter& o) {
           // Through the field writer, which also writes the key.
           if (model_.reference_image) {
             emit_reference_image(o, *model_.reference_image);
           } else {
             // Null is written rather than the key left out; otherwise a merge would keep the
             // earlier picture after the model dropped it.
             o.null_value();
           }
         }},
        {"renderSettings", [this](JsonEmitter& o) { emit_render_settings(o, model_.render_settings); }},
        {"projectUnit", [this](JsonEmitter& o) { emit_project_unit(o, model_.project_unit); }},
        {"symmetry", [this](JsonEmitter& o) { emit_symmetry(o, model_.symmetry); }},
        {"metadata",
         [this](JsonEmitter& o) { write_manifest_level(o, earlier_, ManifestLevel::Metadata, metadata_members()); }},
        {"scene",
         [this](JsonEmitter& o) {
           write_manifest_level(o, earlier_, ManifestLevel::Scene, scene_members(), s_.scene_spans);
         }},
    };
    for (const auto& [key, value] : editor_members_) {
      // The key view and the captured value both point into editor_members_, which must stay
      // unchanged until the state is written.
      members.push_back({key, [&value = value](JsonEmitter& o) { o.json_value(value); }});
    }
    return members;
  }

  Members metadata_members() {
    // The callbacks run after this function returns. That works because the captured reference is
    // bound to the model's own metadata, not to a local object.
    const ProjectMetadata& metadata = model_.metadata;
    return {
        {"author", [&metadata](JsonEmitter& o) { o.string_value(metadata.author); }},
        {"summary", [&metadata](JsonEmitter& o) { o.string_value(metadata.summary); }},
        {"tags",
         [&metadata](JsonEmitter& o) {
           o.begin_array();
           for (const std::string& tag : metadata.tags) o.string_value(tag);
           o.end_array();
         }},
        {"createdAt", [&metadata](JsonEmitter& o) { o.json_value(metadata.created_at); }},
        {"modifiedAt", [&metadata](JsonEmitter& o) { o.json_value(metadata.modified_at); }},
        {"id", [this](JsonEmitter& o) { o.uuid_value(model_.id); }},
        {"title", [this](JsonEmitter& o) { o.string_value(model_.title); }},
    };
  }

  Members scene_members() {
    // These lists are replaced whole: an earlier object, material or layer is not merged with its
    // successor, so members the emitters don't write are lost. Members of the scene under other
    // keys are kept.
    return {
        {"objects",
         [this](JsonEmitter& o) {
           o.begin_array();
           for (const StoredObject& stored : s_.objects) {
             emit_scene_object_with(o, *stored.object, stored.placeholder, *stored.workspace);
           }
           o.end_array();
         }},
        {"materials",
         [this](JsonEmitter& o) {
           o.begin_array();
           for (const Material& material : model_.materials) emit_material(o, material);
           o.end_array();
         }},
        {"layers",
         [this](JsonEmitter& o) {
           o.begin_array();
           for (const SceneLayer& layer : model_.layers) emit_scene_layer(o, layer);
           o.end_array();
         }},
        {"animation",
         [this](JsonEmitter& o) {
           // Animation is merged as a level of its own, so its earlier members other than the
           // version and the clips remain.
           write_manifest_level(
               o, earlier_, ManifestLevel::Animation,
               {
                   {"schemaVersion", [this](JsonEmitter& a) { a.u64_value(model_.animation.schema_version); }},
                   {"clips",
                    [this](JsonEmitter& a) {
                      a.begin_array();
                      for (const TransformAnimationClip& clip : model_.animation.clips) {
                        emit_animation_clip(a, clip);
                      }
                      a.end_array();
                    }},
               });
         }},
    };
  }

  const ManifestSources& s_;
  const ProjectModel& model_;
  // Stands in for the earlier manifest when there is none to merge: no level is an object and none
  // has members.
  ManifestOutline empty_;
  bool merging_;
  // Must stay declared after merging_, since members are initialized in declaration order and this
  // one's initializer reads that flag.
  const ManifestOutline& earlier_;
  JsonObject editor_members_;
};

}  // namespace

JsonObject stored_editor_state_members(const EditorState& state) {
  JsonValue value = serialize_editor_state_value(state);
  JsonObject members;
  auto* written = std::get_if<JsonObject>(&value.value);
  // An empty result replaces nothing, so a merge then keeps the earlier editor members.
  if (written == nullptr) return members;
  if (auto selection = written->find("selection"); selection != written->end()) {
    if (auto* fields = std::get_if<JsonObject>(&selection->second.value)) {
      for (const auto& [given, stored] : kSelectionSpellings) {
        auto found = fields->find(given);
        if (found == fields->end()) continue;
        // The value is moved out before the erase destroys its entry, then stored under the other
        // spelling, as "objectIds" becomes "objectIDs".
        JsonValue moved = std::move(found->second);
        fields->erase(found);
        fields->insert_or_assign(std::string(stored), std::move(moved));
      }
    }
  }
  for (std::string_view key : kEditorMembersInOrder) {
    // A member the state didn't write still gets an entry with a default value, so the earlier one
    // cannot survive a merge. Written members outside the four keys are dropped.
    JsonValue member;
    if (auto found = written->find(key); found != written->end()) member = std::move(found->second);
    members.insert_or_assign(std::string(key), std::move(member));
  }
  return members;
}

std::string write_package_manifest(const ManifestSources& sources) { return ManifestWriter(sources).run(); }

bool write_package_manifest(const ManifestSources& sources, JsonTextSink sink) {
  return ManifestWriter(sources).run_into(std::move(sink));
}

std::uint64_t package_manifest_size_estimate(const ManifestSources& sources) {
  // Building the writer also prepares the editor members, although the estimate has no term for
  // them; the fixed 64 KiB has to cover them.
  return ManifestWriter(sources).size_estimate();
}

}  // namespace rulka::format
