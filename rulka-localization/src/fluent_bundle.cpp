// The bundle's entry map and the pattern formatter.
//
// Resolution follows the Fluent 1.0 resolver (fluent.js "resolver.js"):
//   text                      copied as written
//   "literal", 1.50           the literal (a number keeps its written digits)
//   $name                     the argument; missing: error, "{$name}"
//   message, message.attr     that pattern, formatted with the same arguments
//   -term, -term(a: "x")      the term's pattern, which sees only its own
//                             named arguments
//   NUMBER($n, opts)          $n with number options
//   selector -> variants      exact number key, else the plural category of a
//                             number or the equal text, else the default
// A pattern that is already being formatted further up is a cycle and is
// written as "{???}"; so is every placeable past kMaxPlaceables.

#include <algorithm>
#include <charconv>

#include "rulka/localization/fluent_bundle.hpp"

namespace rulka::fluent {

std::string describe(const OverridingError& error) {
  return "line " + std::to_string(error.line) + ": \"" + error.id +
         "\" is already defined; the first definition is kept";
}

// Entries refer to their resource by its index, which stays right when the resource list grows,
// whereas a pointer could dangle. Messages and terms go into one map, so a term "-menu" that
// follows a message "menu" is reported as "-menu" and cannot be looked up.
std::vector<OverridingError> add_resource(Bundle& bundle, Resource resource) {
  std::vector<OverridingError> errors;
  const auto resource_index = static_cast<std::uint32_t>(bundle.resources.size());
  for (std::size_t i = 0; i < resource.entries.size(); ++i) {
    const Entry& entry = resource.entries[i];
    const EntryRef ref{resource_index, static_cast<std::uint32_t>(i)};
    if (const auto* message = std::get_if<Message>(&entry)) {
      if (!bundle.entries.try_emplace(message->id, ref).second) {
        errors.push_back(OverridingError{message->id, message->line});
      }
    } else if (const auto* term = std::get_if<Term>(&entry)) {
      if (!bundle.entries.try_emplace(term->id, ref).second) {
        errors.push_back(OverridingError{"-" + term->id, term->line});
      }
    }
  }
  // The index taken at the top is the slot filled here, so the push must follow without any other
  // resource being added between. Moving earlier would empty the entries that the loop reads.
  bundle.resources.push_back(std::move(resource));
  return errors;
}

namespace {

// Sets `*resource` only when the id is found. Both pointers lead into the bundle, so adding
// another resource can invalidate them.
const Entry* find_entry(const Bundle& bundle, std::string_view id, const Resource** resource) {
  const auto it = bundle.entries.find(id);
  if (it == bundle.entries.end()) return nullptr;
  *resource = &bundle.resources[it->second.resource];
  return &(*resource)->entries[it->second.entry];
}

const Term* find_term(const Bundle& bundle, std::string_view id, const Resource** resource) {
  const Entry* entry = find_entry(bundle, id, resource);
  // A name held by a message gives null here, just like an unknown name.
  return entry ? std::get_if<Term>(entry) : nullptr;
}

const Pattern* find_attribute(const std::vector<Attribute>& attributes, std::string_view id) {
  for (const Attribute& attribute : attributes) {
    if (attribute.id == id) return &attribute.value;
  }
  return nullptr;
}

// The value of one placeable. `none` carries the fallback text written
// between braces.
struct Value {
  enum class Kind : std::uint8_t { none, text, number } kind = Kind::none;
  std::string text;
  double number = 0.0;
  NumberOptions options;

