#pragma once
// Working memory of one step that goes back to the system when the step is
// done: the bytes of a file read to be decoded, the pieces of a package
// being written.
//
// The process heap keeps whatever it ever handed out (keep_heap_warm), and
// memory it holds in one form does not serve every other: a buffer of
// hundreds of megabytes that a load read a file into stayed resident beside
// everything the next steps allocated, and a big project's window held that
// much more. These buffers come straight from the system (an anonymous
// mapping, advised for 2 MiB pages as the heap is) and are unmapped when
// freed.
#include <cstddef>
#include <cstdint>

namespace rulka {

class TransientBytes {
 public:
  TransientBytes() = default;
  // `size` bytes, not zeroed by contract (fresh mappings are). Throws
  // std::bad_alloc when the system gives no such mapping.
  explicit TransientBytes(std::size_t size);
  ~TransientBytes();
  TransientBytes(TransientBytes&& other) noexcept;
  TransientBytes& operator=(TransientBytes&& other) noexcept;
  TransientBytes(const TransientBytes&) = delete;
  TransientBytes& operator=(const TransientBytes&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace rulka
