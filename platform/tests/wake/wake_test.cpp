// A redraw request from another thread wakes a loop that sleeps without a
// deadline and arrives as a redraw of that window.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "rulka/platform/wake.hpp"
#include "rulka/platform/window.hpp"

namespace rulka::platform {
namespace RULKA_UNITY_ID {

TEST(Wake, ARequestFromAnotherThreadWakesTheLoopAsARedraw) {
  request_redraw_from_any_thread(3);  // no loop yet: nothing happens
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  std::vector<std::string> calls;
  std::thread worker;
  const EventLoopHandler handler{
      .resumed =
          [&](EventLoop& l) {
            l.set_wait();  // sleeps until an event comes
            worker = std::thread([] { request_redraw_from_any_thread(5); });
          },
      .window_event =
          [&](EventLoop& l, const WindowEvent& e) {
            calls.push_back((e.kind == WindowEventKind::redraw_requested ? "redraw " : "other ") +
                            std::to_string(e.window));
            if (e.kind == WindowEventKind::redraw_requested) l.exit();
          },
      .about_to_wait = [](EventLoop&) {},
  };
  ASSERT_TRUE((*loop)->run(handler).has_value());
  worker.join();
  EXPECT_EQ(calls, std::vector<std::string>{"redraw 5"});
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::platform
