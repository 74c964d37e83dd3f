/*
 * Parses a GLB into its JSON document and binary chunk, then validates the document from the
 * bottom up, returning at the first failure. The order carries the later steps: byte lengths are
 * settled before chunks are cut out, buffer views before accessors, and accessors before meshes
 * and animations, which dereference indices and read values without checking them again. Lookups
 * give a shared null or empty array for whatever is absent, so nested fields can be read in one
 * chain, and a missing number turns into NaN, whose comparisons decide whether a field is
 * mandatory.
 */
#include "glb_checker.hpp"

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "export_fixtures.hpp"
#include "rulka/format/json/json.hpp"

namespace rulka::format::testing {
namespace glb_checking {

// Assembles a little-endian word by shifts, so the result does not depend on the host's byte
// order: bytes 00 01 00 00 give 256. Each byte is widened to unsigned before shifting, as a set
// top bit would not fit a signed int. The caller guarantees that at + 4 bytes exist.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
         (std::uint32_t{bytes[at + 3]} << 24);
}

// Returned by reference from member and array_of, so these two must outlive every lookup.
const JsonValue kNull;
const JsonArray kEmpty;

bool is_number(const JsonValue& v) {
  return std::holds_alternative<std::uint64_t>(v.value) || std::holds_alternative<std::int64_t>(v.value) ||
         std::holds_alternative<double>(v.value);
}

// Accepts only the unsigned alternative: a negative number, or one held as a double, is no index
// even if its value is whole.
std::optional<std::uint64_t> index_of(const JsonValue& v) {
  if (const auto* n = std::get_if<std::uint64_t>(&v.value)) return *n;
  return std::nullopt;
}

// Zero marks a type this checker does not handle, such as MAT4; check_glb rejects such an accessor
// before its values are read.
std::size_t components_of(const std::string& type) {
  if (type == "SCALAR") return 1;
  if (type == "VEC2") return 2;
  if (type == "VEC3") return 3;
  if (type == "VEC4") return 4;
  return 0;
}

}  // namespace glb_checking

using namespace glb_checking;

// A missing key and a value that is no object both give null, so calls nest without tests in
// between. The reference points into the given document and lives only as long as it does.
const JsonValue& member(const JsonValue& object, std::string_view key) {
  const auto* o = std::get_if<JsonObject>(&object.value);
  if (o == nullptr) return kNull;
  const auto found = o->find(key);
  return found == o->end() ? kNull : found->second;
}

// Anything but an array reads as empty, so loops over optional arrays simply run zero times.
// Callers that must tell an absent array from an empty one have to look at the variant itself.
const JsonArray& array_of(const JsonValue& value) {
  const auto* a = std::get_if<JsonArray>(&value.value);
  return a == nullptr ? kEmpty : *a;
}

// NaN for a non-number makes every != test fail the file when the field is missing, while < and >
// tests let it through. Conditions in check_glb are written with this in mind, so changing the
// direction of one changes whether its field is required.
double number_of(const JsonValue& v) {
  if (const auto* n = std::get_if<std::uint64_t>(&v.value)) return static_cast<double>(*n);
  if (const auto* n = std::get_if<std::int64_t>(&v.value)) return static_cast<double>(*n);
  if (const auto* n = std::get_if<double>(&v.value)) return *n;
  return NAN;
}

// Expects an accessor that already passed the view, type and size checks in check_glb, since
// neither the indices nor the optional are tested here. Values are read as packed 4-byte words
// from the view's start: a VEC3 accessor of count 2 in a view at offset 96 reads six words, the
// last at 116.
std::vector<double> accessor_values(const GlbFile& glb, std::size_t index) {
  const JsonValue& accessor = array_of(member(glb.json, "accessors"))[index];
  const JsonValue& view = array_of(member(glb.json, "bufferViews"))[*index_of(member(accessor, "bufferView"))];
  const std::size_t offset = static_cast<std::size_t>(number_of(member(view, "byteOffset")));
  const std::size_t count = static_cast<std::size_t>(number_of(member(accessor, "count"))) *
                            components_of(std::get<std::string>(member(accessor, "type").value));
  const bool floats = number_of(member(accessor, "componentType")) == 5126;
  std::vector<double> values;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t word = u32_at(glb.bin, offset + i * 4);
    // The bits are copied rather than cast, which avoids aliasing trouble. Both float and 32-bit
    // unsigned values fit a double exactly, so callers may compare results with ==.
    float f = 0;
    std::memcpy(&f, &word, 4);
    values.push_back(floats ? static_cast<double>(f) : static_cast<double>(word));
  }
  return values;
}

