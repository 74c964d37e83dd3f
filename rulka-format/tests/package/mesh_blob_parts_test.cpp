// A big mesh's lists are read in parts at once where the process has more
// than one core. Whatever the blob holds, the outcome (the mesh or the
// error, and what is left of the paint budget) must be the one-pass read's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rulka/format/package/mesh_blob.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/one_core.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

Bytes blob_of_tree(const PlistValue& tree) {
  Bytes out(kMeshBlobMagic.begin(), kMeshBlobMagic.end());
  EXPECT_TRUE(append_binary_plist(out, tree));
  return out;
}

// The outcome as text: the error, or the remaining budget (the meshes are
// compared apart).
std::string outcome(const std::expected<Mesh, PackageError>& result, const PaintCellBudget& budget) {
  if (!result) return "error: " + package_error_text(result.error());
  return "read, budget left " + std::to_string(budget.padding_left);
}

TEST(MeshBlobParts, EveryBlobReadsAsInOnePass) {
  const Mesh mesh = testing::large_mesh(6'000);
  const Bytes encoded = *encode_mesh_blob(mesh);
  PlistValue tree = *parse_plist(std::span(encoded).subspan(kMeshBlobMagic.size()));
  // Grids stored without their cells spend the paint budget on padding.
  auto& tree_faces = std::get<PlistArray>(std::get<PlistDictionary>(tree.value).find("faces")->value);
  for (const std::size_t f : {std::size_t{10}, std::size_t{5'000}}) {
    PlistDictionary grid;
    grid.append("columns", PlistValue(PlistInteger::from_i64(64)));
    grid.append("rows", PlistValue(PlistInteger::from_i64(32)));
    std::get<PlistDictionary>(tree_faces[f].value).insert("paintGrid", PlistValue(std::move(grid)));
  }
  const Bytes clean = blob_of_tree(tree);
  ASSERT_GE(clean.size(), std::size_t{1} << 20) << "too small to be read in parts";

  struct Case {
    const char* name;
    Bytes blob;
    std::uint64_t padding = PaintCellBudget{}.padding_left;
  };
  std::vector<Case> cases;
  cases.push_back({"clean", clean});
  // A face id spelled wrongly: only the faces part fails.
  {
    Bytes bad = clean;
    const std::string id = to_string(mesh.faces[4'500].id);
    const auto at = std::search(bad.begin(), bad.end(), id.begin(), id.end());
    ASSERT_NE(at, bad.end());
    *(at + 3) = 'g';
    cases.push_back({"bad face id", std::move(bad)});
  }
  // A vertex id spelled wrongly: every part reads it.
  {
    Bytes bad = clean;
    const std::string id = to_string(mesh.vertices[3'000].id);
    const auto at = std::search(bad.begin(), bad.end(), id.begin(), id.end());
    ASSERT_NE(at, bad.end());
    *(at + 9) = 'x';
    cases.push_back({"bad vertex id", std::move(bad)});
  }
  {
    PlistValue extra = tree;
    std::get<PlistDictionary>(extra.value).append("extra", PlistValue(true));
    cases.push_back({"unknown member of the mesh", blob_of_tree(extra)});
  }
  {
    PlistValue twice = tree;
    auto& root = std::get<PlistDictionary>(twice.value);
    root.append("edges", *root.find("edges"));
    cases.push_back({"edges given twice", blob_of_tree(twice)});
  }
  {
    PlistValue odd = tree;
    auto& faces = std::get<PlistArray>(std::get<PlistDictionary>(odd.value).find("faces")->value);
    std::get<PlistDictionary>(faces[4'000].value).append("note", PlistValue(std::string("kept out")));
    cases.push_back({"unknown member of a face", blob_of_tree(odd)});
  }
  {
    PlistValue no_id = tree;
    auto& entries = std::get<PlistDictionary>(no_id.value).entries();
    std::erase_if(entries, [](const auto& entry) { return entry.first == "id"; });
    cases.push_back({"no mesh id", blob_of_tree(no_id)});
  }

  // Room for one grid's padding only, on a clean list: the faces may be
  // read in several ranges, each of which has room for its own grid.
  cases.push_back({"clean, room for one grid", clean, 3'000});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintCellBudget all_budget{c.padding};
    const auto all = decode_mesh_blob(c.blob, all_budget);
    PaintCellBudget one_budget{c.padding};
    std::expected<Mesh, PackageError> one;
    {
      const test::OneCore one_core;
      one = decode_mesh_blob(c.blob, one_budget);
    }
    EXPECT_EQ(outcome(all, all_budget), outcome(one, one_budget));
    if (all && one) {
      EXPECT_TRUE(*all == *one);
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
