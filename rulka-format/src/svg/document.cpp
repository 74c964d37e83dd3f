// The SVG document reader: XML events from expat drive a stack of inherited
// style states; every visible filled shape is collected as closed contours
// in document units, and at the end of the document all of them are scaled
// together to the requested width and extruded one shape at a time.
//
// Expat is set up for untrusted input: no external or parameter entity is
// ever loaded, entities in text are not expanded (text only matters inside
// style elements, where references are not part of the text), and the
// amplification limit stops entity bombs in attribute values early.
// Internal entities in attribute values, as drawing tools write them for
// namespaces, still expand.
#ifndef XML_DTD
#define XML_DTD 1  // the entity-amplification controls are declared only with DTD support
#endif
#include "rulka/format/svg/document.hpp"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rulka/base/callback_guard.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/format/svg/point_transform.hpp"
#include "svg/solid.hpp"
#include "svg/style.hpp"
#include "svg/svg_text.hpp"

namespace rulka::format {
namespace {

constexpr std::size_t kMaxStackEntries = kMaxSvgOpenElements + 1;  // the bottom entry too
// Entities may at most double what the file holds (namespaces, as drawing
// tools write them, expand far less).
constexpr float kMaxAmplification = 2.0f;
constexpr unsigned long long kAmplificationThreshold = 1u << 20;
constexpr float kHalfPi = 1.5707964f;
// Attribute bytes that elements may take in all, their class-rule values
// and class words included, beside the file's own size: far above what real
// drawings use, and it bounds the work of reading them.
std::size_t attribute_byte_cap(std::size_t file_bytes) { return 4 * file_bytes + (std::size_t{4} << 20); }
// The polygon clipping's work for all shapes together: a few seconds.
constexpr std::uint64_t kMaxDocumentFillWork = 2 * kSvgShapeFillWork;
// Outlines filling no more than this share of the drawing's square extent
// are below what its 32-bit points can draw.
constexpr double kMinRelativeArea = 1e-12;

// One filled element, collected during the read.
struct SvgShape {
  std::string name;               // its id, or empty
  std::string element;            // its element's name
  std::vector<SvgPath> contours;  // document user units, transform applied
  ColorRgba color;                // alpha times opacity and fill-opacity
  bool even_odd = false;
};

std::optional<float> attribute_number(const SvgElementAttributes& attributes, std::string_view name) {
  const auto text = attributes.find(name);
  if (!text) return std::nullopt;
  NumberScanner scanner{*text, 0};
  return scan_svg_number(scanner);
}

std::optional<SvgPath> rect_outline(const SvgElementAttributes& attributes, std::uint32_t segments) {
  const float x = attribute_number(attributes, "x").value_or(0.0f);
  const float y = attribute_number(attributes, "y").value_or(0.0f);
  const auto w = attribute_number(attributes, "width");
  const auto h = attribute_number(attributes, "height");
  if (!w || !h || !(*w > 0) || !(*h > 0)) return std::nullopt;
  const auto rx_given = attribute_number(attributes, "rx");
  const auto ry_given = attribute_number(attributes, "ry");
  const float rx = rx_given.value_or(ry_given.value_or(0.0f));
  const float ry = ry_given.value_or(rx_given.value_or(0.0f));
  const float half_w = *w / 2.0f, half_h = *h / 2.0f;
  const float rx_used = half_w < rx ? half_w : rx;  // a NaN bound keeps rx
  const float ry_used = half_h < ry ? half_h : ry;
  if (!(rx_used > 0) || !(ry_used > 0)) return SvgPath{{x, y}, {x + *w, y}, {x + *w, y + *h}, {x, y + *h}};

  const std::uint32_t count = std::max<std::uint32_t>(segments / 3, 2);
  const struct {
    Vector2 centre;
    float start;
  } arcs[] = {
      {{x + *w - rx_used, y + ry_used}, -kHalfPi},
      {{x + *w - rx_used, y + *h - ry_used}, 0.0f},
      {{x + rx_used, y + *h - ry_used}, kHalfPi},
      {{x + rx_used, y + ry_used}, 2.0f * kHalfPi},
  };
  SvgPath points;
  points.reserve(4 * (count + 1));
  for (const auto& arc : arcs) {
    for (std::uint32_t k = 0; k <= count; ++k) {
      const float angle = arc.start + static_cast<float>(k) * (kHalfPi / static_cast<float>(count));
      points.push_back({arc.centre.x + rx_used * std::cos(angle), arc.centre.y + ry_used * std::sin(angle)});
    }
  }
  return dedup_path_points(std::move(points));
}

std::optional<SvgPath> ellipse_outline(float rx, float ry, const SvgElementAttributes& attributes,
                                       std::uint32_t segments) {
  if (!(rx > 0) || !(ry > 0)) return std::nullopt;
  const float cx = attribute_number(attributes, "cx").value_or(0.0f);
  const float cy = attribute_number(attributes, "cy").value_or(0.0f);
  return sample_ellipse_points(cx, cy, rx, ry, 4 * static_cast<std::size_t>(segments));
}

SvgPath polygon_outline(const SvgElementAttributes& attributes) {
  const std::vector<float> numbers = parse_number_list(attributes.find("points").value_or(""));
  SvgPath points;
  points.reserve(numbers.size() / 2);
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) points.push_back({numbers[i], numbers[i + 1]});
  return points;
}

std::unexpected<SvgImportFailure> failure(SvgImportError error) {
  return std::unexpected(SvgImportFailure{error, {}, 0, {}});
}

class Reader {
 public:
  Reader(std::string_view input, std::uint32_t segments) : input_(input), segments_(segments) {
    stack_.push_back(default_style_state());
  }

