#pragma once
// The memory the machine can still give this process, read before an open
// commits to one: the system's available memory, the room the control
// group's limits leave (cgroup v2 at every level of the process's group, or
// v1's memory controller), and the address space left under its limit.
// Without any of them the kernel's out-of-memory killer, not a message,
// would end an open that does not fit.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace rulka::app {

// Where each figure is read; a test points them at files of its own.
struct MemorySources {
  std::filesystem::path meminfo = "/proc/meminfo";
  std::filesystem::path self_cgroup = "/proc/self/cgroup";
  std::filesystem::path cgroup_root = "/sys/fs/cgroup";
  std::filesystem::path self_status = "/proc/self/status";
  // The address-space limit in bytes; the process's own when absent.
  std::optional<std::uint64_t> address_space_limit;
};

// The least room any source leaves, in bytes; nothing when none tells of a
// bound (a source that cannot be read tells nothing).
std::optional<std::uint64_t> memory_room(const MemorySources& sources = {});

}  // namespace rulka::app
