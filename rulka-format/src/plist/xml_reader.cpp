// XML property lists through expat. Entity declarations are refused outright
// (no entity expansion, no external references); nesting is bounded.
#include <expat.h>

#include <algorithm>
#include <memory>

#include "plist/parsers.hpp"
#include "rulka/base/callback_guard.hpp"
#include "rulka/base/codec.hpp"

namespace rulka::format {
namespace {

enum class Element { Plist, Dict, Array, Key, String, Integer, Real, Data, Date, True, False };

// Names must match exactly, case included. An unknown one gives nothing, which start() turns into
// an error.
std::optional<Element> element_named(std::string_view name) {
  if (name == "plist") return Element::Plist;
  if (name == "dict") return Element::Dict;
  if (name == "array") return Element::Array;
  if (name == "key") return Element::Key;
  if (name == "string") return Element::String;
  if (name == "integer") return Element::Integer;
  if (name == "real") return Element::Real;
  if (name == "data") return Element::Data;
  if (name == "date") return Element::Date;
  if (name == "true") return Element::True;
  if (name == "false") return Element::False;
  return std::nullopt;
}

bool is_whitespace(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// One open element. Which fields are used depends on the element: dictionary and pending_key for a
// dict, array for an array, text for keys and the scalars other than booleans, has_value for the
// plist wrapper.
struct Frame {
  Element element;
  DictionaryBuilder dictionary;
  PlistArray array;
  // Set when a <key> closes and cleared when its value closes, so it tells start() which of the
  // two must come next.
  std::optional<std::string> pending_key;
  std::string text;
  bool has_value = false;  // plist wrapper: its one value arrived
};

// Builds one value from expat's events. start() checks that an element may stand where it does and
// pushes a frame, characters() gathers text, and end() pops the frame and hands the finished value
// to its parent or to root. end() relies on the checks made in start(). Once error is set, all
// three leave frames and root alone.
struct XmlState {
  XML_Parser parser = nullptr;
  CallbackGuard callback;
  std::vector<Frame> frames;
  std::optional<PlistValue> root;
  std::string error;
  // Set by the first start tag, even one that is then refused as unknown.
  bool saw_element = false;

  void stop(std::string message) {
    // The first message wins: expat may still deliver some events after it is told to stop, and
    // they must not replace the cause. Expat counts columns from 0, hence the + 1.
    if (error.empty()) {
      error = std::move(message) + " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + " column " +
              std::to_string(XML_GetCurrentColumnNumber(parser) + 1);
    }
    // XML_FALSE makes the stop final. XML_Parse then returns an error status, which ends the loop
    // that feeds it.
    XML_StopParser(parser, XML_FALSE);
  }

  // A key counts as a scalar too, so its text is collected in the same way and no element may open
  // inside it.
  bool is_scalar(Element e) const { return e != Element::Plist && e != Element::Dict && e != Element::Array; }

  void start(std::string_view name) {
    saw_element = true;
    if (!error.empty()) return;
    const auto element = element_named(name);
    if (!element) return stop("unknown element <" + std::string(name) + ">");
    // Tested before the push, so no more than kMaxPlistDepth frames are open at once, the plist
    // wrapper included.
    if (frames.size() >= kMaxPlistDepth) return stop("nested too deeply");
    if (frames.empty()) {
      if (root) return stop("more than one root element");
      if (*element == Element::Key) return stop("<key> outside a dictionary");
    } else {
      Frame& parent = frames.back();
      switch (parent.element) {
        case Element::Plist:
          if (*element == Element::Plist || *element == Element::Key)
            return stop("unexpected <" + std::string(name) + ">");
          if (parent.has_value) return stop("<plist> holds more than one value");
          break;
        case Element::Dict:
          // Equal sides mean the wrong element: a second <key> in a row gives true == true, and a
          // <string> with no key before it gives false == false.
          if ((*element == Element::Key) == parent.pending_key.has_value()) {
            return stop(parent.pending_key ? "<key> without a value" : "a dictionary value without <key>");
          }
          break;
        case Element::Array:
          if (*element == Element::Key || *element == Element::Plist)
            return stop("unexpected <" + std::string(name) + "> in an array");
          break;
        default: return stop("element <" + std::string(name) + "> inside a text element");
      }
    }
    frames.push_back(Frame{*element, {}, {}, {}, {}, false});
  }

  void characters(std::string_view text) {
    if (!error.empty() || frames.empty()) return;
    Frame& top = frames.back();
    if (is_scalar(top.element)) {
      if (top.element == Element::True || top.element == Element::False) {
        if (!is_whitespace(text)) stop("text inside a boolean");
        return;
      }
      // Expat may split one run of text over several calls, so pieces are joined here and
      // converted only at the end tag.
      top.text.append(text);
    } else if (!is_whitespace(text)) {
      stop("unexpected text");
    }
  }

  // Turns a closed frame into its value, moving the contents out of it. For the elements end()
  // passes in, an empty result means stop() has already recorded the reason. Keys and the plist
  // wrapper are dealt with in end() before this call.
  std::optional<PlistValue> finish_value(Frame& frame) {
    switch (frame.element) {
      case Element::Dict:
        // Catches a dictionary that closes right after a <key>, which start() cannot see because
        // no further element opens.
        if (frame.pending_key) {
          stop("<key> without a value");
          return std::nullopt;
        }
        return PlistValue(std::move(frame.dictionary.dictionary));
      case Element::Array: return PlistValue(std::move(frame.array));
      // String text is kept as it stands, outer whitespace included, while the integer and date
      // parsers trim theirs.
      case Element::String: return PlistValue(std::move(frame.text));
      case Element::True: return PlistValue(true);
      case Element::False: return PlistValue(false);
      case Element::Integer: {
        auto n = parse_plist_integer_text(frame.text);
        if (!n) {
          stop("invalid integer");
          return std::nullopt;
        }
        return PlistValue(*n);
      }
      case Element::Real: {
        auto d = parse_plist_real_text(frame.text);
        if (!d) {
          stop("invalid real");
          return std::nullopt;
        }
        return PlistValue(*d);
      }
      case Element::Date: {
        auto d = parse_plist_iso_date(frame.text);
        if (!d) {
          stop("invalid date");
          return std::nullopt;
        }
        return PlistValue(PlistDate{*d});
      }
      case Element::Data: {
        // Base64 text is often wrapped and indented, so whitespace is taken out before decoding.
        std::string compact;
        compact.reserve(frame.text.size());
        for (const char c : frame.text) {
          if (c != ' ' && c != '\t' && c != '\n' && c != '\r') compact.push_back(c);
        }
        auto bytes = base64_decode(compact);
        if (!bytes) {
          stop("invalid base64 data");
          return std::nullopt;
        }
        return PlistValue(PlistData{std::move(*bytes)});
      }
      case Element::Key:
      case Element::Plist: break;
    }
    return std::nullopt;
  }

  void end() {
    if (!error.empty() || frames.empty()) return;
    // Moved out before the pop destroys it; from then on frames.back() is the parent.
    Frame frame = std::move(frames.back());
    frames.pop_back();
    if (frame.element == Element::Plist) {
      if (!frame.has_value) return stop("empty <plist>");
      return;
    }
    if (frame.element == Element::Key) {
      // start() lets a <key> open only directly inside a dict, so there is a frame below and it is
      // that dict.
      frames.back().pending_key = std::move(frame.text);
      return;
    }
    auto value = finish_value(frame);
    if (!value) return;
    // A document may hold a bare value without the plist wrapper; that value becomes the root
    // directly.
    if (frames.empty()) {
      root = std::move(*value);
      return;
    }
    Frame& parent = frames.back();
    switch (parent.element) {
      case Element::Plist:
        parent.has_value = true;
        // The wrapped value goes to root at once, so the closing </plist> only has to check that
        // one arrived.
        root = std::move(*value);
        break;
      case Element::Array: parent.array.push_back(std::move(*value)); break;
      case Element::Dict: {
        // start() admits a value here only while a key is pending, so the optional is filled.
        // Resetting it makes the next element have to be a <key>.
        std::string key = std::move(*parent.pending_key);
        parent.pending_key.reset();
        if (!parent.dictionary.add(key, std::move(*value))) stop("duplicate key \"" + key + "\" in a dictionary");
        break;
      }
      default: break;
    }
  }
};

// An exception (running out of memory) never leaves a handler through
// expat: it stops the parser and is thrown again once XML_Parse returns.
template <class Body>
void guarded(void* data, Body&& body) {
  auto* state = static_cast<XmlState*>(data);
  if (!state->callback.run([&] { body(*state); })) XML_StopParser(state->parser, XML_FALSE);
}

// Attributes are ignored, so the version on <plist> is not checked.
void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char**) {
  guarded(data, [&](XmlState& state) { state.start(name); });
}
// The name is not needed: expat itself refuses mismatched tags, so the top frame is the element
// that closes.
void XMLCALL on_end(void* data, const XML_Char*) {
  guarded(data, [](XmlState& state) { state.end(); });
}
void XMLCALL on_text(void* data, const XML_Char* text, int length) {
  guarded(data, [&](XmlState& state) { state.characters(std::string_view(text, static_cast<std::size_t>(length))); });
}
void XMLCALL on_entity_declaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                   const XML_Char*, const XML_Char*, const XML_Char*) {
  guarded(data, [](XmlState& state) { state.stop("entity declarations are not allowed"); });
}

}  // namespace

