#include "rulka/core/command/lathe_object.hpp"

#include <utility>

#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/lathe_builder.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace rulka {

EditOutcome create_lathe_array_object(Document& document, std::span<const Vector2> profile, std::uint16_t segments,
                                      std::uint8_t profile_subdivisions, bool bottom_cap, bool top_cap) {
  if (profile.size() < 2) return unchanged_outcome();
  auto mesh = build_lathe_mesh(profile, segments, profile_subdivisions, bottom_cap, top_cap);
  if (!mesh || mesh->faces.empty()) return unchanged_outcome();
  SceneObject object = new_scene_object(unique_object_name(document.model.objects, "Lathe"));
  object.mesh = std::move(*mesh);
  object.uv_workspace = new_uv_workspace(object.mesh);
  const CommandId tool = document.active_tool;
  edit::CreateObjects create;
  create.objects.push_back(ObjectInsertion{std::move(object), document.model.objects.size()});
  EditOutcome outcome = commit_command_edit(document, std::move(create));
  // The create follow-up selected the new object and closed the tool; keep
  // the Lathe tool open for the next profile.
  if (outcome) document.active_tool = tool;
  return outcome;
}

}  // namespace rulka
