// A back-end reply as every record reader sees it: whatever the text, the
// readers either fail or give records whose ids print in the 36-character
// form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rulka/format/json/json.hpp"
#include "rulka/library/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rulka::library;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = rulka::format::parse_json(text);
  if (!value) return 0;
  if (auto list = deserialize_record_list(*value)) {
    for (const auto& record : *list)
      if (rulka::to_string(record.id).size() != 36) std::abort();
  }
  (void)deserialize_record(*value);
  if (auto session = deserialize_session(*value)) {
    if (rulka::to_string(session->user.id).size() != 36) std::abort();
  }
  return 0;
}
