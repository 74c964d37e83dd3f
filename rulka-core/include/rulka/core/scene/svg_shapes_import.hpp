#pragma once
// Extruded SVG shapes placed in the scene as new objects with matte fill
// materials, as one import-SVG edit.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// One extruded shape as the SVG importer hands it on, in the importer's order.
struct SvgSolid {
  std::string name;  // may be empty
  Mesh mesh;         // closed, in model units, already in place; the object takes it with its ids
  // 0-based index of the shape among all shapes the importer collected,
  // counting shapes that failed to extrude (so indices can have gaps).
  std::uint64_t source_index = 0;
  ColorRgba color{};
  friend bool operator==(const SvgSolid&, const SvgSolid&) = default;
};

// The edit that appends one object per shape (or, with `combine`, one object
// holding every shape's faces) after the document's objects and installs the
// document's materials followed by the new fill materials. A shape reuses the
// first matte material of exactly its colour; otherwise it gets a new matte
// material "<label> <fill_text>" (label: the shape's name, else
// "<shape_text> <source_index + 1>"). Objects are named after the shape, else
// after `stem` (numbered when there are several shapes); material and object
// names are made unique exactly (case-sensitive). The document is only read.
edit::ImportSvg import_svg_shapes(const Document& document, std::span<const SvgSolid> shapes, std::string_view stem,
                                  bool combine, std::string_view fill_text, std::string_view shape_text);

}  // namespace rulka
