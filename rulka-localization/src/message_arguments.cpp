/*
 * Keeps arguments sorted by name, one per name, so that set and find can both use binary search.
 * Setting a name again replaces its value, and find returns null for an unknown name.
 */
#include "rulka/localization/message_arguments.hpp"

#include <algorithm>

namespace rulka {

namespace {
bool name_less(const MessageArguments::Pair& pair, std::string_view name) { return pair.first < name; }
}  // namespace

void MessageArguments::set(std::string name, MessageValue value) {
  const auto it = std::lower_bound(pairs_.begin(), pairs_.end(), std::string_view(name), name_less);
  if (it != pairs_.end() && it->first == name) {
    it->second = std::move(value);
  } else {
    // Inserting at the lower bound keeps the order.
    pairs_.insert(it, Pair{std::move(name), std::move(value)});
  }
}

const MessageValue* MessageArguments::find(std::string_view name) const {
  const auto it = std::lower_bound(pairs_.begin(), pairs_.end(), name, name_less);
  return it != pairs_.end() && it->first == name ? &it->second : nullptr;
}

}  // namespace rulka
