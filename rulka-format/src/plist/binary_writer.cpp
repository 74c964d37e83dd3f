// Writes a value tree in the binary property-list form. Objects are numbered
// depth first, each container before its elements and a dictionary's keys
// before its values; equal strings (keys and values) share one object.
#include "plist/binary_emit.hpp"
#include "plist/parsers.hpp"

namespace rulka::format {
namespace {

// One walk over the tree, first with the counter, then with the emitter.
template <class Out>
std::expected<PlistRef, PlistError> number(Out& out, const PlistValue& value, std::size_t depth) {
  if (depth > kMaxPlistDepth) return std::unexpected(PlistError{"binary property list writer: nested too deeply"});
  if (const auto* text = std::get_if<std::string>(&value.value)) return out.string(*text);
  if (const auto* d = std::get_if<double>(&value.value)) return out.real(*d);
  if (const auto* n = std::get_if<PlistInteger>(&value.value)) return out.integer(*n);
  if (const auto* array = std::get_if<PlistArray>(&value.value)) {
    const auto container = out.array(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
      auto child = number(out, (*array)[i], depth + 1);
      if (!child) return child;
      out.fill(container, i, *child);
    }
    return container.ref;
  }
  if (const auto* dictionary = std::get_if<PlistDictionary>(&value.value)) {
    const std::size_t count = dictionary->size();
    const auto container = out.dictionary(count);
    for (std::size_t i = 0; i < count; ++i) {
      auto key = out.string(dictionary->entries()[i].first);
      if (!key) return key;
      out.fill(container, i, *key);
    }
    for (std::size_t i = 0; i < count; ++i) {
      auto child = number(out, dictionary->entries()[i].second, depth + 1);
      if (!child) return child;
      out.fill(container, count + i, *child);
    }
    return container.ref;
  }
  return out.other_scalar(value);
}

}  // namespace

std::expected<void, PlistError> append_binary_plist(std::vector<std::uint8_t>& out, const PlistValue& root) {
  BinaryPlistCounter counter;
  auto top = number(counter, root, 0);
  if (!top) return std::unexpected(top.error());
  VectorOutput output(out);
  BinaryPlistEmitter emitter(counter, output);
  number(emitter, root, 0);  // the counter accepted the same tree
  emitter.finish(*top);
  return {};
}

std::expected<std::vector<std::uint8_t>, PlistError> write_binary_plist(const PlistValue& root) {
  std::vector<std::uint8_t> out;
  auto result = append_binary_plist(out, root);
  if (!result) return std::unexpected(result.error());
  return out;
}

}  // namespace rulka::format
