/*
 * Reserves a range of virtual addresses without access or reserved swap, unmaps it with its owner,
 * and on a move hands it on so that one object at a time unmaps it.
 */
#include "rulka/base/held_address_space.hpp"

#include <sys/mman.h>

#include <utility>

namespace rulka {

HeldAddressSpace::HeldAddressSpace(std::size_t bytes) : bytes_(bytes) {
  void* mapped = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // A failed mapping is not thrown; at_ is just left untouched.
  if (mapped != MAP_FAILED) at_ = mapped;
}

HeldAddressSpace::~HeldAddressSpace() {
  if (at_ != nullptr) ::munmap(at_, bytes_);
}

HeldAddressSpace::HeldAddressSpace(HeldAddressSpace&& other) noexcept
    : at_(std::exchange(other.at_, nullptr)), bytes_(other.bytes_) {}

HeldAddressSpace& HeldAddressSpace::operator=(HeldAddressSpace&& other) noexcept {
  if (this != &other) {
    if (at_ != nullptr) ::munmap(at_, bytes_);
    at_ = std::exchange(other.at_, nullptr);
    bytes_ = other.bytes_;
  }
  return *this;
}

}  // namespace rulka
