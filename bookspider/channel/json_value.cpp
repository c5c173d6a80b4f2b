#include "bookspider/channel/json_value.h"

#include <algorithm>

namespace bookspider {
namespace {

constexpr int deepest_nesting = 64;

class JsonReader {
 public:
  JsonReader(std::string_view text, std::string_view source, bool single_quotes)
      : text_(text), source_(source), single_quotes_(single_quotes) {}

  JsonValue document() {
    if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;  // a byte-order mark some editors write
    JsonValue value = read(0);
    skip_space();
    if (at_ != text_.size()) fail("text after the end of the JSON value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    const std::string_view before = text_.substr(0, std::min(at_, text_.size()));
    const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column = at_ - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
    throw Error(std::string(source_) + ":" + std::to_string(line) + ":" + std::to_string(column) +
                ": not JSON: " + what);
  }

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool take(std::string_view word) {
    if (!text_.substr(at_).starts_with(word)) return false;
    at_ += word.size();
    return true;
  }

  JsonValue read(int depth) {
    if (depth > deepest_nesting) fail("nested deeper than " + std::to_string(deepest_nesting) + " levels");
    skip_space();
    if (at_ >= text_.size()) fail("the text ends where a value should be");
    JsonValue value;
    const char c = text_[at_];
    if (c == '{') {
      value.kind = JsonValue::Kind::object;
      ++at_;
      skip_space();
      if (take("}")) return value;
      for (;;) {
        skip_space();
        if (at_ >= text_.size() || (text_[at_] != '"' && !(single_quotes_ && text_[at_] == '\''))) {
          fail("a member's name should be a string here");
        }
        std::string key = string();
        skip_space();
        if (!take(":")) fail("a ':' should follow the member's name");
        value.members.emplace_back(std::move(key), read(depth + 1));
        skip_space();
        if (take("}")) return value;
        if (!take(",")) fail("a ',' or '}' should follow the member");
      }
    }
    if (c == '[') {
      value.kind = JsonValue::Kind::array;
      ++at_;
      skip_space();
      if (take("]")) return value;
      for (;;) {
        value.items.push_back(read(depth + 1));
        skip_space();
        if (take("]")) return value;
        if (!take(",")) fail("a ',' or ']' should follow the array's item");
      }
    }
    if (c == '"' || (single_quotes_ && c == '\'')) {
      value.kind = JsonValue::Kind::string;
      value.text = string();
      return value;
    }
    if (take("true") || take("false")) {
      value.kind = JsonValue::Kind::boolean;
      value.boolean = text_[at_ - 2] == 'u';  // "tr-u-e"
      return value;
    }
    if (take("null")) return value;
    if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = at_;
      ++at_;
      while (at_ < text_.size() && std::string_view("0123456789.eE+-").find(text_[at_]) !=
                                       std::string_view::npos) {
        ++at_;
      }
      value.kind = JsonValue::Kind::number;
      value.text = std::string(text_.substr(start, at_ - start));
      return value;
    }
    fail(std::string("unexpected character '") + c + "'");
  }

  unsigned hex4() {
    if (at_ + 4 > text_.size()) fail("a \\u escape needs four hex digits");
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[at_++];
      code <<= 4;
      if (h >= '0' && h <= '9') code |= static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f') code |= static_cast<unsigned>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') code |= static_cast<unsigned>(h - 'A' + 10);
      else fail("a \\u escape needs four hex digits");
    }
    return code;
  }

  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string string() {
    const char quote = text_[at_++];
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) fail("a string is not closed");
      const char c = text_[at_++];
      if (c == quote) return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) fail("a string is not closed");
      const char e = text_[at_++];
      switch (e) {
        case '"': case '\\': case '/': case '\'': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = hex4();
          if (code >= 0xD800 && code < 0xDC00 && take("\\u")) {
            const unsigned low = hex4();
            code = low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00)
                                                 : 0xFFFD;
          } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;  // a lone surrogate is no character
          }
          append_utf8(out, code);
          break;
        }
        default:
          fail(std::string("unknown escape \\") + e);
      }
    }
  }

  std::string_view text_;
  std::string_view source_;
  bool single_quotes_;
  std::size_t at_ = 0;
};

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
  return JsonReader(text, source, single_quotes).document();
}

}  // namespace bookspider