  std::expected<SvgImport, SvgImportFailure> read(const SvgImportOptions& options) {
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                         &XML_ParserFree);
    if (!parser) return failure(SvgImportError::Document);
    parser_ = parser.get();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Reader::on_start, &Reader::on_end);
    XML_SetCharacterDataHandler(parser_, &Reader::on_text);
    XML_SetCdataSectionHandler(parser_, &Reader::on_cdata_start, &Reader::on_cdata_end);
    // A default handler turns off expansion of entities in text.
    XML_SetDefaultHandler(parser_, [](void*, const XML_Char*, int) {});
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(parser_, [](XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                                const XML_Char*) { return static_cast<int>(XML_STATUS_OK); });
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, kMaxAmplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser_, kAmplificationThreshold);

    const XML_Status status = XML_Parse(parser_, input_.data(), static_cast<int>(input_.size()), XML_TRUE);
    callback_.rethrow();
    if (error_) return failure(*error_);
    if (status != XML_STATUS_OK) {
      return failure(XML_GetErrorCode(parser_) == XML_ERROR_AMPLIFICATION_LIMIT_BREACH ? SvgImportError::Size
                                                                                       : SvgImportError::Document);
    }
    return finish(options);
  }

 private:
  // An exception (running out of memory) never leaves a handler through
  // expat: it stops the parser and is thrown again once XML_Parse returns.
  template <class Body>
  static void guarded(void* user, Body&& body) {
    auto* reader = static_cast<Reader*>(user);
    if (!reader->callback_.run([&] { body(*reader); })) XML_StopParser(reader->parser_, XML_FALSE);
  }
  static void on_start(void* user, const XML_Char* name, const XML_Char** attributes) {
    guarded(user, [&](Reader& reader) { reader.start(name, attributes); });
  }
  static void on_end(void* user, const XML_Char* name) {
    guarded(user, [&](Reader& reader) { reader.end(name); });
  }
  static void on_text(void* user, const XML_Char* text, int length) {
    guarded(user, [&](Reader& reader) { reader.text(std::string_view(text, static_cast<std::size_t>(length))); });
  }
  static void on_cdata_start(void* user) { static_cast<Reader*>(user)->in_cdata_ = true; }
  static void on_cdata_end(void* user) { static_cast<Reader*>(user)->in_cdata_ = false; }

  void fail(SvgImportError error) {
    if (!error_) error_ = error;
    XML_StopParser(parser_, XML_FALSE);
  }

  void warn(SvgWarning warning) { warnings_.push_back(warning); }

  void start(const XML_Char* raw_name, const XML_Char** raw_attributes) {
    if (error_) return;
    if (stack_.size() >= kMaxStackEntries) return fail(SvgImportError::Depth);
    const std::string name = svg_text::ascii_lowered(raw_name);
    if (stack_.size() == 1) {
      if (name != "svg" || root_seen_) return fail(SvgImportError::Document);
      root_seen_ = true;
    }
    own_.clear();
    for (const XML_Char** a = raw_attributes; a[0] != nullptr; a += 2) own_.emplace_back(a[0], a[1]);

    // Values from class rules are read again for every element of the class,
    // and every class word is looked up: a long value on very many elements,
    // or a long class list, would otherwise cost without bound.
    for (const auto& attribute : own_) attribute_bytes_ += attribute.second.size();
    if (attribute_bytes_ > attribute_byte_cap(input_.size())) return fail(SvgImportError::Size);
    const SvgElementAttributes element = element_attributes(own_, class_rules_);
    attribute_bytes_ += element.class_bytes;
    if (attribute_bytes_ > attribute_byte_cap(input_.size())) return fail(SvgImportError::Size);
    const SvgPresentationAttributes presentation = presentation_attributes(element);
    stack_.push_back(derive_style_state(stack_.back(), name, element, presentation));
    const SvgStyleState& state = stack_.back();

    if (name == "stop" && current_gradient_) {
      add_gradient_stop(element, *current_gradient_, gradients_);
      return;
    }
    if (name == "style") {
      style_text_ = std::string();
      return;
    }
    if (name == "lineargradient" || name == "radialgradient") {
      current_gradient_ = begin_gradient(element, gradients_);
      return;
    }
    if (state.hidden || state.unrendered) return;
    if (name == "use" || name == "image" || name == "foreignobject") return warn(SvgWarning::Linked);
    if (name == "text" || name == "tspan" || name == "textpath") return warn(SvgWarning::Text);
    if (element.find("clip-path") || element.find("mask") || element.find("filter")) warn(SvgWarning::Clipping);

    const SvgFillResult fill = resolve_fill_color(state, gradients_, warnings_);
    if (fill.kind != SvgFillResult::Kind::Color) return;
    // A stroked element whose fill covers nothing (a line, an open path) was
    // drawn by its stroke alone, which is not imported.
    const bool stroked = !state.stroke->none;
    if (name == "line" && stroked) return warn(SvgWarning::Strokes);

    std::vector<SvgPath> contours;
    if (name == "path") {
      auto parsed = parse_path_data(element.find("d").value_or(""), segments_);
      if (!parsed) return fail(SvgImportError::Size);
      contours = std::move(*parsed);
    } else if (name == "rect") {
      if (auto outline = rect_outline(element, segments_)) contours.push_back(std::move(*outline));
    } else if (name == "circle") {
      const float r = attribute_number(element, "r").value_or(0.0f);
      if (auto outline = ellipse_outline(r, r, element, segments_)) contours.push_back(std::move(*outline));
    } else if (name == "ellipse") {
      const float rx = attribute_number(element, "rx").value_or(0.0f);
      if (const auto ry = attribute_number(element, "ry")) {
        if (auto outline = ellipse_outline(rx, *ry, element, segments_)) contours.push_back(std::move(*outline));
      }
    } else if (name == "polygon" || name == "polyline") {
      contours.push_back(polygon_outline(element));
    } else {
      return;  // groups, the root, lines and everything else draw nothing
    }

    contours = transform_svg_paths(std::move(contours), state.transform);
    std::size_t points = 0;
    for (const SvgPath& contour : contours) {
      if (contour.size() > kMaxContourPoints) return fail(SvgImportError::Size);
      points += contour.size();
    }
    total_points_ += points;
    if (total_points_ > kMaxPathPoints) return fail(SvgImportError::Size);
    if (contours.empty()) {
      if (stroked) warn(SvgWarning::Strokes);
      return;
    }
    shapes_.push_back(
        {std::string(element.find("id").value_or("")), name, std::move(contours), fill.color, state.even_odd});
  }

  void end(const XML_Char* raw_name) {
    if (error_) return;
    const std::string name = svg_text::ascii_lowered(raw_name);
    if (name == "lineargradient" || name == "radialgradient") current_gradient_.reset();
    if (name == "style" && style_text_) {
      collect_class_rules(*style_text_, class_rules_);
      style_text_.reset();
    }
    if (stack_.size() > 1) stack_.pop_back();
  }

  // Character and entity references come as events of their own, which
  // start at a '&' in the input: they are not part of the style text.
  void text(std::string_view text) {
    if (error_ || !style_text_) return;
    if (!in_cdata_) {
      const XML_Index at = XML_GetCurrentByteIndex(parser_);
      if (at >= 0 && static_cast<std::size_t>(at) < input_.size() && input_[static_cast<std::size_t>(at)] == '&')
        return;
    }
    style_text_->append(text);
  }

  std::expected<SvgImport, SvgImportFailure> finish(const SvgImportOptions& options) {
    if (!root_seen_ || stack_.size() != 1) return failure(SvgImportError::Document);
    // Nothing to draw: the warnings say why (strokes, text, ...).
    if (shapes_.empty()) return std::unexpected(SvgImportFailure{SvgImportError::Empty, unique_warnings(), 0, {}});

    float min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    for (const SvgShape& shape : shapes_) {
      for (const SvgPath& contour : shape.contours) {
        for (const Vector2& p : contour) {
          // Coordinates that overflowed leave the drawing no usable size.
          if (!std::isfinite(p.x) || !std::isfinite(p.y)) return failure(SvgImportError::Dimensions);
          if (p.x < min_x) min_x = p.x;
          if (p.x > max_x) max_x = p.x;
          if (p.y < min_y) min_y = p.y;
          if (p.y > max_y) max_y = p.y;
        }
      }
    }
    const float extent_x = max_x - min_x, extent_y = max_y - min_y;
    if (!(extent_x > 1e-6f) && !(extent_y > 1e-6f)) return failure(SvgImportError::Dimensions);
    const auto scale =
        static_cast<float>(std::max(options.width, 0.001f) / std::max(static_cast<double>(max_x) - min_x, 1e-6));
    // Exact in doubles (and not rounded to a float: see SvgPlanePlacement).
    const double centre_x = (static_cast<double>(min_x) + max_x) / 2.0;
    const float depth = std::max(options.depth, 0.001f);

    const double extent = std::max<double>(extent_x, extent_y);
    const double min_area = kMinRelativeArea * extent * extent;

    SvgImport result;
    SvgDroppedShapes& dropped = result.dropped;
    std::uint64_t fill_work = 0;
    std::vector<std::size_t> kept;  // shapes left to extrude, placed
    for (std::size_t index = 0; index < shapes_.size(); ++index) {
      check_cancelled();
      report_progress(static_cast<float>(index) / static_cast<float>(shapes_.size()));
      SvgShape& shape = shapes_[index];
      // Outlines too small beside the drawing go first, by their signed
      // area; then what the shape costs to fill is judged before any fill
      // work: past its budget, or past what is left of the document's, it
      // is refused by name rather than left to run for minutes. Only then
      // may outlines whose lobes cancel in the signed area be filled to
      // tell their size.
      const std::size_t given = shape.contours.size();
      const auto small = [&](const SvgPath& contour, bool fill) {
        const double signed_area = std::fabs(static_cast<double>(svg_path_signed_area(contour)));
        if (signed_area > min_area) return false;
        return signed_area != 0 || (fill && !(svg_nonzero_area(contour) > min_area));
      };
      std::erase_if(shape.contours, [&](const SvgPath& contour) { return small(contour, false); });
      const std::optional<std::uint64_t> work = svg_fill_work(shape.contours);
      if (!work || *work > kMaxDocumentFillWork - fill_work) {
        warn(SvgWarning::Complex);
        if (dropped.complex++ == 0) {
          dropped.complex_shape =
              shape.name.empty() ? shape.element + " " + std::to_string(index + 1) : std::move(shape.name);
        }
        continue;
      }
      fill_work += *work;
      std::erase_if(shape.contours, [&](const SvgPath& contour) { return small(contour, true); });
      if (shape.contours.size() != given) {
        warn(SvgWarning::Small);
        ++dropped.small;
        if (shape.contours.empty()) continue;
      }
      shape.contours = normalize_contours(std::move(shape.contours), centre_x, max_y, scale);
      kept.push_back(index);
    }
    // Combined, the shapes of one colour are filled together: their union
    // keeps no point of one inside another. Should that fail or pass the
    // budget, they are made one by one.
    std::vector<std::uint8_t> done(shapes_.size(), 0);
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const std::size_t first = kept[k];
      if (done[first]) continue;
      std::vector<std::size_t> group{first};
      if (options.combine) {
        for (std::size_t j = k + 1; j < kept.size(); ++j) {
          if (shapes_[kept[j]].color == shapes_[first].color) group.push_back(kept[j]);
        }
      }
      for (const std::size_t index : group) done[index] = 1;
      if (group.size() > 1) {
        check_cancelled();
        std::vector<SvgPath> outlines;
        for (const std::size_t index : group) {
          std::vector<SvgPath> filled = svg_filled_outlines(shapes_[index].contours, shapes_[index].even_odd);
          outlines.insert(outlines.end(), std::make_move_iterator(filled.begin()),
                          std::make_move_iterator(filled.end()));
        }
        const std::optional<std::uint64_t> work = svg_fill_work(outlines);
        if (work && *work <= kMaxDocumentFillWork - fill_work) {
          fill_work += *work;
          if (std::optional<Mesh> mesh = extrude_svg_paths(outlines, false, depth)) {
            result.solids.push_back({std::move(shapes_[first].name), std::move(*mesh), first, shapes_[first].color});
            continue;
          }
        }
      }
      for (const std::size_t index : group) {
        SvgShape& shape = shapes_[index];
        if (std::optional<Mesh> mesh = extrude_svg_paths(shape.contours, shape.even_odd, depth)) {
          result.solids.push_back({std::move(shape.name), std::move(*mesh), index, shape.color});
        } else {
          warn(SvgWarning::Watertight);
          ++dropped.watertight;
        }
      }
    }
    // In document order, whatever was filled together.
    std::ranges::stable_sort(result.solids, {}, &SvgSolid::source_index);
    result.dropped_shapes = dropped.watertight;
    result.warnings = unique_warnings();
    // Every shape dropped: the reason goes with the failure; when shapes
    // were refused as too complex, that is the reason.
    if (result.solids.empty()) {
      return std::unexpected(SvgImportFailure{dropped.complex != 0 ? SvgImportError::Complex : SvgImportError::Empty,
                                              std::move(result.warnings), result.dropped_shapes, std::move(dropped)});
    }
    return result;
  }

  // Each warning once, in order of first occurrence.
  std::vector<SvgWarning> unique_warnings() const {
    std::vector<SvgWarning> unique;
    for (const SvgWarning warning : warnings_) {
      if (std::ranges::find(unique, warning) == unique.end()) unique.push_back(warning);
    }
    return unique;
  }

  // Onto the model's plane: x centred, y up from the lowest point, scaled.
  // Repeated points are removed at the drawing's own scale before scaling,
  // so the same drawing keeps the same points at every width; scaling can
  // only make points coincide exactly, which is removed after it.
  static std::vector<SvgPath> normalize_contours(std::vector<SvgPath> contours, double centre_x, float max_y,
                                                 float scale) {
    contours = place_svg_paths_on_plane(std::move(contours), {centre_x, max_y, 1.0f});
    std::vector<SvgPath> kept;
    kept.reserve(contours.size());
    for (SvgPath& contour : contours) {
      SvgPath scaled;
      scaled.reserve(contour.size());
      for (const Vector2& p : contour) {
        const Vector2 q{p.x * scale, p.y * scale};
        if (scaled.empty() || !(q == scaled.back())) scaled.push_back(q);
      }
      if (scaled.size() >= 2 && scaled.back() == scaled.front()) scaled.pop_back();
      if (scaled.size() > 2) kept.push_back(std::move(scaled));
    }
    return kept;
  }

  std::string_view input_;
  std::uint32_t segments_;
  XML_Parser parser_ = nullptr;
  CallbackGuard callback_;
  std::optional<SvgImportError> error_;

  std::vector<SvgStyleState> stack_;
  std::vector<std::pair<std::string_view, std::string_view>> own_;
  SvgClassRules class_rules_;
  SvgGradientTable gradients_;
  std::optional<std::uint32_t> current_gradient_;  // slot of the open gradient with an id
  std::optional<std::string> style_text_;
  bool in_cdata_ = false;
  std::vector<SvgShape> shapes_;
  std::size_t total_points_ = 0;
  std::size_t attribute_bytes_ = 0;
  std::vector<SvgWarning> warnings_;
  bool root_seen_ = false;
};

}  // namespace

