/*
 * Turns a PackageError into a string in two forms: a message to read, and a structured one that
 * shows the alternative's name and its fields. Both functions visit error.detail with a local
 * struct that has one overload per alternative, so an alternative added without its overload in
 * both does not compile. Container errors are passed on to that layer's own text and debug
 * functions.
 */
#include "rulka/format/package/package_error.hpp"

#include "text/utf8.hpp"

namespace rulka::format {

std::string package_error_text(const PackageError& error) {
  struct Text {
    // Passed through with no prefix, unlike the other messages that carry a detail.
    std::string operator()(const PackageError::Container& e) const { return container_error_text(e.error); }
    std::string operator()(const PackageError::MissingManifest&) const { return "Rulka package has no manifest.json"; }
    std::string operator()(const PackageError::InvalidManifest& e) const {
      return "invalid Rulka manifest: " + e.message;
    }
    std::string operator()(const PackageError::UnsupportedFormat& e) const {
      // Format "x" at version 2 reads "unsupported Rulka package x version 2".
      return "unsupported Rulka package " + e.format + " version " + std::to_string(e.version);
    }
    std::string operator()(const PackageError::MissingMesh& e) const {
      return "Rulka package is missing mesh " + e.path;
    }
    std::string operator()(const PackageError::InvalidMesh& e) const { return "invalid Rulka mesh: " + e.message; }
    std::string operator()(const PackageError::TooLarge& e) const {
      return "Rulka package is too large to open: " + e.what;
    }
  };
  return std::visit(Text{}, error.detail);
}

std::string package_error_debug(const PackageError& error) {
  struct Debug {
    std::string operator()(const PackageError::Container& e) const {
      return "Container(" + container_error_debug(e.error) + ")";
    }
    std::string operator()(const PackageError::MissingManifest&) const { return "MissingManifest"; }
    std::string operator()(const PackageError::InvalidManifest& e) const {
      return "InvalidManifest(" + debug_quoted(e.message) + ")";
    }
    std::string operator()(const PackageError::UnsupportedFormat& e) const {
      // Braces name the two fields, where alternatives with a single value use parentheses; the
      // version is a number and stays unquoted.
      return "UnsupportedFormat { format: " + debug_quoted(e.format) + ", version: " + std::to_string(e.version) + " }";
    }
    std::string operator()(const PackageError::MissingMesh& e) const {
      return "MissingMesh(" + debug_quoted(e.path) + ")";
    }
    std::string operator()(const PackageError::InvalidMesh& e) const {
      return "InvalidMesh(" + debug_quoted(e.message) + ")";
    }
    std::string operator()(const PackageError::TooLarge& e) const { return "TooLarge(" + debug_quoted(e.what) + ")"; }
  };
  return std::visit(Debug{}, error.detail);
}

}  // namespace rulka::format
