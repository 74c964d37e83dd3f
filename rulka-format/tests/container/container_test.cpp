/*
 * Tests the container reader and writer against bytes assembled by hand. raw_container lays out
 * the magic, a count and the entries without any checks, so it can produce malformed input for
 * parse_container and also serves as the expected output of write_container. The malformed cases
 * go through parse_error and compare only the error kind. The later tests cover the path rules on
 * both sides, the stored order, the path length limit, and round trips in which parsing and
 * writing must agree byte for byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rulka/format/container/container.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Writes the lowest byte first, so 500 in two bytes becomes F4 01. Bits above the width are
// dropped silently.
void put_le(Bytes& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A container assembled by hand, so tests can break any field.
struct RawEntry {
  std::string path;
  std::string data;
  std::optional<std::uint64_t> data_length;  // overrides the true length
};

// The count is written as given and need not match the entries, which lets a test promise more
// entries than follow. Each entry is a two-byte path length, the path, an eight-byte data length
// and the data, with no sorting and no path check.
Bytes raw_container(std::uint32_t count, const std::vector<RawEntry>& entries) {
  Bytes out = bytes_of(kContainerMagic);
  put_le(out, count, 4);
  for (const auto& e : entries) {
    put_le(out, e.path.size(), 2);
    out.insert(out.end(), e.path.begin(), e.path.end());
    put_le(out, e.data_length.value_or(e.data.size()), 8);
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  return out;
}

ContainerErrorKind parse_error(const Bytes& bytes) {
  auto parsed = parse_container(bytes);
  EXPECT_FALSE(parsed.has_value());
  // A parse that succeeds has no error to read. The expectation above has already failed the test
  // by then, so the kind returned here is just a filler.
  return parsed ? ContainerErrorKind::InvalidMagic : parsed.error().kind;
}

TEST(ContainerErrorText, EveryKindHasItsFixedText) {
  struct Case {
    ContainerErrorKind kind;
    const char* path;
    const char* text;
    const char* debug;
  };
  // In this table only DuplicatePath carries a path, and its debug form puts that path in quotes
  // while the plain text does not.
  const Case cases[] = {
      {ContainerErrorKind::InvalidMagic, "", "invalid Asteva Rulka container magic", "InvalidMagic"},
      {ContainerErrorKind::UnexpectedEnd, "", "unexpected end of Asteva Rulka container", "UnexpectedEnd"},
      {ContainerErrorKind::InvalidPath, "", "invalid Asteva Rulka container path", "InvalidPath"},
      {ContainerErrorKind::DuplicatePath, "geometry/a.armesh", "duplicate container path: geometry/a.armesh",
       "DuplicatePath(\"geometry/a.armesh\")"},
      {ContainerErrorKind::TrailingData, "", "unexpected trailing container data", "TrailingData"},
      {ContainerErrorKind::TooManyFiles, "", "too many files in Asteva Rulka container", "TooManyFiles"},
      {ContainerErrorKind::PathTooLong, "", "Asteva Rulka container path is too long", "PathTooLong"},
      {ContainerErrorKind::FileTooLarge, "", "Asteva Rulka container file is too large", "FileTooLarge"},
  };
  for (const auto& c : cases) {
    const ContainerError error{c.kind, c.path};
    EXPECT_EQ(container_error_text(error), c.text);
    EXPECT_EQ(container_error_debug(error), c.debug);
  }
}

TEST(ParseContainer, MalformedInputsFailCleanly) {
  struct Case {
    const char* name;
    Bytes bytes;
    ContainerErrorKind kind;
  };
  Bytes magic = bytes_of(kContainerMagic);
  // The explicit length 3 in the truncated count case keeps its zero bytes, since a string built
  // from a plain literal stops at the first one. The length of 2^64-1 matters because adding it to
  // a read position wraps round in 64 bits: 23 plus that length gives 22, which would look as if
  // it were inside the input.
  std::vector<Case> cases = {
      {"empty", {}, ContainerErrorKind::InvalidMagic},
      {"seven bytes", bytes_of("ARPACK1"), ContainerErrorKind::InvalidMagic},
      {"carriage return", bytes_of("ARPACK1\r\0\0\0\0"), ContainerErrorKind::InvalidMagic},
      {"magic only", magic, ContainerErrorKind::UnexpectedEnd},
      {"count truncated", bytes_of(std::string(kContainerMagic) + std::string("\0\0\0", 3)),
       ContainerErrorKind::UnexpectedEnd},
      {"count larger than entries", raw_container(2, {{"a", "x", {}}}), ContainerErrorKind::UnexpectedEnd},
      {"huge count, no entries", raw_container(0xFFFFFFFF, {}), ContainerErrorKind::UnexpectedEnd},
      {"data length 2^64-1", raw_container(1, {{"a", "xyz", ~std::uint64_t{0}}}), ContainerErrorKind::UnexpectedEnd},
      {"data length past the end", raw_container(1, {{"a", "xyz", 4}}), ContainerErrorKind::UnexpectedEnd},
      {"empty path", raw_container(1, {{"", "x", {}}}), ContainerErrorKind::InvalidPath},
      {"duplicate path", raw_container(2, {{"a", "1", {}}, {"a", "2", {}}}), ContainerErrorKind::DuplicatePath},
      {"trailing byte",
       [] {
         Bytes b = raw_container(1, {{"a", "x", {}}});
         b.push_back(0);
         return b;
       }(),
       ContainerErrorKind::TrailingData},
  };
  // A path length that runs past the end.
  Bytes long_path = raw_container(1, {});
  // The container announces one entry but holds none yet, so the entry is appended by hand: a path
  // length of 500 followed by a single byte.
  put_le(long_path, 500, 2);
  long_path.push_back('a');
  cases.push_back({"path length past the end", long_path, ContainerErrorKind::UnexpectedEnd});
  // Invalid UTF-8 is reported even though the data length after it is cut off.
  Bytes bad_utf8 = raw_container(1, {});
  put_le(bad_utf8, 2, 2);
  // C3 announces a two-byte sequence, but 28 is not a continuation byte. The path is therefore
  // complete in length and wrong in content, and the lone 01 after it is one byte of the eight the
  // data length needs. The expected kind pins the order of the checks.
  bad_utf8.push_back(0xC3);
  bad_utf8.push_back(0x28);
  bad_utf8.push_back(0x01);
  cases.push_back({"invalid UTF-8 path, truncated length", bad_utf8, ContainerErrorKind::InvalidPath});
  for (std::size_t i = 0; i < kContainerMagic.size(); ++i) {
    Bytes b = raw_container(0, {});
    // Flips a single bit, which for an ASCII letter swaps its case, so a comparison that ignored
    // case would be caught too.
    b[i] ^= 0x20;
    cases.push_back({"magic byte changed", b, ContainerErrorKind::InvalidMagic});
  }
  // From none to three of the four count bytes, so the magic is accepted and the count is what
  // runs short.
  for (std::size_t extra = 0; extra < 4; ++extra) {
    Bytes b = magic;
    b.insert(b.end(), extra, 0);
    cases.push_back({"magic plus a few bytes", b, ContainerErrorKind::UnexpectedEnd});
  }
  for (const auto& c : cases) {
    // The cases share one assertion, so the name is what tells a failure apart.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_error(c.bytes), c.kind);
  }
}

TEST(ParseContainer, DuplicatePathCarriesThePath) {
  // The two entries differ in their data, so the path alone is what makes them duplicates.
  auto parsed = parse_container(raw_container(2, {{"m.json", "1", {}}, {"m.json", "22", {}}}));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(container_error_text(parsed.error()), "duplicate container path: m.json");
}

TEST(ContainerPaths, RulesHoldForReadingAndWriting) {
  // Only a whole segment of two dots is refused, along with an empty path and a leading slash.
  // Names such as "..a" and "a/..b" merely contain the dots, and a backslash does not separate
  // segments, so "a\..\b" is one ordinary name.
  const std::vector<std::string> valid = {"a/./b", "a//b", "dir/", "..a", ".", "a\\..\\b", "a b/ü.png", "a/..b"};
  const std::vector<std::string> invalid = {"..", "../x", "a/../b", "a/..", "", "/x"};
  for (const auto& path : valid) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(is_valid_container_path(path));
    auto parsed = parse_container(raw_container(1, {{path, "d", {}}}));
    ASSERT_TRUE(parsed);
    // The lookup uses the original spelling, so a reader that tidied "a//b" or "a/./b" would fail
    // here.
    EXPECT_EQ(parsed->at(path), bytes_of("d"));
    PackageEntries entries{{path, bytes_of("d")}};
    EXPECT_TRUE(write_container(entries));
  }
  for (const auto& path : invalid) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(is_valid_container_path(path));
    EXPECT_EQ(parse_error(raw_container(1, {{path, "d", {}}})), ContainerErrorKind::InvalidPath);
    PackageEntries entries{{path, bytes_of("d")}};
    auto written = write_container(entries);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, ContainerErrorKind::InvalidPath);
  }
}

TEST(WriteContainer, EmptyMapIsTwelveBytes) {
  auto written = write_container({});
  ASSERT_TRUE(written);
  // With no entries there is only the magic and a zero count.
  EXPECT_EQ(*written, raw_container(0, {}));
  auto parsed = parse_container(*written);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->empty());
}

TEST(WriteContainer, StoresEntriesInPathByteOrder) {
  PackageEntries entries;
  entries["manifest.json"] = bytes_of("{}");
  entries["geometry/b.armesh"] = bytes_of("B");
  entries["geometry/a.armesh"] = bytes_of("A");
  // Upper-case Z is 0x5A and lower-case g is 0x67, so byte order puts this entry first, whereas an
  // order ignoring case would put it last. Its empty data still takes a full entry with length 0.
  entries["Zebra"] = bytes_of("");
  auto written = write_container(entries);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, raw_container(4, {{"Zebra", "", {}},
                                        {"geometry/a.armesh", "A", {}},
                                        {"geometry/b.armesh", "B", {}},
                                        {"manifest.json", "{}", {}}}));
}

TEST(WriteContainer, PathLengthLimit) {
  // The path length is stored in two bytes, so 65535 is the largest that fits. One more would be
  // stored as 0, which is why the writer has to refuse it.
  PackageEntries ok{{std::string(65535, 'p'), bytes_of("x")}};
  auto written = write_container(ok);
  ASSERT_TRUE(written);
  auto parsed = parse_container(*written);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, ok);
  PackageEntries too_long{{std::string(65536, 'p'), bytes_of("x")}};
  auto refused = write_container(too_long);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ContainerErrorKind::PathTooLong);
}

TEST(ContainerRoundTrip, WriteThenParseGivesTheSameEntriesAndBytes) {
  PackageEntries entries;
  entries["manifest.json"] = bytes_of("{\"format\":\"astevarulka.package\"}");
  // Longer than two bytes can count: a length cut to 16 bits would come back as 4464.
  entries["geometry/0A.armesh"] = Bytes(70000, 0xAB);
  entries["previews/thumbnail.png"] = Bytes{0x89, 'P', 'N', 'G', 0, 0xFF};
  entries["empty"] = {};
  auto written = write_container(entries);
  ASSERT_TRUE(written);
  auto parsed = parse_container(*written);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, entries);
  // Writing the parsed entries again must reproduce the bytes, so neither direction may add or
  // lose anything.
  auto again = write_container(*parsed);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *written);
}

TEST(ContainerRoundTrip, UnsortedContainerReadsAndIsWrittenSorted) {
  // The reader accepts entries in any order but the writer sorts them, so rewriting such a
  // container changes its bytes though not its contents.
  const Bytes unsorted = raw_container(2, {{"b", "2", {}}, {"a", "1", {}}});
  auto parsed = parse_container(unsorted);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 2u);
  auto written = write_container(*parsed);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, raw_container(2, {{"a", "1", {}}, {"b", "2", {}}}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
