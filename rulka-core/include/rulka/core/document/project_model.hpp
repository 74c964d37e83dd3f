#pragma once
// The saved part of a document.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/material.hpp"
#include "rulka/core/document/project_metadata.hpp"
#include "rulka/core/document/reference_image.hpp"
#include "rulka/core/document/render_settings.hpp"
#include "rulka/core/document/scene_layer.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka {

enum class ProjectUnit : std::uint8_t { millimeters = 0, centimeters = 1, meters = 2, inches = 3 };

// Meters per project unit: 0.001, 0.01, 1 or 0.0254 (the scale of a library
// import between projects and of the metre-based exports).
float project_unit_meters(ProjectUnit unit);

enum class SymmetryAxis : std::uint8_t { x = 0, y = 1, z = 2 };

// A set of axes, each at most once. Members are listed x, y, z.
class SymmetryAxisSet {
 public:
  SymmetryAxisSet() = default;
  SymmetryAxisSet(std::initializer_list<SymmetryAxis> axes);
  bool contains(SymmetryAxis axis) const { return (bits_ & bit(axis)) != 0; }
  // Whether the set changed.
  bool insert(SymmetryAxis axis);
  bool erase(SymmetryAxis axis);
  void clear() { bits_ = 0; }
  bool empty() const { return bits_ == 0; }
  std::size_t size() const;
  std::vector<SymmetryAxis> members() const;
  friend bool operator==(const SymmetryAxisSet&, const SymmetryAxisSet&) = default;

 private:
  static constexpr std::uint8_t bit(SymmetryAxis axis) {
    return static_cast<std::uint8_t>(1u << (static_cast<unsigned>(axis) & 3u));
  }
  std::uint8_t bits_ = 0;
};

struct SymmetryState {
  SymmetryAxisSet axes;
  friend bool operator==(const SymmetryState&, const SymmetryState&) = default;
};

struct ProjectModel {
  ProjectMetadata metadata;
  std::vector<SceneLayer> layers;
  AnimationLibrary animation;
  std::optional<ReferenceImageOverlay> reference_image;
  RenderSettingsWire render_settings;
  Uuid id;
  std::string title;
  std::vector<SceneObject> objects;  // document order
  std::vector<Material> materials;
  ProjectUnit project_unit = ProjectUnit::centimeters;
  SymmetryState symmetry;
  friend bool operator==(const ProjectModel&, const ProjectModel&) = default;
};

// Deep copy; only reference-image bytes are shared.
inline ProjectModel clone_document_model(const ProjectModel& model) { return model; }

// The first object with `id` in document order, or null.
const SceneObject* find_object(const ProjectModel& model, const Uuid& id);
SceneObject* find_object(ProjectModel& model, const Uuid& id);

}  // namespace rulka
