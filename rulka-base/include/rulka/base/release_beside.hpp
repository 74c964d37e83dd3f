#pragma once
// Letting big values go beside the frame. Freeing a mesh of a million faces
// (a redo step a new edit drops, the scene a new one replaces) takes tens of
// milliseconds of page work; a value handed over here is destroyed on one
// helper thread instead, in the order handed over. Only values that nothing
// else still points into may go: the helper destroys them whenever it gets
// to them.
//
//   release_beside(std::move(entries));   // gone soon, on the helper
//   wait_for_releases();                  // everything handed over is gone
//
// Where no memory or thread is to be had, or once the process is ending, the
// value is destroyed on the spot, as it would have been.
#include <memory>
#include <type_traits>
#include <utility>

namespace rulka {

namespace detail {

struct Releasable {
  virtual ~Releasable() = default;
};

template <class T>
struct Held final : Releasable {
  explicit Held(T&& held) noexcept : value(std::move(held)) {}
  T value;
};

// Queues `held` for the helper; false, leaving it where it is, when it
// cannot go there.
bool hand_over(std::unique_ptr<Releasable>& held) noexcept;

}  // namespace detail

// Takes `value` (leaving it moved from) and destroys it on the helper.
template <class T>
void release_beside(T&& value) noexcept {
  using Value = std::remove_cvref_t<T>;
  static_assert(!std::is_lvalue_reference_v<T> && std::is_nothrow_move_constructible_v<Value>);
  std::unique_ptr<detail::Releasable> held;
  try {
    held = std::make_unique<detail::Held<Value>>(std::move(value));
  } catch (...) {
    return;  // the caller's value goes where it is
  }
  (void)detail::hand_over(held);
}

// Blocks until every value handed over so far is destroyed.
void wait_for_releases() noexcept;

}  // namespace rulka
