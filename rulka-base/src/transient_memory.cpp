/*
 * Gives out zeroed, writable memory mapped straight from the kernel and returned to it as soon as
 * the owner goes; a move leaves the source empty, with size zero.
 */
#include "rulka/base/transient_memory.hpp"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace rulka {

TransientBytes::TransientBytes(std::size_t size) {
  // mmap refuses a zero length, so an empty buffer has no mapping and the destructor has nothing
  // to unmap.
  if (size == 0) return;
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  // Written from start to end once: one fault per 2 MiB instead of 4 KiB.
  (void)::madvise(mapped, size, MADV_HUGEPAGE);
  data_ = static_cast<std::uint8_t*>(mapped);
  size_ = size;
}

TransientBytes::~TransientBytes() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

TransientBytes::TransientBytes(TransientBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

TransientBytes& TransientBytes::operator=(TransientBytes&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace rulka
