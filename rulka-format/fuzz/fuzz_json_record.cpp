// The strict JSON reader on arbitrary text: as a mesh record read straight
// from the text, and as a value tree that must print and parse back equal.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rulka/format/json/json.hpp"
#include "rulka/format/schema/geometry_records.hpp"

namespace {

// Numbers beyond the float range read as infinities, which the stored form
// can only write as null; such a mesh is not expected to read back.
bool all_finite(const rulka::Mesh& mesh) {
  for (const auto& v : mesh.vertices) {
    if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z)) return false;
  }
  for (const auto& f : mesh.faces) {
    for (const auto& uv : f.uvs) {
      if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rulka::format;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  JsonReader reader(text);
  auto mesh = deserialize_mesh(reader);
  if (mesh && reader.finish() && all_finite(*mesh)) {
    // What was read writes and reads back to the same bytes.
    const std::string printed = print_json(serialize_mesh_value(*mesh));
    JsonReader again(printed);
    auto reread = deserialize_mesh(again);
    if (!reread || print_json(serialize_mesh_value(*reread)) != printed) std::abort();
  } else if (!mesh && mesh.error().message.empty()) {
    std::abort();
  }

  auto tree = parse_json(text);
  if (tree) {
    const std::string printed = print_json(*tree);
    auto reparsed = parse_json(printed);
    if (!reparsed || print_json(*reparsed) != printed) std::abort();
  }
  return 0;
}