std::expected<PlistValue, PlistError> parse_xml_plist_detail(std::span<const std::uint8_t> bytes, bool& saw_element) {
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                       &XML_ParserFree);
  if (!parser) return std::unexpected(PlistError{"XML property list: out of memory"});
  XmlState state;
  state.parser = parser.get();
  // The handlers get this address back as their data, so state must stay in place until the last
  // XML_Parse returns.
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetCharacterDataHandler(parser.get(), on_text);
  XML_SetEntityDeclHandler(parser.get(), on_entity_declaration);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

  // XML_Parse takes its length as an int, so longer input goes in pieces: 2.5 GiB makes three
  // calls, and only the third is marked as last.
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  std::size_t offset = 0;
  XML_Status status = XML_STATUS_OK;
  // The body runs at least once, so empty input still reaches expat as a final piece of length 0
  // and gets its error.
  do {
    const std::size_t length = std::min(kChunk, bytes.size() - offset);
    const bool last = offset + length == bytes.size();
    status = XML_Parse(parser.get(), reinterpret_cast<const char*>(bytes.data() + offset), static_cast<int>(length),
                       last ? XML_TRUE : XML_FALSE);
    offset += length;
  } while (status == XML_STATUS_OK && offset < bytes.size());
  state.callback.rethrow();
  // Filled in for failed parses as well, but not when the parser could not be created or a handler
  // threw.
  saw_element = state.saw_element;
  // Checked before the status, because stop() also makes XML_Parse fail and expat's own text would
  // then say only that parsing was aborted.
  if (!state.error.empty()) return std::unexpected(PlistError{"XML property list: " + state.error});
  if (status != XML_STATUS_OK) {
    return std::unexpected(
        PlistError{"XML property list: " + std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                   std::to_string(XML_GetCurrentLineNumber(parser.get())) + " column " +
                   std::to_string(XML_GetCurrentColumnNumber(parser.get()) + 1)});
  }
  if (!state.root) return std::unexpected(PlistError{"XML property list: no value"});
  return std::move(*state.root);
}

}  // namespace rulka::format
