// A fixture with the program started as at launch on an untitled project:
// a real window and GL context through SDL's offscreen driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app_handler.hpp"

namespace rulka::app::testing {

class StartedApp : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto created = platform::EventLoop::create();
    ASSERT_TRUE(created.has_value()) << created.error();
    loop = std::move(*created);
    handler.startup_project = new_untitled_document();
    handler.startup_record = new_open_document(handler.startup_project);
    handler.resumed(*loop);
    ASSERT_NE(handler.app, nullptr) << "no offscreen window with an OpenGL 4.5 context";
  }
  void TearDown() override {
    handler.app.reset();
    loop.reset();
  }

  std::unique_ptr<platform::EventLoop> loop;
  AppHandler handler;
};

}  // namespace rulka::app::testing
