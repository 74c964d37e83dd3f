/*
 * Streams one JSON value from reader to emitter by recursive descent: the kind peeked at picks the
 * branch, scalars are read and written at once, and containers call back in for each element or
 * member value. The first error is returned up through every level, leaving what was already
 * emitted in place.
 */
#include "json/copy.hpp"

namespace rulka::format {

std::expected<void, JsonError> copy_json_value(JsonReader& in, JsonEmitter& out) {
  switch (in.peek()) {
    case JsonReader::Next::End: return std::unexpected(in.error("EOF while parsing a value"));
    case JsonReader::Next::Invalid: return std::unexpected(in.error("expected value"));
    case JsonReader::Next::Null: {
      auto null = in.try_null();
      if (!null) return std::unexpected(null.error());
      out.null_value();
      return {};
    }
    case JsonReader::Next::Boolean: {
      auto b = in.read_bool();
      if (!b) return std::unexpected(b.error());
      out.bool_value(*b);
      return {};
    }
    case JsonReader::Next::Number: {
      auto n = in.read_number("a number");
      if (!n) return std::unexpected(n.error());
      // Each number goes out as the type the reader chose; passing integers through double would
      // turn 9007199254740993 into 9007199254740992.
      if (const auto* u = std::get_if<std::uint64_t>(&*n))
        out.u64_value(*u);
      else if (const auto* i = std::get_if<std::int64_t>(&*n))
        out.i64_value(*i);
      else
        out.f64_value(std::get<double>(*n));
      return {};
    }
    case JsonReader::Next::String: {
      auto s = in.read_string_view();
      if (!s) return std::unexpected(s.error());
      out.string_value(*s);
      return {};
    }
    case JsonReader::Next::Array: {
      if (auto r = in.begin_array("a sequence"); !r) return r;
      out.begin_array();
      while (true) {
        auto more = in.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        // An early return skips end_array, so after an error the emitter still has this array
        // open.
        if (auto r = copy_json_value(in, out); !r) return r;
      }
      out.end_array();
      return {};
    }
    case JsonReader::Next::Object: {
      if (auto r = in.begin_object("a map"); !r) return r;
      out.begin_object();
      while (true) {
        auto key = in.next_key();
        if (!key) return std::unexpected(key.error());
        // Two layers: a failed read was returned above, while an empty key marks the object's end.
        if (!*key) break;
        out.key(**key);
        if (auto r = copy_json_value(in, out); !r) return r;
      }
      out.end_object();
      return {};
    }
  }
  return {};
}

}  // namespace rulka::format
