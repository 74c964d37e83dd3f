#pragma once
// The error of every package operation. Each kind has one fixed English text
// (its display form) and a debug form naming the kind and its data.
#include <cstdint>
#include <string>
#include <variant>

#include "rulka/format/container/container.hpp"

namespace rulka::format {

struct PackageError {
  struct Container {
    ContainerError error;
    friend bool operator==(const Container&, const Container&) = default;
  };
  struct MissingManifest {
    friend bool operator==(const MissingManifest&, const MissingManifest&) = default;
  };
  struct InvalidManifest {
    std::string message;
    friend bool operator==(const InvalidManifest&, const InvalidManifest&) = default;
  };
  struct UnsupportedFormat {
    std::string format;
    std::uint32_t version = 0;
    friend bool operator==(const UnsupportedFormat&, const UnsupportedFormat&) = default;
  };
  struct MissingMesh {
    std::string path;
    friend bool operator==(const MissingMesh&, const MissingMesh&) = default;
  };
  struct InvalidMesh {
    std::string message;
    friend bool operator==(const InvalidMesh&, const InvalidMesh&) = default;
  };
  // The document would exceed a loading bound (PackageLimits), or memory ran
  // out while loading it; `what` says which.
  struct TooLarge {
    std::string what;
    friend bool operator==(const TooLarge&, const TooLarge&) = default;
  };

  std::variant<Container, MissingManifest, InvalidManifest, UnsupportedFormat, MissingMesh, InvalidMesh, TooLarge>
      detail;

  friend bool operator==(const PackageError&, const PackageError&) = default;
};

// "invalid Rulka mesh: " + message, "Rulka package has no manifest.json", ...
std::string package_error_text(const PackageError& error);
// `InvalidMesh("...")`, `UnsupportedFormat { format: "x", version: 3 }`, ...
std::string package_error_debug(const PackageError& error);

}  // namespace rulka::format
