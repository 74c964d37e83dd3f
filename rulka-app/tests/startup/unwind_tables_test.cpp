// The unwinder finds a frame's unwind entry by a binary search of the
// module's sorted table of entry start addresses. An entry that covers no
// code but starts where a function starts makes that function's frame
// unfindable whenever the search lands on it, and an exception thrown
// through such a frame ends the process (a cancel thrown through the title
// hash did so in an optimised build). Every module of ours the program
// loads must hold a table whose entries each cover code and start apart.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace RULKA_UNITY_ID {

// DWARF pointer encodings used by the linkers' tables.
constexpr std::uint8_t kDataRelSdata4 = 0x3b;
constexpr std::uint8_t kUdata4 = 0x03;
constexpr std::uint8_t kSdata4 = 0x0b;
constexpr std::uint8_t kUdata8 = 0x04;
constexpr std::uint8_t kSdata8 = 0x0c;
constexpr std::uint8_t kOmit = 0xff;

std::uint64_t read_uleb(const std::uint8_t*& p) {
  std::uint64_t value = 0;
  int shift = 0;
  std::uint8_t byte = 0;
  do {
    byte = *p++;
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    shift += 7;
  } while ((byte & 0x80) != 0);
  return value;
}

template <class T>
T read_as(const std::uint8_t*& p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  p += sizeof value;
  return value;
}

// The value of an encoded pointer's bits (no base applied), or nothing for
// an encoding these tables do not use.
bool read_encoded(const std::uint8_t*& p, std::uint8_t encoding, std::int64_t& value) {
  switch (encoding & 0x0f) {
    case kUdata4 & 0x0f: value = read_as<std::uint32_t>(p); return true;
    case kSdata4 & 0x0f: value = read_as<std::int32_t>(p); return true;
    case kUdata8 & 0x0f: value = static_cast<std::int64_t>(read_as<std::uint64_t>(p)); return true;
    case kSdata8 & 0x0f: value = read_as<std::int64_t>(p); return true;
    default: return false;
  }
}

// The pointer encoding a CIE gives its FDEs ("R" in its augmentation).
bool fde_encoding_of_cie(const std::uint8_t* cie, std::uint8_t& encoding) {
  const std::uint8_t* p = cie + 8;  // past the length and the CIE id
  const std::uint8_t version = *p++;
  const char* augmentation = reinterpret_cast<const char*>(p);
  p += std::strlen(augmentation) + 1;
  read_uleb(p);  // code alignment
  read_uleb(p);  // data alignment (signed; only skipped)
  if (version == 1) {
    ++p;
  } else {
    read_uleb(p);
  }
  encoding = 0;  // absolute 8-byte pointers without an "R"
  if (augmentation[0] != 'z') return augmentation[0] == '\0';
  read_uleb(p);
  for (const char* a = augmentation + 1; *a != '\0'; ++a) {
    switch (*a) {
      case 'R': encoding = *p++; break;
      case 'L': ++p; break;
      case 'P': {
        const std::uint8_t personality = *p++;
        std::int64_t ignored = 0;
        if (!read_encoded(p, personality, ignored)) return false;
        break;
      }
      case 'S':
      case 'B': break;
      default: return false;
    }
  }
  return true;
}

struct ModuleTable {
  std::string name;
  std::vector<std::string> faults;
  std::size_t entries = 0;
};

void check_module(const dl_phdr_info& info, ModuleTable& module) {
  const std::uint8_t* header = nullptr;
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    if (info.dlpi_phdr[i].p_type == PT_GNU_EH_FRAME) {
      header = reinterpret_cast<const std::uint8_t*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
    }
  }
  if (header == nullptr) {
    module.faults.push_back("no unwind table header");
    return;
  }
  if (header[0] != 1 || header[3] != kDataRelSdata4 || header[2] == kOmit) {
    module.faults.push_back("an unwind table header of an unknown form");
    return;
  }
  const std::uint8_t* p = header + 4;
  std::int64_t ignored = 0;
  std::int64_t count = 0;
  if (!read_encoded(p, header[1], ignored) || !read_encoded(p, header[2], count)) {
    module.faults.push_back("an unwind table header of an unknown form");
    return;
  }
  const auto* table = reinterpret_cast<const std::int32_t*>(p);
  module.entries = static_cast<std::size_t>(count);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int32_t start = table[2 * i];
    if (i > 0 && start <= table[2 * (i - 1)]) {
      module.faults.push_back("two unwind entries start at offset " + std::to_string(start));
    }
    const std::uint8_t* fde = header + table[2 * i + 1];
    const std::uint8_t* q = fde + 4;
    const std::uint8_t* cie_pointer_at = q;
    const std::uint32_t cie_offset = read_as<std::uint32_t>(q);
    std::uint8_t encoding = 0;
    if (!fde_encoding_of_cie(cie_pointer_at - cie_offset, encoding)) {
      module.faults.push_back("an unwind entry with an unreadable CIE");
      continue;
    }
    std::int64_t begin = 0;
    std::int64_t range = 0;
    if (!read_encoded(q, encoding, begin) || !read_encoded(q, static_cast<std::uint8_t>(encoding & 0x0f), range)) {
      module.faults.push_back("an unwind entry of an unknown encoding");
      continue;
    }
    if (range == 0) module.faults.push_back("an unwind entry that covers no code at offset " + std::to_string(start));
  }
}

bool is_ours(const std::string& name) {
  // The program itself has no name here; our modules' file names say so.
  return name.empty() || name.find("/librulka") != std::string::npos || name.find("/libplatform") != std::string::npos;
}

TEST(UnwindTables, EveryEntryOfOurModulesCoversCodeAndStartsApart) {
  std::vector<ModuleTable> modules;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        const std::string name = info->dlpi_name == nullptr ? "" : info->dlpi_name;
        if (!is_ours(name)) return 0;
        auto& list = *static_cast<std::vector<ModuleTable>*>(data);
        list.push_back({name.empty() ? "the program" : name, {}, 0});
        check_module(*info, list.back());
        return 0;
      },
      &modules);
  ASSERT_FALSE(modules.empty());
  for (const ModuleTable& module : modules) {
    EXPECT_GT(module.entries, 0u) << module.name;
    for (const std::string& fault : module.faults) ADD_FAILURE() << module.name << ": " << fault;
  }
}

}  // namespace RULKA_UNITY_ID