::testing::AssertionResult check_glb(std::span<const std::uint8_t> bytes, GlbFile* out,
                                     std::optional<std::pair<int, int>> texture_side) {
  using ::testing::AssertionFailure;
  // 12 bytes of header and two chunk headers of 8 make 28; with that many present, the fixed
  // offsets up to 16 can be read.
  if (bytes.size() < 28) return AssertionFailure() << "shorter than a header and two chunk headers";
  if (u32_at(bytes, 0) != 0x46546C67 || u32_at(bytes, 4) != 2) return AssertionFailure() << "bad magic or version";
  if (u32_at(bytes, 8) != bytes.size()) return AssertionFailure() << "header length " << u32_at(bytes, 8);
  const std::uint32_t j = u32_at(bytes, 12);
  if (j % 4 != 0 || u32_at(bytes, 16) != 0x4E4F534A) return AssertionFailure() << "bad JSON chunk header";
  // Widened to size_t so that a huge j cannot wrap around. This must precede the reads at 20 + j
  // and 24 + j.
  if (20 + std::size_t{j} + 8 > bytes.size()) return AssertionFailure() << "JSON chunk runs past the file";
  const std::uint32_t b = u32_at(bytes, 20 + j);
  if (b % 4 != 0 || u32_at(bytes, 24 + j) != 0x004E4942) return AssertionFailure() << "bad BIN chunk header";
  // With a JSON chunk of 400 bytes and a BIN chunk of 100 the file must be exactly 528 bytes, so
  // trailing data is refused too.
  if (28 + std::size_t{j} + b != bytes.size()) return AssertionFailure() << "chunk lengths do not add up";

  GlbFile glb;
  // The JSON starts after the file header and its own chunk header. Trailing spaces are the fill
  // up to a multiple of 4 and are dropped from the kept text.
  glb.json_text.assign(reinterpret_cast<const char*>(bytes.data()) + 20, j);
  while (!glb.json_text.empty() && glb.json_text.back() == ' ') glb.json_text.pop_back();
  const auto parsed = parse_json(glb.json_text);
  if (!parsed) return AssertionFailure() << "JSON: " << json_error_text(parsed.error());
  glb.json = *parsed;
  glb.bin.assign(bytes.begin() + 28 + j, bytes.end());
  // This and the references taken below point into glb, which is why it is moved to the caller
  // only at the very end.
  const JsonValue& doc = glb.json;

  const auto& buffers = array_of(member(doc, "buffers"));
  if (buffers.size() != 1 || number_of(member(buffers[0], "byteLength")) != b) {
    return AssertionFailure() << "buffers must be one of the BIN chunk's length";
  }
  const auto& views = array_of(member(doc, "bufferViews"));
  for (std::size_t i = 0; i < views.size(); ++i) {
    const double offset = number_of(member(views[i], "byteOffset"));
    const double length = number_of(member(views[i], "byteLength"));
    // Computed in doubles, so large values cannot wrap as integers would. A missing buffer or
    // byteOffset is NaN and fails here, even where glTF would allow a default.
    if (number_of(member(views[i], "buffer")) != 0 || std::fmod(offset, 4) != 0 || offset + length > b) {
      return AssertionFailure() << "bufferView " << i << " outside the buffer or unaligned";
    }
  }
  const auto& accessors = array_of(member(doc, "accessors"));
  for (std::size_t i = 0; i < accessors.size(); ++i) {
    const JsonValue& a = accessors[i];
    const auto view = index_of(member(a, "bufferView"));
    const auto* type = std::get_if<std::string>(&member(a, "type").value);
    // Later code dereferences the view index and the type string of any accessor in range, relying
    // on this test.
    if (!view || *view >= views.size() || type == nullptr || components_of(*type) == 0) {
      return AssertionFailure() << "accessor " << i << " has a bad view or type";
    }
    const double component = number_of(member(a, "componentType"));
    // The offset must be written out as 0, because accessor_values starts at the view's own offset
    // and ignores the accessor's.
    if ((component != 5126 && component != 5125) || number_of(member(a, "byteOffset")) != 0) {
      return AssertionFailure() << "accessor " << i << " component type or offset";
    }
    // Both permitted component types are 4 bytes wide: 24 VEC3 elements need 288 bytes.
    const double size = number_of(member(a, "count")) * static_cast<double>(components_of(*type)) * 4;
    if (size > number_of(member(views[*view], "byteLength")))
      return AssertionFailure() << "accessor " << i << " too long";
    const auto& min = array_of(member(a, "min"));
    const auto& max = array_of(member(a, "max"));
    // Bounds are optional here, but one given without the other fails on its size.
    if (!min.empty() || !max.empty()) {
      const std::size_t n = components_of(*type);
      if (min.size() != n || max.size() != n) return AssertionFailure() << "accessor " << i << " bounds size";
      std::vector<double> low(n, INFINITY), high(n, -INFINITY);
      const auto values = accessor_values(glb, i);
      // Values are interleaved, so k % n is the component: for VEC3, value 7 belongs to y.
      for (std::size_t k = 0; k < values.size(); ++k) {
        low[k % n] = std::min(low[k % n], values[k]);
        high[k % n] = std::max(high[k % n], values[k]);
      }
      for (std::size_t c = 0; c < n; ++c) {
        if (!is_number(min[c]) || !is_number(max[c]))
          return AssertionFailure() << "accessor " << i << " bound not numeric";
        // Compared without tolerance: the JSON number must read back as the float's exact value. A
        // float 0.1 widens to about 0.1000000015, so a bound written as 0.1 would fail.
        if (number_of(min[c]) != low[c] || number_of(max[c]) != high[c]) {
          return AssertionFailure() << "accessor " << i << " bounds are not the data's";
        }
      }
    }
  }

  // Errors of the Khronos validator this writer could make: an array that is
  // present but empty (EMPTY_ENTITY), a material extension not declared in
  // "extensionsUsed", an emissive factor outside [0, 1].
  for (const char* key : {"accessors", "animations", "bufferViews", "buffers", "extensionsUsed", "images", "materials",
                          "meshes", "nodes", "samplers", "scenes", "textures"}) {
    // The variant is tested first because array_of also returns an empty array for an absent key,
    // which is allowed.
    if (std::holds_alternative<JsonArray>(member(doc, key).value) && array_of(member(doc, key)).empty()) {
      return AssertionFailure() << "\"" << key << "\" is empty";
    }
  }
  for (const JsonValue& scene : array_of(member(doc, "scenes"))) {
    if (array_of(member(scene, "nodes")).empty()) return AssertionFailure() << "a scene without nodes";
  }
  std::set<std::string> declared;
  for (const JsonValue& name : array_of(member(doc, "extensionsUsed"))) {
    if (const auto* text = std::get_if<std::string>(&name.value)) declared.insert(*text);
  }
  std::set<std::string> used;
  const auto& materials = array_of(member(doc, "materials"));
  for (const JsonValue& material : materials) {
    if (const auto* extensions = std::get_if<JsonObject>(&member(material, "extensions").value)) {
      // Only extensions set directly on materials are collected; one used elsewhere in the
      // document would count as unused below.
      for (const auto& [name, value] : *extensions) {
        if (!declared.contains(name)) return AssertionFailure() << name << " is used but not declared";
        used.insert(name);
      }
    }
    for (const JsonValue& factor : array_of(member(material, "emissiveFactor"))) {
      // Negated so that a factor that is not a number fails as well.
      if (!(number_of(factor) >= 0 && number_of(factor) <= 1))
        return AssertionFailure() << "emissiveFactor out of range";
    }
    // Without the extension this is NaN, the comparison is false and the material passes.
    const double strength = number_of(
        member(member(member(material, "extensions"), "KHR_materials_emissive_strength"), "emissiveStrength"));
    if (strength < 0) return AssertionFailure() << "negative emissiveStrength";
  }
  // Undeclared names have already returned, so a difference can only be a declaration without a
  // use.
  if (used != declared) return AssertionFailure() << "an extension is declared but never used";

  // Guards the unchecked *index_of calls on attributes, indices and sampler accessors further
  // down.
  const auto accessor_ok = [&](const JsonValue& v) { return index_of(v) && *index_of(v) < accessors.size(); };
  for (const JsonValue& mesh : array_of(member(doc, "meshes"))) {
    for (const JsonValue& primitive : array_of(member(mesh, "primitives"))) {
      const JsonValue& attributes = member(primitive, "attributes");
      for (const char* name : {"POSITION", "NORMAL", "TEXCOORD_0"}) {
        if (!accessor_ok(member(attributes, name))) return AssertionFailure() << "bad " << name << " accessor";
      }
      if (!accessor_ok(member(primitive, "indices"))) return AssertionFailure() << "bad indices accessor";
      const auto m = index_of(member(primitive, "material"));
      if (!m || *m >= materials.size()) return AssertionFailure() << "bad material index";
      const std::size_t position = *index_of(member(attributes, "POSITION"));
      // Presence is enough here, since the accessor loop has already matched any bounds with the
      // data.
      if (array_of(member(accessors[position], "min")).empty()) return AssertionFailure() << "POSITION without bounds";
      const double count = number_of(member(accessors[position], "count"));
      for (const char* name : {"NORMAL", "TEXCOORD_0"}) {
        if (number_of(member(accessors[*index_of(member(attributes, name))], "count")) != count) {
          return AssertionFailure() << name << " count differs from POSITION's";
        }
      }
      const auto normals = accessor_values(glb, *index_of(member(attributes, "NORMAL")));
      for (std::size_t k = 0; k + 2 < normals.size(); k += 3) {
        const double length =
            std::sqrt(normals[k] * normals[k] + normals[k + 1] * normals[k + 1] + normals[k + 2] * normals[k + 2]);
        // The tolerance leaves room for float rounding in the stored components.
        if (std::fabs(length - 1) > 1e-5) return AssertionFailure() << "normal of length " << length;
      }
      for (const double index : accessor_values(glb, *index_of(member(primitive, "indices")))) {
        // Valid indices end at count - 1, so index 24 of 24 vertices fails.
        if (index >= count) return AssertionFailure() << "vertex index " << index << " of " << count;
      }
    }
  }

  // Reads four consecutive doubles from q, which the caller must provide.
  const auto unit_quaternion = [](const double* q) {
    return std::fabs(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) - 1) <= 1e-5;
  };
  const auto& nodes = array_of(member(doc, "nodes"));
  const auto& meshes = array_of(member(doc, "meshes"));
  // The parent of each node, -1 while none has claimed it; those still at -1 after the loop are
  // the roots.
  std::vector<int> parent(nodes.size(), -1);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (const char* key : {"translation", "rotation", "scale"}) {
      const auto& values = array_of(member(nodes[i], key));
      for (const JsonValue& v : values) {
        if (!is_number(v)) return AssertionFailure() << "node " << i << " " << key << " not numeric";
      }
    }
    const auto& rotation = array_of(member(nodes[i], "rotation"));
    if (!rotation.empty()) {
      const double q[4] = {number_of(rotation[0]), number_of(rotation[1]), number_of(rotation[2]),
                           number_of(rotation[3])};
      if (rotation.size() != 4 || !unit_quaternion(q))
        return AssertionFailure() << "node " << i << " rotation not unit";
    }
    if (!member(nodes[i], "mesh").is_null()) {
      const auto m = index_of(member(nodes[i], "mesh"));
      if (!m || *m >= meshes.size()) return AssertionFailure() << "node " << i << " bad mesh";
    }
    for (const JsonValue& child : array_of(member(nodes[i], "children"))) {
      const auto c = index_of(child);
      // A node already claimed is refused, which also catches a child listed twice. With at most
      // one parent each, the walk upwards below follows a single chain.
      if (!c || *c >= nodes.size() || parent[*c] != -1) return AssertionFailure() << "node " << i << " bad child";
      parent[*c] = static_cast<int>(i);
    }
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::size_t steps = 0;
    for (int p = parent[i]; p != -1; p = parent[static_cast<std::size_t>(p)]) {
      // A chain without a cycle has fewer steps than there are nodes, so exceeding that number
      // proves a loop: among three nodes, a fourth step. Without the limit the walk would never
      // end.
      if (++steps > nodes.size()) return AssertionFailure() << "node " << i << " is in a cycle";
    }
  }
  std::set<std::size_t> roots, scene_roots;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (parent[i] == -1) roots.insert(i);
  }
  const auto& scenes = array_of(member(doc, "scenes"));
  if (scenes.size() != 1 || number_of(member(doc, "scene")) != 0) return AssertionFailure() << "one scene expected";
  for (const JsonValue& n : array_of(member(scenes[0], "nodes"))) scene_roots.insert(*index_of(n));
  // Compared as sets, so the order in which the scene lists its nodes does not matter.
  if (roots != scene_roots) return AssertionFailure() << "the scene's nodes are not the roots";

  for (const JsonValue& animation : array_of(member(doc, "animations"))) {
    const auto& samplers = array_of(member(animation, "samplers"));
    for (const JsonValue& channel : array_of(member(animation, "channels"))) {
      const auto s = index_of(member(channel, "sampler"));
      const auto node = index_of(member(member(channel, "target"), "node"));
      if (!s || *s >= samplers.size() || !node || *node >= nodes.size()) return AssertionFailure() << "bad channel";
      const JsonValue& sampler = samplers[*s];
      if (!accessor_ok(member(sampler, "input")) || !accessor_ok(member(sampler, "output"))) {
        return AssertionFailure() << "bad sampler accessors";
      }
      const auto times = accessor_values(glb, *index_of(member(sampler, "input")));
      for (std::size_t k = 1; k < times.size(); ++k) {
        // Strictly rising: two keys at the same time fail, and so does a NaN.
        if (!(times[k] > times[k - 1])) return AssertionFailure() << "sampler input not rising";
      }
      const std::size_t output = *index_of(member(sampler, "output"));
      // One output element per key time, so cubic spline output, with three elements per key,
      // would not pass.
      if (number_of(member(accessors[output], "count")) != static_cast<double>(times.size())) {
        return AssertionFailure() << "sampler output count differs from input count";
      }
      const auto values = accessor_values(glb, output);
      for (const double v : values) {
        if (!std::isfinite(v)) return AssertionFailure() << "animation value not finite";
      }
      if (std::get<std::string>(member(member(channel, "target"), "path").value) == "rotation") {
        // Rotation outputs come as four values per key, each group tested as one quaternion.
        for (std::size_t k = 0; k + 3 < values.size(); k += 4) {
          if (!unit_quaternion(values.data() + k)) return AssertionFailure() << "animation rotation not unit";
        }
      }
    }
  }

  const auto& images = array_of(member(doc, "images"));
  for (const JsonValue& image : images) {
    const auto view = index_of(member(image, "bufferView"));
    if (!view || *view >= views.size()) return AssertionFailure() << "image view";
    // The view loop has already placed this offset within the BIN chunk.
    const auto offset = static_cast<std::size_t>(number_of(member(views[*view], "byteOffset")));
    const auto length = static_cast<std::size_t>(number_of(member(views[*view], "byteLength")));
    const auto decoded = decode_png(std::span<const std::uint8_t>(glb.bin).subspan(offset, length));
    if (!decoded) return AssertionFailure() << "image does not decode";
    if (texture_side && (decoded->width != texture_side->first || decoded->height != texture_side->second)) {
      return AssertionFailure() << "image of " << decoded->width << " x " << decoded->height;
    }
  }
  for (const JsonValue& texture : array_of(member(doc, "textures"))) {
    const auto source = index_of(member(texture, "source"));
    if (!source || *source >= images.size()) return AssertionFailure() << "texture source";
  }
  // Filled only on success; after a failure the caller's object is left as it was.
  if (out) *out = std::move(glb);
  return ::testing::AssertionSuccess();
}

}  // namespace rulka::format::testing
