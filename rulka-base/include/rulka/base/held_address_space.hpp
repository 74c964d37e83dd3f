#pragma once
// Address space held back for as long as the object lives: a mapping that
// no page backs, which counts against an address-space limit and nothing
// else. What runs meanwhile then meets that limit the held size earlier,
// and what runs after it is given back finds the room still there.
#include <cstddef>

namespace rulka {

class HeldAddressSpace {
 public:
  // Holds nothing where the system has not `bytes` of address space left:
  // what runs then goes on as it would have, only without the room.
  explicit HeldAddressSpace(std::size_t bytes);
  // Holds nothing.
  HeldAddressSpace() = default;
  ~HeldAddressSpace();
  HeldAddressSpace(HeldAddressSpace&& other) noexcept;
  HeldAddressSpace& operator=(HeldAddressSpace&& other) noexcept;

  bool held() const { return at_ != nullptr; }

 private:
  void* at_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace rulka
