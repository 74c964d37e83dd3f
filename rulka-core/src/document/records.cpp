/*
 * Gives the document's plain records their small operations: shared byte buffers, unit scales, a
 * set of symmetry axes held as bits, access to an animation track by channel, and object lookup by
 * id. Where a const and a mutable version exist, one is written in terms of the other so that the
 * choice is made in one place.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/reference_image.hpp"

namespace rulka {

namespace {
const std::vector<std::uint8_t>& empty_bytes() {
  // A static, because callers receive a reference that must outlive the call.
  static const std::vector<std::uint8_t> empty;
  return empty;
}
}  // namespace

SharedBytes::SharedBytes(std::vector<std::uint8_t> bytes)
    : data(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}

// A missing buffer reads as an empty one, so callers need no null check.
const std::vector<std::uint8_t>& SharedBytes::bytes() const { return data ? *data : empty_bytes(); }

bool operator==(const SharedBytes& a, const SharedBytes& b) {
  // Copies that share one buffer compare equal without reading its bytes. Otherwise contents
  // decide, so a missing buffer equals an empty one.
  if (a.data == b.data) return true;
  return a.bytes() == b.bytes();
}

float project_unit_meters(ProjectUnit unit) {
  switch (unit) {
    case ProjectUnit::millimeters: return 0.001f;
    case ProjectUnit::centimeters: return 0.01f;
    case ProjectUnit::meters: return 1.0f;
    case ProjectUnit::inches: return 0.0254f;
  }
  return 1.0f;
}

SymmetryAxisSet::SymmetryAxisSet(std::initializer_list<SymmetryAxis> axes) {
  for (const auto axis : axes) insert(axis);
}

// Returns whether the set changed; inserting a member again gives false.
bool SymmetryAxisSet::insert(SymmetryAxis axis) {
  const auto before = bits_;
  bits_ = static_cast<std::uint8_t>(bits_ | bit(axis));
  return bits_ != before;
}

bool SymmetryAxisSet::erase(SymmetryAxis axis) {
  const auto before = bits_;
  bits_ = static_cast<std::uint8_t>(bits_ & ~bit(axis));
  return bits_ != before;
}

std::size_t SymmetryAxisSet::size() const { return static_cast<std::size_t>(std::popcount(bits_)); }

std::vector<SymmetryAxis> SymmetryAxisSet::members() const {
  std::vector<SymmetryAxis> out;
  // The order is x, y, z whatever the order of insertion.
  for (const auto axis : {SymmetryAxis::x, SymmetryAxis::y, SymmetryAxis::z}) {
    if (contains(axis)) out.push_back(axis);
  }
  return out;
}

std::vector<VectorKeyframe>& channel_keys(ObjectTransformTrack& track, TransformChannel channel) {
  switch (channel) {
    case TransformChannel::position: return track.position_keys;
    case TransformChannel::rotation: return track.rotation_keys;
    // Scale leaves the switch and shares the final return, which also serves a value outside the
    // enumeration.
    case TransformChannel::scale: break;
  }
  return track.scale_keys;
}

const std::vector<VectorKeyframe>& channel_keys(const ObjectTransformTrack& track, TransformChannel channel) {
  // The mutable overload only selects a field, so nothing is written through the cast.
  return channel_keys(const_cast<ObjectTransformTrack&>(track), channel);
}

AnimationChannelBehavior& channel_behavior(ObjectTransformTrack& track, TransformChannel channel) {
  switch (channel) {
    case TransformChannel::position: return track.position_behavior;
    case TransformChannel::rotation: return track.rotation_behavior;
    case TransformChannel::scale: break;
  }
  return track.scale_behavior;
}

const AnimationChannelBehavior& channel_behavior(const ObjectTransformTrack& track, TransformChannel channel) {
  return channel_behavior(const_cast<ObjectTransformTrack&>(track), channel);
}

const SceneObject* find_object(const ProjectModel& model, const Uuid& id) {
  for (const auto& object : model.objects) {
    if (object.id == id) return &object;
  }
  return nullptr;
}

SceneObject* find_object(ProjectModel& model, const Uuid& id) {
  // `as_const` selects the const overload; without it this function would call itself for ever.
  return const_cast<SceneObject*>(find_object(std::as_const(model), id));
}

}  // namespace rulka