std::expected<SvgImport, SvgImportFailure> parse_svg_document(std::string_view text, const SvgImportOptions& options) {
  if (text.size() > kMaxSvgBytes) return failure(SvgImportError::Size);
  if (!std::isfinite(options.width) || !std::isfinite(options.depth)) {
    return failure(SvgImportError::Dimensions);
  }
  const auto segments = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(options.curve_quality, 4, 48));
  return Reader(text, segments).read(options);
}

std::expected<SvgImport, SvgImportFailure> parse_svg_document(std::span<const std::uint8_t> bytes,
                                                              const SvgImportOptions& options) {
  return parse_svg_document(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
}

std::string_view svg_import_error_message_id(SvgImportError error) {
  switch (error) {
    case SvgImportError::Document: return "svg-error-document";
    case SvgImportError::Empty: return "svg-error-empty";
    case SvgImportError::Dimensions: return "svg-error-dimensions";
    case SvgImportError::Size: return "svg-error-size";
    case SvgImportError::Complex: return "svg-error-complex";
    case SvgImportError::Depth: return "svg-error-depth";
  }
  return "svg-error-document";
}

std::string_view svg_warning_message_id(SvgWarning warning) {
  switch (warning) {
    case SvgWarning::Text: return "svg-warning-text";
    case SvgWarning::Linked: return "svg-warning-linked";
    case SvgWarning::Clipping: return "svg-warning-clipping";
    case SvgWarning::Strokes: return "svg-warning-strokes";
    case SvgWarning::Color: return "svg-warning-color";
    case SvgWarning::Gradient: return "svg-warning-gradient";
    case SvgWarning::Watertight: return "svg-warning-watertight";
    case SvgWarning::Complex: return "svg-warning-complex";
    case SvgWarning::Small: return "svg-warning-small";
  }
  return "svg-warning-watertight";
}

}  // namespace rulka::format
