#pragma once
// Opening a web page in the user's default browser.
#include <string>

namespace rulka::platform {

// Asks the system to open `url`; false when it reports a failure. Any
// thread; may take a moment while the system starts the browser.
bool open_in_browser(const std::string& url);

}  // namespace rulka::platform
