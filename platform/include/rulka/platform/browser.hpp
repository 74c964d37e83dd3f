#pragma once
// Opening a web page in the user's default browser.
#include <string>
#include <string_view>

namespace rulka::platform {

// Asks the system to open `url`; false when it reports a failure or, on
// Linux, when there is no xdg-open to hand it to. Any thread; may take a
// moment while the system starts the browser.
bool open_in_browser(const std::string& url);

// Whether an executable `program` lies in one of the folders of the
// colon-separated `path` (an empty entry is the current folder).
bool program_on_path(std::string_view program, const char* path);

}  // namespace rulka::platform
