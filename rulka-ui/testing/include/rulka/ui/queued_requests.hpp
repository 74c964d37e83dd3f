#pragma once
// What a frame left for the shell, for interface tests: a copy of the queued
// request of one kind, or none.
//
//   EXPECT_EQ(queued<FileCommand>(ui.shell), (FileCommand{FileCommandKind::Save, {}}));
#include <optional>

#include "rulka/ui/state/shell_requests.hpp"

namespace rulka::ui {

template <class Request>
std::optional<Request> queued(const ShellRequests& shell) {
  if (const Request* request = shell.find<Request>()) return *request;
  return std::nullopt;
}

}  // namespace rulka::ui
