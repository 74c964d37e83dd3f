#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "package/package_file.hpp"
#include "package/package_io_load.hpp"
#include "package/package_parts.hpp"
#include "package/package_writer.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/records/editor_state.hpp"

namespace rulka::format {
namespace {

using package_load::FileReadFailed;
using package_load::LoadExtras;
using package_load::LoadSource;
using package_load::read_in;

// The editor state as read_editor_state reads it from the package's bytes,
// from the members the load found, when it can tell from them alone.
std::expected<EditorState, PackageError> editor_state_from(std::span<const std::uint8_t> bytes, LoadExtras& extras) {
  if (!extras.state_is_object) return read_loaded_editor_state(bytes);
  auto& members = extras.editor_state_members;
  if (!members) return std::unexpected(invalid_manifest(json_error_text(members.error())));
  auto state = deserialize_editor_state_value(JsonValue(std::move(*members)));
  if (!state) return std::unexpected(invalid_manifest(json_error_text(state.error())));
  state->grid = sanitize_grid_state(state->grid);
  return std::move(*state);
}

}  // namespace

std::expected<LoadedPackageFile, PackageFileError> load_package_file(const std::filesystem::path& path,
                                                                     const PackageLimits& limits) {
  auto opened = PackageFile::open(path, kMaxReadFileBytes);
  if (!opened) return std::unexpected(PackageFileError{opened.error()});
  PackageFile& file = **opened;
  LoadSource source{&file, {}};
  try {
    // Anything but a package is refused on its first bytes, whatever its
    // size.
    const std::span<const std::uint8_t> bytes = file.bytes();
    const std::span<const std::uint8_t> head = bytes.first(std::min(bytes.size(), kContainerMagic.size()));
    read_in(&source, head);
    if (!std::ranges::equal(head, kContainerMagic,
                            [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); })) {
      return std::unexpected(PackageFileError{
          PackageError{PackageError::Container{ContainerError{ContainerErrorKind::InvalidMagic, {}}}}});
    }
    LoadExtras extras;
    // What a later save keeps: all but the blobs it replaces and the
    // checksums (which it writes afresh), unread. Where
    // no entry it keeps comes before the manifest (the blobs' folder sorts
    // first), the manifest is read once, into its place there, and the load
    // reads it from there; the entries after it follow once the load is
    // done. Otherwise it is built beside the meshes once the manifest tells
    // which blobs those are. Its outcome counts only where it did before,
    // after the load and the editor state.
    if (auto headers = file.read_in_headers(); !headers) {
      source.file_error = headers.error();
      throw FileReadFailed{};
    }
    const auto stored_views = parse_container_view(bytes);
    Bytes placed;  // the kept bytes as they are laid out, the manifest first
    std::size_t manifest_at = 0;
    std::size_t manifest_end = 0;
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> after_manifest;
    std::size_t stored_blobs = 0;
    bool in_place = false;
    if (stored_views) {
      const auto manifest = stored_views->find(kManifestEntry);
      in_place = manifest != stored_views->end() && manifest->second.size() <= limits.manifest_bytes;
      for (const auto& [name, data] : *stored_views) {
        stored_blobs += is_mesh_blob_path(name) && !is_unsafe_entry_name(name) ? 1 : 0;
      }
      for (auto it = stored_views->begin(); in_place && it != manifest; ++it) in_place = is_mesh_blob_path(it->first);
      if (in_place) {
        std::uint64_t others = 0;
        for (auto it = std::next(manifest); it != stored_views->end(); ++it) {
          if (!kept_by_a_save(it->first)) continue;
          after_manifest.emplace_back(*it);
          others += 10 + it->first.size() + it->second.size();
        }
        // Room for all of it, so that the manifest's bytes never move; none
        // for entries beyond what a manifest may take before the manifest
        // has been read.
        in_place = others <= limits.manifest_bytes;
        if (in_place)
          placed.reserve(static_cast<std::size_t>(12 + 10 + kManifestEntry.size() + manifest->second.size() + others));
      }
    }
    const auto place_entry = [&](std::string_view name, std::span<const std::uint8_t> data) {
      const auto le = [&](std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) placed.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
      };
      le(name.size(), 2);
      placed.insert(placed.end(), name.begin(), name.end());
      le(data.size(), 8);
      const std::size_t at = placed.size();
      placed.resize(at + data.size());
      if (auto read = file.read_into(data, placed.data() + at); !read) {
        source.file_error = read.error();
        throw FileReadFailed{};
      }
      return at;
    };
    if (in_place) {
      extras.place_manifest = [&](std::span<const std::uint8_t> manifest) {
        // A package of the manifest alone until the entries after it follow.
        placed.insert(placed.end(), kContainerMagic.begin(), kContainerMagic.end());
        placed.insert(placed.end(), {1, 0, 0, 0});
        manifest_at = place_entry(kManifestEntry, manifest);
        manifest_end = placed.size();
        return std::span<const std::uint8_t>(placed.data() + manifest_at, manifest.size());
      };
    }
    struct Kept {
      bool built = false;
      std::expected<Bytes, ContainerError> earlier;
      std::error_code read_error;
      std::exception_ptr failure;
    } kept;
    const auto build_kept = [&] {
      LoadSource own{&file, {}};
      try {
        // The entries (their headers, the manifest, the checksums) are in by now.
        const PackageEntryViews stored = *parse_container_view(bytes);
        // Sorted for a search per entry: a project of many objects has as
        // many paths as entries.
        std::vector<std::string_view> replaced = extras.replaced_paths;
        std::ranges::sort(replaced);
        PendingEntries entries;
        for (const auto& [name, data] : stored) {
          if (std::ranges::binary_search(replaced, name) || !kept_by_a_save(name)) continue;
          if (manifest_end != 0 && name == kManifestEntry) {
            entries.emplace(std::string(name), PendingEntry{std::span(placed.data() + manifest_at, data.size())});
            continue;
          }
          read_in(&own, data);
          entries.emplace(std::string(name), PendingEntry{data});
        }
        kept.earlier = write_pending_entries(entries);
      } catch (const FileReadFailed&) {
        kept.read_error = own.file_error;
      } catch (...) {
        kept.failure = std::current_exception();
      }
      kept.built = true;
    };
    std::vector<std::jthread> builder;  // joined before `kept` goes
    if (!in_place) extras.replaced_known = [&] { start_helper(builder, build_kept); };
    auto loaded = package_load::load(bytes, limits, &source, &extras);
    builder.clear();
    if (!loaded) return std::unexpected(PackageFileError{std::move(loaded.error())});
    auto state = editor_state_from(
        manifest_end != 0 ? std::span<const std::uint8_t>(placed.data(), manifest_end) : bytes, extras);
    if (!state) return std::unexpected(PackageFileError{std::move(state.error())});
    if (manifest_end != 0) {
      std::vector<std::string_view> replaced = extras.replaced_paths;
      std::ranges::sort(replaced);
      replaced.erase(std::unique(replaced.begin(), replaced.end()), replaced.end());
      if (replaced.size() == stored_blobs) {
        // Every blob is replaced: the manifest and what follows it.
        for (const auto& [name, data] : after_manifest) place_entry(name, data);
        const auto count = static_cast<std::uint32_t>(1 + after_manifest.size());
        for (std::size_t i = 0; i < 4; ++i) placed[8 + i] = static_cast<std::uint8_t>(count >> (8 * i));
        kept.earlier = std::move(placed);
        kept.built = true;
      }
    }
    if (!kept.built) build_kept();  // no thread was to be had, or a blob no object names stays
    if (kept.failure) std::rethrow_exception(kept.failure);
    if (kept.read_error) return std::unexpected(PackageFileError{kept.read_error});
    if (!kept.earlier) {
      return std::unexpected(PackageFileError{PackageError{PackageError::Container{kept.earlier.error()}}});
    }
    return LoadedPackageFile{std::move(*loaded), std::move(*state), std::move(*kept.earlier)};
  } catch (const FileReadFailed&) {
    return std::unexpected(PackageFileError{source.file_error});
  } catch (const std::bad_alloc&) {
    return std::unexpected(PackageFileError{too_large("there is not enough memory")});
  } catch (const std::length_error&) {
    return std::unexpected(PackageFileError{too_large("there is not enough memory")});
  }
}

}  // namespace rulka::format
