/*
 * Shows the parent, camera, light, aim and keyframe controls of the selected scene object and
 * turns edits into requests. show_scene_node_inspector copies the object's components, replaces
 * camera and light with values sampled from the open clip, and lets the controls change that copy.
 * commit_scene_node then compares it with what was shown and decides between editing the object's
 * own values and writing or removing a key at the current frame. The document itself is not
 * written here, but the scene-lighting checkbox changes the render settings directly. Sliders show
 * angles in degrees and colours in sRGB, while the components hold radians and linear colour.
 */
#include "rulka/ui/sidebar/node_inspector.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "internal/angles.hpp"
#include "rulka/base/float.hpp"
#include "rulka/core/animation/animation_sampling.hpp"
#include "rulka/core/animation/scene_property_keys.hpp"
#include "rulka/core/command/scene_object_operations.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/scene/parent_chain.hpp"
#include "rulka/render/gl/srgb.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/shown_text.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "widgets/sidebar_controls.hpp"

namespace rulka::ui {
namespace {

// The result completes both the help target and the tooltip key; a key not listed here counts as
// "light".
std::string_view section_of(std::string_view key) {
  return key == "size" || key == "near" || key == "fov" || key == "far" ? "optics" : "light";
}

// Draws `control` as a help target of "scene-<section>" in help mode
// (disabled, full colours); the tooltip "scene-help-<section>" otherwise.
template <class Control>
auto help_wrapped(const Localizer& localizer, std::string_view section, Control control) {
  // The control runs exactly once in either mode and must return a value, which is why callers
  // with nothing to report return 0.
  ImGuiContext& context = *ImGui::GetCurrentContext();
  const bool help_mode = is_help_mode_on(context);
  if (help_mode) {
    ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
    ImGui::BeginDisabled(true);
  }
  auto result = control();
  if (help_mode) {
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
    ItemResponse response = last_item_response(false);
    // The item was drawn disabled, so the response is marked by hand as one that takes clicks.
    response.senses_click = true;
    mark_help_target(context, response, "scene-" + std::string(section));
  } else if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    show_tooltip_text(tr(localizer, "scene-help-" + std::string(section)));
  }
  return result;
}

void show_section_tooltip(const Localizer& localizer, std::string_view section) {
  // This tests the last item drawn, so it must be called directly after the control it explains.
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
  show_tooltip_text(tr(localizer, "scene-help-" + std::string(section)));
}

// The pointer refers into model.objects and is good only until that list changes. A missing id and
// an id that is no longer in the model both give null.
const SceneObject* find_object(const ProjectModel& model, const std::optional<Uuid>& id) {
  if (!id) return nullptr;
  for (const SceneObject& object : model.objects) {
    if (object.id == *id) return &object;
  }
  return nullptr;
}

// Whether walking up from `candidate` ends at a root without meeting `node`
// or going round a cycle.
bool may_become_parent(const ObjectIndex& index, const SceneObject& candidate, const Uuid& node) {
  // The walk starts at the candidate itself, so the node cannot become its own parent. With A
  // above B above C, choosing C as parent of A goes C, B, A and is refused; choosing A for C
  // reaches the root and is allowed.
  IdSet seen;
  const SceneObject* at = &candidate;
  while (true) {
    if (at->id == node) return false;
    // An id met twice means the stored parents already form a loop; without this test the walk
    // would not end.
    if (!seen.insert(at->id).second) return false;
    if (!at->parent_id) return true;
    const auto it = index.find(*at->parent_id);
    // A parent id that is not in the index is treated like a root.
    if (it == index.end()) return true;
    at = it->second;
  }
}

// A combo whose closed text may hold any bytes: the preview is drawn by us.
bool begin_text_combo(const char* id, const std::string& preview) {
  // Read before BeginCombo, which moves the cursor on. When the result is true the caller has to
  // call EndCombo.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool open = ImGui::BeginCombo(id, "", ImGuiComboFlags_None);
  const ImGuiStyle& style = ImGui::GetStyle();
  // The arrow button is a square as wide as the frame is high, so the text stops before it: a
  // combo 200 wide and 20 high leaves 180.
  const float clip_right = at.x + std::max(ImGui::CalcItemWidth() - ImGui::GetFrameHeight(), 0.0f);
  const ImVec4 clip(at.x, at.y, clip_right, at.y + ImGui::GetFrameHeight());
  // A null font and a size of 0 make ImGui use the current font and size.
  ImGui::GetWindowDrawList()->AddText(nullptr, 0.0f, ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y),
                                      ImGui::GetColorU32(ImGuiCol_Text), preview.data(),
                                      preview.data() + preview.size(), 0.0f, &clip);
  return open;
}

