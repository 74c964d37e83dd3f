/*
 * Checks the keys by which library names are compared and the counter that makes a name unique
 * among them. unique_library_name adds the key of each name it returns to the set, so later calls
 * in a test depend on earlier ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "rulka/core/scene/library_names.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(LibraryNameKey, IgnoresCaseAndAccents) {
  struct Case {
    const char* a;
    const char* b;
  };
  const Case same[] = {
      {"Café", "cafe"},         {"Cafe\u0301", "CAFÉ"},         // decomposed and precomposed accents
      {"ÅNGSTRÖM", "angstrom"}, {"\u0130stanbul", "istanbul"},  // dotted capital I decomposes to I + mark
      {"ΣΟΦΙΑ", "σοφια"},
  };
  for (const Case& c : same) EXPECT_EQ(library_name_key(c.a), library_name_key(c.b)) << c.a << " / " << c.b;
  EXPECT_NE(library_name_key("Chair"), library_name_key("Chairs"));
  EXPECT_EQ(library_name_key("Café"), "cafe");
}

TEST(LibraryNameKey, InvalidUtf8GivesAKey) {
  // The bytes FF and FE never occur in valid UTF-8, yet both strings must fold to the same key.
  EXPECT_EQ(library_name_key(std::string("a\xFF")), library_name_key(std::string("A\xFE")));
}

TEST(UniqueLibraryName, CountsPastNamesThatDifferOnlyInCaseOrAccents) {
  LibraryNameKeys keys{library_name_key("cafe")};
  EXPECT_EQ(unique_library_name("Café", "Material", keys), "Café 2");
  // The call above took the key of "cafe 2", so this one counts on to 3 and keeps its own
  // capitals.
  EXPECT_EQ(unique_library_name("CAFE", "Material", keys), "CAFE 3");
  EXPECT_TRUE(keys.contains(library_name_key("cafe 3")));
}

TEST(UniqueLibraryName, TrimsAndFallsBack) {
  LibraryNameKeys keys;
  EXPECT_EQ(unique_library_name("\u00A0 Lamp \t", "Object", keys), "Lamp");
  EXPECT_EQ(unique_library_name("", "Material", keys), "Material");
  // Nothing is left after trimming, so the fallback applies. Its key equals that of "Material",
  // taken just above, hence the 2.
  EXPECT_EQ(unique_library_name(" \u3000", "material", keys), "material 2");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
