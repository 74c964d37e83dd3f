#include "memory_room.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

namespace rulka::app {
namespace {

namespace fs = std::filesystem;

std::optional<std::uint64_t> parse_number(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The first line of a file, when it can be read.
std::optional<std::string> first_line(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// "Field:   N kB" of a /proc file, in bytes.
std::optional<std::uint64_t> kilobyte_field(const fs::path& path, std::string_view field) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(field) || line.size() <= field.size() || line[field.size()] != ':') continue;
    const auto kb = parse_number(std::string_view(line).substr(field.size() + 1));
    if (!kb || *kb > ~std::uint64_t{0} / 1024) return std::nullopt;
    return *kb * 1024;
  }
  return std::nullopt;
}

void keep_least(std::optional<std::uint64_t>& room, std::optional<std::uint64_t> other) {
  if (other) room = room ? std::min(*room, *other) : *other;
}

// "name N" of a control group's memory.stat, in bytes.
std::optional<std::uint64_t> stat_field(const fs::path& path, std::string_view name) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ' ') {
      return parse_number(std::string_view(line).substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

// A group's use as the kernel sees it when it must reclaim: less the file
// cache it drops first (as a group's "working set" is counted), so that a
// build that filled the cache does not read as memory taken.
std::uint64_t working_set(std::uint64_t usage, std::optional<std::uint64_t> inactive_file) {
  return usage - std::min(usage, inactive_file.value_or(0));
}

// A limit less its use, 0 when the use has reached it.
std::uint64_t left_of(std::uint64_t limit, std::uint64_t used) { return limit > used ? limit - used : 0; }

// cgroup v2: every level from the process's group up to the root may hold a
// "memory.max" ("max" when it sets none) beside its "memory.current".
std::optional<std::uint64_t> cgroup2_room(const fs::path& root, std::string_view group) {
  std::optional<std::uint64_t> room;
  fs::path relative = fs::path(std::string(group)).relative_path();
  while (true) {
    const fs::path dir = root / relative;
    const auto max = first_line(dir / "memory.max");
    const auto current = first_line(dir / "memory.current");
    if (max && current) {
      const auto limit = parse_number(*max);
      const auto used = parse_number(*current);
      if (limit && used) {
        keep_least(room, left_of(*limit, working_set(*used, stat_field(dir / "memory.stat", "inactive_file"))));
      }
    }
    if (relative.empty()) break;
    relative = relative.parent_path();
  }
  return room;
}

// cgroup v1's memory controller: a limit of 2^62 or more is none.
std::optional<std::uint64_t> cgroup1_room(const fs::path& root, std::string_view group) {
  const fs::path dir = root / "memory" / fs::path(std::string(group)).relative_path();
  const auto limit_text = first_line(dir / "memory.limit_in_bytes");
  const auto usage_text = first_line(dir / "memory.usage_in_bytes");
  if (!limit_text || !usage_text) return std::nullopt;
  const auto limit = parse_number(*limit_text);
  const auto used = parse_number(*usage_text);
  if (!limit || !used || *limit >= (std::uint64_t{1} << 62)) return std::nullopt;
  return left_of(*limit, working_set(*used, stat_field(dir / "memory.stat", "total_inactive_file")));
}

// The group's room from /proc/self/cgroup: "0::/path" for v2, a line
// naming the memory controller ("N:memory:/path", controllers joined by
// commas) for v1.
std::optional<std::uint64_t> cgroup_room(const MemorySources& sources) {
  std::ifstream in(sources.self_cgroup);
  std::string line;
  std::optional<std::uint64_t> room;
  while (std::getline(in, line)) {
    const auto first = line.find(':');
    const auto second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
    const std::string_view group = std::string_view(line).substr(second + 1);
    if (line.starts_with("0::")) {
      keep_least(room, cgroup2_room(sources.cgroup_root, group));
      continue;
    }
    bool memory = false;
    std::size_t at = 0;
    while (at <= controllers.size()) {
      const std::size_t end = std::min(controllers.find(',', at), controllers.size());
      memory = memory || controllers.substr(at, end - at) == "memory";
      at = end + 1;
    }
    if (memory) keep_least(room, cgroup1_room(sources.cgroup_root, group));
  }
  return room;
}

std::optional<std::uint64_t> address_space_room(const MemorySources& sources) {
  std::optional<std::uint64_t> limit = sources.address_space_limit;
  if (!limit) {
    rlimit bound{};
    if (getrlimit(RLIMIT_AS, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY) limit = bound.rlim_cur;
  }
  if (!limit) return std::nullopt;
  const auto used = kilobyte_field(sources.self_status, "VmSize");
  return left_of(*limit, used.value_or(0));
}

}  // namespace

std::optional<std::uint64_t> memory_room(const MemorySources& sources) {
  std::optional<std::uint64_t> room = kilobyte_field(sources.meminfo, "MemAvailable");
  keep_least(room, cgroup_room(sources));
  keep_least(room, address_space_room(sources));
  return room;
}

}  // namespace rulka::app
