#pragma once
// The checksums a package stores beside its parts, in the entry
// "mesh-checksums.json" (which a reader that does not know it passes over,
// as it does every entry the manifest does not name):
//
//   {"manifest":"<crc>","meshes":{"<placeholder mesh id>":"<crc>",...}}
//
// <crc> is the CRC-32 (zlib's) of the part's bytes as eight lower-case hex
// digits. A mesh blob's sum is filed under the id of the empty mesh the
// manifest holds in the object's place, which every save draws afresh: a
// save by a program that keeps this entry without knowing it (it keeps
// every entry it does not write) gives its objects new placeholder ids, so
// the stale sums then name no object and are not checked. The manifest's
// sum leaves out the values of the editor-state members of "model"."state"
// ("activeTool", "camera", "grid", "selection"), which writing the editor
// state replaces on its own.
//
// So sums that name none of the objects are a stale copy, and count for
// nothing (a project without objects has no entry); once one of them names
// an object (or is one or two hexadecimal digits away from naming one that
// has none: a damaged id, in the sums or in the manifest), or there are
// none at all (which this program never writes), they are this package's
// own, and every sum must name an object, every blob read have a sum, and
// the manifest match its sum.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/manifest_outline.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/format/package/package_io.hpp"

namespace rulka::format {

// The state members whose values the manifest's sum leaves out.
inline constexpr std::string_view kEditorStateMembers[] = {"activeTool", "camera", "grid", "selection"};

// CRC-32 of `bytes` continuing `crc` (0 to start).
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
std::uint32_t crc32_of(std::string_view text, std::uint32_t crc = 0);
// The sum of the message whose sum is `crc` followed by `zeros` zero bytes,
// less the sum of as many zero bytes alone: what a change of the message
// that ends `zeros` bytes before its end adds to its sum.
std::uint32_t crc32_shifted(std::uint32_t crc, std::uint64_t zeros);

struct PackageChecksums {
  std::uint32_t manifest = 0;
  std::map<Uuid, std::uint32_t> meshes;  // by placeholder mesh id
};

std::string checksums_text(const PackageChecksums& checksums);
// The longest text checksums_text gives for the sums of `meshes` blobs.
constexpr std::uint64_t checksums_text_bound(std::uint64_t meshes) { return 64 + 56 * meshes; }
// The largest entry a load reads as the sums of a package of `meshes`
// blobs: room for sums damaged or added by hand, none for gigabytes.
constexpr std::uint64_t checksums_read_bound(std::uint64_t meshes) { return 4096 + 2 * checksums_text_bound(meshes); }
// None when the text is not such an entry (damaged): not JSON, a member
// missing, given twice or of another kind, a mesh id that is no UUID or
// given twice, a sum that is not eight lower-case hexadecimal digits. Read
// straight from the text, without a value tree.
std::optional<PackageChecksums> read_checksums(std::string_view text);

// Whether `path` is the checksums entry's name damaged: up to two bytes
// changed, added, left out or swapped with their neighbours, its letters in
// another case, a folder before it or anything after it.
bool is_near_checksums_name(std::string_view path);
// The entry's name or a damaged one: what a save writes afresh and never
// carries over.
inline bool names_checksums(std::string_view path) { return path == kChecksumsEntry || is_near_checksums_name(path); }

// How a package's sums meet its objects, whose placeholder mesh ids are
// `placeholders` (in object order).
struct ChecksumMatch {
  // The sums are this package's own (see above): only then do they count.
  bool own = false;
  // Each object's sum: filed under its placeholder, or under an id a digit
  // or two from it (and from no other) that names no object when it has
  // none of its own.
  std::vector<std::optional<std::uint32_t>> sums;
  // The ids of sums that name no object, in id order.
  std::vector<Uuid> unmatched;
};
ChecksumMatch match_checksums(const PackageChecksums& checksums, std::span<const Uuid> placeholders);

// The CRC-32 of a text handed over in pieces, leaving out the ranges
// `spans` names (offsets into the whole text, in ascending order, not
// overlapping; a range may be given its end only after its first bytes
// came: until then it runs to the end).
class ExcludingCrc {
 public:
  static constexpr std::size_t kOpen = ~std::size_t{0};
  explicit ExcludingCrc(const std::vector<ValueRange>& spans) : spans_(spans) {}
  void add(std::string_view piece);
  std::uint32_t crc() const { return crc_; }

 private:
  const std::vector<ValueRange>& spans_;
  std::uint64_t offset_ = 0;
  std::uint32_t crc_ = 0;
};

// The same for a text at hand.
std::uint32_t crc32_excluding(std::string_view text, const std::vector<ValueRange>& spans);

}  // namespace rulka::format
