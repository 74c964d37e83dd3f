/*
 * Builds names that stay distinct when letter case and combining marks are ignored. A name is
 * reduced to a key by decomposing it, dropping its marks and lower-casing the rest. The search for
 * a free name compares keys only, so the caller's set must already hold the keys of the names in
 * use.
 */
#include "rulka/core/scene/library_names.hpp"

#include <cstdint>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "rulka/core/document/object_names.hpp"

namespace rulka {

std::string library_name_key(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  if (U_SUCCESS(status)) {
    // Decomposition splits a precomposed letter into base and mark, which the filter below relies
    // on; if it fails, precomposed accents stay in the key.
    icu::UnicodeString decomposed = nfd->normalize(text, status);
    if (U_SUCCESS(status)) text = std::move(decomposed);
  }
  icu::UnicodeString bare;
  for (std::int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    if ((U_GET_GC_MASK(c) & U_GC_M_MASK) == 0) bare.append(c);
  }
  // The root locale: full lower-casing without language-specific rules.
  bare.toLower(icu::Locale::getRoot());
  std::string key;
  bare.toUTF8String(key);
  return key;
}

std::string unique_library_name(std::string_view name, std::string_view fallback, LibraryNameKeys& keys) {
  std::string_view trimmed = trim_unicode_white_space(name);
  const std::string base(trimmed.empty() ? fallback : trimmed);
  // Inserting both tests and reserves the key. With "cafe" taken, "Café" becomes "Café 2".
  if (keys.insert(library_name_key(base)).second) return base;
  // A 64-bit counter: the key set is finite, so some candidate is free.
  for (std::uint64_t n = 2;; ++n) {
    std::string candidate = base + " " + std::to_string(n);
    if (keys.insert(library_name_key(candidate)).second) return candidate;
  }
}

}  // namespace rulka
