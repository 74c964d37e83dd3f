#pragma once
// Large export buffers (file texts, images, per-corner and per-triangle
// arrays) are written once from start to end. Where the system maps memory
// in 4 KiB pages on first touch, that costs more than filling them; asking
// for huge pages makes it one fault per 2 MiB. Only advice: nothing changes
// when the system refuses it.
#include <cstddef>

namespace rulka::format::detail {

void advise_large_buffer(void* data, std::size_t bytes);

// Maps in at once the pages of `bytes` bytes from `data` on, which must lie
// inside one allocation, before they are written: one call instead of a
// page fault every 4 KiB, which costs more than the writing where faults
// are dear (virtual machines). Only a hint: nothing changes when the system
// cannot do it.
void prefault_large_buffer(void* data, std::size_t bytes);

// reserve(count) with the advice given before anything is written.
template <class Vector>
void reserve_large(Vector& vector, std::size_t count) {
  vector.reserve(count);
  advise_large_buffer(vector.data(), vector.capacity() * sizeof(typename Vector::value_type));
}

// A vector of `count` copies of `value`, advised before it is filled.
template <class Vector>
void assign_large(Vector& vector, std::size_t count, const typename Vector::value_type& value) {
  vector.clear();
  detail::reserve_large(vector, count);
  vector.assign(count, value);
}

}  // namespace rulka::format::detail
