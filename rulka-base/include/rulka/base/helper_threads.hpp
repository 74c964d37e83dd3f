#pragma once
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace rulka {

// Starts one thread running `work` and adds it to `helpers`; false when the
// system gives no more threads, and the caller then does that work itself.
template <class Work>
bool start_helper(std::vector<std::jthread>& helpers, Work&& work) {
  try {
    helpers.emplace_back(std::forward<Work>(work));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Up to `count` threads running copies of `work`, as many as the system
// gives; returns how many started.
template <class Work>
std::size_t start_helpers(std::vector<std::jthread>& helpers, std::size_t count, const Work& work) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!start_helper(helpers, work)) return i;
  }
  return count;
}

}  // namespace rulka