  // The fallback is kept without braces so that an enclosing call can build on it: a missing $n
  // inside NUMBER becomes "NUMBER($n)", and `write_value` then adds one pair of braces around the
  // whole.
  static Value none(std::string fallback) { return Value{Kind::none, std::move(fallback), 0.0, {}}; }
  static Value of_text(std::string text) { return Value{Kind::text, std::move(text), 0.0, {}}; }
  static Value of_number(double number, NumberOptions options = {}) { return Value{Kind::number, {}, number, options}; }
};

using TermArguments = std::vector<std::pair<std::string, Value>>;

// Holds the state of one formatting call. `write_pattern` and `resolve` call each other through
// references and select variants, and all levels share the cycle stack, the placeable count and
// the error list. A new object is needed for each call, since the count is never reset.
class Resolver {
 public:
  Resolver(const Bundle& bundle, const MessageArguments* arguments, std::vector<FormatError>& errors)
      : bundle_(bundle), arguments_(arguments), errors_(errors) {}

  void write_pattern(const Resource& resource, const Pattern& pattern, std::string& out) {
    // Patterns are compared by address, not by text. With a = {b} and b = {a}, formatting a stacks
    // a, then b, and the second visit to a stops here. Using the same message twice side by side
    // is no cycle, because each visit is popped when it ends.
    if (std::find(active_.begin(), active_.end(), &pattern) != active_.end()) {
      report(FormatErrorKind::cyclic_reference, "");
      out += "{???}";
      return;
    }
    active_.push_back(&pattern);
    for (const PatternElement& element : pattern.elements) {
      if (!element.is_placeable) {
        out += element.text;
        continue;
      }
      // The count includes nested placeables, so references that multiply cannot make the output
      // explode. The 100th placeable is still resolved; the 101st reports the error once, and
      // later ones only write the fallback. Literal text continues to be copied.
      if (++placeables_ > kMaxPlaceables) {
        if (placeables_ == kMaxPlaceables + 1) report(FormatErrorKind::too_many_placeables, "");
        out += "{???}";
        continue;
      }
      write_value(resolve(resource, element.expression), out);
    }
    active_.pop_back();
  }

 private:
  const Bundle& bundle_;
  const MessageArguments* arguments_;
  std::vector<FormatError>& errors_;
  // Null means the caller's arguments apply; a pointer to an empty list means a term was called
  // without arguments and sees none.
  const TermArguments* term_arguments_ = nullptr;  // set while inside a term
  std::vector<const Pattern*> active_;
  std::uint32_t placeables_ = 0;

  void report(FormatErrorKind kind, std::string detail) { errors_.push_back(FormatError{kind, std::move(detail)}); }

  static void write_value(const Value& value, std::string& out) {
    switch (value.kind) {
      case Value::Kind::none:
        out += '{';
        out += value.text;
        out += '}';
        break;
      case Value::Kind::text: out += value.text; break;
      case Value::Kind::number: out += format_number(value.number, value.options); break;
    }
  }

  // Nested patterns become plain text, with any fallback inside them already written out in
  // braces. The caller therefore sees a text value even when something within failed.
  Value format_to_text(const Resource& resource, const Pattern& pattern) {
    std::string text;
    write_pattern(resource, pattern, text);
    return Value::of_text(std::move(text));
  }

  // An index is only meaningful in the resource its pattern came from, so the two travel together;
  // following a reference switches to the resource of the target.
  Value resolve(const Resource& resource, ExpressionIndex index) {
    const Expression& expression = resource.expressions[index];
    return std::visit([&](const auto& node) { return resolve_node(resource, node); }, expression);
  }

  Value resolve_node(const Resource&, const StringLiteral& node) { return Value::of_text(node.value); }

  Value resolve_node(const Resource&, const NumberLiteral& node) {
    NumberOptions options;
    // Keeps the written precision: 1.50 has two fraction digits and prints as "1.50", not "1.5".
    options.minimum_fraction_digits = node.fraction_digits;
    return Value::of_number(node.value, options);
  }