bool object_option(const SceneObject& object, bool selected) {
  // The options share the label "##option", so the object's id is what keeps them apart, also when
  // two objects have the same name. The name is drawn as separate text, so a "##" inside it is not
  // taken as an ImGui id.
  sidebar::push_object_id(object.id);
  const bool picked = ImGui::Selectable("##option", selected);
  ImGui::SameLine(0, 0);
  ImGui::TextUnformatted(shown_text(object.name).c_str());
  ImGui::PopID();
  return picked;
}

}  // namespace

bool scene_light_eq(const SceneLight& a, const SceneLight& b) { return a == b; }

// Comparing bits lets a NaN that nobody touched equal its own copy, where a float comparison would
// report a difference in every frame. commit_scene_node relies on this, so a new light field
// belongs here too.
bool same_light_bits(const SceneLight& a, const SceneLight& b) {
  return a.kind == b.kind && a.enabled == b.enabled && same_bits(a.color.x, b.color.x) &&
         same_bits(a.color.y, b.color.y) && same_bits(a.color.z, b.color.z) && same_bits(a.intensity, b.intensity) &&
         same_bits(a.range, b.range) && same_bits(a.inner_angle, b.inner_angle) &&
         same_bits(a.outer_angle, b.outer_angle) && same_bits(a.width, b.width) && same_bits(a.height, b.height) &&
         same_bits(a.falloff_exponent, b.falloff_exponent) && a.casts_shadow == b.casts_shadow;
}

namespace {
// Same rule as same_light_bits, for the camera's fields.
bool same_camera_bits(const SceneCamera& a, const SceneCamera& b) {
  return a.projection == b.projection && same_bits(a.field_of_view, b.field_of_view) &&
         same_bits(a.orthographic_size, b.orthographic_size) && same_bits(a.near_clip, b.near_clip) &&
         same_bits(a.far_clip, b.far_clip);
}
}  // namespace

