#include "bookspider/channel/json_value.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace bookspider {
namespace {

constexpr std::size_t deepest_nesting = 64;

using Json = nlohmann::json;

// Builds a JsonValue from nlohmann's reader as it reads (SAX): members stay
// in the order written, numbers keep their text, and nesting is bounded
// before it is built. nlohmann's reader keeps its own nesting on the heap,
// so a deep file cannot take the stack either.
class TreeBuilder {
 public:
  bool null() { return put(JsonValue{}); }
  bool boolean(bool value) {
    JsonValue json;
    json.kind = JsonValue::Kind::boolean;
    json.boolean = value;
    return put(std::move(json));
  }
  bool number_integer(Json::number_integer_t value) { return number(std::to_string(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return number(std::to_string(value)); }
  bool number_float(Json::number_float_t, const Json::string_t& written) { return number(written); }
  bool string(Json::string_t& value) {
    JsonValue json;
    json.kind = JsonValue::Kind::string;
    json.text = std::move(value);
    return put(std::move(json));
  }
  bool binary(Json::binary_t&) { return false; }  // not in JSON text
  bool start_object(std::size_t) { return open(JsonValue::Kind::object); }
  bool key(Json::string_t& name) {
    keys_.back() = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(JsonValue::Kind::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
    error_position_ = position;
    error_ = error.what();
    return false;
  }

  JsonValue& root() { return root_; }
  const std::string& error() const { return error_; }
  std::size_t error_position() const { return error_position_; }

 private:
  bool number(std::string written) {
    JsonValue json;
    json.kind = JsonValue::Kind::number;
    json.text = std::move(written);
    return put(std::move(json));
  }

  bool put(JsonValue value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (open_.back().kind == JsonValue::Kind::array) {
      open_.back().items.push_back(std::move(value));
    } else {
      open_.back().members.push_back({std::move(keys_.back()), std::move(value)});
    }
    return true;
  }

  bool open(JsonValue::Kind kind) {
    if (open_.size() == deepest_nesting) {
      error_ = "nested deeper than " + std::to_string(deepest_nesting) + " levels";
      return false;
    }
    open_.emplace_back().kind = kind;
    keys_.emplace_back();
    return true;
  }

  bool close() {
    JsonValue done = std::move(open_.back());
    open_.pop_back();
    keys_.pop_back();
    return put(std::move(done));
  }

  JsonValue root_;
  std::vector<JsonValue> open_;    // the arrays and objects being read, outermost first
  std::vector<std::string> keys_;  // each open object's member being read
  std::string error_;
  std::size_t error_position_ = 0;
};

// Hand-written options quote strings with ' as often as with ", and break
// a long string's line inside it: such strings become JSON's, their "
// escaped, their \' unescaped and their line breaks and tabs written as
// escapes.
std::string as_strict_json(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == 0) {
      if (c == '\'' || c == '"') quote = c;
      out += c == '\'' ? '"' : c;
    } else if (c == '\\' && i + 1 < text.size()) {
      if (quote == '\'' && text[i + 1] == '\'') {
        out += '\'';
      } else {
        out += c;
        out += text[i + 1];
      }
      ++i;
    } else if (c == quote) {
      out += '"';
      quote = 0;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      constexpr char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[(c >> 4) & 0xF];
      out += hex[c & 0xF];
    } else {
      out += quote == '\'' && c == '"' ? std::string("\\\"") : std::string(1, c);
    }
  }
  return out;
}

// nlohmann's message without its own prefix ("[json.exception...] parse
// error at line L, column C: "), since the place is said first.
std::string reason_of(const std::string& message) {
  const std::size_t column = message.find("column ");
  const std::size_t colon = message.find(": ", column == std::string::npos ? 0 : column);
  return colon == std::string::npos ? message : message.substr(colon + 2);
}

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::string JsonValue::string_at(std::string_view key) const {
  const JsonValue* value = find(key);
  return value && value->kind == Kind::string ? value->text : std::string();
}

JsonValue parse_json(std::string_view text, std::string_view source, bool single_quotes) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a mark some editors write
  const std::string quoted = single_quotes ? as_strict_json(text) : std::string();
  const std::string_view read = single_quotes ? std::string_view(quoted) : text;
  TreeBuilder builder;
  if (Json::sax_parse(read.begin(), read.end(), &builder)) return std::move(builder.root());
  std::string place(source);
  if (builder.error_position() > 0) {
    const std::size_t at = std::min(builder.error_position() - 1, read.size());
    const std::string_view before = read.substr(0, at);
    const std::size_t line_start = before.rfind('\n');
    place += ":" + std::to_string(std::count(before.begin(), before.end(), '\n') + 1) + ":" +
             std::to_string(at - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1);
  }
  throw Error(place + ": not JSON: " + reason_of(builder.error()));
}

}  // namespace bookspider