  Value resolve_node(const Resource&, const VariableReference& node) {
    if (term_arguments_) {
      // Inside a term only its own arguments are visible; a missing one is
      // not an error.
      for (const auto& [name, value] : *term_arguments_) {
        if (name == node.id) return value;
      }
      return Value::none("$" + node.id);
    }
    const MessageValue* value = arguments_ ? arguments_->find(node.id) : nullptr;
    if (!value) {
      report(FormatErrorKind::missing_argument, "$" + node.id);
      return Value::none("$" + node.id);
    }
    return value->is_number() ? Value::of_number(value->number()) : Value::of_text(value->text());
  }

  Value resolve_node(const Resource&, const MessageReference& node) {
    const std::string name = node.attribute.empty() ? node.id : node.id + "." + node.attribute;
    // The lookup leaves `term_arguments_` alone, so a message referenced from inside a term sees
    // the term's arguments too. If message a is missing, {a.b} records "a" but is written as
    // "{a.b}"; if only the attribute is missing, both say "a.b".
    const auto message = find_message(bundle_, node.id);
    if (!message) {
      report(FormatErrorKind::missing_message, node.id);
      return Value::none(name);
    }
    const Pattern* pattern = nullptr;
    if (!node.attribute.empty()) {
      pattern = find_attribute(message->message->attributes, node.attribute);
      if (!pattern) {
        report(FormatErrorKind::missing_attribute, name);
        return Value::none(name);
      }
    } else if (message->message->value) {
      pattern = &*message->message->value;
    } else {
      report(FormatErrorKind::missing_value, name);
      return Value::none(name);
    }
    return format_to_text(*message->resource, *pattern);
  }

  Value resolve_node(const Resource& resource, const TermReference& node) {
    const std::string name = "-" + (node.attribute.empty() ? node.id : node.id + "." + node.attribute);
    const Resource* term_resource = nullptr;
    const Term* term = find_term(bundle_, node.id, &term_resource);
    if (!term) {
      report(FormatErrorKind::missing_term, name);
      return Value::none(name);
    }
    const Pattern* pattern = &term->value;
    if (!node.attribute.empty()) {
      pattern = find_attribute(term->attributes, node.attribute);
      if (!pattern) {
        report(FormatErrorKind::missing_attribute, name);
        return Value::none(name);
      }
    }
    TermArguments local;
    if (node.arguments) {
      for (const NamedArgument& named : node.arguments->named) {
        // Resolved before the switch below, so the values are read in the caller's scope.
        // Positional arguments of a term are ignored.
        local.emplace_back(named.name, resolve(resource, named.value));
      }
    }
    // Saved and restored because terms can nest: after an inner term ends, the outer one must see
    // its own arguments again. `local` has to outlive the formatting, since only its address is
    // stored.
    const TermArguments* saved = term_arguments_;
    term_arguments_ = &local;
    Value value = format_to_text(*term_resource, *pattern);
    term_arguments_ = saved;
    return value;
  }

