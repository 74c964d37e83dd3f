/*
 * Builds error values that carry only a kind and no detail text, and checks float runs for NaN and
 * infinity; an empty run counts as finite.
 */
#pragma once
// Small checks and error values the exporters share.
#include <algorithm>
#include <cmath>
#include <span>

#include "rulka/format/export/export_file.hpp"

namespace rulka::format {

inline ExportError invalid_geometry() { return ExportError{ExportErrorKind::invalid_geometry, {}}; }
inline ExportError too_large() { return ExportError{ExportErrorKind::too_large, {}}; }
inline ExportError nothing_visible() { return ExportError{ExportErrorKind::nothing_visible, {}}; }

inline bool all_finite(std::span<const float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace rulka::format
