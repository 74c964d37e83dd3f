#include "rulka/core/command/lathe_object.hpp"

#include <algorithm>
#include <utility>

#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/command/edit_limits.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/lathe_builder.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace rulka {
namespace {

// The lathe's mesh at most, from the profile's length and the settings: a
// ring of vertices per smoothed profile point, a quad between neighbouring
// rings per segment and a cap at each end, with the one UV map of a new
// object.
std::optional<CommandFailure> lathe_refusal(const Document& document, std::uint64_t points, std::uint64_t segments,
                                            std::uint8_t profile_subdivisions) {
  const std::uint64_t rings = profile_subdivisions <= 1 ? points : (points - 1) * profile_subdivisions + 1;
  const std::uint64_t around = std::max<std::uint64_t>(segments, 3);
  const std::uint64_t quads = (rings - 1) * around;
  DocumentSize made;
  using M = DocumentMeasure;
  made[M::faces] = quads + 2;
  made[M::vertices] = rings * around;
  made[M::edges] = rings * around + quads;
  const std::uint64_t corners = 4 * quads + 2 * around;
  made[M::vertex_references] = corners + 2 * made[M::edges];
  made[M::uv_entries] = made[M::faces];
  made[M::uv_corners] = 2 * corners;
  return refusal_beyond_limits(document, {}, made);
}

}  // namespace

EditOutcome create_lathe_array_object(Document& document, std::span<const Vector2> profile, std::uint16_t segments,
                                      std::uint8_t profile_subdivisions, bool bottom_cap, bool top_cap) {
  if (profile.size() < 2) return unchanged_outcome();
  if (auto refused = lathe_refusal(document, profile.size(), segments, profile_subdivisions)) {
    return failed_outcome(*refused);
  }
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