  Value resolve_node(const Resource& resource, const FunctionReference& node) {
    if (node.id != "NUMBER") {
      report(FormatErrorKind::unknown_function, node.id + "()");
      return Value::none(node.id + "()");
    }
    if (node.arguments.positional.empty()) {
      report(FormatErrorKind::bad_function_argument, "NUMBER()");
      return Value::none("NUMBER()");
    }
    Value argument = resolve(resource, node.arguments.positional.front());
    // No error is added here, as resolving the argument has already reported whatever had to be
    // reported.
    if (argument.kind == Value::Kind::none) return Value::none("NUMBER(" + argument.text + ")");
    if (argument.kind == Value::Kind::text) {
      // A numeric text is accepted, as an argument passed as a string.
      double parsed = 0.0;
      const char* first = argument.text.data();
      const char* last = first + argument.text.size();
      const auto [end, ec] = std::from_chars(first, last, parsed);
      // The whole text must be a number: "12" passes, while "12px" stops at "p" and is rejected.
      if (ec != std::errc() || end != last || argument.text.empty()) {
        report(FormatErrorKind::bad_function_argument, "NUMBER()");
        return Value::none("NUMBER()");
      }
      argument = Value::of_number(parsed);
    }
    for (const NamedArgument& named : node.arguments.named) {
      const Value option = resolve(resource, named.value);
      const auto digits = [&]() -> std::uint32_t {
        // The negated comparison also catches NaN. Capping at 100 before the cast matters, because
        // converting a double that does not fit the integer type is undefined; 2.7 becomes 2.
        if (option.kind != Value::Kind::number || !(option.number >= 0)) return 0;
        return static_cast<std::uint32_t>(std::min(option.number, 100.0));
      };
      if (named.name == "minimumIntegerDigits") {
        // These assignments change only the named option, so the others survive: NUMBER(1.50,
        // useGrouping: "true") still prints two fraction digits.
        argument.options.minimum_integer_digits = std::max<std::uint32_t>(1, digits());
      } else if (named.name == "minimumFractionDigits") {
        argument.options.minimum_fraction_digits = digits();
      } else if (named.name == "maximumFractionDigits") {
        argument.options.maximum_fraction_digits = digits();
      } else if (named.name == "useGrouping") {
        argument.options.use_grouping = !(option.kind == Value::Kind::text && option.text == "false");
      } else if (named.name == "type") {
        argument.options.ordinal = option.kind == Value::Kind::text && option.text == "ordinal";
      }
    }
    return argument;
  }

  Value resolve_node(const Resource& resource, const SelectExpression& node) {
    const Value selector = resolve(resource, node.selector);
    const Variant* chosen = nullptr;
    if (selector.kind == Value::Kind::number) {
      // Exact keys get a pass of their own, so for 1 the variant [1] beats [one] even when [one]
      // is written first. Values are compared, not digits, so [1.0] matches 1 as well.
      for (const Variant& variant : node.variants) {
        if (variant.key.is_number && variant.key.number.value == selector.number) {
          chosen = &variant;
          break;
        }
      }
      if (!chosen) {
        // The category depends on the formatted text rather than the value: 1 gives "1" and
        // category one, but 1.0 gives "1.0" and category other.
        const std::string_view category = plural_category_name(
            english_plural_category(format_number(selector.number, selector.options), selector.options.ordinal));
        for (const Variant& variant : node.variants) {
          if (!variant.key.is_number && variant.key.name == category) {
            chosen = &variant;
            break;
          }
        }
      }
    } else if (selector.kind == Value::Kind::text) {
      for (const Variant& variant : node.variants) {
        // A text selector never matches a numeric key: the argument "1" passed as text skips [1]
        // unless the selector wraps it in NUMBER.
        if (!variant.key.is_number && variant.key.name == selector.text) {
          chosen = &variant;
          break;
        }
      }
    }
    // Also reached when the selector has no value, so a missing argument still yields the default
    // variant's text beside the recorded error.
    if (!chosen) {
      for (const Variant& variant : node.variants) {
        if (variant.is_default) chosen = &variant;
      }
    }
    if (!chosen) return Value::none("???");  // only a tree built by hand lacks a default
    return format_to_text(resource, chosen->value);
  }
};

}  // namespace

// The view points into the bundle and must not be kept across a later `add_resource`.
std::optional<MessageView> find_message(const Bundle& bundle, std::string_view id) {
  const Resource* resource = nullptr;
  const Entry* entry = find_entry(bundle, id, &resource);
  const Message* message = entry ? std::get_if<Message>(entry) : nullptr;
  if (!message) return std::nullopt;
  return MessageView{resource, message};
}

std::string format_pattern(const Bundle& bundle, const Resource& resource, const Pattern& pattern,
                           const MessageArguments* arguments, std::vector<FormatError>& errors) {
  // Most interface texts are a single run of text.
  if (pattern.elements.size() == 1 && !pattern.elements.front().is_placeable) {
    return pattern.elements.front().text;
  }
  std::string out;
  Resolver(bundle, arguments, errors).write_pattern(resource, pattern, out);
  return out;
}

}  // namespace rulka::fluent