float linear_to_srgb(float linear) {
  // NaN and both infinities become 0; the clamp alone would let NaN through and turn positive
  // infinity into 1.
  if (!std::isfinite(linear)) return 0.0f;
  const float c = std::clamp(linear, 0.0f, 1.0f);
  // The sRGB curve is linear near black and a power above it. An input of 0.5 gives about 0.735,
  // which show_light_color rounds to the byte 188.
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

float srgb_to_linear(float srgb) {
  // The input gets the same guard as in linear_to_srgb, so the renderer's conversion sees only
  // values from 0 to 1.
  return render::srgb_to_linear(std::isfinite(srgb) ? std::clamp(srgb, 0.0f, 1.0f) : 0.0f);
}

bool show_scene_property_slider(const Localizer& localizer, std::string_view key, float& value, float minimum,
                                float maximum) {
  // The key "fov" leads to the label "scene-node-fov", the id "##scene-node-fov" and the help text
  // "scene-help-optics". A key without such messages needs them added, and a new optics key must
  // also go into section_of.
  const std::string section(section_of(key));
  return show_with_help("scene-" + section, [&] {
    const std::string label = tr(localizer, "scene-node-" + std::string(key));
    const std::string id = "##scene-node-" + std::string(key);
    const std::string tooltip = tr(localizer, "scene-help-" + section);
    // No AlwaysClamp: drawing never rewrites a stored value; a drag writes
    // values inside the range.
    return add_slider_row(value, SliderRow{.label = label,
                                           .range = FloatOption{minimum, maximum},
                                           .format = "%.3f",
                                           .help = tooltip,
                                           .width = -1.0f,
                                           .layout = SliderLayout::label_beside,
                                           .slider_id = id});
  });
}

bool show_light_color(const Localizer& localizer, Vector3& linear_color) {
  // The clamp in linear_to_srgb keeps the product between 0 and 255, so the cast cannot overflow.
  // A channel brighter than 1 is shown as 255.
  const auto to_byte = [](float linear) {
    return static_cast<std::uint8_t>(std::lround(linear_to_srgb(linear) * 255.0f));
  };
  std::array<std::uint8_t, 4> srgb{to_byte(linear_color.x), to_byte(linear_color.y), to_byte(linear_color.z), 255};
  return show_with_help("scene-light", [&] {
    const bool edited = show_color_row(localizer, srgb);
    show_section_tooltip(localizer, "light");
    // An edited colour comes back opaque from the row, so the bytes are
    // the straight sRGB values.
    if (edited) {
      // The colour is written back only after an edit, because bytes are coarser than the stored
      // floats: 0.5 becomes 188, which is about 0.503 on the way back. Editing one channel
      // rewrites the other two from their bytes as well.
      linear_color = Vector3{srgb_to_linear(static_cast<float>(srgb[0]) / 255.0f),
                             srgb_to_linear(static_cast<float>(srgb[1]) / 255.0f),
                             srgb_to_linear(static_cast<float>(srgb[2]) / 255.0f)};
    }
    return edited;
  });
}

namespace {
// Key and remove-key buttons, inert without a clip.
void show_property_key_buttons(const Localizer& localizer, bool clip_available, bool& key, bool& remove_key) {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  // The buttons stay visible without a clip, but cannot be pressed.
  ImGui::BeginDisabled(!clip_available);
  const std::string help = tr(localizer, "scene-help-keys");
  const std::string key_label = tr(localizer, "scene-node-key");
  // The response has to be taken right after its button, since it describes the last item. The
  // part after "##" is not displayed.
  ItemResponse response = last_item_response(ImGui::Button((key_label + "##scene-node-key").c_str()));
  response = mark_help_target(context, attach_hover_help_text(response, help), "scene-keys");
  // The flags are only ever set here, so the caller must start them as false.
  if (response.clicked) key = true;
  ImGui::SameLine();
  const std::string remove_label = tr(localizer, "scene-node-remove-key");
  response = last_item_response(ImGui::Button((remove_label + "##scene-node-remove-key").c_str()));
  response = mark_help_target(context, attach_hover_help_text(response, help), "scene-keys");
  if (response.clicked) remove_key = true;
  ImGui::EndDisabled();
}
// The clip context: the selected clip, when it still exists.
std::optional<Uuid> inspected_clip(const Document& document, const TimelineState& timeline) {
  // The result stays empty when the timeline is closed, no clip is targeted, or the targeted id is
  // no longer among the model's clips; edits then go to the object's own values.
  std::optional<Uuid> clip;
  if (timeline.timeline_open && timeline.target_clip) {
    for (const auto& candidate : document.model.animation.clips) {
      if (candidate.id == *timeline.target_clip) clip = candidate.id;
    }
  }
  return clip;
}

bool show_camera_properties(const Localizer& localizer, SceneCamera& camera) {
  bool changed = false;
  const std::string projection_label = tr(localizer, "scene-node-projection");
  ImGui::TextUnformatted(projection_label.data(), projection_label.data() + projection_label.size());
  const bool perspective = camera.projection == SceneCameraProjection::perspective;
  changed |= help_wrapped(localizer, "optics", [&] {
    bool picked = false;
    const std::string preview = tr(localizer, perspective ? "scene-node-perspective" : "scene-node-orthographic");
    if (ImGui::BeginCombo("##node-projection", preview.c_str())) {
      // (message texts, not user names)
      for (const auto& [value, id] : {std::pair{SceneCameraProjection::perspective, "scene-node-perspective"},
                                      std::pair{SceneCameraProjection::orthographic, "scene-node-orthographic"}}) {
        const std::string text = tr(localizer, id);
        // Picking the projection that is already set is not a change, so it causes no commit.
        if (ImGui::Selectable(text.c_str(), camera.projection == value) && camera.projection != value) {
          camera.projection = value;
          picked = true;
        }
      }
      ImGui::EndCombo();
    }
    return picked;
  });
  // The projection is read again after the combo, so a new choice shows its own slider in the same
  // frame.
  if (camera.projection == SceneCameraProjection::perspective) {
    // The stored radians are replaced only when the slider reports an edit; converting to degrees
    // and back in each frame could alter the last bits and look like a change.
    float degrees = camera.field_of_view * kDegreesPerRadian;
    if (show_scene_property_slider(localizer, "fov", degrees, 1.0f, 179.0f)) {
      camera.field_of_view = degrees * kRadiansPerDegree;
      changed = true;
    }
  } else {
    changed |= show_scene_property_slider(localizer, "size", camera.orthographic_size, 0.04f, 1000.0f);
  }
  // The near slider ends at 10 and the far slider starts at 10.01, so dragging cannot bring the
  // two planes together.
  changed |= show_scene_property_slider(localizer, "near", camera.near_clip, 0.001f, 10.0f);
  changed |= show_scene_property_slider(localizer, "far", camera.far_clip, 10.01f, 10000.0f);
  return changed;
}

// The light's fields; the scene-lighting switch writes the render settings
// at once and is no change of the light.
bool show_light_properties(const Localizer& localizer, RenderSettingsWire& render_settings, SceneLight& light) {
  bool changed = false;
  help_wrapped(localizer, "light", [&] {
    bool uses = render_settings.uses_scene_lights;
    const std::string label = tr(localizer, "scene-node-lighting");
    if (add_checkbox((label + "##scene-node-lighting").c_str(), &uses)) {
      render_settings.uses_scene_lights = uses;
      // Switching scene lights on also switches on the studio renderer; switching them off leaves
      // it as it is.
      if (uses) render_settings.is_studio_renderer_enabled = true;
    }
    return 0;
  });
  changed |= help_wrapped(localizer, "light", [&] {
    const std::string label = tr(localizer, "scene-node-enabled");
    return add_checkbox((label + "##scene-node-enabled").c_str(), &light.enabled);
  });
  changed |= help_wrapped(localizer, "light", [&] {
    const std::string label = tr(localizer, "scene-node-shadows");
    return add_checkbox((label + "##scene-node-shadows").c_str(), &light.casts_shadow);
  });
  changed |= show_scene_property_slider(localizer, "intensity", light.intensity, 0.0f, 100.0f);
  changed |= show_light_color(localizer, light.color);
  // Range and falloff are not offered for a directional light; their stored values stay untouched.
  if (light.kind != SceneLightKind::directional) {
    changed |= show_scene_property_slider(localizer, "range", light.range, 0.01f, 1000.0f);
    changed |= show_scene_property_slider(localizer, "falloff", light.falloff_exponent, 0.0f, 4.0f);
  }
  if (light.kind == SceneLightKind::spot) {
    float outer = light.outer_angle * kDegreesPerRadian;
    float inner = light.inner_angle * kDegreesPerRadian;
    const bool outer_changed = show_scene_property_slider(localizer, "outer", outer, 1.0f, 179.0f);
    // The outer angle is drawn first because its value, already edited in this frame, is the upper
    // limit of the inner one.
    const bool inner_changed = show_scene_property_slider(localizer, "inner", inner, 0.0f, outer);
    if (outer_changed || inner_changed) {
      // std::min returns its first argument when that is NaN, so without this line the NaN would
      // be stored again.
      if (std::isnan(inner)) inner = outer;
      // The inner angle never ends up above the outer one: with inner at 50, dragging outer from
      // 60 to 40 stores 40 for both. Both are written together even if only one was moved.
      light.inner_angle = std::min(inner, outer) * kRadiansPerDegree;
      light.outer_angle = outer * kRadiansPerDegree;
      changed = true;
    }
  }
  if (light.kind == SceneLightKind::area) {
    changed |= show_scene_property_slider(localizer, "width", light.width, 0.01f, 100.0f);
    changed |= show_scene_property_slider(localizer, "height", light.height, 0.01f, 100.0f);
  }
  return changed;
}

void show_parent_choice(const Localizer& localizer, const Document& document, const Uuid& object_id,
                        std::optional<Uuid>& chosen_parent) {
  const std::string label = tr(localizer, "scene-parent");
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  // A chosen parent that is not in the model is displayed as the root, though the id itself stays
  // unchanged until the user picks something.
  const SceneObject* parent = find_object(document.model, chosen_parent);
  const std::string preview = parent ? shown_text(parent->name) : tr(localizer, "scene-root");
  help_wrapped(localizer, "relations", [&] {
    if (begin_text_combo("##scene-node-parent", preview)) {
      if (ImGui::Selectable(tr(localizer, "scene-root").c_str(), !chosen_parent)) chosen_parent.reset();
      // The index is built only while the list is open.
      const ObjectIndex index = index_objects_by_id(document.model.objects);
      for (const SceneObject& candidate : document.model.objects) {
        // This leaves out the object itself and its descendants, which would close a loop.
        if (!may_become_parent(index, candidate, object_id)) continue;
        if (object_option(candidate, chosen_parent == candidate.id)) chosen_parent = candidate.id;
      }
      ImGui::EndCombo();
    }
    return 0;
  });
}

bool show_aim_target(const Localizer& localizer, const Document& document, const Uuid& object_id,
                     SceneComponents& working) {
  // A target that no longer exists is shown as free, but the constraint stays in place until
  // another entry is picked.
  const SceneObject* target = working.aim ? find_object(document.model, working.aim->target_id) : nullptr;
  const std::string preview = target ? shown_text(target->name) : tr(localizer, "scene-node-free");
  const std::string label = tr(localizer, "scene-node-aim");
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  return help_wrapped(localizer, "relations", [&] {
    bool picked = false;
    if (begin_text_combo("##node-target", preview)) {
      // Selectable comes first in the condition so that the row is drawn in either case; choosing
      // it counts as a change only if there was an aim to remove.
      if (ImGui::Selectable(tr(localizer, "scene-node-free").c_str(), !working.aim) && working.aim) {
        working.aim.reset();
        picked = true;
      }
      for (const SceneObject& candidate : document.model.objects) {
        // An object cannot aim at itself.
        if (candidate.id == object_id) continue;
        const bool current = working.aim && working.aim->target_id == candidate.id;
        if (object_option(candidate, current) && !current) {
          // Starting from the present constraint keeps its other settings when only the target
          // changes.
          AimConstraint aim = working.aim.value_or(AimConstraint{});
          aim.target_id = candidate.id;
          working.aim = aim;
          picked = true;
        }
      }
      ImGui::EndCombo();
    }
    return picked;
  });
}

// The frames of the clip's keys, or what a key needs.
void show_clip_keyframes(const Localizer& localizer, const std::optional<Uuid>& clip, const SceneComponents& working) {
  if (!clip) {
    const std::string text = tr(localizer, "scene-node-key-context");
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    return;
  }
  std::string text = tr(localizer, "scene-node-keyframes") + ": ";
  bool first = true;
  // Frames appear in the order the keys are stored in; a clip without keys shows the label alone.
  for (const ScenePropertyKey& key : working.property_keys) {
    if (key.clip_id != *clip) continue;
    if (!first) text += ", ";
    text += std::to_string(key.frame);
    first = false;
  }
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

// Carries one frame's edits from the controls to commit_scene_node. working is the copy the
// controls write to, and shown is the same copy taken before they ran, with the clip's sampled
// values already in it.
struct SceneNodeEdits {
  std::optional<SceneComponents> working;
  std::optional<SceneComponents> shown;
  std::optional<Uuid> clip;
  bool key_pressed = false;
  bool remove_pressed = false;
  bool changed = false;
};

// Back to the document: the components, keyed in the clip when one is
// open.
void commit_scene_node(const PanelContext& panel, const TimelineState& timeline, const Uuid& object_id,
                       SceneNodeEdits& edits) {
  std::optional<SceneComponents>& working = edits.working;
  const std::optional<SceneComponents>& shown = edits.shown;
  const std::optional<Uuid>& clip = edits.clip;
  bool changed = edits.changed;
  if (!working) return;
  // Controls report their own changes; a stored NaN or an out-of-range value
  // that nobody touched is never a change.
  if (shown && working->camera.has_value() == shown->camera.has_value() && working->camera &&
      !same_camera_bits(*working->camera, *shown->camera)) {
    changed = true;
  }
  // This catches a light value that differs from what was shown even if its control reported
  // nothing.
  if (shown && working->light && shown->light && !same_light_bits(*working->light, *shown->light)) changed = true;

  // The object may have gone (the parent change does not remove it, but
  // keep to what the document holds now).
  const SceneObject* now = find_object(panel.document.model, object_id);
  // Below, the camera and light are restored from the document, so an object that has lost its
  // components ends the commit.
  if (now == nullptr || !now->components) return;
  bool commit = false;
  if (!clip) {
    commit = changed;
  } else {
    // Counted before a removal, and over the whole clip rather than the current frame: once a clip
    // has keys for this object, an edit at another frame creates a key there.
    const bool has_keys_in_clip = std::any_of(working->property_keys.begin(), working->property_keys.end(),
                                              [&](const ScenePropertyKey& key) { return key.clip_id == *clip; });
    // Remove is tested first and wins if both flags are set.
    if (edits.remove_pressed) {
      std::erase_if(working->property_keys, [&](const ScenePropertyKey& key) {
        return key.clip_id == *clip && key.frame == timeline.current_frame;
      });
      // working holds sampled values at this point. Putting the document's own back keeps them
      // from being saved as the object's base values; other edits, such as the aim, are kept.
      working->camera = now->components->camera;
      working->light = now->components->light;
      commit = true;
    } else if (edits.key_pressed || (changed && has_keys_in_clip)) {
      // The key must be set while working still holds the edited values, and only then is the base
      // restored. With a base field of view of 60, an edit to 40 at frame 12 goes into the key at
      // 12 and the base stays 60.
      set_scene_property_key(*working, *clip, timeline.current_frame, timeline.new_key_interpolation);
      working->camera = now->components->camera;
      working->light = now->components->light;
      commit = true;
    } else {
      // A clip is open but has no keys for this object, so the edit changes the object's own
      // values until a key is set by hand.
      commit = changed;
    }
  }
  // A slider or field dragged over several frames is one undo step.
  if (commit) {
    panel.requests.push(request::Edit{edit::SetObjectComponents{std::move(working), object_id}, held_control()});
  }
}
}  // namespace

void show_scene_node_inspector(RenderSettingsWire& render_settings, const TimelineState& timeline,
                               const PanelContext& panel) {
  const Document& document = panel.document;
  const Localizer& localizer = panel.localizer;
  const SceneObject* object = active_or_first_selected(document);
  // Without a selected object nothing is drawn and no request is made.
  if (object == nullptr) return;
  const Uuid object_id = object->id;
  const std::optional<Uuid> stored_parent = object->parent_id;

  // During playback the controls are shown but take no input.
  ImGui::BeginDisabled(timeline.playing);
  ImGui::PushID("scene-node-inspector");

  SceneNodeEdits edits;
  // This is a copy, so the controls below never write into the document.
  edits.working = object->components;
  std::optional<Uuid> chosen_parent = stored_parent;
  edits.clip = inspected_clip(document, timeline);
  std::optional<SceneComponents>& working = edits.working;
  if (edits.clip && working) {
    // With a clip open the controls show the values at the current frame; only camera and light
    // are taken over from the sample.
    SceneComponents sampled =
        sample_scene_property_keys(*working, *edits.clip, static_cast<double>(timeline.current_frame));
    working->camera = sampled.camera;
    working->light = sampled.light;
  }
  // Taken after sampling and before the controls: any earlier, and the sampled values themselves
  // would look like an edit.
  edits.shown = working;

  if (working && working->camera) edits.changed |= show_camera_properties(localizer, *working->camera);
  if (working && working->light) edits.changed |= show_light_properties(localizer, render_settings, *working->light);
  show_parent_choice(localizer, document, object_id, chosen_parent);
  // Aim and key controls appear only for an object with a camera or a light; the parent choice
  // above is offered for any selected object.
  if (working && (working->camera || working->light)) {
    edits.changed |= show_aim_target(localizer, document, object_id, *working);
    show_property_key_buttons(localizer, edits.clip.has_value(), edits.key_pressed, edits.remove_pressed);
    show_clip_keyframes(localizer, edits.clip, *working);
  }
  ImGui::PopID();
  ImGui::EndDisabled();

  // The parent first, then the components.
  if (chosen_parent != stored_parent) panel.requests.push(request::SetObjectParent{object_id, chosen_parent});
  // Called in each frame, edited or not; it pushes a request only when something has to be stored.
  commit_scene_node(panel, timeline, object_id, edits);
}

}  // namespace rulka::ui
