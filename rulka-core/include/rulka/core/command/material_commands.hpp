#pragma once
// Materials of the paint panel and the appearance commands that assign or
// clear face materials and brush paint. Committing commands are undo steps
// of their own; edits that would change nothing record nothing.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/command/selection_gathering.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

enum class MaterialChangeKind : std::uint8_t { clear = 0, set = 1, keep = 2 };

struct MaterialChange {
  MaterialChangeKind kind = MaterialChangeKind::keep;
  Uuid material_id;  // set only
  friend bool operator==(const MaterialChange&, const MaterialChange&) = default;
};

// Quick palette size.
inline constexpr std::size_t kPaletteMaterialCount = 32;

// The colour of the n-th material: hue n * 37 degrees, saturation 0.54,
// value 0.82, alpha 1.
ColorRgba new_material_color(std::uint64_t n);

// Appends "Material <n>" (n: the material count after adding) as a matte
// material and makes it active. Gives its id.
[[nodiscard]] std::expected<Uuid, CommandFailure> add_paint_material(Document& document);

// Replaces the material with `material`'s id by `material`. Nothing when no
// material bears the id, when every field equals the stored one, or when a
// number field is not finite (a NaN would never compare equal and commit
// again every frame).
[[nodiscard]] EditOutcome apply_material_preset(Document& document, const Material& material);
// The same, merged into the top undo step when `key` merges with the stored
// one: the edits of one colour pick or slider drag make one step.
[[nodiscard]] EditOutcome apply_material_preset(Document& document, const Material& material, CoalescingKey key);

// Records no history. True when the active material changed.
bool set_active_material(Document& document, const Uuid& material_id);

// The quick palette of the primary selected object: its own list when it is
// locked, else every material; only existing materials, at most 32.
std::vector<Uuid> collect_palette_materials(const Document& document);

// Changes the target faces' materials and, with `clear_paint`, removes their
// paint grids and unpaints the atlas under them. Fails with the id of a
// target object that is gone, committing nothing.
[[nodiscard]] EditOutcome apply_appearance_edit(Document& document, std::span<const FaceTarget> targets,
                                                const MaterialChange& change, bool clear_paint);

// The active material on the appearance targets (nothing without one).
[[nodiscard]] EditOutcome apply_material(Document& document);
[[nodiscard]] EditOutcome clear_material(Document& document);
[[nodiscard]] EditOutcome clear_paint(Document& document);
// Material and paint both.
[[nodiscard]] EditOutcome clear_appearance(Document& document);

}  // namespace rulka
